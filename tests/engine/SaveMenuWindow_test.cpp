// The save and load menus of the real program in a real window, played with real mouse and
// keyboard input (xdotool under Xvfb), and the demo game's own menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/WindowGame.h"
#include "support/XWindow.h"
#include "text/Encoding.h"

namespace {

// Page A (red, %1 = 10) is saved; page B (blue) follows after one more to %1 and %201. At the end
// %200 records %1: 11 when a load brought page A's variables back, more when it did not.
const char* const GAME =
    "*define\n"
    "globalon\n"
    "rmenu \"Save\",save,\"Load\",load\n"
    "savenumber 3\n"
    "savename \"<S>\",\"<L>\",\"Slot\"\n"
    "game\n"
    "*start\n"
    "bg \"#FF0000\",1\n"
    "mov %1,10\n"
    "\x82\xA0\x82\xA2@\n"
    "add %1,1\n"
    "add %201,1\n"
    "bg \"#0000FF\",1\n"
    "\x82\xA4\x82\xA6\\\n"
    "mov %200,%1\n"
    "end\n";

// The game's script is written in Shift_JIS; the other programs get the same lines in their text.
std::string gameScript()
{
    std::string script = GAME;
    if (buildEncoding().isOneByte()) {
        script = std::regex_replace(script, std::regex("\x82\xA0\x82\xA2@"), "`ab`@");
        script = std::regex_replace(script, std::regex("\x82\xA4\x82\xA6\\\\"), "`cd`\\");
    } else if (buildEncoding().isKorean()) {
        script = std::regex_replace(script, std::regex("\x82\xA0\x82\xA2@"), "\xB0\xA1\xB0\xA2@");
        script = std::regex_replace(script, std::regex("\x82\xA4\x82\xA6\\\\"), "\xB0\xA3\xB0\xA4\\");
    }
    return script;
}

// Where things are, in the 320 x 240 picture: the script is written for 640 x 480 and the menus
// use 26 x 28 script-pixel cells, centred.
Point menuItem(int item)  // two items three cells wide
{
    return {(640 - 3 * 26) / 2 / 2 + 8, ((480 - 2 * 28) / 2 + (item - 1) * 28 + 13) / 2};
}
Point slotLine(int slot)  // three slots under a title: 17 cells, 5 lines
{
    return {(640 - 17 * 26) / 2 / 2 + 20, ((480 - 5 * 28) / 2 + (slot + 1) * 28 + 13) / 2};
}
// The yes button of the dialog whose question is `length` bytes long.
Point yesButton(int length)
{
    const int left = (640 - 26 * (length / 2)) / 2 + std::max(length / 5 - 2, 0) * 26;
    return {left / 2 + 6, ((480 - 3 * 28) / 2 + 2 * 28 + 13) / 2};
}
// The lengths of this program's questions for slot 2 of "Slot": saving, loading.
std::pair<int, int> questionLengths()
{
    switch (buildEncoding().kind) {
    case EncodingKind::OneByte: return {35, 36};
    case EncodingKind::ShiftJis: return {38, 38};
    case EncodingKind::Korean: break;
    }
    return {21, 28};
}

// The same picture, but for the edges of glyphs: text redrawn from the page record blends its
// edges a little differently from text drawn as it is shown.
bool samePicture(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    return differing < a.size() / 200;
}

uint32_t red(uint32_t pixel) { return pixel >> 16; }
uint32_t blue(uint32_t pixel) { return pixel & 0xFF; }

// Page A, once the program has shown it.
std::vector<uint32_t> firstPage(const WindowGame& g)
{
    return g.settleOn([&](const std::vector<uint32_t>& p) { return red(g.pixel(p, 2, 2)) > blue(g.pixel(p, 2, 2)) + 64; });
}

// The ends of the game: page B is clicked through, the program ends, the globals tell the story.
void playToTheEnd(WindowGame& g, const std::vector<uint32_t>& page_b, int passes)
{
    ASSERT_FALSE(page_b.empty());
    EXPECT_GT(blue(g.pixel(page_b, 2, 2)), red(g.pixel(page_b, 2, 2)));
    ASSERT_TRUE(g.click(1));
    ASSERT_EQ(g.wait(20000), 0) << g.output();
    EXPECT_EQ(globalVariable(g.game(), 200), 11) << g.output();
    EXPECT_EQ(globalVariable(g.game(), 201), passes) << g.output();
}

}  // namespace

TEST(SaveMenuWindow, SavingAndLoadingWithTheMouseRestoresTheGame)
{
    WindowGame g(gameScript());
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> page_a = firstPage(g);
    ASSERT_FALSE(page_a.empty());
    ASSERT_GT(red(g.pixel(page_a, 2, 2)), blue(g.pixel(page_a, 2, 2)));

    // Right click, Save, slot 2, yes.
    const std::vector<uint32_t> menu = g.clickAt({300, 20}, 3);
    ASSERT_FALSE(menu.empty());
    ASSERT_FALSE(g.clickAt(menuItem(1)).empty());
    ASSERT_FALSE(g.clickAt(slotLine(2)).empty());
    const std::vector<uint32_t> back = g.clickAt(yesButton(questionLengths().first));
    ASSERT_TRUE(g.waitForFile("save2.dat")) << g.output();
    EXPECT_FALSE(g.game().exists("save1.dat"));
    EXPECT_TRUE(samePicture(back, page_a));

    // On to page B, then load slot 2: page A comes back as it was, and the game goes on from it.
    const std::vector<uint32_t> page_b = g.clickAt({300, 20});
    ASSERT_FALSE(page_b.empty());
    ASSERT_GT(blue(g.pixel(page_b, 2, 2)), red(g.pixel(page_b, 2, 2)));
    ASSERT_FALSE(g.clickAt({300, 20}, 3).empty());
    ASSERT_FALSE(g.clickAt(menuItem(2)).empty());
    ASSERT_FALSE(g.clickAt(slotLine(2)).empty());
    const std::vector<uint32_t> loaded = g.clickAt(yesButton(questionLengths().second));
    EXPECT_TRUE(samePicture(loaded, page_a));
    EXPECT_NE(g.output().find("Save file version is 2.2"), std::string::npos) << g.output();

    playToTheEnd(g, g.clickAt({300, 20}), 2);
}

TEST(SaveMenuWindow, EmptyAndDamagedSlotsAreNotLoaded)
{
    WindowGame g(gameScript());
    ASSERT_TRUE(g.ready()) << g.output();
    g.game().write("save1.dat", std::string("TVR\x02\x02", 5) + std::string(40, '\x01'));
    const std::vector<uint32_t> page_a = firstPage(g);
    ASSERT_FALSE(page_a.empty());

    ASSERT_FALSE(g.clickAt({300, 20}, 3).empty());
    const std::vector<uint32_t> slots = g.clickAt(menuItem(2));
    ASSERT_FALSE(slots.empty());

    // Slot 2 is empty: clicking it leaves the list as it is.
    ASSERT_TRUE(g.moveTo(slotLine(2)));
    const std::vector<uint32_t> pointed = g.settle();
    ASSERT_TRUE(g.click(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(g.settle(), pointed);

    // Slot 1 is damaged: after yes the list comes back with the message, the game untouched.
    ASSERT_FALSE(g.clickAt(slotLine(1)).empty());
    ASSERT_FALSE(g.clickAt(yesButton(questionLengths().second)).empty());
    EXPECT_NE(g.output().find("Save file is damaged"), std::string::npos) << g.output();
    // Escape leaves the list (from the game it would open the menu instead).
    const std::vector<uint32_t> list = g.settle();
    EXPECT_TRUE(samePicture(g.keys({"Escape"}, list), page_a));

    playToTheEnd(g, g.clickAt({300, 20}), 1);
}

TEST(SaveMenuWindow, KeyboardOnlySavingAndLoadingAndEscapeBacksOutOfEachScreen)
{
    WindowGame g(gameScript());
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> page_a = firstPage(g);
    ASSERT_FALSE(page_a.empty());

    // Escape leaves the dialog to the slots, the slots to the game. The first button of a list is
    // its newest (the last item, the last slot, no); Up walks back from it.
    std::vector<uint32_t> now = g.keys({"Escape"}, page_a);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Down", "Down", "Up", "Return"}, now);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Down", "Down", "Down", "Up", "Return"}, now);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Escape"}, now);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Escape"}, now);
    EXPECT_TRUE(samePicture(now, page_a));
    EXPECT_FALSE(g.game().exists("save2.dat"));

    // Saving: Save, slot 2, yes.
    now = g.keys({"Escape"}, now);
    now = g.keys({"Down", "Down", "Up", "Return"}, now);
    now = g.keys({"Down", "Down", "Down", "Up", "Return"}, now);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Down", "Up", "Return"}, now);
    EXPECT_TRUE(samePicture(now, page_a));
    ASSERT_TRUE(g.waitForFile("save2.dat")) << g.output();

    // Page B, then loading: Load, slot 2, yes.
    const std::vector<uint32_t> page_b = g.keys({"Return"}, now);
    ASSERT_FALSE(page_b.empty());
    now = g.keys({"Escape"}, page_b);
    now = g.keys({"Down", "Down", "Return"}, now);
    now = g.keys({"Down", "Down", "Down", "Up", "Return"}, now);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Down", "Up", "Return"}, now);
    EXPECT_TRUE(samePicture(now, page_a));

    playToTheEnd(g, g.keys({"Return"}, now), 2);
}

// The demo as a player meets it: start on the title screen, save at the first click wait through
// the demo's own menu, read on, load that save back, and end the game from the same menu.
TEST(SaveMenuWindow, TheDemosMenuSavesAndLoads)
{
    const std::string script = readFile(std::string(TOVRANE_SOURCE_DIR) + "/demo/0.txt");
    // Where save, load and end are in the demo's right-click menu.
    std::smatch rmenu;
    ASSERT_TRUE(std::regex_search(script, rmenu, std::regex("rmenu ([^\n]*)")));
    std::vector<std::string> calls;
    const std::string entries = rmenu[1];
    const std::regex call("\"[^\"]*\",([a-z]+)");
    for (auto it = std::sregex_iterator(entries.begin(), entries.end(), call); it != std::sregex_iterator(); ++it)
        calls.push_back((*it)[1]);
    for (const char* needed : {"save", "load", "end"})
        ASSERT_NE(std::find(calls.begin(), calls.end(), needed), calls.end()) << needed;
    auto upsTo = [&](const std::string& name) {  // from the newest entry, the last one
        const auto found = std::find(calls.begin(), calls.end(), name);
        std::vector<std::string> keys(calls.size(), "Down");
        keys.insert(keys.end(), static_cast<size_t>(calls.end() - found - 1), "Up");
        keys.push_back("Return");
        return keys;
    };
    // Slot 1 is the oldest of the nine slots.
    std::vector<std::string> slot_one(10, "Down");
    slot_one.insert(slot_one.end(), 8, "Up");
    slot_one.push_back("Return");

    WindowGame g(std::filesystem::path(std::string(TOVRANE_SOURCE_DIR) + "/demo"));
    ASSERT_TRUE(g.ready()) << g.output();
    // The title screen's start button: a sprite of 96 x 24 at (112, 112).
    ASSERT_FALSE(g.settle().empty()) << g.output();
    ASSERT_TRUE(g.moveTo({150, 124}));
    ASSERT_FALSE(g.settle().empty());
    ASSERT_TRUE(g.click(1));
    // Time for the transitions and the first line; its click cursor keeps the picture moving.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));

    // Escape, the entry `call`, then the keys that choose in the screen it opens; yes in the
    // dialog last. The game's moving cursor comes back after yes, so no steady picture follows.
    auto through = [&](const std::string& call, const std::vector<std::string>& choose) {
        const std::vector<uint32_t> menu = g.keys({"Escape"}, g.picture());
        ASSERT_FALSE(menu.empty()) << g.output();
        const std::vector<uint32_t> screen = g.keys(upsTo(call), menu);
        ASSERT_FALSE(screen.empty());
        if (!choose.empty())
            ASSERT_FALSE(g.keys(choose, screen).empty());
        ASSERT_TRUE(xdotool(g.display(), {"key", "Down", "Up"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ASSERT_TRUE(xdotool(g.display(), {"key", "Return"}));
    };
    through("save", slot_one);
    ASSERT_TRUE(g.waitForFile("save1.dat")) << g.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // On to the next line, then back to the saved one.
    ASSERT_TRUE(g.click(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    through("load", slot_one);
    for (int i = 0; i < 100 && g.output().find("Save file version is 2.2") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(g.output().find("Save file version is 2.2"), std::string::npos) << g.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));

    // The loaded game answers its menu; ending from it saves the play count of this one play.
    through("end", {});
    EXPECT_EQ(g.wait(20000), 0) << g.output();
    EXPECT_EQ(globalVariable(g.game(), 200), 1) << g.output();
}

namespace {

// How much of the demo's three title buttons (96 x 24 sprites at x 112, y 112, 144 and 176) shows:
// the share of their pixels in the buttons' own blue, which neither the sky behind them nor the
// menus have, and which a menu's darkening keeps.
double titleButtonShare(const WindowGame& g, const std::vector<uint32_t>& picture)
{
    int blue_pixels = 0, all = 0;
    for (int top : {112, 144, 176}) {
        for (int y = top; y < top + 24; ++y) {
            for (int x = 112; x < 208; ++x, ++all) {
                const uint32_t p = g.pixel(picture, x, y);
                blue_pixels += blue(p) * 4 > red(p) * 5 + 16;
            }
        }
    }
    return static_cast<double>(blue_pixels) / all;
}

}  // namespace

TEST(SaveMenuWindow, TheDemosTitleGoesDownFromTheTopAndLoadsOverTheBareTitlePicture)
{
    WindowGame g(std::filesystem::path(std::string(TOVRANE_SOURCE_DIR) + "/demo"));
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> title = g.settle();
    ASSERT_FALSE(title.empty()) << g.output();
    ASSERT_GT(titleButtonShare(g, title), 0.3) << "the buttons are on the title";

    // The first Down takes the pointer to the top button, "start".
    ASSERT_TRUE(xdotool(g.display(), {"key", "Down"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::vector<uint32_t> on_start = g.settle();
    Window root, child;
    int root_x, root_y, x, y;
    unsigned mask;
    ASSERT_TRUE(XQueryPointer(g.display().display(), DefaultRootWindow(g.display().display()), &root, &child, &root_x,
                              &root_y, &x, &y, &mask));
    const Window window = waitForWindow(g.display().display(), "Tovrane", 1000);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(g.display().display(), window, &attributes));
    const int scale = attributes.width / 320;
    ASSERT_GE(scale, 1);
    EXPECT_EQ((root_y - attributes.y) / scale, 124) << "the pointer is not on the start button";
    EXPECT_EQ((root_x - attributes.x) / scale, 160);

    // Up goes on to "load", which opens the load menu over the title picture without the buttons.
    ASSERT_FALSE(g.keys({"Up", "Return"}, on_start).empty());
    const std::vector<uint32_t> load_menu = g.settle();
    ASSERT_FALSE(load_menu.empty());
    EXPECT_LT(titleButtonShare(g, load_menu), 0.05) << "the title buttons show through the load menu";

    // Backing out brings the buttons back.
    const std::vector<uint32_t> back = g.keys({"Escape"}, load_menu);
    ASSERT_FALSE(back.empty());
    EXPECT_GT(titleButtonShare(g, back), 0.3);
    ASSERT_TRUE(xdotool(g.display(), {"key", "q"}));
    EXPECT_EQ(g.wait(20000), 0) << g.output();
}
