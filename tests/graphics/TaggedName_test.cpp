// The tagged-name grammar: every tag form, the animation part, string colours, the messages for
// refused cell counts, names cut short inside a tag, and the script reader left as it was.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "graphics/TaggedName.h"
#include "script/ScriptParser.h"

namespace {

// Feeds image names to parseTaggedName and checks the fields it fills in an AnimationInfo. The
// name is stored first with setImageName, then parsed with the help of a ScriptParser, which
// supplies the default transparency mode, the sentence font and the string variables. The helper
// returns the same object it was given, so a check can follow in one expression. Several tests
// reuse one object on purpose, to show that a new name replaces what the previous one left behind.
AnimationInfo& parse(AnimationInfo& anim, ScriptParser& parser, const std::string& name)
{
    anim.setImageName(name);
    parseTaggedName(anim, parser);
    return anim;
}

}  // namespace

TEST(TaggedName, TransparencyAndAnimationForms)
{
    struct Case {
        const char* name;
        int mode;
        int cells;
        std::vector<int> durations;
        int loop;  // checked only with durations
        bool animating;
        const char* source;
    };
    // After the slash come the cell count, the duration and the loop kind. A single duration is
    // repeated for each cell, while a list in angle brackets gives one per cell. Loop kinds 0, 1
    // and 2 animate here and 3 does not. In the row cut short after 100, the second duration stays
    // 0 and the loop kind is -48, which equals '\0' - '0'. Numbers too large for an int become
    // INT_MAX.
    const Case cases[] = {
        {"x.bmp", TM_TOP_LEFT, 1, {}, 0, false, "x.bmp"},
        {":a;x.bmp", TM_SIDE_MASK, 1, {}, 0, false, "x.bmp"},
        {":l;x.bmp", TM_TOP_LEFT, 1, {}, 0, false, "x.bmp"},
        {":r;x.bmp", TM_TOP_RIGHT, 1, {}, 0, false, "x.bmp"},
        {":   c;x.bmp", TM_OPAQUE, 1, {}, 0, false, "x.bmp"},
        {":!42;x.bmp", TM_TAGGED_NUMBER, 1, {}, 0, false, "x.bmp"},
        {":z;x.bmp", TM_TOP_LEFT, 1, {}, 0, false, "x.bmp"},  // unknown letter: default mode
        {":c/2,100,1;x.bmp", TM_OPAQUE, 2, {100, 100}, 1, true, "x.bmp"},
        {"/2,100,0;x.bmp", TM_TOP_LEFT, 2, {100, 100}, 0, true, "x.bmp"},  // no ':' still animates
        {":l/3,<100,200,300>,0;x.bmp", TM_TOP_LEFT, 3, {100, 200, 300}, 0, true, "x.bmp"},
        {":c/3,50,3;x.bmp", TM_OPAQUE, 3, {50, 50, 50}, 3, false, "x.bmp"},
        {":a/2,100,2;dir/x.bmp", TM_SIDE_MASK, 2, {100, 100}, 2, true, "dir/x.bmp"},
        {":c;dir/x.bmp", TM_OPAQUE, 1, {}, 0, false, "dir/x.bmp"},
        // Cut short: separators and list entries past the end are not read.
        {":c/2,<100", TM_OPAQUE, 2, {100, 0}, -48, true, ""},
        {":c/2,99999999999,0;x", TM_OPAQUE, 2, {INT_MAX, INT_MAX}, 0, true, "x"},
    };
    // One parser serves all rows while each row gets a new AnimationInfo, so anything a name left
    // behind in the parser could show up in the next row.
    ScriptParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationInfo anim;
        parse(anim, parser, c.name);
        EXPECT_EQ(anim.transparency_mode, c.mode);
        EXPECT_EQ(anim.cell_count, c.cells);
        EXPECT_EQ(anim.cell_durations, c.durations);
        if (!c.durations.empty())
            EXPECT_EQ(anim.loop_kind, c.loop);
        EXPECT_EQ(anim.animating, c.animating);
        // Stops the test here if there is no name, before the next line dereferences it.
        ASSERT_TRUE(anim.source_name);
        EXPECT_EQ(*anim.source_name, c.source);
    }
}

TEST(TaggedName, ArgumentsOfTheTagLetters)
{
    ScriptParser parser;
    AnimationInfo anim;
    parse(anim, parser, ":!42;x.bmp");
    EXPECT_EQ(anim.tag_value, 42);

    parse(anim, parser, ":#ff8000;x.bmp");
    EXPECT_EQ(anim.transparency_mode, TM_KEY_COLOR);
    // Two hex digits a channel: ff is 255, 80 is 128 and 00 is 0.
    EXPECT_EQ(anim.key_color, (ColorRGB{255, 128, 0}));
    EXPECT_EQ(*anim.source_name, "x.bmp");

    parse(anim, parser, ":mmask.bmp;x.bmp");
    EXPECT_EQ(anim.transparency_mode, TM_MASK_FILE);
    EXPECT_EQ(anim.mask_name, "mask.bmp");
    EXPECT_EQ(*anim.source_name, "x.bmp");

    // Without ';' there is no mask, and the file name is empty.
    parse(anim, parser, ":mmask.bmp");
    EXPECT_EQ(anim.transparency_mode, TM_MASK_FILE);
    // The object still held "mask.bmp" from the parse before, so this also shows that an old mask
    // name is cleared.
    EXPECT_FALSE(anim.mask_name);
    EXPECT_EQ(*anim.source_name, "");
}

TEST(TaggedName, UntaggedNamesTakeTheDefaultTransparencyMode)
{
    ScriptParser parser;
    // The parser's mode applies to a name without a tag; in the second expectation below, the
    // letter `a` overrides it.
    parser.trans_mode = TM_OPAQUE;
    AnimationInfo anim;
    EXPECT_EQ(parse(anim, parser, "x.bmp").transparency_mode, TM_OPAQUE);
    EXPECT_EQ(parse(anim, parser, ":a;x.bmp").transparency_mode, TM_SIDE_MASK);
}

TEST(TaggedName, StringRecords)
{
    ScriptParser parser;
    AnimationInfo anim;
    // The three numbers are glyph width, height and the gap between glyphs, so the pitch is 16 + 2
    // = 18. Each leading colour makes one cell, two here, and what follows the last colour is the
    // text.
    parse(anim, parser, ":s/16,16,2;#ff0000#00ff00OK");
    EXPECT_EQ(anim.transparency_mode, TM_STRING);
    EXPECT_EQ(anim.cell_count, 2);
    EXPECT_EQ(anim.glyph_width, 16);
    EXPECT_EQ(anim.glyph_height, 16);
    EXPECT_EQ(anim.glyph_pitch, 18);
    ASSERT_EQ(anim.cell_colors.size(), 2u);
    EXPECT_EQ(anim.cell_colors[0], (ColorRGB{255, 0, 0}));
    EXPECT_EQ(anim.cell_colors[1], (ColorRGB{0, 255, 0}));
    EXPECT_EQ(*anim.source_name, "OK");

    // Without sizes the sentence font's are taken; a fourth number is read and dropped.
    parser.sentence_font.font_size = {26, 24};
    // The first value is used as the pitch as it stands, with nothing added to the glyph width of
    // 26.
    parser.sentence_font.pitch = {28, 30};
    parse(anim, parser, ":s;#ffffffHello");
    EXPECT_EQ(anim.glyph_width, 26);
    EXPECT_EQ(anim.glyph_height, 24);
    EXPECT_EQ(anim.glyph_pitch, 28);
    EXPECT_EQ(anim.cell_count, 1);
    EXPECT_EQ(*anim.source_name, "Hello");

    parse(anim, parser, ":s/20,10,0,5;#000000Hi");
    EXPECT_EQ(anim.glyph_width, 20);
    EXPECT_EQ(anim.glyph_height, 10);
    // A gap of 0 gives 20 + 0 = 20; the 5 after it changes none of the checked values.
    EXPECT_EQ(anim.glyph_pitch, 20);
    EXPECT_EQ(*anim.source_name, "Hi");

    // No colour at all: no cell, and the scan for '#' took the whole text.
    parse(anim, parser, ":s;Hello");
    EXPECT_EQ(anim.cell_count, 0);
    EXPECT_EQ(*anim.source_name, "");

    // A string record can show the text of a string variable.
    parser.script_h.variable_data[5].str = "from five";
    parse(anim, parser, ":s;#ffffff$5");
    EXPECT_EQ(*anim.source_name, "from five");
}

TEST(TaggedName, RefusedCellCountsAreReportedAndLeaveNoFileName)
{
    struct Case {
        const char* name;
        const char* message;
    };
    // The second count doesn't fit in an int and is reported as INT_MAX, 2147483647. The messages
    // are compared whole, including the double space and the line break, so any change of wording
    // has to be made here as well.
    const Case cases[] = {
        {":/0,100,0;x.bmp", "TovraneLabel::parseTaggedString  The number of cells is 0\n"},
        {":c/99999999999,100,0;x.bmp", "TovraneLabel::parseTaggedString  The number of cells is too large [2147483647]\n"},
    };
    ScriptParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimationInfo anim;
        // Has to start before the parse, or the message would go to the real output;
        // GetCapturedStdout ends the capture, so every row starts its own.
        testing::internal::CaptureStdout();
        parse(anim, parser, c.name);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
        EXPECT_FALSE(anim.source_name);
        // Refusal comes with no durations at all, even though the name gives one.
        EXPECT_TRUE(anim.cell_durations.empty());
    }
}

TEST(TaggedName, TheScriptReaderIsLeftWhereTheCommandWas)
{
    ScriptParser parser;
    ScriptHandler& script = parser.script_h;
    // The reader's position, buffer and end status are given recognisable values, as if a command
    // were half read. The record then names a string variable.
    const char* command_text = "1, 2\n";
    script.setCurrent(command_text);
    script.string_buffer = "argument";
    script.end_status = END_COMMA;
    AnimationInfo anim;
    parse(anim, parser, ":s/16,16,2;#ff0000$1");
    // Both sides are `const char*`, so this compares addresses: the reader must point at the same
    // place, not merely at equal text.
    EXPECT_EQ(script.getCurrent(), command_text);
    EXPECT_EQ(script.getNext(), command_text);
    EXPECT_EQ(script.string_buffer, "argument");
    EXPECT_EQ(script.end_status, END_COMMA);
}

TEST(TaggedName, ANameAloneReplacesTheOldTag)
{
    ScriptParser parser;
    AnimationInfo anim;
    // Leaves three cells, their durations and the opaque mode behind, so each check after the next
    // parse would fail if that field were not reset.
    parse(anim, parser, ":c/3,100,0;a.bmp");
    parse(anim, parser, "b.bmp");
    EXPECT_EQ(anim.cell_count, 1);
    EXPECT_TRUE(anim.cell_durations.empty());
    EXPECT_FALSE(anim.animating);
    EXPECT_EQ(anim.transparency_mode, TM_TOP_LEFT);

    AnimationInfo unnamed;
    // A count no parse here would give, since a plain name sets 1, so an unwanted reset would be
    // seen.
    unnamed.cell_count = 7;
    parseTaggedName(unnamed, parser);  // no image name: nothing happens
    EXPECT_EQ(unnamed.cell_count, 7);
}
