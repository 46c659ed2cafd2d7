// The save and load menus: the slot list and its lines, saving and loading through the yes/no
// dialog, empty and damaged slots, the keyboard, and backing out of each screen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "engine/SystemMenuTestSupport.h"

namespace {

using text_test::A;
using text_test::B;

const std::string DEFINE = "rmenu \"Save\",save,\"Load\",load\nsavenumber 3\nsavename \"<S>\",\"<L>\",\"Slot\"\n";

// Page A (red, %1 = 10) is where the game is saved; page B (blue, %1 = 99) where it is loaded.
// %250 lies above the global border: it counts the clicks that ended page A, loads or not.
const std::string BODY = "bg \"#FF0000\",1\nmov %1,10\n" + A() + A() + "@\nadd %250,1\nmov %1,99\n" +
                         "bg \"#0000FF\",1\n" + B() + B() + "\\\nmov %3,1\n";

// Sets the file's modification time to the given local date of 2025.
void setModified(const std::filesystem::path& file, int month, int day, int hour, int minute)
{
    struct tm local {};
    local.tm_year = 125;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    const struct utimbuf times = {when, when};
    ASSERT_EQ(utime(file.c_str(), &times), 0);
}

void pressKey(EngineHarness& h, SDLKey key)
{
    h.push(keyEvent(SDL_KEYUP, key));
}

int textCells(const AnimationInfo& layer)
{
    int n = 0;
    for (uint8_t a : layer.alpha_plane)
        n += a != 0;
    return n;
}

// The right-click menu, then its item `item` (1 Save, 2 Load), then that menu's slot list.
bool openSlotMenu(EngineHarness& h, int item)
{
    TovraneLabel& e = h.engine();
    rightClick(h);
    if (!h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }) || !clickButton(h, item))
        return false;
    return h.runUntil([&] { return inSystemScreen(e, item == 1 ? SYSTEM_CALL_SAVE : SYSTEM_CALL_LOAD); });
}

// Chooses slot `slot` in the open menu and answers the dialog with button `answer` (1 yes, 2 no).
bool chooseSlot(EngineHarness& h, int slot, int answer)
{
    TovraneLabel& e = h.engine();
    if (!clickButton(h, slot) || !h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_YESNO); }))
        return false;
    return clickButton(h, answer);
}

bool inPageB(TovraneLabel& e)
{
    return !e.in_system_call && e.clickstr_state == 2 && (e.wait_flags & EV_INPUT) != 0;
}

// Starts the game of BODY and runs it to page A's click wait.
bool parkAtPageA(EngineHarness& h)
{
    if (!h.ready())
        return false;
    h.start();
    return runToClickWait(h);
}

bool clickToPageB(EngineHarness& h)
{
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    return h.runUntil([&] { return inPageB(h.engine()); });
}

// Saves (item 1) or loads (item 2) slot `slot` through the menus and waits for the game's click wait.
bool throughMenus(EngineHarness& h, int item, int slot)
{
    return openSlotMenu(h, item) && chooseSlot(h, slot, 1) && h.runUntil([&] { return inTextClickWait(h.engine()); });
}

}  // namespace

TEST(SaveMenu, ListsEverySlotWithItsDateAndEmptySlotsInTheNoFileColour)
{
    EngineHarness h(buttonGame("systemcall save\n", DEFINE));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    setModified(h.game().write("save2.dat", "x"), 11, 12, 13, 14);
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_SAVE); }));

    struct Lines {
        EncodingKind kind;
        std::string saved, empty;  // slot 2 on 11/12 13:14; slot 1
    };
    const Lines table[] = {
        {EncodingKind::OneByte, "`Slot2    Date 11/12    Time 13:14", "`Slot1    ------------------------"},
        {EncodingKind::ShiftJis,
         "Slot\x82\x51\x81\x40\x82\x50\x82\x50\x8C\x8E\x82\x50\x82\x51\x93\xFA\x82\x50\x82\x52\x8E\x9E\x82\x50\x82\x53"
         "\x95\xAA",
         "Slot\x82\x50\x81\x40\x81\x7C\x81\x7C\x81\x7C\x81\x7C\x81\x7C\x81\x7C\x81\x7C\x81\x7C\x81\x7C\x81\x7C\x81\x7C"
         "\x81\x7C"},
        {EncodingKind::Korean,
         "Slot\xA3\xB2\xA1\xA1\xA3\xB1\xA3\xB1\xBF\xF9\xA3\xB1\xA3\xB2\xC0\xCF\xA3\xB1\xA3\xB3\xBD\xC3\xA3\xB1\xA3\xB4"
         "\xBA\xD0",
         "Slot\xA3\xB1\xA1\xA1\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD\xA3\xAD"
         "\xA3\xAD"},
    };
    for (const Lines& lines : table) {
        if (lines.kind != buildEncoding().kind)
            continue;
        const std::vector<std::string> texts = buttonTexts(e);
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[1], lines.saved);
        EXPECT_EQ(texts[2], lines.empty);
    }

    // 17 cells of 26 x 28 script pixels across, the title, a blank line and three slots down, centred.
    for (int slot = 1; slot <= 3; ++slot) {
        ButtonLink* b = findButton(e, slot);
        ASSERT_TRUE(b) << slot;
        EXPECT_EQ(b->select_rect.x, (640 - 17 * 26) / 2 / 2) << slot;
        EXPECT_EQ(b->select_rect.y, ((480 - 5 * 28) / 2 + (slot + 1) * 28) / 2) << slot;
        const ColorRGB expected = slot == 2 ? e.menu_font.select_off_color : e.menu_font.no_file_color;
        EXPECT_EQ(b->anim[0]->cell_colors[0], expected) << slot;
    }
    EXPECT_NE(e.menu_font.no_file_color, e.menu_font.select_off_color);
    EXPECT_GT(textCells(e.text_window_layer), 0);  // the title
    EXPECT_EQ(e.current_font, &e.menu_font);
}

TEST(SaveMenu, SavetimeReportsTheDateTheMenuShows)
{
    EngineHarness h(buttonGame("mov %12,9:mov %13,7:mov %14,7:mov %15,7\n"
                               "savetime 3,%12,%13,%14,%15\nsavetime 2,%22,%23,%24,%25\n",
                               DEFINE));
    ASSERT_TRUE(h.ready());
    setModified(h.game().write("save2.dat", "x"), 11, 12, 13, 14);
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(25) != 0; }));
    EXPECT_EQ((std::vector<int>{h.var(22), h.var(23), h.var(24), h.var(25)}), (std::vector<int>{11, 12, 13, 14}));
    // An empty slot clears the month and leaves the rest alone.
    EXPECT_EQ((std::vector<int>{h.var(12), h.var(13), h.var(14), h.var(15)}), (std::vector<int>{0, 7, 7, 7}));
}

TEST(SaveMenu, SavingAndLoadingThroughTheMenusRestoresTheSavedPageAndTheGameGoesOn)
{
    EngineHarness h(buttonGame(BODY, DEFINE));
    ASSERT_TRUE(parkAtPageA(h));
    TovraneLabel& e = h.engine();
    const int red = composedRed(e, 0, 0);
    const int text_cells = textCells(e.text_window_layer);

    // Saving: the slot is written and the text wait goes on as it was.
    ASSERT_TRUE(throughMenus(h, 1, 2));
    EXPECT_TRUE(h.game().exists("save2.dat"));
    EXPECT_FALSE(h.game().exists("save1.dat"));
    EXPECT_EQ(countButtons(e), 0);
    EXPECT_EQ(e.current_font, &e.sentence_font);
    EXPECT_EQ(textCells(e.text_window_layer), text_cells);
    EXPECT_EQ(composedRed(e, 0, 0), red);

    ASSERT_TRUE(clickToPageB(h));
    ASSERT_EQ(h.var(1), 99);
    ASSERT_NE(composedRed(e, 0, 0), red);

    // Loading: page A as it was when it began, and the game goes on from there.
    ASSERT_TRUE(throughMenus(h, 2, 2));
    EXPECT_EQ(h.var(1), 10);
    EXPECT_EQ(h.var(250), 1);
    EXPECT_EQ(composedRed(e, 0, 0), red);
    EXPECT_EQ(countButtons(e), 0);
    EXPECT_EQ(e.current_font, &e.sentence_font);
    // Page A's text is shown again, and nothing of the menus is left in the window.
    EXPECT_EQ(textCells(e.text_window_layer), text_cells);
    EXPECT_EQ(text_test::pageText(e.current_text_page), A() + A());

    ASSERT_TRUE(clickToPageB(h));
    EXPECT_EQ(h.var(250), 2);
    EXPECT_EQ(h.var(1), 99);
}

TEST(SaveMenu, AnEmptySlotCannotBeLoaded)
{
    EngineHarness h(buttonGame(BODY, DEFINE));
    ASSERT_TRUE(parkAtPageA(h));
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(openSlotMenu(h, 2));
    ASSERT_TRUE(clickButton(h, 2));
    h.runFor(150);
    EXPECT_TRUE(inSystemScreen(e, SYSTEM_CALL_LOAD));
    EXPECT_EQ(countButtons(e), 3);

    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_EQ(h.var(1), 10);
    EXPECT_TRUE(clickToPageB(h));
}

// A slot file that is refused brings the slot list back; the game goes on untouched.
TEST(SaveMenu, ARefusedSlotFileReturnsToTheLoadMenu)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"newer version", std::string("TVR\x03\x00", 5) + std::string(64, '\0'), "Save file is newer"},
        {"cut short", std::string("TVR\x02\x02", 5) + std::string(40, '\x01'), "Save file is damaged"},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame(BODY, DEFINE));
        h.game().write("save2.dat", c.bytes);
        ASSERT_TRUE(parkAtPageA(h)) << c.name;
        TovraneLabel& e = h.engine();
        const int text_cells = textCells(e.text_window_layer);
        const int red = composedRed(e, 0, 0);
        ASSERT_TRUE(openSlotMenu(h, 2)) << c.name;
        testing::internal::CaptureStdout();
        const bool chosen = chooseSlot(h, 2, 1);
        const bool back = h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_LOAD); });
        fflush(stdout);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(chosen && back) << c.name;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.name << ": " << output;
        EXPECT_EQ(countButtons(e), 3) << c.name;
        EXPECT_EQ(e.current_font, &e.menu_font) << c.name;

        pressKey(h, SDLK_ESCAPE);
        ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); })) << c.name;
        EXPECT_EQ(h.var(1), 10) << c.name;
        EXPECT_EQ(composedRed(e, 0, 0), red) << c.name;
        EXPECT_EQ(textCells(e.text_window_layer), text_cells) << c.name;
        EXPECT_TRUE(clickToPageB(h)) << c.name;
    }
}

TEST(SaveMenu, EscapeBacksOutOfEachScreen)
{
    EngineHarness h(buttonGame(BODY, DEFINE));
    ASSERT_TRUE(parkAtPageA(h));
    TovraneLabel& e = h.engine();
    const int text_cells = textCells(e.text_window_layer);

    // The dialog goes back to the slots it was asked from, the slots straight back to the game.
    for (int item : {1, 2}) {
        const int request = item == 1 ? SYSTEM_CALL_SAVE : SYSTEM_CALL_LOAD;
        if (item == 2) {
            ASSERT_EQ(e.saveSaveFile(1), 0);  // something to load
        }
        ASSERT_TRUE(openSlotMenu(h, item)) << item;
        ASSERT_TRUE(clickButton(h, 1)) << item;
        ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_YESNO); })) << item;
        pressKey(h, SDLK_ESCAPE);
        ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, request); })) << item;
        EXPECT_EQ(countButtons(e), 3) << item;
        pressKey(h, SDLK_ESCAPE);
        ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); })) << item;
        EXPECT_EQ(countButtons(e), 0) << item;
        EXPECT_EQ(textCells(e.text_window_layer), text_cells) << item;
    }
    // A no answer also returns to the slots, which are built again.
    ASSERT_TRUE(openSlotMenu(h, 1));
    ASSERT_TRUE(chooseSlot(h, 3, 2));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_SAVE); }));
    EXPECT_EQ(countButtons(e), 3);
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_FALSE(h.game().exists("save3.dat"));
    EXPECT_EQ(h.var(1), 10);
}

// Escape opens the menu, the arrows walk its items and the slots, Return chooses.
TEST(SaveMenu, SavingAndLoadingWithTheKeyboardOnly)
{
    EngineHarness h(buttonGame(BODY, DEFINE));
    ASSERT_TRUE(parkAtPageA(h));
    TovraneLabel& e = h.engine();

    // Down to the first button of the list (the newest: the last item or slot), then up `steps`.
    auto choose = [&](int steps) {
        for (int i = 0; i < 4; ++i)
            pressKey(h, SDLK_DOWN);
        for (int i = 0; i < steps; ++i)
            pressKey(h, SDLK_UP);
        h.drain();
        pressKey(h, SDLK_RETURN);
    };
    auto byKeyboard = [&](int item, int request) {
        pressKey(h, SDLK_ESCAPE);
        ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
        choose(2 - item);  // two items: Load is first in the list
        ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, request); }));
        choose(1);  // slot 2
        ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_YESNO); }));
        EXPECT_EQ(e.yesno_slot, 2);
        choose(1);  // yes: no is first in the list
    };

    byKeyboard(1, SYSTEM_CALL_SAVE);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    ASSERT_TRUE(h.game().exists("save2.dat"));

    pressKey(h, SDLK_RETURN);
    ASSERT_TRUE(h.runUntil([&] { return inPageB(e); }));
    byKeyboard(2, SYSTEM_CALL_LOAD);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_EQ(h.var(1), 10);
}

TEST(SaveMenu, TheDialogNamesTheSlotAndFitsItsBuffer)
{
    struct Case {
        EncodingKind kind;
        std::string save, load;  // the questions for slot 3 of "Slot"
    };
    const Case table[] = {
        {EncodingKind::OneByte, "`Slot3 will be saved. Are you sure?", "`Slot3 will be loaded. Are you sure?"},
        {EncodingKind::ShiftJis,
         "Slot\x82\x52\x82\xC9\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB7\x81"
         "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H",
         "Slot\x82\x52\x82\xF0\x83\x8D\x81[\x83h\x82\xB5\x82\xDC\x82\xB7\x81"
         "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H"},
        {EncodingKind::Korean, "`Slot\xA3\xB3\xBF\xA1 \xB1\xE2\xB7\xCF\xC7\xD5\xB4\xCF\xB1\xEE?",
         "`Slot\xA3\xB3\xC0\xC7 \xB1\xE2\xB7\xCF\xC0\xBB \xBA\xD2\xB7\xAF\xBF\xC9\xB4\xCF\xB1\xEE?"},
    };
    EngineHarness h(buttonGame("mov %3,1\n", DEFINE));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    e.yesno_slot = 3;
    for (const Case& c : table) {
        if (c.kind != buildEncoding().kind)
            continue;
        e.yesno_caller = SYSTEM_CALL_SAVE;
        EXPECT_EQ(e.yesNoMessage(), c.save);
        e.yesno_caller = SYSTEM_CALL_LOAD;
        EXPECT_EQ(e.yesNoMessage(), c.load);
    }

    // A save name too long for the dialog is cut, at a character boundary.
    e.save_item_name.clear();
    for (int i = 0; i < 40; ++i)
        e.save_item_name += A();
    e.enterSystemCall();
    e.yesno_caller = SYSTEM_CALL_SAVE;
    e.system_call_request = SYSTEM_CALL_YESNO;
    e.executeSystemCall();
    ASSERT_TRUE(inSystemScreen(e, SYSTEM_CALL_YESNO));
    EXPECT_EQ(e.menu_font.grid[0], 31);  // 62 or 63 bytes: whole characters, below 64
}
