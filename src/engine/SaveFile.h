// The contents of a save-game body decoded into plain values, checked for completeness before the
// engine applies any of it. Encoding is done by the engine straight from its state
// (TovraneLabel_file.cpp); this side only reads, so that a damaged file is refused whole.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "graphics/PixelBlend.h"
#include "script/SaveDataBuffer.h"

constexpr int SAVE_SPRITE_COUNT = 1000;
constexpr int SAVE_BAR_COUNT = 100;
constexpr int SAVE_VERSION_MAJOR = 2;
constexpr int SAVE_VERSION_MINOR = 2;
constexpr int SAVE_VERSION = SAVE_VERSION_MAJOR * 100 + SAVE_VERSION_MINOR;
constexpr int SAVE_VERSION_RUBY = 201;    // the ruby items appear
constexpr int SAVE_VERSION_ARRAYS = 202;  // the arrays block appears
constexpr int SAVE_HEADER_LENGTH = 5;
constexpr const char SAVE_MAGIC[3] = {'T', 'V', 'R'};

// What the running script fixes about a body's layout.
struct SaveLayout {
    int variable_count = 0;      // variables 0 .. border - 1
    size_t array_elements = 0;   // all elements of all declared arrays
    int script_length = 0;       // nesting offsets must lie inside the script
};

struct SavedLayer {
    std::string image_name;
    int x = 0, y = 0;  // script coordinates
    bool shown = false;
    int cell_index = 0;
};

struct SavedBar {
    int value = 0;
    int x = 0, y = 0, full_width = 0, height = 0;  // script coordinates
    int max = 0;
    ColorRGB color{};
};

struct SavedNumber {
    int value = 0;
    int x = 0, y = 0;  // script coordinates
    int glyph_width = 0, glyph_height = 0;
    ColorRGB color{};
};

struct SavedNest {
    bool is_for = false;
    int offset = 0;  // script-buffer offset of next_script
    int var_no = 0, to = 0, step = 0;
};

struct SavedVariable {
    int num = 0;
    std::string str;
};

struct SaveImage {
    int version = SAVE_VERSION;
    bool style_flag = false, shadow_on = false, rmode_flag = false;
    ColorRGB text_color{};
    std::array<std::string, 2> cursor_names;
    int window_effect_type = 0, window_effect_duration = 0;
    std::string window_effect_image;
    std::array<int, 2> top_left{}, grid{}, font_size{}, pitch{};
    ColorRGB window_color{};  // r, g, b
    bool window_tinted = true;
    int char_wait = 0;
    std::array<int, 4> window_rect{};  // left, top, right, bottom in script coordinates
    std::string window_image;
    std::array<bool, 2> cursor_absolute{};
    std::array<int, 2> cursor_x{}, cursor_y{};
    std::string bg_name;
    std::array<std::string, 3> character_names;
    std::array<int, 3> character_x{}, character_y{};
    std::vector<SavedLayer> sprites;
    std::vector<SavedVariable> variables;
    std::vector<SavedNest> nests;  // bottom of the stack first
    bool monocro_flag = false;
    ColorRGB monocro_color{};  // r, g, b
    int nega_mode = 0;
    std::string midi_file_name, wave_file_name;
    int cd_track = -1;
    bool play_loop_flag = false, wave_play_loop_flag = false, music_play_loop_flag = false;
    bool mp3_play_loop_flag = false, mp3save_flag = false;
    std::string music_file_name;
    int erase_text_window_mode = 0;
    std::array<std::optional<SavedBar>, SAVE_BAR_COUNT> bars;
    std::array<std::optional<SavedNumber>, SAVE_BAR_COUNT> numbers;
    std::string button_source_name;
    bool has_arrays = false;
    std::vector<int> arrays;
    bool erase_mode_two = false;
    std::array<std::string, 2> loop_bgm;
    bool has_ruby = false;
    bool ruby_enabled = false;
    std::array<int, 2> ruby_font_size{};
    std::string ruby_font_name;
    std::vector<std::string> pages;  // oldest first
    int line = 0;    // absolute script line
    int colons = 0;  // ':' bytes passed on that line
};

// Decodes a current-format body (versions 200 .. 202) from the buffer's position. Returns the
// reason when the body is incomplete or inconsistent; then `image` is not to be used.
std::optional<std::string> decodeSaveBody(SaveDataBuffer& buffer, int version, const SaveLayout& layout,
                                          SaveImage& image);

// The version a save file's header gives (major * 100 + minor), or none when the magic is not
// there.
std::optional<int> saveFileVersion(const SaveDataBuffer& buffer);

// Whether a header-less body looks like the current format (its first eight ints are 1, any, any,
// 0, any and a white text colour), as the copy in the "sav" directory does.
bool looksLikeHeaderlessBody(SaveDataBuffer& buffer);

// The format before 2.00 (read only).
struct OldSavedPage {
    std::string text;  // the cells decoded into the page's bytes
    int capacity = 0;
};

struct OldSavedPosition {
    std::string label;
    int line = 0;
    int offset = 0;
};

struct OldSavedSprite {
    bool shown = false;
    int x = 0, y = 0;  // script coordinates
    int opacity = 0;
    std::string image_name;
};

struct OldSaveImage {
    int version = 0;
    int tateyoko_mode = 0;
    std::vector<OldSavedPage> pages;  // the current page first, then the older ones
    std::array<int, 2> font_size{}, top_left{}, grid{}, pitch{}, xy{};
    int char_wait = 0;
    bool style_flag = false, shadow_on = false, window_tinted = false;
    ColorRGB window_color{};
    std::string window_image;
    std::array<int, 4> window_rect{};  // x, y, w, h in script coordinates
    int clickstr_state = 0;
    bool line_continues = false;
    std::optional<int> erase_text_window_mode;
    std::vector<OldSavedPosition> returns;  // subroutine records, bottom first
    OldSavedPosition position;
    unsigned char wait_state = 0;
    std::vector<SavedVariable> variables;
    bool monocro_flag = false;
    ColorRGB monocro_color{};
    std::optional<int> nega_mode;
    ColorRGB bg_color{};
    std::string bg_name;
    int bg_kind = 0;
    std::array<std::string, 3> character_names;
    std::vector<OldSavedSprite> sprites;
    int cd_track = -1;
    bool loop = false;
    std::string music_name;
    bool rmode_flag = false, text_on_flag = false;
};

constexpr int OLD_SAVE_SPRITE_COUNT = 256;

// Decodes an old-format body (versions 0 .. 199) from the buffer's position; the reason when it is
// incomplete.
std::optional<std::string> decodeOldSaveBody(SaveDataBuffer& buffer, int version, const SaveLayout& layout,
                                             OldSaveImage& image);

// A tagged image name from a file cannot end the program when the tag parser reads it: its colour
// groups are well formed and its expressions are plain numbers or numbered variables.
bool isSafeTaggedName(const std::string& name);
