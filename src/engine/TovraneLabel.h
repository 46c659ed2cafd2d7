// The engine object: the interpreter base plus everything that needs the screen and the sound.
// For now it holds the command-line settings, the engine's dispatch and execution loop, and the
// engine-table commands that need no screen.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <string_view>

#include "graphics/AnimationInfo.h"
#include "graphics/DirtyRect.h"
#include "text/FontInfo.h"
#include "text/GlyphCache.h"
#include "text/TextBuffer.h"

#include "script/ScriptParser.h"

class TovraneLabel : public ScriptParser {
public:
    // Command-line settings and their construction defaults (the archive path, the forced
    // button short-cut mode and the key table belong to the interpreter base).
    std::optional<std::string> font_file;
    std::string registry_file = "registry.txt";
    std::string dll_file = "dll.txt";
    std::optional<std::string> key_exe_file;
    bool cdaudio_flag = false;
    int cdrom_drive_number = 0;
    bool fullscreen_mode = false;
    bool window_mode = false;
    bool enable_wheeldown_advance_flag = false;
    bool disable_rescale_flag = false;
    bool edit_flag = false;

    void enableCDAudio() { cdaudio_flag = true; }
    void setCDNumber(int number) { cdrom_drive_number = number; }
    void setFontFile(const std::string& file) { font_file = file; }
    void setRegistryFile(const std::string& file) { registry_file = file; }
    void setDLLFile(const std::string& file) { dll_file = file; }
    // The path gets one "/" appended, even when it already ends in one.
    void setArchivePath(const std::string& path) { archive_path = path + "/"; }
    void setFullscreenMode() { fullscreen_mode = true; }
    void setWindowMode() { window_mode = true; }
    void enableButtonShortCut() { force_button_shortcut_flag = true; }
    void enableWheelDownAdvance() { enable_wheeldown_advance_flag = true; }
    void disableRescale() { disable_rescale_flag = true; }
    void enableEdit() { edit_flag = true; }
    void setKeyEXE(const std::string& file) { key_exe_file = file; }

    // Engine state used by the execution loop and the commands below.
    bool skip_mode = false;
    std::string dll_ret_str;  // result text of the last exec_dll
    int dll_ret_int = 0;      // result number of the last exec_dll

    // Runs tokens until a command returns RESULT_WAIT or the script ends.
    void executeLabel();
    // Text and the engine's table, after the interpreter base found no command.
    int parseLine();
    // Writes what persists and releases the devices.
    void quit();

    int endCommand();
    int execDllCommand();
    int fileexistCommand();
    int getregCommand();
    int getretCommand();
    int getversionCommand();
    int jumpbCommand();
    int jumpfCommand();
    int rndCommand();
    int splitCommand();
    int tablegotoCommand();

    using CommandHandler = int (TovraneLabel::*)();
    struct FuncLUT {
        const char* command;
        CommandHandler method;
    };
    static const FuncLUT func_lut[];

    // ---- Glyph drawing (TovraneLabel_text.cpp) ----------------------------------------------
    // What it needs from the rest of the engine is held here until those parts arrive.
    SDL_Surface* screen_surface = nullptr;  // the window, owned by SDL
    SurfacePtr accumulation_surface;        // the composed picture
    DirtyRect dirty_rect;
    std::string resolved_font_file;            // font file chosen at initialisation
    int indent_count = 0;                      // full-width spaces after an automatic line break
    TextBuffer* current_text_page = nullptr;   // where drawn text is recorded; none = not recorded
    GlyphCache glyph_cache;

    SDL_Surface* renderGlyph(TTF_Font* font, uint16_t code) { return glyph_cache.renderGlyph(font, code); }
    // Places and blends one glyph (1 or 2 bytes of `text`) with its cell corner at `pos`
    // (screen pixels) into `surface` and/or `layer`; `out` receives the glyph's rectangle.
    void drawGlyph(SDL_Surface* surface, FontInfo& info, const ColorRGB& color, const char* text,
                   const FontInfo::Pair& pos, bool shadow, AnimationInfo* layer, const SDL_Rect* clip,
                   SDL_Rect& out);
    // Draws the character at the cursor (wrapping first at the end of a line) and advances;
    // `text` holds the character and a terminating 0 (at least 3 bytes).
    void drawChar(const char* text, FontInfo& info, bool flush, bool lookback, SDL_Surface* surface,
                  AnimationInfo* layer, const SDL_Rect* clip = nullptr);
    // One two-byte character, or the two one-byte characters of `text` one after the other.
    void drawDoubleChars(const char* text, FontInfo& info, bool flush, bool lookback, SDL_Surface* surface,
                         AnimationInfo* layer, const SDL_Rect* clip = nullptr);
    // Draws a whole string in `color` (ends at its end or at a 0 byte); `out` gets the area covered.
    void drawString(std::string_view str, const ColorRGB& color, FontInfo& info, bool flush,
                    SDL_Surface* surface, SDL_Rect* out = nullptr, AnimationInfo* layer = nullptr);

    // Helpers of the drawing above.
    void breakLine(FontInfo& info, bool lookback);
    void recordText(char c);
    // Shows a rectangle of the composed picture on the screen.
    void presentArea(const SDL_Rect& rect);
    // Shows what dirty_rect holds (after adding `rect`) and empties it.
    void presentDirtyArea(const SDL_Rect& rect);

private:
    // The label change at the end of a label's lines; false at the end of the script.
    bool enterNextLabel();
    void countLineEnd();
};
