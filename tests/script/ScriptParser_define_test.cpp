// The define-section configuration commands: what each stores, the reset values of the text
// layouts, colours, the effect lookup, system call names, and the define-only errors. Also the
// archive commands as a define section uses them, each followed by a resource read.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ArchiveTestSupport.h"
#include "archive/ArchiveWriter.h"
#include "engine/TovraneLabel.h"
#include "support/ScriptRunner.h"
#include "support/TestSupport.h"

namespace {

// An engine reset as at start-up, in the define section, that runs script lines one by one.
struct DefineEngine {
    // Declared before the engine so that it is destroyed after it: the files stay in place as long
    // as the engine may have them open.
    TempDir dir;
    TovraneLabel engine;
    std::vector<std::string> lines;  // the read positions point into these

    DefineEngine()
    {
        dir.write("0.txt", "*define\nend\n");
        engine.setArchivePath(dir.str());
        engine.useHandheldSize();  // the cases are written for the 320 x 240 picture
        EXPECT_EQ(engine.open(), 0);
        engine.script_h.reset();
        engine.ScriptParser::reset();
        engine.setCurrentLabel("define");
    }

    // Runs each line of `script` as one command.
    void run(const std::string& script)
    {
        std::istringstream in(script);
        for (std::string line; std::getline(in, line);) {
            // getline drops the line feed, which the parser needs to see the end of the command,
            // so it is put back.
            lines.push_back(line + "\n");
            engine.script_h.setCurrent(lines.back().c_str());
            // parseLine acts on the token read last, so the command name has to be read before the
            // call. The class name in that call picks the parser's own handling over an override
            // in the engine.
            engine.readToken();
            EXPECT_EQ(engine.ScriptParser::parseLine(), RESULT_CONTINUE) << line;
        }
    }
};

using Check = std::function<void(TovraneLabel&)>;

// The script may hold several lines; the check sees the engine after the last one.
struct StoreCase {
    const char* script;
    Check check;
};

// Each case gets a new engine, so no setting carries over from the case before. The trace names
// the script, since a failing check inside a lambda would not tell which case it belongs to. An
// ASSERT in a check leaves only that lambda, and the next case still runs.
void runStoreCases(const std::vector<StoreCase>& cases)
{
    for (const StoreCase& c : cases) {
        SCOPED_TRACE(c.script);
        DefineEngine define;
        define.run(c.script);
        c.check(define.engine);
    }
}

}  // namespace

// The optional arguments behave differently in the two commands. For effect a missing duration
// becomes 0 and a missing image stays empty. windoweffect changes a record that already exists, so
// with one argument the duration and image set earlier stay as they were.
TEST(ScriptParserDefine, EffectsAndWindowEffect)
{
    using E = TovraneLabel&;
    runStoreCases({
        {"effect 2,10,500",
         [](E e) {
             const EffectLink& link = e.getEffect(2);
             EXPECT_EQ(link.effect, 10);
             EXPECT_EQ(link.duration, 500);
             EXPECT_EQ(link.image_name, "");
         }},
        {"effect 3,1",
         [](E e) {
             const EffectLink& link = e.getEffect(3);
             EXPECT_EQ(link.effect, 1);
             EXPECT_EQ(link.duration, 0);
         }},
        {"effect 4,15,200,\"mask.bmp\"",
         [](E e) { EXPECT_EQ(e.getEffect(4).image_name, "mask.bmp"); }},
        {"effect 5,2,100\neffect 5,3,300",
         [](E e) { EXPECT_EQ(e.getEffect(5).effect, 2) << "the first one wins"; }},
        {"windoweffect 10",
         [](E e) {
             EXPECT_EQ(e.window_effect.effect, 10);
             EXPECT_EQ(e.window_effect.duration, 0);
             // -1 is also the number under which getEffect finds this record.
             EXPECT_EQ(e.window_effect.number, -1);
         }},
        {"windoweffect 5,300,\"w.bmp\"\nwindoweffect 7",
         [](E e) {
             EXPECT_EQ(e.window_effect.effect, 7);
             EXPECT_EQ(e.window_effect.duration, 300) << "one argument changes only the type";
             EXPECT_EQ(e.window_effect.image_name, "w.bmp");
         }},
        {"windoweffect 5,300,\"w.bmp\"\nwindoweffect 6,20",
         [](E e) {
             EXPECT_EQ(e.window_effect.duration, 20);
             EXPECT_EQ(e.window_effect.image_name, "") << "two arguments remove the image";
         }},
    });
}

// The negative numbers must give the engine's own records, so addresses are compared: a copy with
// equal contents would not pass. Effects 0 and 1 can be looked up without any effect command.
TEST(ScriptParserDefine, GetEffectFindsTheFixedRecordsAndTheDefaults)
{
    DefineEngine define;
    TovraneLabel& engine = define.engine;
    EXPECT_EQ(&engine.getEffect(-1), &engine.window_effect);
    EXPECT_EQ(&engine.getEffect(-2), &engine.tmp_effect);
    EXPECT_EQ(engine.getEffect(0).effect, 0);
    EXPECT_EQ(engine.getEffect(1).effect, 1);
    EXPECT_EQ(engine.getEffect(1).duration, 0);

    // An unknown number ends the process, so the lookup runs in a child and its status and message
    // are checked from outside.
    ChildRun run = runInChild([&] { engine.getEffect(7); });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, "no effect was found [7]\n");
}

// Colours are six hex digits after a #, in upper or lower case: "#00Ff10" gives 0, 255, 16. Each
// row checks the stored fields directly, without drawing anything.
TEST(ScriptParserDefine, ColoursFontsAndMenus)
{
    using E = TovraneLabel&;
    runStoreCases({
        {"selectcolor \"#ff0000\",\"#00Ff10\"",
         [](E e) {
             EXPECT_EQ(e.sentence_font.select_on_color, (ColorRGB{255, 0, 0}));
             EXPECT_EQ(e.sentence_font.select_off_color, (ColorRGB{0, 255, 16}));
         }},
        {"menuselectcolor \"#010203\",\"#040506\",\"#0a0B0c\"",
         [](E e) {
             EXPECT_EQ(e.menu_font.select_on_color, (ColorRGB{1, 2, 3}));
             EXPECT_EQ(e.menu_font.select_off_color, (ColorRGB{4, 5, 6}));
             EXPECT_EQ(e.menu_font.no_file_color, (ColorRGB{10, 11, 12}));
         }},
        {"lookbackcolor \"#123456\"", [](E e) { EXPECT_EQ(e.lookback_color, (ColorRGB{0x12, 0x34, 0x56})); }},
        {"lookbackcolor #abcdef", [](E e) { EXPECT_EQ(e.lookback_color, (ColorRGB{0xAB, 0xCD, 0xEF})); }},
        {"menusetwindow 16,16,0,2,0,0,\"\"",
         [](E e) {
             EXPECT_EQ(e.menu_font.font_size, (FontInfo::Pair{16, 16}));
             // The pitch is the character size plus the spacing given after it: 16 + 0 across and
             // 16 + 2 = 18 down. The next row gives 20 + 4 = 24 and 22 + 6 = 28 in the same way.
             EXPECT_EQ(e.menu_font.pitch, (FontInfo::Pair{16, 18}));
             EXPECT_FALSE(e.menu_font.style_flag);
             EXPECT_FALSE(e.menu_font.shadow_on);
             // An empty colour text, and in a later row a missing one, selects this grey instead
             // of ending in a colour error.
             EXPECT_EQ(e.menu_font.window_color, (ColorRGB{153, 153, 153}));
         }},
        {"menusetwindow 20,22,4,6,1,1,\"#102030\"",
         [](E e) {
             EXPECT_EQ(e.menu_font.pitch, (FontInfo::Pair{24, 28}));
             EXPECT_TRUE(e.menu_font.style_flag);
             EXPECT_TRUE(e.menu_font.shadow_on);
             EXPECT_EQ(e.menu_font.window_color, (ColorRGB{0x10, 0x20, 0x30}));
         }},
        {"menusetwindow 16,16,0,2,0,0",
         [](E e) { EXPECT_EQ(e.menu_font.window_color, (ColorRGB{153, 153, 153})) << "no colour at all"; }},
        {"rubyon",
         [](E e) {
             EXPECT_TRUE(e.ruby_enabled);
             // -1 in both fields records that no size was given. The row after this one puts a
             // comment behind the command, which must not be taken for an argument.
             EXPECT_EQ(e.ruby_font_size, (std::array<int, 2>{-1, -1}));
             EXPECT_EQ(e.ruby_font_name, "");
             // The setting is kept twice, in the engine and in the sentence font, and rubyoff has
             // to clear both.
             EXPECT_TRUE(e.sentence_font.ruby_on);
         }},
        {"rubyon ;half the body size",
         [](E e) { EXPECT_EQ(e.ruby_font_size, (std::array<int, 2>{-1, -1})); }},
        {"rubyon 10,12,\"ruby.ttf\"",
         [](E e) {
             EXPECT_EQ(e.ruby_font_size, (std::array<int, 2>{10, 12}));
             EXPECT_EQ(e.ruby_font_name, "ruby.ttf");
         }},
        {"rubyon 10,12",
         [](E e) {
             EXPECT_EQ(e.ruby_font_size, (std::array<int, 2>{10, 12}));
             EXPECT_EQ(e.ruby_font_name, "");
         }},
        {"rubyon\nrubyoff",
         [](E e) {
             EXPECT_FALSE(e.ruby_enabled);
             EXPECT_FALSE(e.sentence_font.ruby_on);
         }},
        {"rmenu \"Save\",save,\"Load\",load",
         [](E e) {
             // ASSERT is needed here because the lines below index the list, which would be out of
             // bounds if it were shorter.
             ASSERT_EQ(e.rmenu_links.size(), 2u);
             EXPECT_EQ(e.rmenu_links[0].label, "Save");
             EXPECT_EQ(e.rmenu_links[0].system_call_no, 3);
             EXPECT_EQ(e.rmenu_links[1].label, "Load");
             EXPECT_EQ(e.rmenu_links[1].system_call_no, 4);
             EXPECT_EQ(e.menu_link_num, 2);
             // The width grows with the longest label, and the expected numbers fit half its bytes
             // plus one: "Save" gives 4/2 + 1 = 3 and "End game" below gives 8/2 + 1 = 5.
             EXPECT_EQ(e.menu_link_width, 3);
         }},
        {"rmenu \"Save\",save,\"Windowerase\",windowerase\nrmenu \"End game\",END",
         [](E e) {
             ASSERT_EQ(e.rmenu_links.size(), 1u) << "the list is replaced as a whole";
             // END is written in capitals and still gives the number of end, so system call names
             // are matched without regard to case.
             EXPECT_EQ(e.rmenu_links[0].system_call_no, 32);
             EXPECT_EQ(e.menu_link_num, 1);
             EXPECT_EQ(e.menu_link_width, 5);
         }},
        {"savename \"S\",\"L\",\"Slot\"",
         [](E e) {
             EXPECT_EQ(e.save_menu_name, "S");
             EXPECT_EQ(e.load_menu_name, "L");
             EXPECT_EQ(e.save_item_name, "Slot");
         }},
        {"versionstr \"first\",\"second\"", [](E e) { EXPECT_EQ(e.version_str, "first\nsecond\n"); }},
    });
}

TEST(ScriptParserDefine, NumbersFlagsSoundsAndLabels)
{
    using E = TovraneLabel&;
    runStoreCases({
        {"humanz 10", [](E e) { EXPECT_EQ(e.humanz, 10); }},
        {"savenumber 20", [](E e) { EXPECT_EQ(e.num_save_file, 20); }},
        {"maxkaisoupage 5", [](E e) { EXPECT_EQ(e.max_text_pages, 5); }},
        {"effectblank 50", [](E e) { EXPECT_EQ(e.effect_blank, 50); }},
        {"defmp3vol 30\ndefsevol 40\ndefvoicevol 50",
         [](E e) {
             EXPECT_EQ(e.music_volume, 30);
             EXPECT_EQ(e.se_volume, 40);
             EXPECT_EQ(e.voice_volume, 50);
         }},
        {"defaultspeed 1,2,3", [](E e) { EXPECT_EQ(e.default_text_speed, (std::array<int, 3>{1, 2, 3})); }},
        {"shadedistance 3,4", [](E e) { EXPECT_EQ(e.shade_distance, (std::array<int, 2>{3, 4})); }},
        {"defaultfont \"mincho\"", [](E e) { EXPECT_EQ(e.default_font_name, "mincho"); }},
        // The script is written for 640 x 480: script coordinates are halved.
        {"underline 400", [](E e) { EXPECT_EQ(e.underline_value, 200); }},
        {"transmode alpha", [](E e) { EXPECT_EQ(e.trans_mode, TM_SIDE_MASK); }},
        {"transmode ALPHA", [](E e) { EXPECT_EQ(e.trans_mode, TM_SIDE_MASK); }},
        {"transmode copy", [](E e) { EXPECT_EQ(e.trans_mode, TM_OPAQUE); }},
        {"transmode righttup", [](E e) { EXPECT_EQ(e.trans_mode, TM_TOP_RIGHT); }},
        {"transmode copy\ntransmode leftup", [](E e) { EXPECT_EQ(e.trans_mode, TM_TOP_LEFT); }},
        {"transmode copy\ntransmode copyright", [](E e) { EXPECT_EQ(e.trans_mode, TM_OPAQUE); }},
        {"zenkakko\nwindowback\nusewheel\nmode_saya\neffectcut",
         [](E e) {
             EXPECT_TRUE(e.zenkakko_flag);
             EXPECT_TRUE(e.windowback_flag);
             EXPECT_TRUE(e.usewheel_flag);
             EXPECT_TRUE(e.mode_saya_flag);
             EXPECT_TRUE(e.effect_cut_flag);
             // The five commands above leave these two flags at their reset values: mode_ext is
             // off at first and rmode is on, which is why only a roff command exists to change the
             // latter.
             EXPECT_FALSE(e.mode_ext_flag);
             EXPECT_TRUE(e.rmode_flag);
         }},
        {"mode_ext", [](E e) { EXPECT_TRUE(e.mode_ext_flag); }},
        {"automode", [](E e) { EXPECT_TRUE(e.mode_ext_flag); }},
        {"roff", [](E e) { EXPECT_FALSE(e.rmode_flag); }},
        {"useescspc", [](E e) { EXPECT_TRUE(e.useescspc_flag); }},
        {"kidokuskip\nkidokumode 0",
         [](E e) {
             // Skipping and the mode are separate flags, so kidokumode 0 leaves the one set by
             // kidokuskip alone.
             EXPECT_TRUE(e.kidokuskip_flag);
             EXPECT_FALSE(e.kidokumode_flag);
         }},
        {"kidokumode 1", [](E e) { EXPECT_TRUE(e.kidokumode_flag); }},
        {"kidokumode 1\nkidokumode 2", [](E e) { EXPECT_FALSE(e.kidokumode_flag); }},
        {"clickvoice \"click.wav\",\"page.wav\"",
         [](E e) { EXPECT_EQ(e.clickvoice_file_name, (std::array<std::string, 2>{"click.wav", "page.wav"})); }},
        {"selectvoice \"open\",\"over\",\"choose\"",
         [](E e) {
             EXPECT_EQ(e.selectvoice_file_name, (std::array<std::string, 3>{"open", "over", "choose"}));
         }},
        {"menuselectvoice \"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\"",
         [](E e) {
             EXPECT_EQ(e.menuselectvoice_file_name,
                       (std::array<std::string, 7>{"1", "2", "3", "4", "5", "6", "7"}));
         }},
        {"textgosub *text_hook",
         [](E e) {
             // Labels are stored without their asterisk.
             EXPECT_EQ(e.textgosub_label, "text_hook");
             // textgosub also sets a flag in the script handler, which reads the text.
             // pretextgosub and loadgosub in the next row store a label and must leave that flag
             // off.
             EXPECT_TRUE(e.script_h.textgosub_flag);
         }},
        {"pretextgosub *before\nloadgosub *loaded",
         [](E e) {
             EXPECT_EQ(e.pretextgosub_label, "before");
             EXPECT_EQ(e.loadgosub_label, "loaded");
             EXPECT_FALSE(e.script_h.textgosub_flag);
         }},
        {"linepage",
         [](E e) {
             EXPECT_EQ(e.linepage_mode, 1);
             EXPECT_TRUE(e.script_h.linepage_flag);
         }},
        {"linepage2 3",
         [](E e) {
             EXPECT_EQ(e.linepage_mode, 2);
             // linepage2 takes a line count and keeps it in the field that the second argument of
             // clickstr sets too, so whichever command comes later decides.
             EXPECT_EQ(e.clickstr_line, 3);
             EXPECT_TRUE(e.script_h.linepage_flag);
         }},
        {"clickstr \"\x81\x42\",2",
         [](E e) {
             EXPECT_EQ(e.clickstr_line, 2);
             // The character has two bytes and must be recognised as one click character. A result
             // above 0 means that the text at the pointer begins with one.
             EXPECT_GT(e.script_h.checkClickstr("\x81\x42"), 0);
         }},
        {"lookbacksp 3,4",
         [](E e) {
             EXPECT_EQ(e.lookback_sp, (std::array<int, 2>{3, 4}));
             EXPECT_TRUE(e.script_h.file_log.entries.empty()) << "file logging is off";
         }},
        {"filelog\nlookbacksp 3,4",
         [](E e) {
             // filelog has to come before lookbacksp: the four cursor images are entered in the
             // log while that command runs, and with logging off the log stays empty.
             EXPECT_TRUE(e.filelog_flag);
             EXPECT_EQ(e.script_h.file_log.entries,
                       (std::vector<std::string>{"UONCUR.BMP", "UOFFCUR.BMP", "DONCUR.BMP", "DOFFCUR.BMP"}));
         }},
    });
}

TEST(ScriptParserDefine, UseescspcChangesNothingInTheForcedShortCutMode)
{
    DefineEngine define;
    // The flag has to be set before the command runs, because useescspc looks at it at that moment
    // and then leaves its own flag off.
    define.engine.force_button_shortcut_flag = true;
    define.run("useescspc");
    EXPECT_FALSE(define.engine.useescspc_flag);
}

TEST(ScriptParserDefine, MenusetwindowDropsTheOpenFont)
{
    DefineEngine define;
    // The handle is the address of an int, so the test holds only while the command clears the
    // pointer without passing it to the font library.
    static int not_a_font;
    define.engine.menu_font.font_handle = reinterpret_cast<TTF_Font*>(&not_a_font);
    define.run("menusetwindow 16,16,0,2,0,0,\"\"");
    EXPECT_EQ(define.engine.menu_font.font_handle, nullptr);
}

// The commands first move the fields away from their defaults; without that the test would pass
// even if reset did nothing. Both resets then run in the order the constructor uses.
TEST(ScriptParserDefine, ResetRestoresTheTextLayouts)
{
    DefineEngine define;
    TovraneLabel& engine = define.engine;
    define.run("menusetwindow 16,16,0,2,0,0,\"#010101\"\nselectcolor \"#000000\",\"#000000\"\nrubyon");
    engine.script_h.reset();
    engine.ScriptParser::reset();
    const FontInfo& menu = engine.menu_font;
    EXPECT_EQ(menu.font_size, (FontInfo::Pair{26, 26}));
    // The same rule as for menusetwindow: size 26 with a spacing of 0 across and 2 down.
    EXPECT_EQ(menu.pitch, (FontInfo::Pair{26, 28}));
    EXPECT_EQ(menu.top_left, (FontInfo::Pair{0, 16}));
    EXPECT_EQ(menu.grid, (FontInfo::Pair{32, 23}));
    EXPECT_EQ(menu.window_color, (ColorRGB{204, 204, 204}));
    EXPECT_TRUE(menu.style_flag);
    EXPECT_TRUE(menu.shadow_on);
    EXPECT_EQ(engine.sentence_font.select_on_color, (ColorRGB{255, 255, 255}));
    EXPECT_EQ(engine.sentence_font.select_off_color, (ColorRGB{170, 170, 170}));
    EXPECT_FALSE(engine.sentence_font.ruby_on);
    EXPECT_FALSE(engine.ruby_enabled);
}

// An unknown name is reported but does not end the script, and its entry stays in the list. Skip
// therefore keeps its second place in the menu, and -1 marks the entry that has no system call.
TEST(ScriptParserDefine, UnknownSystemCallIsReportedAndStoredAsMinusOne)
{
    DefineEngine define;
    // Capturing must begin before the command runs and ends with the call that fetches the text.
    testing::internal::CaptureStdout();
    define.run("rmenu \"Back\",back,\"Skip\",skip");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unsupported system call back\n");
    ASSERT_EQ(define.engine.rmenu_links.size(), 2u);
    EXPECT_EQ(define.engine.rmenu_links[0].system_call_no, -1);
    EXPECT_EQ(define.engine.rmenu_links[1].system_call_no, 1);
}

// These numbers are also what rmenu stores in its entries, so a changed number would change what a
// menu line calls.
TEST(ScriptParserDefine, SystemCallNumbers)
{
    DefineEngine define;
    const std::pair<const char*, int> calls[] = {
        {"skip", 1},  {"save", 3},      {"load", 4}, {"lookback", 5}, {"windowerase", 6},
        {"rmenu", 7}, {"automode", 9}, {"reset", 16}, {"end", 32},
    };
    for (const auto& [name, number] : calls)
        EXPECT_EQ(define.engine.getSystemCallNo(name), number) << name;
}

// The # is checked first, then the digits. A colour that is too short, such as "#12", fails with
// the same message as a wrong letter, because the end of the text is no hex digit either. The
// commands are allowed outside the define section, so they can be run from *start.
TEST(ScriptParserDefine, ColourErrorsEndTheProgram)
{
    struct Case {
        const char* line;
        const char* message;
    };
    const Case cases[] = {
        {"lookbackcolor \"123456\"", "readColor: no preceeding #."},
        {"lookbackcolor \"#12345g\"", "convHexToDec: not valid character for color."},
        {"lookbackcolor \"#12\"", "convHexToDec: not valid character for color."},
        {"selectcolor \"#000000\",\"red\"", "readColor: no preceeding #."},
        {"menusetwindow 16,16,0,2,0,0,\"#00\"", "convHexToDec: not valid character for color."},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(std::string("*start\n") + c.line + "\nend\n");
        EXPECT_EQ(run.exit_status, 255) << c.line;
        EXPECT_EQ(run.output, std::string(" *** Parse error at start:1 [") + c.message + "] ***\n") << c.line;
    }
}

// The closing bracket is part of each message because zenkakko and windowback print their reason
// behind it. automode reports itself as mode_ext and linepage2 as linepage, so a search for the
// typed name in the output would fail for them.
TEST(ScriptParserDefine, DefineOnlyCommandsOutsideTheDefineSection)
{
    struct Case {
        const char* line;
        const char* message;  // in brackets; for zenkakko and windowback followed by the reason
    };
    const Case cases[] = {
        {"zenkakko", "zenkakko]; not in the define section"},
        {"windowback", "windowback]; not in the define section"},
        {"usewheel", "usewheel: not in the define section]"},
        {"useescspc", "useescspc: not in the define section]"},
        {"underline 10", "underline: not in the define section]"},
        {"transmode copy", "transmode: not in the define section]"},
        {"textgosub *a", "textgosub: not in the define section]"},
        {"pretextgosub *a", "pretextgosub: not in the define section]"},
        {"loadgosub *a", "loadgosub: not in the define section]"},
        {"shadedistance 1,1", "shadedistance: not in the define section]"},
        {"selectvoice \"a\",\"b\",\"c\"", "selectvoice: not in the define section]"},
        {"menuselectvoice \"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\"", "menuselectvoice: not in the define section]"},
        {"clickvoice \"a\",\"b\"", "clickvoice: not in the define section]"},
        {"roff", "roff: not in the define section]"},
        {"mode_saya", "mode_saya: not in the define section]"},
        {"mode_ext", "mode_ext: not in the define section]"},
        {"automode", "mode_ext: not in the define section]"},
        {"maxkaisoupage 3", "maxkaisoupage: not in the define section]"},
        {"lookbacksp 1,2", "lookbacksp: not in the define section]"},
        {"linepage", "linepage: not in the define section]"},
        {"linepage2 2", "linepage: not in the define section]"},
        {"filelog", "filelog: not in the define section]"},
        {"effectcut", "effectcut: not in the define section.]"},
        {"effectblank 5", "effectblank: not in the define section]"},
        {"effect 2,10,100", "effect: not in the define section]"},
        {"defaultspeed 1,2,3", "defaultspeed: not in the define section]"},
        {"defaultfont \"a\"", "defaultfont: not in the define section]"},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(std::string("*start\n") + c.line + "\nend\n");
        EXPECT_EQ(run.exit_status, 255) << c.line;
        EXPECT_EQ(run.output, std::string(" *** Parse error at start:1 [") + c.message + " ***\n") << c.line;
    }
}

// The mov on the following line proves more than the exit status does: the command took exactly
// its own arguments and left the reader at the next line.
TEST(ScriptParserDefine, CommandsAllowedAnywhereRunInTheGame)
{
    const char* const lines[] = {
        "windoweffect 10",      "selectcolor \"#000000\",\"#ffffff\"",
        "menuselectcolor \"#000000\",\"#ffffff\",\"#808080\"",
        "menusetwindow 16,16,0,2,0,0,\"\"", "lookbackcolor \"#ffff00\"",
        "savenumber 5",         "savename \"s\",\"l\",\"n\"",
        "rmenu \"Save\",save",  "rubyon",
        "rubyoff",              "kidokuskip",
        "kidokumode 1",         "humanz 5",
        "clickstr \"\x81\x42\",1", "defmp3vol 50",
        "defsevol 50",          "defvoicevol 50",
        "versionstr \"a\",\"b\"",
    };
    for (const char* line : lines) {
        ScriptRun run = runScript(std::string("*start\n") + line + "\nmov %0,1\nend\n");
        EXPECT_EQ(run.exit_status, 0) << line << run.output;
        EXPECT_EQ(run.var(0), 1) << line;
    }
}

// Each case writes its archives, runs the commands and then reads one resource through whichever
// reader is in place. Checking the reader's name and the bytes together shows both that the right
// kind of reader was installed and that it opened the right file.
TEST(ScriptParserDefine, ArchiveCommandsReplaceTheReaderThatResourcesComeFrom)
{
    struct Archive {
        // The path is relative to the temporary directory and may contain a folder.
        const char* file;
        int type;
        ArchiveEntry entry;
    };
    struct Case {
        const char* script;
        std::vector<Archive> archives;
        const char* reader;  // getArchiveName of the current reader afterwards
        Bytes expected;      // the bytes of "cg/pic.bmp"
    };
    const Bytes picture = toBytes("picture bytes");
    const Bytes text = generatedText(3000, 7);
    // The entry is stored with a backslash and later asked for with a forward slash, so the lookup
    // must treat the two as the same.
    const ArchiveEntry pic{"cg\\pic.bmp", NO_COMPRESSION, picture, 0};
    // Has the same name but other bytes. If the reader installed first were still asked, the case
    // would return "replaced" and fail.
    const ArchiveEntry old{"cg\\pic.bmp", NO_COMPRESSION, toBytes("replaced"), 0};
    // Stored compressed, while the expected bytes are the plain text, so the case passes only if
    // the reader unpacks it.
    const ArchiveEntry coded{"cg\\pic.bmp", NBZ_COMPRESSION, text, 0};
    const Case cases[] = {
        {"arc \"data.sar|x\"", {{"data.sar", ARCHIVE_TYPE_SAR, pic}}, "sar", picture},
        {"zla", {{"arc.zla", ARCHIVE_TYPE_ZLA, pic}}, "zla", picture},
        {"sar", {{"arc.zla", ARCHIVE_TYPE_ZLA, pic}}, "zla", picture},
        {"zl2", {{"arc.zla", ARCHIVE_TYPE_ZL2, pic}}, "zla", picture},
        {"zl3", {{"arc.zla", ARCHIVE_TYPE_ZL3, pic}}, "zla", picture},
        {"zladir \"sub\"\nzla", {{"sub/arc.zla", ARCHIVE_TYPE_ZLA, pic}}, "zla", picture},
        {"arc \"data.sar\"\nzla",
         {{"data.sar", ARCHIVE_TYPE_SAR, old}, {"arc.zla", ARCHIVE_TYPE_ZLA, pic}},
         "zla",
         picture},
        // A .sar header has no coding field: the registered extension decides.
        {"arc \"data.sar\"\nspi \"NBZPLGIN.DLL|bmp\"", {{"data.sar", ARCHIVE_TYPE_SAR, coded}}, "sar", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        DefineEngine define;
        for (const Archive& archive : c.archives) {
            // The folder must exist before the archive is written into it. For a plain file name
            // the parent is the temporary directory itself and nothing is created.
            std::filesystem::create_directories((define.dir.path() / archive.file).parent_path());
            ASSERT_TRUE(writeArchive((define.dir.path() / archive.file).string(), archive.type, {archive.entry}));
        }
        // The archives have to be on disk by now, because the commands look for them as they run.
        define.run(c.script);
        // Taken after the run: the archive commands replace the reader, and a reference fetched
        // earlier would refer to the old one.
        BaseReader& reader = *define.engine.reader;
        EXPECT_STREQ(reader.getArchiveName(), c.reader);
        EXPECT_EQ(readResource(reader, "cg/pic.bmp"), c.expected);
    }
}

// zladir adds the closing slash itself, so the archive name can be appended directly: "sub" is
// stored as "sub/". After a reset the path is empty again and archives are looked for without a
// folder.
TEST(ScriptParserDefine, ResetForgetsTheZlaDirectory)
{
    DefineEngine define;
    define.run("zladir \"sub\"");
    EXPECT_EQ(define.engine.zla_dir, "sub/");
    define.engine.ScriptParser::reset();
    EXPECT_EQ(define.engine.zla_dir, "");
}
