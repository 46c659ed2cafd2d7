// Save-game files: the bytes a save writes, save-then-load round trips through the running engine
// (variables, position, nesting, sprites, text pages), the save point and saveoff, slot queries,
// and damaged or foreign files that must be refused without touching the game.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "graphics/ImageFiles.h"
#include "support/EngineHarness.h"
#include "text/Encoding.h"

namespace {

// Full-width characters the program's font has.
std::string wide(int i)
{
    static const char* const sjis[] = {"\x82\xA0", "\x82\xA2", "\x82\xA4"};
    static const char* const greek[] = {"\x83\x9F", "\x83\xA0", "\x83\xA1"};
    static const char* const hangul[] = {"\xB0\xA1", "\xB0\xA2", "\xB0\xA3"};
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis: return sjis[i];
    case EncodingKind::OneByte: return greek[i];
    case EncodingKind::Korean: break;
    }
    return hangul[i];
}

std::string pageText(const TextBuffer* page)
{
    return std::string(page->buffer.data(), static_cast<size_t>(page->length));
}

bool click(EngineHarness& h, const std::function<bool()>& done)
{
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    return h.runUntil(done, 3000);
}

// The save file layout, written independently of the engine's writer.
class Bytes {
public:
    Bytes& i(int v)
    {
        for (int s = 0; s < 32; s += 8)
            b_.push_back(static_cast<char>((static_cast<unsigned>(v) >> s) & 0xFF));
        return *this;
    }
    Bytes& c(int v)
    {
        b_.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& s(const std::string& text)
    {
        b_ += text;
        b_.push_back('\0');
        return *this;
    }
    const std::string& str() const { return b_; }

private:
    std::string b_;
};

std::string readAll(const std::filesystem::path& path)
{
    return readFile(path);
}

void writeAll(const std::filesystem::path& path, const std::string& bytes)
{
    FILE* f = fopen(path.string().c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace

// A fixed state gives exactly these bytes: header, body items in order, 28-byte bar and 24-byte
// number records, scaled coordinates (the script is 640 x 480 on a 320 x 240 screen).
TEST(SaveFile, ExactBytesOfASmallSave)
{
    EngineHarness h("*define\ngame\n*start\nmov %1,-2\nmov $2,\"ab\"\nlsp 7,\"missing.bmp\",10,20\n"
                    "mov %3,1:wait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    std::filesystem::create_directory(h.game().path() / "sav");

    auto bar = std::make_unique<AnimationInfo>();
    bar->number_value = 5;
    bar->area_rect = {4, 6, 0, 8};
    bar->bar_full_width = 50;
    bar->bar_max = 10;
    bar->fill_color = {10, 20, 30};
    e.bar_layers[1] = std::move(bar);
    auto number = std::make_unique<AnimationInfo>();
    number->number_value = 42;
    number->area_rect = {10, 20, 0, 0};
    number->glyph_width = 12;
    number->glyph_height = 14;
    number->cell_colors = {{1, 2, 3}};
    e.number_layers[2] = std::move(number);
    e.save_point_pending = true;  // a fresh snapshot at the current command
    ASSERT_EQ(e.saveSaveFile(4), 0);

    Bytes x;
    x.c('T').c('V').c('R').c(2).c(2);
    x.i(1).i(1).i(1).i(0).i(1).i(255).i(255).i(255);
    x.s("").s("");  // the default cursors' files are missing, so their layers are empty
    x.i(1).i(0).s("");
    x.i(21).i(16).i(23).i(16).i(26).i(26).i(26).i(28);
    x.c(0x99).c(0x99).c(0x99).c(0).i(20);
    x.i(0).i(0).i(641).i(481).s("");
    x.i(1).i(1).i(0).i(0).i(0).i(0);
    x.s("black").s("").s("").s("").i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0).i(0);
    for (int n = 0; n < 1000; ++n) {
        if (n == 7)
            x.s("missing.bmp").i(10).i(20).i(1).i(0);
        else
            x.s("").i(0).i(0).i(0).i(0);
    }
    for (int n = 0; n < 200; ++n) {
        x.i(n == 1 ? -2 : n == 3 ? 1 : 0);
        x.s(n == 2 ? "ab" : "");
    }
    x.i(0);                                          // nesting block
    x.i(0).i(0).i(0).i(0).i(0);                      // monochrome, its colour, negative mode
    x.s("").s("").i(-1).i(0).i(0).i(0).i(0).i(0).s("");
    x.i(1).i(1);                                     // erase mode, then the constant before the bars
    for (int n = 0; n < 100; ++n) {
        if (n == 1)
            x.i(5).i(8).i(12).i(100).i(16).i(10).c(30).c(20).c(10).c(0);
        else
            x.i(0).i(-1).i(0).i(0).i(0).i(0).i(0);
    }
    for (int n = 0; n < 100; ++n) {
        if (n == 2)
            x.i(42).i(20).i(40).i(12).i(14).c(3).c(2).c(1).c(0);
        else
            x.i(0).i(-1).i(0).i(0).i(0).i(0);
    }
    x.i(1).i(0).i(1).s("");
    x.i(0).c(0).c(0).c(0).c(0).s("").s("");
    x.i(0).i(0).i(0).s("");
    x.i(0);                // no finished pages
    x.i(6).i(1);           // line 6, after one ':'

    const std::string file = readAll(h.game().path() / "save4.dat");
    ASSERT_EQ(file.size(), x.str().size());
    EXPECT_TRUE(file == x.str());
    EXPECT_TRUE(readAll(h.game().path() / "sav" / "save4.dat") == x.str().substr(5));
}

TEST(SaveFile, WithoutTheSavDirectoryTheSaveStillCounts)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    h.start();
    h.drain();
    testing::internal::CaptureStdout();
    EXPECT_EQ(h.engine().saveSaveFile(0), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("can't open save file sav/save0.dat for writing (not an error)"), std::string::npos);
    EXPECT_TRUE(h.game().exists("save0.dat"));
}

TEST(SaveFile, AnUnwritableSlotFails)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    h.start();
    h.drain();
    std::filesystem::create_directory(h.game().path() / "save1.dat");  // a directory in the file's place
    testing::internal::CaptureStdout();
    EXPECT_EQ(h.engine().saveSaveFile(1), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can't open save file save1.dat for writing: Is a directory\n"),
              std::string::npos);
}

// The save point is the start of the page's first text: loading shows that page again from its
// first line, with the variables, sprites and text pages of that moment.
TEST(SaveFile, LoadgameResumesAtTheSavePointWithItsState)
{
    const std::string A = wide(0), B = wide(1), C = wide(2);
    EngineHarness h("*define\ngame\n*start\n"
                    "mov %1,5\nmov $2,\"kept\"\nlsp 5,\"two.bmp\",40,20\n" +
                    A + "\\\n" +                 // a finished page for the lookback
                    "mov %1,6\n" + B + C + "@\n" +  // the save point of the second page
                    "mov %1,9\nmov $2,\"changed\"\ncsp 5\ninc %200\n"
                    "if %200==1 savegame 1\nif %200==1 loadgame 1\nmov %201,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "two.bmp", 40, 20, 0xFF0000);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 2; }));  // the page wait after A
    ASSERT_TRUE(click(h, [&] { return e.clickstr_state == 1; }));    // the click wait after B C
    const int saved_line = e.current_label_info.start_line + e.current_line;
    const std::string saved_page = pageText(e.current_text_page), finished_page = pageText(e.oldest_text_page);
    ASSERT_NE(saved_page.find(B + C), std::string::npos);
    ASSERT_NE(finished_page.find(A), std::string::npos);
    ASSERT_TRUE(click(h, [&] { return h.var(200) == 1 && e.clickstr_state == 1; }));

    EXPECT_EQ(h.var(201), 0);  // loadgame did not fall through
    EXPECT_EQ(h.var(1), 6);
    EXPECT_EQ(e.script_h.variable_data[2].str, "kept");
    AnimationInfo& sprite = e.sprite_layers[5];
    ASSERT_TRUE(sprite.image);
    EXPECT_TRUE(sprite.shown);
    EXPECT_EQ(sprite.area_rect.x, 20);
    EXPECT_EQ(sprite.area_rect.y, 10);
    EXPECT_EQ(e.current_label_info.start_line + e.current_line, saved_line);
    EXPECT_EQ(pageText(e.current_text_page), saved_page);
    ASSERT_NE(e.oldest_text_page, e.current_text_page);
    EXPECT_EQ(pageText(e.oldest_text_page), finished_page);
    EXPECT_EQ(e.oldest_text_page->next, e.current_text_page);
    EXPECT_EQ(e.window_shown, 1);

    // Past the wait the script goes on from the restored state, now without loading.
    ASSERT_TRUE(click(h, [&] { return h.var(201) == 1; }));
    EXPECT_EQ(h.var(1), 9);
}

// A subroutine and a loop open at the save point are open again after loading: the loop goes on
// with its variable, end and step, and return comes back to the caller.
TEST(SaveFile, NestingStackIsRestored)
{
    const std::string A = wide(0), B = wide(1);
    EngineHarness h("*define\ngame\n*start\n"
                    "gosub *sub\nmov %202,1\nif %200==1 loadgame 2\nwait 1000000\n"
                    "*sub\nfor %5=1 to 3 step 1\n" + A + "@\ninc %201\nif %5==2 savegame 2\n" + B +
                    "\\\nnext\ninc %200\nreturn\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    auto clickWait = [&](int pass) { return [&e, &h, pass] { return e.clickstr_state == 1 && h.var(5) == pass; }; };
    auto pageWait = [&](int count) { return [&e, &h, count] { return e.clickstr_state == 2 && h.var(201) == count; }; };
    h.start();
    ASSERT_TRUE(h.runUntil(clickWait(1)));
    ASSERT_TRUE(click(h, pageWait(1)));
    ASSERT_TRUE(click(h, clickWait(2)));  // the save point of the second pass
    ASSERT_TRUE(click(h, pageWait(2)));
    ASSERT_TRUE(click(h, clickWait(3)));
    ASSERT_TRUE(click(h, pageWait(3)));
    // Out of the loop and the subroutine, then loadgame: back in the second pass.
    ASSERT_TRUE(click(h, [&] { return h.var(202) == 1 && e.clickstr_state == 1; }));
    EXPECT_EQ(h.var(5), 2);
    ASSERT_EQ(e.nest_infos.size(), 2u);
    EXPECT_EQ(e.nest_infos[0].nest_mode, NEST_LABEL);
    EXPECT_EQ(e.nest_infos[1].nest_mode, NEST_FOR);
    EXPECT_EQ(e.nest_infos[1].var_no, 5);
    EXPECT_EQ(e.nest_infos[1].to, 3);
    EXPECT_EQ(e.nest_infos[1].step, 1);

    e.script_h.variable_data[202].num = 0;
    ASSERT_TRUE(click(h, pageWait(4)));
    ASSERT_TRUE(click(h, clickWait(3)));
    ASSERT_TRUE(click(h, pageWait(5)));
    ASSERT_TRUE(click(h, [&] { return h.var(202) == 1; }));
    EXPECT_EQ(h.var(200), 2);
    EXPECT_TRUE(e.nest_infos.empty());
}

// With saveoff the save point stays where it was; a save after a page clear but before any text
// takes a fresh one at the saving command.
TEST(SaveFile, SaveoffFreezesTheSavePoint)
{
    const std::string A = wide(0), B = wide(1);
    EngineHarness h("*define\ngame\n*start\nmov %1,1\n" + A + "\\\nsaveoff\nmov %1,2\n" + B +
                    "\\\nsavegame 1\nsaveon\nmov %1,3\nsavegame 2\nmov %3,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 2; }));
    ASSERT_TRUE(click(h, [&] { return e.clickstr_state == 2 && h.var(1) == 2; }));
    ASSERT_TRUE(click(h, [&] { return h.var(3) == 1; }));

    e.script_h.variable_data[1].num = 100;
    ASSERT_EQ(e.loadSaveFile(1), 0);
    EXPECT_EQ(h.var(1), 1);
    EXPECT_EQ(e.current_label_info.start_line + e.current_line, 4);  // the line of A

    ASSERT_EQ(e.loadSaveFile(2), 0);
    EXPECT_EQ(h.var(1), 3);
    EXPECT_EQ(e.current_label_info.start_line + e.current_line, 11);  // savegame 2 itself
}

TEST(SaveFile, SlotExistence)
{
    EngineHarness h("*define\ngame\n*start\n"
                    "savefileexist %1,2\nsavegame 2\nsavefileexist %2,2\n"
                    "mov %3,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    EXPECT_EQ(h.var(1), 0);
    EXPECT_EQ(h.var(2), 1);

    TovraneLabel::SaveFileInfo info;
    e.searchSaveFile(info, 2);
    EXPECT_TRUE(info.exists);
    e.searchSaveFile(info, 8);
    EXPECT_FALSE(info.exists);
}

// Damaged, cut, newer and foreign files are refused with a message; the game is left as it was.
TEST(SaveFile, DamagedFilesAreRefusedAndChangeNothing)
{
    EngineHarness h("*define\ngame\n*start\nmov %1,1\nlsp 3,\"two.bmp\",0,0\nsavegame 0\n"
                    "mov %1,2\ncsp 3\nmov %3,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "two.bmp", 8, 8, 0x00FF00);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    const std::string good = readAll(h.game().path() / "save0.dat");
    ASSERT_GT(good.size(), 100u);
    const size_t tail = good.size() - 8;  // the line and the colon count

    auto patched = [&](size_t at, const std::string& bytes) {
        std::string copy = good;
        copy.replace(at, bytes.size(), bytes);
        return copy;
    };
    const size_t bg = good.find(std::string("black\0", 6));
    ASSERT_NE(bg, std::string::npos);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"the magic alone", good.substr(0, 3), "damaged"},
        {"cut inside the header", good.substr(0, 4), "damaged"},
        {"cut after the header", good.substr(0, 5), "damaged"},
        {"cut inside the sprites", good.substr(0, 3000), "damaged"},
        {"cut before the position", good.substr(0, tail), "damaged"},
        {"one byte short", good.substr(0, good.size() - 1), "damaged"},
        {"a newer version", patched(3, "\x02\x03"), "is newer than 2.2"},
        {"the old format, as the new one cannot be", patched(3, std::string("\x01\x07", 2)), "damaged"},
        {"no header and no known layout", good.substr(9, 40), "Save file version is 0.0"},
        {"a line past the script", patched(tail, Bytes().i(99999).str()), "saved position"},
        {"a negative line", patched(tail, Bytes().i(-1).str()), "saved position"},
        {"more colons than the line has", patched(tail + 4, Bytes().i(5).str()), "saved position"},
        {"a malformed background colour", patched(bg, "#zzzz"), "image name"},
        {"a text window of a million cells", patched(56, Bytes().i(1000000).str()), "text window"},
        {"a font size of 0", patched(64, Bytes().i(0).str()), "text window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(h.game().path() / "save5.dat", c.bytes);
        e.script_h.variable_data[1].num = 77;
        const char* position = e.script_h.getCurrent();
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.loadSaveFile(5), -1);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        EXPECT_EQ(h.var(1), 77);
        EXPECT_FALSE(e.sprite_layers[3].image);
        EXPECT_EQ(e.script_h.getCurrent(), position);
    }
    testing::internal::CaptureStdout();
    EXPECT_EQ(e.loadSaveFile(6), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can't open save file save6.dat"), std::string::npos);
}

// The nesting block is checked record by record: counts beyond the file, loops cut short and
// offsets outside the script.
TEST(SaveFile, DamagedNestingBlocksAreRefused)
{
    EngineHarness h("*define\ngame\n*start\nsavegame 0\nmov %3,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    const std::string good = readAll(h.game().path() / "save0.dat");
    // The nesting block follows 200 variables of 4 + 1 bytes each; find it from the sprites' end.
    const size_t sprites_end = good.find(std::string("black\0", 6)) + 6 + 3 * 1 + 9 * 4 + 1000 * 17;
    const size_t nest = sprites_end + 200 * 5;
    ASSERT_EQ(good.substr(nest, 4), std::string(4, '\0'));
    const int length = e.script_h.script_buffer_length;
    const std::string cases[] = {
        Bytes().i(1000000).str(),                   // more ints than the file holds
        Bytes().i(2).i(0).i(0).str(),               // a loop record needs four ints
        Bytes().i(1).i(length + 1).str(),           // a return point past the script
        Bytes().i(4).i(5).i(3).i(1).i(-(length + 1)).str(),
        Bytes().i(4).i(5000).i(3).i(1).i(0).str(),  // no such variable
    };
    for (const std::string& block : cases) {
        std::string bytes = good.substr(0, nest) + block + good.substr(nest + 4);
        writeAll(h.game().path() / "save5.dat", bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.loadSaveFile(5), -1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("damaged"), std::string::npos);
    }
    EXPECT_TRUE(e.nest_infos.empty());
}

// The header-less copy loads under a slot's name when its text colour is white; the script goes
// on after a loadgame that failed.
TEST(SaveFile, HeaderlessCopyLoadsAndAFailedLoadgameGoesOn)
{
    EngineHarness h("*define\ngame\n*start\nmov %1,4\nsavegame 0\nmov %1,5\nmov %3,1\n"
                    "loadgame 7\nmov %4,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    std::filesystem::create_directory(h.game().path() / "sav");
    h.start();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(h.runUntil([&] { return h.var(4) == 1; }));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can't open save file save7.dat"), std::string::npos);
    EXPECT_EQ(h.var(1), 5);

    writeAll(h.game().path() / "save3.dat", readAll(h.game().path() / "sav" / "save0.dat"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(e.loadSaveFile(3), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Save file version is unknown"), std::string::npos);
    EXPECT_EQ(h.var(1), 4);
}

// Files of 2.00 have neither the ruby items nor the arrays; 2.01 has the ruby items only. What a
// file does not have keeps its current value.
TEST(SaveFile, OlderCurrentFormatVersionsKeepWhatTheyLack)
{
    EngineHarness h("*define\ndim ?0[1]\ngame\n*start\nmov ?0[1],8\nsavegame 0\nmov %3,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    const std::string v202 = readAll(h.game().path() / "save0.dat");
    const size_t pages = v202.size() - 12;                      // pages count, line, colons
    const size_t ruby = pages - (4 + 8 + 1);                    // flag, size, empty font name
    const size_t arrays = ruby - (4 + 4 + 2) - 8;               // loop BGM names, chars, int 0; 2 elements
    ASSERT_EQ(v202.substr(arrays + 4, 4), Bytes().i(8).str());

    std::string v201 = v202.substr(0, arrays) + v202.substr(arrays + 8);
    v201[4] = 1;
    std::string v200 = v201.substr(0, ruby - 8) + v201.substr(ruby - 8 + 13);
    v200[4] = 0;
    writeAll(h.game().path() / "save1.dat", v201);
    writeAll(h.game().path() / "save2.dat", v200);

    e.script_h.array_variables[0].data[1] = 3;
    e.ruby_enabled = true;
    e.ruby_font_size = {9, 9};
    ASSERT_EQ(e.loadSaveFile(2), 0);
    EXPECT_EQ(e.script_h.array_variables[0].data[1], 3);
    EXPECT_TRUE(e.ruby_enabled);
    EXPECT_EQ(e.ruby_font_size[0], 9);
    ASSERT_EQ(e.loadSaveFile(1), 0);
    EXPECT_EQ(e.script_h.array_variables[0].data[1], 3);
    EXPECT_FALSE(e.ruby_enabled);
    EXPECT_EQ(e.ruby_font_size[0], 0);
    ASSERT_EQ(e.loadSaveFile(0), 0);
    EXPECT_EQ(e.script_h.array_variables[0].data[1], 8);
}

// A stored bar is rebuilt at its value's share of the full width; a number showing 0 is saved as
// an empty slot.
TEST(SaveFile, BarsAndNumbersAreRebuilt)
{
    EngineHarness h(parkedGame());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.drain();
    auto bar = std::make_unique<AnimationInfo>();
    bar->number_value = 3;
    bar->area_rect = {10, 12, 0, 6};
    bar->bar_full_width = 40;
    bar->bar_max = 4;
    bar->fill_color = {0, 0, 255};
    e.bar_layers[0] = std::move(bar);
    auto zero_bar_max = std::make_unique<AnimationInfo>();
    zero_bar_max->number_value = 1;
    zero_bar_max->bar_full_width = 40;
    zero_bar_max->area_rect.h = 6;
    e.bar_layers[1] = std::move(zero_bar_max);
    auto zero = std::make_unique<AnimationInfo>();
    zero->number_value = 0;
    zero->cell_colors = {{255, 255, 255}};
    e.number_layers[4] = std::move(zero);
    auto shown = std::make_unique<AnimationInfo>();
    shown->number_value = 12;
    shown->glyph_width = shown->glyph_height = 20;
    shown->cell_colors = {{255, 0, 0}};
    e.number_layers[5] = std::move(shown);
    e.save_point_pending = true;
    ASSERT_EQ(e.saveSaveFile(0), 0);
    for (auto& layer : e.bar_layers)
        layer.reset();

    ASSERT_EQ(e.loadSaveFile(0), 0);
    ASSERT_TRUE(e.bar_layers[0]);
    EXPECT_EQ(e.bar_layers[0]->area_rect.x, 10);
    EXPECT_EQ(e.bar_layers[0]->area_rect.w, 30);
    EXPECT_EQ(e.bar_layers[0]->area_rect.h, 6);
    ASSERT_TRUE(e.bar_layers[0]->image);
    EXPECT_EQ(e.bar_layers[0]->image->w, 30);
    ASSERT_TRUE(e.bar_layers[1]);  // a maximum of 0: kept, without a picture
    EXPECT_FALSE(e.bar_layers[1]->image);
    EXPECT_FALSE(e.number_layers[4]);
    ASSERT_TRUE(e.number_layers[5]);
    EXPECT_EQ(e.number_layers[5]->transparency_mode, TM_STRING);
    std::string twelve;
    e.script_h.getStringFromInteger(twelve, 12, 3);
    EXPECT_EQ(e.number_layers[5]->source_name.value_or(""), twelve);
    EXPECT_TRUE(e.number_layers[5]->image);
}

namespace {

// An old-format file (version 1.07): two pages of two-byte cells, one open subroutine, the
// position by label name, sprite 2 shown half transparent, a plain colour background.
std::string oldFormatFile(const std::string& label)
{
    const std::string A = wide(0), B = wide(1), C = wide(2);
    Bytes x;
    x.c('T').c('V').c('R').c(1).c(7);
    x.i(0);   // horizontal
    x.i(2);   // pages
    x.i(3).i(2).i(0).i(0);
    std::string cells = A + "\x81\x40" + B + C + std::string("\0x\0\0", 4);
    for (char c : cells)
        x.c(static_cast<unsigned char>(c));
    x.i(2).i(1).i(0).i(0);
    for (char c : A + B)
        x.c(static_cast<unsigned char>(c));
    x.i(0).i(30).i(32);                           // ignored; font size
    x.i(8).i(10).i(20).i(12).i(1).i(1);           // top left, grid, cursor in full-width cells
    x.i(30).i(34).i(15).i(1).i(0).i(1);           // pitch, char wait; style, no shadow, tinted
    for (int n = 0; n < 8; ++n)
        x.i(0);
    x.i(0x11).i(0x22).i(0x33).s("");              // window colour and image
    x.i(20).i(40).i(200).i(100);                  // window x, y, w, h
    x.i(0).i(1).i(2);                             // clickstr state, line continues, erase mode
    x.s(label).i(1).i(0).i(0).c(1);               // a subroutine returning to "mov %4,1"
    x.s(label).i(0).i(9).i(0).c(0);               // the position: "mov %2,2"
    x.c(0);                                       // no wait
    for (int n = 0; n < 200; ++n)
        x.i(n == 5 ? 55 : 0).s(n == 6 ? "six" : "");
    x.c(0).c(1);                                  // monochrome, the second flag counts
    x.c(1).c(2).c(3).c(255).c(128).c(0).c(0);     // two colours, the second counts
    x.c(0);                                       // no negative
    x.c(0x10).c(0x20).c(0x30).s("#102030").c(0);  // a plain background colour
    x.s("").s("").s("");
    for (int n = 0; n < 256; ++n) {
        if (n == 2)
            x.i(1).i(20).i(40).i(128).s("missing.bmp");
        else
            x.i(0).i(0).i(0).i(0).s("");
    }
    x.c(0xFF).c(1).s("");                         // no music
    x.c(1).c(1);
    return x.str();
}

}  // namespace

TEST(SaveFile, OldFormatFilesAreRead)
{
    EngineHarness h("*define\ngame\n*start\nmov %3,1\nwait 1000000\n*resume\nmov %1,1:mov %2,2\nmov %4,1\n"
                    "wait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    writeAll(h.game().path() / "save1.dat", oldFormatFile("resume"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(e.loadSaveFile(1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Save file version is 1.7"), std::string::npos);

    EXPECT_EQ(h.var(5), 55);
    EXPECT_EQ(e.script_h.variable_data[6].str, "six");
    EXPECT_EQ(h.var(3), 0);
    const char* script = e.script_h.script_buffer.data();
    EXPECT_EQ(std::string(e.script_h.getCurrent(), 8), "mov %2,2");
    EXPECT_EQ(e.current_label_info.name, "resume");
    EXPECT_EQ(e.current_line, 1);
    ASSERT_EQ(e.nest_infos.size(), 1u);
    EXPECT_EQ(std::string(e.nest_infos[0].next_script, 8), "mov %4,1");
    EXPECT_GE(e.nest_infos[0].next_script, script);

    const std::string A = wide(0), B = wide(1), C = wide(2);
    EXPECT_EQ(pageText(e.current_text_page), A + B + "\n" + C + "x");  // cut after the cursor's cell
    EXPECT_EQ(pageText(e.oldest_text_page), A + B + "\n");
    EXPECT_EQ(e.oldest_text_page->next, e.current_text_page);
    EXPECT_EQ(e.lookback_page, e.current_text_page);

    EXPECT_EQ(e.sentence_font.font_size[0], 30);
    EXPECT_EQ(e.sentence_font.font_size[1], 32);
    EXPECT_EQ(e.sentence_font.xy[0], 2);
    EXPECT_FALSE(e.sentence_font.shadow_on);
    EXPECT_EQ(e.sentence_window_layer.area_rect.x, 10);
    EXPECT_EQ(e.sentence_window_layer.area_rect.w, 100);
    EXPECT_TRUE(e.line_continues);
    EXPECT_EQ(e.erase_text_window_mode, 2);
    EXPECT_TRUE(e.monocro_flag);
    EXPECT_EQ(e.monocro_color[0], 255);
    EXPECT_EQ(e.bg_kind, 0);
    EXPECT_EQ(e.bg_layer.fill_color[2], 0x30);
    AnimationInfo& sprite = e.sprite_layers[2];
    EXPECT_TRUE(sprite.shown);
    EXPECT_EQ(sprite.area_rect.x, 10);
    EXPECT_EQ(sprite.opacity, 128);
    EXPECT_EQ(sprite.image_name.value_or(""), "missing.bmp");
    EXPECT_EQ(e.wait_flags, static_cast<unsigned>(EV_TIMER));
    EXPECT_EQ(e.window_shown, 1);
}

TEST(SaveFile, DamagedOldFormatFilesAreRefused)
{
    EngineHarness h("*define\ngame\n*start\nmov %3,1\nwait 1000000\n*resume\nmov %1,1:mov %2,2\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    const std::string good = oldFormatFile("resume");
    const std::string cases[] = {
        oldFormatFile("nowhere"),       // a label the script does not have
        good.substr(0, good.size() - 1),
        good.substr(0, 200),
    };
    for (const std::string& bytes : cases) {
        writeAll(h.game().path() / "save1.dat", bytes);
        const char* position = e.script_h.getCurrent();
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.loadSaveFile(1), -1);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("damaged"), std::string::npos);
        EXPECT_EQ(e.script_h.getCurrent(), position);
        EXPECT_EQ(h.var(5), 0);
    }

    // Single damaged bytes: refused or applied, never a broken engine.
    testing::internal::CaptureStdout();
    unsigned seed = 777;
    for (int round = 0; round < 300; ++round) {
        seed = seed * 1103515245u + 12345u;
        std::string bytes = good;
        const size_t at = (seed >> 8) % bytes.size();
        bytes[at] = static_cast<char>(bytes[at] ^ (1 + (seed & 0x7F)));
        writeAll(h.game().path() / "save1.dat", bytes);
        const int result = e.loadSaveFile(1);
        ASSERT_TRUE(result == 0 || result == -1) << "byte " << at;
        e.refreshSurface(e.accumulation_surface.get(), nullptr, e.refreshMode());
    }
    testing::internal::GetCapturedStdout();
}

// Single damaged bytes anywhere in a real save: each load is either refused or applied, and the
// engine stays consistent enough to draw and to save again (run under the sanitizers this walks
// every restoring path with unexpected values).
TEST(SaveFile, AnyDamagedByteLeavesAUsableEngine)
{
    const std::string A = wide(0);
    EngineHarness h("*define\ndim ?0[3]\ngame\n*start\nmov %1,1:mov $2,\"x\"\nlsp 3,\":s/20,20,0;#ff0000ab\",10,10\n"
                    "gosub *sub\nwait 1000000\n*sub\nfor %4=1 to 2\n" + A + "@\nsavegame 0\nmov %3,1\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; }));
    ASSERT_TRUE(click(h, [&] { return h.var(3) == 1; }));
    const std::string good = readAll(h.game().path() / "save0.dat");
    testing::internal::CaptureStdout();
    unsigned seed = 12345;
    for (int round = 0; round < 400; ++round) {
        seed = seed * 1103515245u + 12345u;
        std::string bytes = good;
        const size_t at = (seed >> 8) % bytes.size();
        bytes[at] = static_cast<char>(bytes[at] ^ (1 + (seed & 0x7F)));
        writeAll(h.game().path() / "save9.dat", bytes);
        const int result = e.loadSaveFile(9);
        ASSERT_TRUE(result == 0 || result == -1) << "byte " << at;
        int pages = 0;
        for (const TextBuffer* page = e.oldest_text_page; page != e.current_text_page; page = page->next)
            ASSERT_LT(++pages, static_cast<int>(e.text_pages.size()));
        e.refreshSurface(e.accumulation_surface.get(), nullptr, e.refreshMode());
        e.save_point_pending = true;
        ASSERT_EQ(e.saveSaveFile(8), 0);
    }
    testing::internal::GetCapturedStdout();
}
