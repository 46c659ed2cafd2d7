// The engine object: the interpreter base plus everything that needs the screen and the sound.
// Its members are grouped by subsystem; each group names the files that define its operations.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/AnimationInfo.h"
#include "graphics/DirtyRect.h"
#include "graphics/PixelBlend.h"
#include "graphics/RefreshMode.h"
#include "text/FontInfo.h"
#include "text/GlyphCache.h"
#include "text/TextBuffer.h"

#include "engine/ButtonLink.h"
#include "engine/EngineEvents.h"
#include "engine/SelfVoicing.h"
#include "engine/RollbackHistory.h"
#include "engine/PlayerSettings.h"
#include "engine/SaveFile.h"
#include "platform/SaveExtras.h"
#include "platform/ScreenOutput.h"
#include "script/ScriptParser.h"
#include "sound/MadWrapper.h"
#include "sound/Sound.h"

class TovraneLabel : public ScriptParser {
public:
    // Command-line settings and their construction defaults (the archive path, the forced
    // button short-cut mode and the key table belong to the interpreter base).
    std::optional<std::string> font_file;
    std::string registry_file = "registry.txt";
    std::string dll_file = "dll.txt";
    std::optional<std::string> key_exe_file;
    std::optional<std::string> save_directory;  // --save-dir
    bool cdaudio_flag = false;
    int cdrom_drive_number = 0;
    bool fullscreen_mode = false;
    bool window_mode = false;
    bool enable_wheeldown_advance_flag = false;
    bool disable_rescale_flag = false;
    bool edit_flag = false;
    int window_scale = 0;  // 0: the desktop chooses

    void enableCDAudio() { cdaudio_flag = true; }
    void setCDNumber(int number) { cdrom_drive_number = number; }
    void setFontFile(const std::string& file) { font_file = file; }
    void setRegistryFile(const std::string& file) { registry_file = file; }
    void setDLLFile(const std::string& file) { dll_file = file; }
    // The path gets one "/" appended, even when it already ends in one.
    void setArchivePath(const std::string& path) { archive_path = path + "/"; }
    void setFullscreenMode() { fullscreen_mode = true; }
    void setWindowMode() { window_mode = true; }
    void setWindowScale(int scale) { window_scale = scale; }
    void enableNativeResolution() { native_resolution = true; }
    void useHandheldSize() { native_resolution = false; }
    void enableButtonShortCut() { force_button_shortcut_flag = true; }
    void enableWheelDownAdvance() { enable_wheeldown_advance_flag = true; }
    void disableRescale() { disable_rescale_flag = true; }
    void enableEdit() { edit_flag = true; }
    void setKeyEXE(const std::string& file) { key_exe_file = file; }
    // Every file the game keeps is read from and written to this directory, created when missing.
    void setSaveDirectory(const std::string& directory) { save_directory = directory; }
    void enableSelfVoicing() { self_voicing.setEnabled(true); }
    void setSpeechCommand(const std::string& command) { self_voicing.setCommand(command); }

    // Engine state used by the execution loop and the commands below.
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


    // ---- Engine core: start-up, resets, the event loop and timed waits ---------------------
    TovraneLabel();
    ~TovraneLabel() override;
    TovraneLabel(const TovraneLabel&) = delete;
    TovraneLabel& operator=(const TovraneLabel&) = delete;

    // Screen and surfaces.
    SurfacePtr effect_src_surface, effect_dst_surface;
    SurfacePtr screenshot_surface;
    SurfacePtr image_surface;  // 1x1 ARGB: the pixel format images are converted through
    std::string wm_title, wm_icon;
    SDL_Joystick* joystick = nullptr;

    // Image layers.
    AnimationInfo bg_layer;
    std::array<AnimationInfo, 3> character_layers;
    std::array<int, 3> character_order = {2, 1, 0};
    std::array<AnimationInfo, SPRITE_LAYER_COUNT> sprite_layers;
    bool all_sprites_hidden = false;
    std::array<std::unique_ptr<AnimationInfo>, 100> bar_layers, number_layers;
    std::array<AnimationInfo, 2> cursor_layers;  // click-wait cursor, page-wait cursor
    std::array<AnimationInfo, 4> lookback_button_layers;
    AnimationInfo button_source_layer;
    AnimationInfo text_window_layer;
    AnimationInfo sentence_window_layer;

    // Text state.
    FontInfo* current_font = &sentence_font;  // the menu font while a system menu is shown
    std::vector<TextBuffer> text_pages;  // the lookback ring, linked through next/previous
    TextBuffer* oldest_text_page = nullptr;
    TextBuffer* lookback_page = nullptr;
    int text_speed_no = 1;
    bool line_continues = false;
    bool click_cursor_shown = false;
    bool text_on_flag = true;
    int display_mode = 0;
    int window_shown = 0;
    int textgosub_wait_state = 0;
    int pretext_state = 0;
    int erase_text_window_mode = 1;

    // Waits and input.
    unsigned int wait_flags = EV_IDLE;
    int remaining_time = -1;
    bool skip_mode = false;
    bool draw_one_page_mode = false;
    bool skip_key_latched = false;
    int shift_state = 0, ctrl_state = 0;
    bool automode = false;
    int automode_time = 3000;
    int autoclick_time = 0;
    int button_result = 0;
    int button_result_pending = 0;
    bool button_result_down = false;
    int mouse_x = 0, mouse_y = 0;
    bool btndown_flag = false;
    bool getzxc_flag = false, gettab_flag = false, getpageup_flag = false, getpage_flag = false;
    bool getinsert_flag = false, getfunction_flag = false, getenter_flag = false, getcursor_flag = false;
    bool spclclk_flag = false;
    int trap_mode = 0;
    std::optional<std::string> trap_label;
    int edit_mode_state = 0;
    Uint32 internal_timer_start = 0;
    int btntime_value = 0;
    bool btntime_voice_flag = false;
    Uint32 btnwait_start_time = 0;
    int btnwait_elapsed = 0;

    // Buttons and choices.
    ButtonLink root_button_link;     // its next heads the active buttons, newest first
    ButtonLink exbtn_d_button_link;  // carries only the exbtn_d control text
    int current_over_button = 0;
    ButtonLink* current_over_link = nullptr;
    std::vector<SelectLink> select_links;  // the choices of the last selection, in script order
    int shortcut_cursor_index = 0;

    // System calls, colour modes and saving.
    bool in_system_call = false;
    int system_call_request = 0;
    bool monocro_flag = false;
    int nega_mode = 0;
    int text_refresh_mode = 0x0D;
    int last_refresh_mode = 1;
    bool saveon_flag = true;
    bool save_point_pending = true;
    int effect_counter = 0;  // elapsed time of the running effect

    std::vector<unsigned char> resize_buffer = std::vector<unsigned char>(16);

    void initSDL();
    int init();
    void reset();
    void resetSub();
    void resetSentenceFont();
    void deleteButtonLink();
    void deleteSelectLink();
    void disableGetButtonFlag();
    int defineresetCommand();
    int gameCommand();
    // The ring of recorded text pages, made by game; clearing empties the window and the page.
    void allocTextPages();
    int textPageCapacity() const;
    void clearCurrentTextBuffer();

    int eventLoop();
    // Handles one event as the loop does; tests drive the engine through it.
    void handleEvent(SDL_Event& event);
    // Waits for the next event, folding a burst of pointer motion into its last position.
    bool waitForEvent(SDL_Event& event);
    void timerEvent();
    void advancePhase(int ms = 0);
    void startTimer(int ms);
    void flushEvent();
    void flushEventSub(const SDL_Event& event);
    void trapHandler();
    void keyDownEvent(const SDL_KeyboardEvent& key);
    void keyUpEvent(const SDL_KeyboardEvent& key);
    // What a timed wait that ran out by itself reports.
    int timeoutResult() const;

    // Animation timing.
    int proceedAnimation();
    int estimateNextDuration(AnimationInfo& layer, int minimum, bool is_cursor);
    void resetRemainingTime(int ms);
    void stopAnimation(int click_state);

    // Timed waits.
    int waitCommand();
    int waittimerCommand();
    int resettimerCommand();
    int gettimerCommand();
    int delayCommand();
    int clickCommand();

    // The trap, the automatic modes, the extra keys and the input-state queries
    // (TovraneLabel_wait.cpp).
    int autoclickCommand();
    int automodeTimeCommand();
    int getcursorCommand();
    int getcursorposCommand();
    int getenterCommand();
    int getfunctionCommand();
    int getinsertCommand();
    int getmouseposCommand();
    int getpageCommand();
    int getpageupCommand();
    int getzxcCommand();
    int inputCommand();
    int isdownCommand();
    int isfullCommand();
    int ispageCommand();
    int isskipCommand();
    int movemousecursorCommand();
    int skipoffCommand();
    int trapCommand();  // also lr_trap

    // Input.
    void keyPressEvent(SDL_KeyboardEvent* event);
    void mousePressEvent(SDL_MouseButtonEvent* event);
    void mouseMoveEvent(SDL_MouseMotionEvent* event);
    void variableEditMode(SDL_KeyboardEvent* event);
    void shiftCursorOnButton(int delta);
    void mouseOverCheck(int x, int y);
    int edit_value = 0;
    int edit_sign = 1;
    int edit_variable_no = 0;
    int mouse_over_x = 0, mouse_over_y = 0;

    // Notices and state marks over the shown picture, never in it (TovraneLabel_notice.cpp).
    // Shows `text` (in the script's encoding) for about a second in a corner of the window.
    void showNotice(const std::string& text);
    void endNotice();
    void presentOverlayArea(const SDL_Rect& area);
    // The "Skip" or "Auto" mark while that mode is on, none otherwise.
    void showStateMark();
    // The text speed's notice: its name and the delay per character it gives.
    void showTextSpeedNotice();

    // The player's pages over the picture: settings (F2) and key help (F1), and the settings kept
    // beside the environment file (TovraneLabel_settings.cpp).
    enum class PlayerPage { NONE, SETTINGS, KEY_HELP };
    PlayerPage player_page = PlayerPage::NONE;
    int settings_choice = 0;  // the settings item chosen
    bool tick_held = false;   // a tick came while a page was up
    PlayerSettings player_settings;
    std::string stored_player_settings;  // what the file holds, as written

    // Takes the events that open a page and every input while one is up; true when taken.
    bool interceptPlayerEvent(const SDL_Event& event);
    bool playerPagesAllowed() const;
    // F1, F2 and F12.
    void playerFunctionKey(SDLKey key);
    // The screenshot key's file (TovraneLabel_screenshot.cpp).
    void saveScreenshotFile();
    void openPlayerPage(PlayerPage page);
    void showPlayerPage();
    void closePlayerPage();
    void changeSetting(int step);
    void changeWindowScale(int scale);
    void settingsKey(SDLKey key);
    int settingsItemAt(int y) const;
    void settingsPointer(const SDL_MouseMotionEvent& motion);
    void settingsClick(const SDL_MouseButtonEvent& button);
    // Reads the settings file (a stored window scale applies unless --scale was given); the
    // stored auto-mode delay applies once the define section has set the game's own.
    void loadPlayerSettings();
    void applyPlayerSettings();
    // While a system screen is up with high contrast on, the menu font's colours are these;
    // the game's own come back when it is left.
    struct MenuColours {
        ColorRGB window;
        bool tinted;
        ColorRGB text, on, off, no_file;
    };
    std::optional<MenuColours> high_contrast_saved_font;
    void useHighContrastMenus(bool on);
    void savePlayerSettings();

    // A fatal error shown in the window before the program ends (TovraneLabel_error.cpp): the
    // panel is put in front of the script's exit once the window is open, and taken away with it.
    void installFatalErrorPanel();
    void removeFatalErrorPanel();
    // Shows the fatal lines printed so far and waits for the player; at once without a window.
    void showFatalError();

    // System calls (the menus and dialogs are declared with their group below).
    void executeSystemCall();
    void toggleFullscreen();

    // ---- Sound: playback, the music forms and the sound commands (src/sound) -----------------
    bool audio_open_flag = false;
    std::array<Mix_Chunk*, MIXER_CHANNEL_COUNT> wave_sample{};  // each slot owns its sample
    SDL_CD* cdrom_info = nullptr;
    int current_cd_track = -1;  // -1 none, -2 while MIDI plays
    bool wave_play_loop_flag = false, midi_play_loop_flag = false;  // CD looping uses music_play_loop_flag
    bool mp3_play_loop_flag = false, music_play_loop_flag = false, mp3save_flag = false;
    bool play_loop_flag = false;
    std::optional<std::string> wave_file_name;
    std::optional<std::string> music_file_name;
    std::optional<std::string> midi_file_name;
    std::array<std::optional<std::string>, 2> loop_bgm_name;
    std::vector<unsigned char> mp3_buffer;  // the MP3 file the player streams from
    MadWrapperPtr mp3_player;
    Mix_Music* midi_music = nullptr;  // the music playing now: loaded_midi's, or none
    struct MixMusicFree {
        void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
    };
    // The last MIDI music loaded, its resource name and where its copy was written: the same
    // name played again plays it without a second load, which would cost memory the mixer keeps.
    std::unique_ptr<Mix_Music, MixMusicFree> loaded_midi;
    std::string loaded_midi_name;
    std::string midi_temporary_path;

    void openAudio();
    // Loads and/or starts a sample on a channel (PLAY_WAVE_* modes); 0 or -1.
    int playWave(const char* file_name, bool loop, int channel, int mode = 0);
    int playMP3(int cd_track);
    int playMIDIFile(const char* file_name);
    int playMIDI();
    // Writes the MIDI bytes to "tmp.mid" in the save directory, or in the system's temporary
    // directory when that cannot be written (a game without a place for saves); false if neither.
    bool writeMIDITemporaryFile(const std::vector<unsigned char>& bytes);
    int playCDAudio(int track);
    void stopBGM(bool keep_names);
    // Stops the MP3 player, removes the music hook and frees the player and its buffer.
    void releaseMP3Player();
    void playClickVoice();
    void playMPEG(const char* file_name, bool flag);
    void playAVI(const char* file_name, bool flag);
    // A reset: the music, the wave sound, the loop BGM and every other channel.
    void stopAllSound();
    bool voiceChannelBusy() const;
    void applyMasterVolume();
    // Pauses the channel and frees its sample, if it holds one.
    void freeChannel(int channel);
    // The mixer volume of a channel from the remembered volumes and the master volume.
    int channelVolume(int channel) const;
    // The MP3 player's volume from the music and master volumes.
    void setMP3Volume();
    // Sets that volume on every channel first..last that holds a sample.
    void setSampleVolumes(int first, int last);
    // The sound-end events: looping music restarts, a finished sample frees its channel.
    void onMP3End();
    void onCDAudioEnd();
    void onMIDIEnd();
    void onChannelEnd(int channel);
    // A whole resource through the reader; false when it is missing or empty.
    bool readResource(const char* name, std::vector<unsigned char>& bytes);

    int chvolCommand();
    int dwaveCommand();  // dwave, dwaveloop, dwaveload
    int dwaveplayCommand();  // dwaveplay, dwaveplayloop
    int dwavestopCommand();
    int loopbgmCommand();
    int loopbgmstopCommand();
    int mp3Command();  // mp3, mp3save, mp3loop, bgm, bgmonce
    int mp3stopCommand();  // also playstop, bgmstop
    int mp3volCommand();  // also bgmvol
    int playCommand();  // play, playonce
    int sevolCommand();
    int stopCommand();
    int voicevolCommand();
    int waveCommand();  // wave, waveloop
    int wavestopCommand();
    // The "v" and "dv" shorthands; RESULT_NO_MATCH for any other word.
    int playShorthand(const std::string& word);

    using CommandHandler = int (TovraneLabel::*)();
    struct FuncLUT {
        const char* command;
        CommandHandler method;
    };
    static const FuncLUT func_lut[];


    // ---- Glyph drawing (TovraneLabel_text.cpp) ----------------------------------------------
    // What it needs from the rest of the engine is held here until those parts arrive.
    ScreenOutput display;                   // the window or the device's screen
    SDL_Surface* screen_surface = nullptr;  // the picture shown on it, owned by the display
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

    // ---- Text display, click waits and the page ring (TovraneLabel_textdisplay.cpp) ---------
    int ruby_state = 0;       // 0 none, 1 inside a ruby group
    int ruby_start = 0;       // offset of the reading's first byte in the text being shown
    int ruby_end = 0;         // offset of the group's closing ")" (or the end of the text)
    int ruby_body_shift = 0;  // line offset that centres the body under its reading

    // The dispatch of a text token: textCommand, then the word wrap and the line end.
    int showTextToken();
    // Shows the current text token: the text hooks, the window, then one unit of text.
    int textCommand();
    // Shows the next unit of the text token, or ends the wait that the last unit began.
    int processText();
    // Draws `text` (a click character, or none) and waits for a click.
    int clickWait(const char* text);
    // Draws `text` (or none), waits for a click, then starts a new page.
    int clickNewPage(const char* text);
    // Arms the wait that ends a click or page wait: automode, autoclick or the player.
    int doClickEnd();
    // Makes sure the text window is up; non-zero while its transition runs.
    int enterTextDisplayMode(bool take_save_point);
    // Takes the text window down when the erase mode asks for it; non-zero while that runs.
    int leaveTextDisplayMode();
    // Begins a ruby group whose body starts at `buffer[position]` (just after the "(").
    void startRuby(const char* buffer, int position, FontInfo& body);
    // Draws the reading buffer[ruby_start, ruby_end) in ruby_font into `target` and the text layer.
    void endRuby(const char* buffer, bool flush, bool lookback, SDL_Surface* target);
    // Advances to the next page of the ring (unless the current one is empty) and clears the window.
    void newPage(bool reset_indent);
    // Redraws the current page into text_window_layer; the caller recomposes the screen.
    void restoreTextBuffer();
    // The window's transition: the first call starts it, later calls step it. RESULT_CONTINUE
    // once the change is on the screen.
    int runWindowEffect(bool start);
    void showWindowChangeAtOnce();

    bool isSkipping() const { return skip_mode || draw_one_page_mode || ctrl_state != 0; }

private:
    int resumeText(const char* text);
    int showNextUnit(const char* text);
    int showTextControl(const char* text);
    int showOneByteCharacter(const char* text);
    int clickDecision(const char* characters);
    int callTextgosub(int wait_state);
    int characterDelay() const;
    int waitCharacterDelay();
    bool inOneByteText() const;
    bool showsBlanks() const;
    bool pairsOneByteCharacters() const;
    void passShownUnit(const char* text);
    void passClickCharacter(const char* text);
    void drawTextCharacters(const char* characters, bool flush);
    void wrapBeforeLongWord();
    void endTextLine();

public:
    // ---- Text-window commands (TovraneLabel_textcommand.cpp) --------------------------------
    int brCommand();
    int checkpageCommand();
    int erasetextwindowCommand();
    int getlogCommand();
    int gettabCommand();
    int gettextCommand();
    int indentCommand();
    int locateCommand();
    int puttextCommand();
    int setwindowCommand();
    int setwindow2Command();
    int talCommand();
    int tateyokoCommand();
    int texecCommand();
    int textclearCommand();
    int texthideCommand();
    int textoffCommand();
    int textonCommand();
    int textshowCommand();
    int textspeedCommand();
    // The page `back` pages before the current one, or none when fewer are kept.
    TextBuffer* pageBefore(int back) const;

    // ---- Image loading and screen composition (src/graphics/TovraneLabel_image.cpp and
    // TovraneLabel_refresh.cpp)
    int bg_kind = 0;  // what bg_layer holds: 0 a plain colour, 2 an image
    ColorRGB monocro_color{};
    std::array<ColorRGB, 256> monocro_table{};  // luminance 0..255 to the tinted colour

    // Reads, decodes, converts to 32-bit ARGB and shrinks by the screen ratio; none on failure
    // (reported) or without a name.
    SurfacePtr loadImage(const std::optional<std::string>& name);
    void resizeSurface(SDL_Surface* src, SDL_Surface* dst);
    void parseTaggedString(AnimationInfo* anim);
    // Builds the record's image from its tag: a file, or a string drawn with `info` (the
    // sentence font when none).
    void setupAnimationInfo(AnimationInfo* anim, FontInfo* info = nullptr);
    void drawTaggedSurface(SDL_Surface* target, AnimationInfo* anim, const SDL_Rect* clip);
    // Where the layer's current cell lies on the screen: relative layers follow the text cursor.
    SDL_Rect layerScreenArea(const AnimationInfo& anim) const;
    void createBackground();
    // x, y in screen pixels; not absolute: an offset from the text cursor.
    void loadCursor(int no, const char* str, int x, int y, bool absolute);
    // A cursor layer without an image gets the built-in mark where the platform has one.
    void useBuiltInCursorIfNone(AnimationInfo& cursor);
    // The lookback arrows the define section left without an image get the default files.
    void loadDefaultLookbackButtons();

    // Composes every layer for `mode` (REFRESH_* bits) into `surface` inside `clip` (all when none).
    void refreshSurface(SDL_Surface* surface, const SDL_Rect* clip, int mode);
    // Recomposes and presents the dirty area (after adding `rect`), or with `direct` just `rect`.
    void flush(int mode, const SDL_Rect* rect = nullptr, bool clear_dirty = true, bool direct = false);
    void flushDirect(const SDL_Rect& rect, int mode);
    int refreshMode();
    void refreshSprite(SDL_Surface* surface, int no, bool shown, int cell, const SDL_Rect* check1,
                       const SDL_Rect* check2);
    void makeNegaSurface(SDL_Surface* surface, const SDL_Rect* rect);
    void makeMonochromeSurface(SDL_Surface* surface, const SDL_Rect* rect);
    // Blends effect_src_surface towards effect_dst_surface into accumulation_surface:
    // kind 1 by a constant, 3 by a mask threshold, 4 by a mask ramp.
    void alphaBlend(SDL_Surface* mask, int kind, int value, const SDL_Rect* clip);
    // Whether the background layer covers all of `rect` on the surface.
    bool backgroundCovers(const SDL_Surface* surface, const SDL_Rect& rect) const;
    // What every step of a blending transition shares, made at its first step: the mask's level
    // (0..31) at every screen pixel, and both pictures in the spread form of the pixel blend (mask
    // fades) or as the pair blend's fields (plain cross-fades).
    void prepareEffectBlend(SDL_Surface* mask);
    void prepareFadePairs(SDL_Surface* from, SDL_Surface* to, int w, int h);
    struct EffectPlanes {
        const SDL_Surface* mask = nullptr;  // the mask the levels were read from; none = no levels
        int w = 0, h = 0;
        std::vector<uint8_t> levels;
        int spread_w = 0, spread_h = 0;  // 0 = no spread pictures (masked transitions)
        std::vector<uint32_t> old_spread, difference;
        int pairs_w = 0, pairs_h = 0;  // 0 = no fade pairs (plain cross-fades)
        std::vector<FadePair> fade_pairs;  // (w + 1) / 2 a row, an odd row's last with a black second
        // No levels and no spread pictures; the buffers stay for the next effect, which then
        // does not zero them again.
        void forget()
        {
            mask = nullptr;
            w = h = spread_w = spread_h = pairs_w = pairs_h = 0;
        }
    };
    EffectPlanes effect_planes;
    // The text window's background: the tinted window rectangle or the window image.
    void shadowTextDisplay(SDL_Surface* surface, const SDL_Rect* clip);

    // ---- Transition effects (src/graphics/TovraneLabel_effect.cpp) ---------------------------
    // How doEffect obtains the new scene: composed at the first step (the background kinds 0
    // and 2, or 3 for the other commands), or already put into effect_dst_surface by the caller.
    static constexpr int EFFECT_SCENE_COLOR = 0;
    static constexpr int EFFECT_SCENE_PREPARED = 1;
    static constexpr int EFFECT_SCENE_IMAGE = 2;
    static constexpr int EFFECT_SCENE_COMPOSE = 3;

    // The effect arguments that end a command: the number as written (0 = no effect) and the id
    // doEffect looks up (that number, or -2 when the arguments form tmp_effect).
    struct EffectArguments {
        int number = 0;
        int id = 0;
    };

    int effect_step = 0;          // ms since the previous step
    Uint32 effect_last_ticks = 0;  // SDL ticks at the previous step
    // Mask images of the effects that use one, by effect id; each record keeps the name it holds.
    std::map<int, AnimationInfo> effect_masks;

    // Starts an effect (0 = none: RESULT_CONTINUE); later executions of the command call doEffect.
    int setEffect(int effect_no);
    // One step of effect `effect_id`; RESULT_WAIT | RESULT_REREAD until its duration has passed,
    // then RESULT_CONTINUE with the new scene on the screen.
    int doEffect(int effect_id, int scene_kind);
    // ms to wait before the next step: steps come no faster than a display shows frames.
    int effectStepPause() const;
    // Draws the frame at `t` ms of `effect`, drawn as `type`, into accumulation_surface; the
    // mask types without a mask cross-fade.
    void drawEffectFrame(const EffectLink& effect, int type, int t, SDL_Surface* mask);
    // Fills accumulation_surface with blocks of `src` (half the screen width >> level pixels, half
    // the width at level <= 0).
    void generateMosaic(SDL_Surface* src, int level);
    // The mask image of effect `effect_id`; with `load` it is (re)loaded first when the record
    // holds no image or one of another name. None when there is no mask.
    SDL_Surface* effectMask(int effect_id, const EffectLink& effect, bool load);
    // The first step: keeps the old picture, composes the new scene, loads a mask.
    void beginEffect(int effect_id, const EffectLink& effect, int type, int scene_kind);
    // An instant change of a scene still to be composed: composed straight into the picture.
    int showSceneAtOnce();
    // The last step: the new scene's dirty area goes on the screen.
    int finishEffect(int type);
    EffectArguments readEffectArguments();
    // The effect part of a picture-changing command, after it changed the layers (first
    // execution) or only read its arguments again (EV_EFFECT set).
    int runEffect(const EffectArguments& arguments, int scene_kind);
    int printCommand();

    // Sprite commands.
    int lspCommand();   // also lsph
    int cspCommand();
    int mspCommand();   // also amsp
    int vspCommand();
    int cellCommand();
    int scaleToScreen(int value) const;
    void markLayerDirty(const AnimationInfo& layer);
    // The sprite of that number; out of range: reported, none.
    AnimationInfo* spriteAt(int no);

    // ---- Image commands: background, characters, bars, numbers, filters, shakes and the
    // remaining sprite commands (src/graphics/TovraneLabel_imagecommand.cpp)
    int bgCommand();
    int ldCommand();
    int clCommand();
    int humanorderCommand();
    int bgcopyCommand();  // also bgcpy
    int barCommand();
    int barclearCommand();
    int prnumCommand();
    int prnumclearCommand();
    int quakeCommand();  // also quakex, quakey
    int monocroCommand();
    int negaCommand();
    int repaintCommand();
    int allsphideCommand();
    int allspresumeCommand();
    int getspsizeCommand();
    int getspmodeCommand();
    int spreloadCommand();
    int spstrCommand();
    int spRgbGradationCommand();
    int logspCommand();  // also logsp2
    int captionCommand();
    int mpegplayCommand();
    int aviCommand();
    int gettagCommand();
    // Sprite n, or the text window's layer for -1; out of range: reported, none.
    AnimationInfo* spriteOrWindowAt(int no);

    // ---- Direct drawing into accumulation_surface and screenshots
    // (src/graphics/TovraneLabel_drawcommand.cpp)
    int ofscopyCommand();  // also ofscpy
    int drawclearCommand();
    int drawfillCommand();
    int drawbgCommand();
    int drawbg2Command();
    int drawspCommand();  // also drawsp2
    int drawtextCommand();
    int drawCommand();
    int bltCommand();
    int getscreenshotCommand();
    int savescreenshotCommand();  // also savescreenshot2

private:
    void openCDROM();
    void buildKeyTable(const std::string& path);
    // The font file as spelled on disk: a name missing in its exact case is found in any case.
    static std::string fontFileOnDisk(const std::string& path);
    // The option's save directory, else the platform's when the game directory is read-only,
    // else the game directory; then the temporary files of killed writers are removed from it.
    void chooseSaveDirectory();
    // Creates the game directory's subdirectory `relative` in the save directory, when the two
    // differ and the game has it, so files the game keeps there have a place.
    void mirrorGameSubdirectory(const std::string& relative);
    // Between the long steps of init: a quit signal ends the process with status 0.
    void endIfQuitRequestedDuringStartUp();
    void clearGameVariables();
    void resetSentenceWindowRect();
    bool advanceTimedWait();
    void rearmAnimation(int ms);
    bool runEffectStep();
    void onVoiceChannelEnd();
    void dispatchEvent(SDL_Event& event);
    void handleKeyDown(SDL_KeyboardEvent& key);
    void handleKeyUp(SDL_KeyboardEvent& key);
    bool joystickToKey(const SDL_JoyButtonEvent& button, Uint8 type, SDL_KeyboardEvent& key);
    void onJoyButtonDown(const SDL_JoyButtonEvent& button);
    void onJoyButtonUp(const SDL_JoyButtonEvent& button);
    void changeMasterVolume(int delta);
    void refreshWholeScreen();
    AnimationInfo* currentCursorLayer();
    void redrawAnimatedLayer(AnimationInfo& layer, bool is_cursor);
    void eraseCursor(AnimationInfo& cursor);
    bool lookbackAllowed() const;
    void requestLookback();
    void requestSystemMenu();
    bool textWindowHidden() const;
    bool toggleTextWindowHiding();
    int getKeyValue(SDLKey key) const;
    bool resultKey(SDLKey key);
    void textKey(SDLKey key);
    void enterEditMode();
    int* editedVolume();
    void showEditCaption();
    void confirmEditValue();
    template <typename Visit>
    void forEachAnimatedLayer(Visit visit);

    // The label change at the end of a label's lines; false at the end of the script.
    bool enterNextLabel();
    void stopSkippingAtUnreadStatement() override;
    void endIfQuitRequested() override;


    // ---- Buttons (TovraneLabel_button.cpp) and selection menus (TovraneLabel_select.cpp) ------
public:
    const char* select_return_position = nullptr;  // just after the selection command's arguments

    // Puts a button at the head of the list (the newest button is hit first).
    void linkButton(std::unique_ptr<ButtonLink> button);
    // An unlinked text button for one line of text at the font's pen position; the pen moves one
    // line down, back to the same column. With `nofile` the normal colour is the no-file colour.
    std::unique_ptr<ButtonLink> getSelectableSentence(const std::string& text, FontInfo* font, bool nofile);
    // Mouse-over from scratch at the pointer's position, as a button wait begins.
    void refreshMouseOverButton();

    // ---- Self-voicing (TovraneLabel_voice.cpp): what is said aloud when ----------------------
    SelfVoicing self_voicing;
    const TextBuffer* voiced_page = nullptr;  // the page whose first `voiced_length` bytes were said
    int voiced_length = 0;
    bool voice_hover_queued = false;  // the button under the pointer is said after the list
    // A click or page wait begins: the page's text since the last wait is said.
    void voiceClickWait();
    // A wait the player ended: what is being said stops.
    void silenceVoiceOnAdvance();
    // As refreshMouseOverButton, after saying the heading and the text buttons, numbered in order.
    void refreshMouseOverButtonVoiced(const std::string& heading);
    // The pointer moved onto a button: a text button's line is said.
    void voiceOverButton(const ButtonLink* button);
    void voiceLookbackPage();
    // The v key: on or off, and said so; switched on during a click wait, the waiting page follows.
    void toggleSelfVoicing();
    // A page of the player's (settings, key help) in UTF-8: the chosen line, or all of them.
    void voicePlayerPage(const std::vector<std::string>& lines, int highlighted);
    // Runs an exbtn control text; the check rectangles go to the sprites that it shows.
    void decodeExbtnControl(SDL_Surface* surface, const char* ctl, const SDL_Rect* check_src,
                            const SDL_Rect* check_dst);

    int btnCommand();
    int btndefCommand();
    int btndownCommand();
    int btntimeCommand();  // also btntime2
    int btnwaitCommand();  // also btnwait2, textbtnwait, selectbtnwait
    int exbtnDefaultCommand();  // exbtn_d
    int getbtntimerCommand();
    int setcursorCommand();  // also abssetcursor
    int spbtnCommand();  // also existspbtn, cellcheckspbtn, exbtn, cellcheckexbtn
    int spclclkCommand();

    int cselbtnCommand();
    int cselgotoCommand();
    int getcselnumCommand();
    int getcselstrCommand();
    int selectCommand();  // also selgosub, selnum, csel
    // Reads a selection's choices (texts, and labels unless `numbers_only`) from the script into
    // select_links, and where the script goes on into select_return_position.
    void readChoices(bool numbers_only);

private:
    int finishSelection(int kind);
    void playSelectVoice(const std::string& file_name);
    void leaveOverButton(ButtonLink& button);
    void enterOverButton(ButtonLink& button, const SDL_Rect* check_src, const SDL_Rect* check_dst);

    // ---- System calls: the right-click menu, the small system calls and the yes/no dialog
    // (TovraneLabel_rmenu.cpp), the lookback (TovraneLabel_lookback.cpp) ---------------------
public:
    // What the game was doing when a system call began; put back when the call is left.
    struct SystemCallSavedState {
        std::vector<SelectLink> select_links;
        bool click_cursor_shown = false;
        std::unique_ptr<ButtonLink> buttons;         // the game's button list
        std::optional<std::string> exbtn_d_control;  // and its exbtn_d control text
        int pointer_x = 0, pointer_y = 0;            // the mouse-over position
    };
    SystemCallSavedState system_call_saved_state;
    unsigned int system_call_saved_wait_flags = EV_IDLE;  // the interrupted wait
    // What the dialog confirms: 3 save, 4 load, bit 0x10 reset, bit 0x20 end; the low four bits
    // name the screen a no answer returns to (0 none, 3, 4, 7).
    int yesno_caller = 0;
    int yesno_slot = 0;

    void enterSystemCall();
    // Ends the system call; with `restore` the game's buttons, choices, wait and text come back.
    void leaveSystemCall(bool restore);
    void executeSystemMenu();
    void executeSystemSkip();
    void executeSystemAutomode();
    void executeWindowErase();
    void executeSystemReset();
    void executeSystemEnd();
    void executeSystemYesNo();
    // The question of the yes/no dialog for what yesno_caller confirms, before it is cut to fit.
    std::string yesNoMessage();
    void executeSystemSave();
    void executeSystemLoad();
    void executeSystemLookback();
    // The up and down arrows of the lookback for the page it shows.
    void setupLookbackButton();
    // Switches between window and full screen when the current mode differs.
    void setFullscreen(bool on);

    int lookbackbuttonCommand();
    int lookbackflushCommand();
    int menuAutomodeCommand();  // menu_automode
    int menuFullCommand();      // menu_full
    int menuWindowCommand();    // menu_window
    int resetCommand();
    int rmodeCommand();
    int systemcallCommand();

private:
    // Lays out menu_font as a block of columns x rows cells in the middle of the screen.
    void centreMenuFont(int columns, int rows);
    // Deletes the buttons a system screen made; the game's own are set aside meanwhile.
    void deleteMenuButtons();
    // Draws in white with menu_font at its cursor, into the picture and the text window layer.
    void drawMenuText(const std::string& text);
    // The yes of the load dialog: on success the loaded game goes on, else the slots come back.
    void loadSlotFromMenu();
    // The first execution of the save (request 3) and load (4) menus: title and one line per slot.
    void showSaveSlots(int request, const std::string& title);
    // The save or load menu's step: its slot list first, then the slot the player chose; 0 while
    // it waits or once it has been left.
    int chosenSlot(int request, const std::string& title);
    // A slot was chosen: the yes/no dialog asks before saving or loading it.
    void confirmSlot(int caller, int slot);
    void playMenuVoice(int index);
    void hideLookbackSprites();
    void showLookbackPage();
    AnimationInfo* lookbackSprite(int index);

    // ---- Environment file "envdata" and save-all (TovraneLabel_file2.cpp) -------------------
public:
    // Preferences kept only in the environment file; they live for the whole run.
    bool env_flag1 = true;
    bool env_flag2 = true;
    std::string env_text;  // empty = none

    // Sets the preferences' initial values, then reads "envdata" over them (defaults when the file
    // is missing). A stored full-screen preference is applied unless --window was given.
    void loadEnvData();
    // Writes "envdata"; a file that cannot be written is skipped without a message.
    void saveEnvData();
    // Writes every persistent file: "envdata", the global variables, the logs and "kidoku.dat".
    // A slot save runs it too, before writing the slot's file; since it reuses file_io_buf, the
    // slot save keeps its snapshot in save_data_buf meanwhile.
    void saveAll();

private:
    // One pass over the file's items: measuring with output clear, storing with it set.
    void writeEnvData(bool output);

    // ---- Save-game files "save%d.dat" and the save point (TovraneLabel_file.cpp) -------------
public:
    // What the save and load menus show of a slot.
    struct SaveFileInfo {
        bool exists = false;
        int month = 0, day = 0, hour = 0, minute = 0;
        std::string number_text, month_text, day_text, hour_text, minute_text;
    };

    // slot < 0: takes a save point; slot >= 0: writes the kept save point to the slot. 0 or -1.
    int saveSaveFile(int slot);
    void saveMagicNumber(bool output);
    void saveSaveFile2(bool output);
    // Reads the slot's file (either format) and restores the state; -1, with the state untouched,
    // when the file is missing, newer or damaged.
    int loadSaveFile(int slot);
    // Restores a current-format body from file_io_buf_ptr; -1 (nothing changed) when it is damaged.
    int loadSaveFile2(int version);
    void searchSaveFile(SaveFileInfo& info, int slot);
    // What the slot's line in the save and load menus reads (TovraneLabel_savemenu.cpp).
    std::string saveSlotLine(const SaveFileInfo& info) const;
    // What loadgame does after a successful load, up to reading the next token.
    void resumeAfterLoad();

    int loadgameCommand();
    int savefileexistCommand();
    int savegameCommand();
    int saveoffCommand();
    int saveonCommand();
    int savetimeCommand();

private:
    std::string saveFileName(int slot) const;
    void takeSavePoint();
    void writeSavedLayer(const AnimationInfo& layer, bool output);
    int toScript(int screen_value) const;
    int toScreen(int script_value) const;
    // The address a saved line and colon count give, or none when they are not in the script.
    const char* savedPosition(int line, int colons) const;
    // Whether every name the image would hand to the tag parser is safe to parse.
    bool savedNamesAreSafe(const SaveImage& image) const;
    void applySaveImage(const SaveImage& image, const char* position);
    void loadSavedLayer(AnimationInfo& layer, const std::string& name);
    void restoreSavedBar(int no, const SavedBar& bar);
    void restoreSavedNumber(int no, const SavedNumber& number);
    void restoreSavedSound(const SaveImage& image);
    void restoreSavedPages(const std::vector<std::string>& pages);
    // The format before 2.00: decoded, checked like the current one, then applied.
    int loadOldSaveFile(int version);
    // A position entry's label, line and address; false when the script has no such place.
    bool resolveOldPosition(const OldSavedPosition& entry, LabelInfo& label, int& line, const char*& address);
    void applyOldSaveImage(const OldSaveImage& image);
    void restoreOldPages(const std::vector<OldSavedPage>& pages);
    void restoreOldMusic(const OldSaveImage& image);

    // ---- Rollback, quick save and quick load (TovraneLabel_rollback.cpp), and what the save and
    // load menus show beside a slot (TovraneLabel_savemenu.cpp) --------------------------------
public:
    bool rollback_flag = true;  // --no-rollback clears it
    void disableRollback() { rollback_flag = false; }
    RollbackHistory rollback_history;
    size_t rollback_pages = 0;           // how far the asked-for rollback goes, in recorded states
    SaveThumbnail save_point_thumbnail;  // the picture at the save point, kept beside it
    SurfacePtr thumbnail_surface;        // where that picture is composed

    // Keeps the save point just taken as the state the page that began can be rolled back to.
    void recordRollbackState();
    // F5, F9, Backspace, Page Up and, in the lookback, Return; true when the key was taken.
    bool playerSaveKey(SDLKey key, bool released);
    void executeSystemRollback();
    void executeSystemQuickSave();
    void executeSystemQuickLoad();
    // A short message for the player, shown for a second and printed.
    void showPlayerNotice(const std::string& text);
    // Writes the kept save point (a fresh one when a page has begun without text) to the file
    // `name`, with its side files on the desktop; 0 or -1.
    int writeSavePoint(const std::string& name);
    // loadSaveFile by file name; a loaded game cannot be rolled back past.
    int loadSaveFileNamed(const std::string& name);
    bool saveFileExists(const std::string& name) const;
    // What saving over the used slot asks: its name and the date of its save.
    std::string overwriteQuestion(const SaveFileInfo& info) const;
    // Restores an encoded save point as a load would; -1, nothing changed, when it is refused.
    int restoreSaveState(const std::vector<uint8_t>& state);

private:
    bool playerSaveKeysAct() const;
    bool rollbackOn() const;
    bool lookbackRollbackKey(bool released);
    void requestPlayerCall(int request);
    size_t rollbackDepth(size_t pages) const;
    int readSaveFileNamed(const std::string& name);
    void takeSavePointThumbnail();
    // Shows the thumbnail and first line of the slot `number` over the display, beside the save
    // or load menu's list; outside those menus, or for no slot, takes them away.
    void showSlotExtras(int number);
    void clearSlotExtras();
    // Where they may go: the parts of the picture beside, below and above the list.
    std::array<SDL_Rect, 4> slotExtrasAreas() const;
};
