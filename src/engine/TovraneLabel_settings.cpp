// The player's pages over the picture: the settings screen (F2) and the key help (F1). They are
// drawn on the display only, so leaving them shows the picture exactly as it was, and while one is
// up the game's ticks are held, so the interrupted wait goes on when it is left.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

namespace {

constexpr int VOLUME_STEP = 10;
constexpr int AUTOMODE_STEP = 500;
constexpr size_t MAX_SETTINGS_FILE = 64 * 1024;
const char* const SPEED_NAMES[] = {"slow", "normal", "fast"};

std::string onOff(bool on)
{
    return on ? "on" : "off";
}

void stepVolume(TovraneLabel& e, int& volume, int step)
{
    volume = std::clamp(volume + step * VOLUME_STEP, 0, 100);
    e.applyMasterVolume();
}

// One row of the settings screen: its name, how its value reads, and a step left (-1) or right (+1).
// Return and a click count as a step right; a setting of two values toggles on either step.
struct SettingsItem {
    const char* name;
    std::string (*value)(TovraneLabel& e);
    void (*change)(TovraneLabel& e, int step);
};

const SettingsItem SETTINGS_ITEMS[] = {
    {"Text speed",
     [](TovraneLabel& e) {
         const int speed = std::clamp(e.text_speed_no, 0, 2);
         return std::string(SPEED_NAMES[speed]) + " (" + std::to_string(e.default_text_speed[static_cast<size_t>(speed)]) +
                " ms a character)";
     },
     [](TovraneLabel& e, int step) {
         e.text_speed_no = std::clamp(std::clamp(e.text_speed_no, 0, 2) + step, 0, 2);
         e.sentence_font.char_wait = -1;
     }},
    {"Auto-mode delay",
     [](TovraneLabel& e) {
         char text[32];
         std::snprintf(text, sizeof text, "%.1f s a page", e.automode_time / 1000.0);
         return std::string(text);
     },
     [](TovraneLabel& e, int step) {
         e.automode_time = std::clamp(e.automode_time + step * AUTOMODE_STEP, MIN_AUTOMODE_TIME, MAX_AUTOMODE_TIME);
         e.player_settings.automode_time = e.automode_time;
     }},
    {"Music volume", [](TovraneLabel& e) { return std::to_string(e.music_volume); },
     [](TovraneLabel& e, int step) { stepVolume(e, e.music_volume, step); }},
    {"Sound-effect volume", [](TovraneLabel& e) { return std::to_string(e.se_volume); },
     [](TovraneLabel& e, int step) { stepVolume(e, e.se_volume, step); }},
    {"Voice volume", [](TovraneLabel& e) { return std::to_string(e.voice_volume); },
     [](TovraneLabel& e, int step) { stepVolume(e, e.voice_volume, step); }},
    {"Full screen", [](TovraneLabel& e) { return onOff(e.fullscreen_mode); },
     [](TovraneLabel& e, int) { e.setFullscreen(!e.fullscreen_mode); }},
    {"Window scale", [](TovraneLabel& e) { return std::to_string(e.display.scale()) + " x"; },
     [](TovraneLabel& e, int step) { e.changeWindowScale(e.display.scale() + step); }},
    {"Skipping", [](TovraneLabel& e) { return std::string(e.kidokumode_flag ? "stops at unread text" : "skips everything"); },
     [](TovraneLabel& e, int) { e.kidokumode_flag = !e.kidokumode_flag; }},
    {"One page at a time", [](TovraneLabel& e) { return onOff(e.draw_one_page_mode); },
     [](TovraneLabel& e, int) { e.draw_one_page_mode = !e.draw_one_page_mode; }},
    {"High-contrast menus", [](TovraneLabel& e) { return onOff(e.player_settings.high_contrast_menus); },
     [](TovraneLabel& e, int) { e.player_settings.high_contrast_menus = !e.player_settings.high_contrast_menus; }},
    {"Read text aloud", [](TovraneLabel& e) { return onOff(e.self_voicing.enabled()); },
     [](TovraneLabel& e, int) { e.toggleSelfVoicing(); }},
};
constexpr int SETTINGS_ITEM_COUNT = static_cast<int>(std::size(SETTINGS_ITEMS));
constexpr int FIRST_ITEM_LINE = 2;  // after the title and a blank line

// The menus' colours when high contrast is on: an opaque black panel (the window tint of black),
// light text. Against black the text's contrast is 21:1 (white), 19.6:1 (the chosen entry's
// yellow) and 9.7:1 (the grey of a missing save), all above 7:1.
const ColorRGB CONTRAST_PANEL{0, 0, 0};
const ColorRGB CONTRAST_TEXT{0xFF, 0xFF, 0xFF};
const ColorRGB CONTRAST_CHOSEN{0xFF, 0xFF, 0x60};
const ColorRGB CONTRAST_NO_FILE{0xB0, 0xB0, 0xB0};

const char* const KEY_HELP_LINES[] = {
    "Keys and mouse",
    "Left click, Return, Space: advance, choose",
    "Right click, Escape: menu; in a menu, close it",
    "Wheel up, l: look back at earlier pages",
    "Ctrl (held): skip while held",
    "s, Left: skip mode     o, Right: page at once",
    "a: automatic mode     1, 2, 3: text speed",
    "f: full screen     q: quit (saves first)",
    "Up, Down: move between buttons",
    "h, middle button: hide the text window",
    "F1: this help     F2: settings",
    "F12: screenshot (PNG)",
    "",
    "Any key or click closes this page.",
};

// The file's first `limit` bytes; false when it is missing or no regular file.
bool readSmallFile(const std::string& path, std::string& text, size_t limit)
{
    const OpenedFile opened = openRegularFile(path);
    if (!opened.file)
        return false;
    text.resize(limit);
    text.resize(std::fread(text.data(), 1, limit, opened.file.get()));
    return true;
}

// The function keys the player's controls take while the script does not read them.
bool isPlayerFunctionKey(SDLKey key)
{
    return key == SDLK_F1 || key == SDLK_F2 || key == SDLK_F12;
}

}  // namespace

bool TovraneLabel::playerPagesAllowed() const
{
    return current_mode == NORMAL_MODE && edit_mode_state == 0 && !getfunction_flag;
}

void TovraneLabel::playerFunctionKey(SDLKey key)
{
    if (key == SDLK_F12)
        saveScreenshotFile();
    else
        openPlayerPage(key == SDLK_F1 ? PlayerPage::KEY_HELP : PlayerPage::SETTINGS);
}

void TovraneLabel::openPlayerPage(PlayerPage page)
{
    player_page = page;
    if (page == PlayerPage::SETTINGS)
        settings_choice = std::clamp(settings_choice, 0, SETTINGS_ITEM_COUNT - 1);
    showPlayerPage();
}

void TovraneLabel::showPlayerPage()
{
    ScreenOverlay::Page page;
    if (player_page == PlayerPage::KEY_HELP) {
        page.lines.assign(std::begin(KEY_HELP_LINES), std::end(KEY_HELP_LINES));
        page.line_height = 12;
    } else {
        page.lines = {"Settings", ""};
        for (const SettingsItem& item : SETTINGS_ITEMS)
            page.lines.push_back(std::string(item.name) + ":  " + item.value(*this));
        page.lines.insert(page.lines.end(), {"", "Up, Down: choose   Left, Right: change", "Escape, F2, right click: close"});
        page.highlighted = FIRST_ITEM_LINE + settings_choice;
    }
    voicePlayerPage(page.lines, page.highlighted);
    presentOverlayArea(display.overlay.setPage(std::move(page), display.viewport()));
}

void TovraneLabel::closePlayerPage()
{
    if (player_page == PlayerPage::SETTINGS) {
        saveEnvData();
        savePlayerSettings();
    }
    player_page = PlayerPage::NONE;
    presentOverlayArea(display.overlay.setPage(std::nullopt, display.viewport()));
    // The tick that came meanwhile runs now: the interrupted wait goes on.
    if (tick_held) {
        tick_held = false;
        advancePhase(0);
    }
}

void TovraneLabel::changeSetting(int step)
{
    SETTINGS_ITEMS[settings_choice].change(*this, step);
    showPlayerPage();
}

void TovraneLabel::changeWindowScale(int scale)
{
    if (!display.setWindowScale(scale))
        return;
    window_scale = scale;
    player_settings.window_scale = scale;
    screen_surface = display.picture();
    flushDirect(SDL_Rect{0, 0, static_cast<Uint16>(screen_width), static_cast<Uint16>(screen_height)}, refreshMode());
}

void TovraneLabel::settingsKey(SDLKey key)
{
    switch (key) {
    case SDLK_ESCAPE:
    case SDLK_F2:
        closePlayerPage();
        return;
    case SDLK_UP:
        settings_choice = (settings_choice + SETTINGS_ITEM_COUNT - 1) % SETTINGS_ITEM_COUNT;
        showPlayerPage();
        return;
    case SDLK_DOWN:
        settings_choice = (settings_choice + 1) % SETTINGS_ITEM_COUNT;
        showPlayerPage();
        return;
    case SDLK_LEFT:
        changeSetting(-1);
        return;
    case SDLK_RIGHT:
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_SPACE:
        changeSetting(+1);
        return;
    default:
        return;
    }
}

// The settings item at picture row y, or -1.
int TovraneLabel::settingsItemAt(int y) const
{
    const int line = display.overlay.pageLineAt(y) - FIRST_ITEM_LINE;
    return line >= 0 && line < SETTINGS_ITEM_COUNT ? line : -1;
}

void TovraneLabel::settingsPointer(const SDL_MouseMotionEvent& motion)
{
    const int item = settingsItemAt(motion.y);
    if (item < 0 || item == settings_choice)
        return;
    settings_choice = item;
    showPlayerPage();
}

void TovraneLabel::settingsClick(const SDL_MouseButtonEvent& button)
{
    if (button.button == SDL_BUTTON_RIGHT) {
        closePlayerPage();
        return;
    }
    if (button.button == SDL_BUTTON_WHEELUP || button.button == SDL_BUTTON_WHEELDOWN) {
        settingsKey(button.button == SDL_BUTTON_WHEELUP ? SDLK_UP : SDLK_DOWN);
        return;
    }
    const int item = settingsItemAt(button.y);
    if (button.button != SDL_BUTTON_LEFT || item < 0)
        return;
    // The left half of the screen steps down, the right half up.
    settings_choice = item;
    changeSetting(button.x < screen_width / 2 ? -1 : +1);
}

bool TovraneLabel::interceptPlayerEvent(const SDL_Event& event)
{
    if (player_page == PlayerPage::NONE) {
        const bool function_key =
            (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) && isPlayerFunctionKey(event.key.keysym.sym);
        if (!function_key || !playerPagesAllowed())
            return false;
        if (event.type == SDL_KEYUP)
            playerFunctionKey(event.key.keysym.sym);
        return true;
    }
    const bool help = player_page == PlayerPage::KEY_HELP;
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        return true;
    case SDL_KEYUP:
        if (help)
            closePlayerPage();
        else
            settingsKey(event.key.keysym.sym);
        return true;
    case SDL_MOUSEMOTION:
        if (!help)
            settingsPointer(event.motion);
        return true;
    case SDL_MOUSEBUTTONUP:
        if (help)
            closePlayerPage();
        else
            settingsClick(event.button);
        return true;
    default:
        break;
    }
    if (event.type - SDL_USEREVENT == TICK_EVENT) {
        tick_held = true;
        return true;
    }
    return false;
}

void TovraneLabel::useHighContrastMenus(bool on)
{
    if (on == high_contrast_saved_font.has_value())
        return;
    if (on) {
        high_contrast_saved_font = MenuColours{menu_font.window_color, menu_font.window_tinted, menu_font.text_color,
                                               menu_font.select_on_color, menu_font.select_off_color,
                                               menu_font.no_file_color};
        menu_font.window_color = CONTRAST_PANEL;
        menu_font.window_tinted = true;
        menu_font.text_color = CONTRAST_TEXT;
        menu_font.select_on_color = CONTRAST_CHOSEN;
        menu_font.select_off_color = CONTRAST_TEXT;
        menu_font.no_file_color = CONTRAST_NO_FILE;
        return;
    }
    const MenuColours& saved = *high_contrast_saved_font;
    menu_font.window_color = saved.window;
    menu_font.window_tinted = saved.tinted;
    menu_font.text_color = saved.text;
    menu_font.select_on_color = saved.on;
    menu_font.select_off_color = saved.off;
    menu_font.no_file_color = saved.no_file;
    high_contrast_saved_font.reset();
}

void TovraneLabel::loadPlayerSettings()
{
    std::string text;
    if (readSmallFile(savePath() + PLAYER_SETTINGS_FILE_NAME, text, MAX_SETTINGS_FILE))
        player_settings = parsePlayerSettings(text);
    stored_player_settings = formatPlayerSettings(player_settings);
    if (window_scale == 0 && player_settings.window_scale)
        window_scale = *player_settings.window_scale;
    if (player_settings.self_voicing)
        self_voicing.setEnabled(true);
}

void TovraneLabel::applyPlayerSettings()
{
    if (player_settings.automode_time)
        automode_time = *player_settings.automode_time;
}

void TovraneLabel::savePlayerSettings()
{
    // A game whose player never changed these gets no file of ours.
    const std::string text = formatPlayerSettings(player_settings);
    if (text == stored_player_settings)
        return;
    stored_player_settings = text;
    const std::string path = savePath() + PLAYER_SETTINGS_FILE_NAME;
    if (writeFileAtomically(path, text.data(), text.size()) != AtomicWriteResult::Written)
        reportWriteFailure("can't write " + path, errno);
}
