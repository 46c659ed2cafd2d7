// The engine object: start-up of SDL and the engine, the two levels of reset, the end of the
// define section, the shut-down path, and where the game keeps its files.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#include "archive/DirectReader.h"
#include "engine/StartupHints.h"
#include "platform/AtomicFile.h"
#include "platform/Platform.h"
#include "platform/SaveDirectory.h"
#include "script/KeyTable.h"
#include "text/sjis2utf16.h"

namespace {

// Passing 0 as the flags turns alpha blending off for the surface, so blits from it copy pixels
// outright. The result is null when the allocation fails, which is why the call is guarded.
SurfacePtr allocScreenSurface(int width, int height)
{
    SurfacePtr surface = allocRGB565Surface(width, height);
    if (surface)
        SDL_SetAlpha(surface.get(), 0, SDL_ALPHA_OPAQUE);
    return surface;
}

}  // namespace

// Registered with atexit() in initSDL(), so it runs on a normal exit() from that point on. SDL is
// shut down before the menu program is started.
void Terminate()
{
    SDL_Quit();
    startMenuProgram();
}

TovraneLabel::TovraneLabel()
{
    // A desktop window shows the game at its own size; the handheld's screen is 320 x 240.
    native_resolution = windowSizeOptionsApply();
}

TovraneLabel::~TovraneLabel()
{
    // The mixer outlives the engine: nothing may play from what the engine frees.
    stopAllSound();
    removeFatalErrorPanel();
    if (joystick)
        SDL_JoystickClose(joystick);
}

void TovraneLabel::initSDL()
{
    // SDL's own timer thread wakes every millisecond; the engine's timers sleep until they are
    // due (EventWait), so the timer subsystem is left out.
    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) < 0) {
        printf("Couldn't initialize SDL: %s\n", SDL_GetError());
        exit(-1);
    }
    atexit(Terminate);
    remountStorage();

    if (cdaudio_flag && SDL_InitSubSystem(SDL_INIT_CDROM) < 0) {
        printf("Couldn't initialize CD-ROM: %s\n", SDL_GetError());
        exit(-1);
    }
    joystick = openJoystick();

    if (TTF_Init() < 0) {
        printf("can't initialize SDL TTF\n");
        exit(-1);
    }

    const int bpp = 16;
    setWindowIcon();
    const bool opened = display.open(screen_width, screen_height, bpp, window_scale, fullscreen_mode);
    underline_value = screen_height - 1;
    if (!opened) {
        printf("Couldn't set %dx%dx%d video mode: %s\n", screen_width, screen_height, bpp, SDL_GetError());
        exit(-1);
    }
    screen_surface = display.picture();
    installFatalErrorPanel();
    printf("Display: %d x %d (%d bpp)\n", screen_width, screen_height, bpp);
    initEventWait();

    initSJIS2UTF16();

    wm_title = "Tovrane";
    wm_icon = "Tovrane";
    setWindowCaption(wm_title, wm_icon);

    openAudio();
}

int TovraneLabel::init()
{
    const bool root_given = archive_path.has_value();
    if (!archive_path)
        archive_path = "";
    installQuitSignals();
    if (key_exe_file)
        buildKeyTable(*key_exe_file);

    if (open() != 0) {
        printScriptNotFoundHint(*archive_path, root_given);
        return -1;
    }
    warnIfScriptSuitsAnotherProgram(std::string_view(script_h.script_buffer.data(),
                                                     static_cast<size_t>(script_h.script_buffer_length)));
    chooseSaveDirectory();
    loadPlayerSettings();
    endIfQuitRequestedDuringStartUp();

    initSDL();
    endIfQuitRequestedDuringStartUp();

    image_surface.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                                             0xFF000000));
    accumulation_surface = allocScreenSurface(screen_width, screen_height);
    effect_src_surface = allocScreenSurface(screen_width, screen_height);
    effect_dst_surface = allocScreenSurface(screen_width, screen_height);
    screenshot_surface.reset();

    text_window_layer.cell_count = 1;
    text_window_layer.allocImage(screen_width, screen_height);
    text_window_layer.fill(0, 0, 0, 0);

    resolved_font_file = font_file ? fontFileOnDisk(*font_file) : existingPathIgnoringCase(*archive_path, "default.ttf");
    display.overlay.setFontFile(resolved_font_file);

    openCDROM();

    internal_timer_start = SDL_GetTicks();
    trap_label.reset();
    resize_buffer.assign(16, 0);
    for (auto& layer : bar_layers)
        layer.reset();
    for (auto& layer : number_layers)
        layer.reset();

    defineresetCommand();
    readToken();
    endIfQuitRequestedDuringStartUp();

    if (!sentence_font.openFont(resolved_font_file.c_str(), screen_ratio1, screen_ratio2)) {
        printFatalMessage("can't open font file: " + resolved_font_file + "\n");
        printFontNotFoundHint(resolved_font_file, font_file.has_value());
        return -1;
    }
    // Before the define section runs, so its settings can still override the preferences.
    loadEnvData();
    return 0;
}

// init() calls this between its longer steps. Without a request it returns at once; with one it
// ends the process with status 0, and once initSDL() has registered Terminate() that exit also
// starts the menu.
void TovraneLabel::endIfQuitRequestedDuringStartUp()
{
    // Before the preferences are read nothing of this run is worth keeping, and the quit path
    // would write the defaults over the player's settings; from then on the event loop takes it.
    if (!quitRequested())
        return;
    fflush(stdout);
    exit(0);
}

// A file that can't be opened only prints a hint, and start-up goes on without a key table. A file
// that opens but holds no table goes to errorAndExit().
void TovraneLabel::buildKeyTable(const std::string& path)
{
    std::array<unsigned char, 256> table;
    switch (createKeyTable(path.c_str(), table)) {
    case KeyTableStatus::Found:
        key_table = table;
        script_h.setKeyTable(table.data());
        break;
    case KeyTableStatus::CannotOpen:
        printKeyTableNotFoundHint(path);
        break;
    case KeyTableStatus::NotFound:
        errorAndExit(KEY_TABLE_NOT_FOUND_MESSAGE);
    }
}

// Splits the path after its last slash and passes the two parts on separately: "fonts/Main.ttf"
// has the slash at 5, so name_start is 6, the directory is "fonts/" and the name "Main.ttf".
// Without a slash the directory part is empty.
std::string TovraneLabel::fontFileOnDisk(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    return existingPathIgnoringCase(path.substr(0, name_start), std::string_view(path).substr(name_start));
}

void TovraneLabel::chooseSaveDirectory()
{
    std::optional<std::string> directory = save_directory;
    if (!directory) {
        const FallbackSavePlace place = fallbackSaveDirectory(*archive_path);
        if (place.kind == FallbackSavePlace::Kind::PerUser) {
            directory = place.directory;
            printf("The game directory %s is not writable; saves go to %s\n", absolutePath(*archive_path).c_str(),
                   directory->c_str());
        } else if (place.kind == FallbackSavePlace::Kind::Nowhere) {
            // The saves that are there still load; new ones fail, each with its own line.
            printf("The game directory %s is not writable and there is no home directory; the game is "
                   "played without saving\n",
                   absolutePath(*archive_path).c_str());
        }
    }
    if (directory) {
        if (int error = makeDirectories(*directory))
            reportWriteFailure("can't create the save directory " + *directory, error);
        useSaveDirectory(*directory + "/");
        // The header-less copies are kept only by a game that has a "sav" directory.
        mirrorGameSubdirectory("sav");
    }
    // A kill in the middle of a write leaves a temporary file next to the file it was writing.
    for (const std::string& place : {savePath(), savePath() + "sav", *archive_path, *archive_path + "sav"})
        removeStaleTemporaries(place);
}

// Creates the subdirectory under the save path only if the game has a directory of that name. When
// both paths are the same there is nothing to mirror.
void TovraneLabel::mirrorGameSubdirectory(const std::string& relative)
{
    if (savePath() == *archive_path)
        return;
    struct stat status;
    if (stat((*archive_path + relative).c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        makeDirectories(savePath() + relative);
}

// cdrom_info ends up non-null only for a drive that was opened and holds a disc. A drive number
// out of range skips SDL_CDOpen and takes the same message as a failed open.
void TovraneLabel::openCDROM()
{
    cdrom_info = nullptr;
    if (!cdaudio_flag)
        return;
    if (cdrom_drive_number >= 0 && cdrom_drive_number < SDL_CDNumDrives())
        cdrom_info = SDL_CDOpen(cdrom_drive_number);
    if (!cdrom_info) {
        printf("Couldn't open default CD-ROM: %s\n", SDL_GetError());
        return;
    }
    // SDL reports an empty tray as 0 and an error as -1, so both close the drive again.
    if (SDL_CDStatus(cdrom_info) <= 0) {
        printf("no CD-ROM in the drive\n");
        SDL_CDClose(cdrom_info);
        cdrom_info = nullptr;
    }
}

void TovraneLabel::resetSentenceFont()
{
    sentence_font.reset();
    sentence_font.font_handle = nullptr;  // the size may change: reopened at the next drawing
    sentence_font.font_size = {26, 26};
    sentence_font.top_left = {21, 16};
    sentence_font.grid = {23, 16};
    sentence_font.pitch = {26, 28};
    sentence_font.char_wait = 20;
    sentence_font.window_color = {0x99, 0x99, 0x99};
    resetSentenceWindowRect();
}

void TovraneLabel::resetSentenceWindowRect()
{
    // One more than the screen each way: 640 by 480 gives a rectangle of 641 by 481.
    sentence_window_layer.area_rect = {0, 0, static_cast<Uint16>(screen_width + 1),
                                       static_cast<Uint16>(screen_height + 1)};
}

// The outer level of reset: it sets back the engine's own state, then calls resetSub() for the
// state of a single game, and finally reloads the global variables.
void TovraneLabel::reset()
{
    all_sprites_hidden = false;
    automode = false;
    remaining_time = -1;
    automode_time = 3000;
    disableGetButtonFlag();
    btntime_voice_flag = false;
    in_system_call = false;
    system_call_request = 0;
    skip_key_latched = false;
    last_refresh_mode = 1;
    autoclick_time = 0;
    btntime_value = 0;
    btnwait_elapsed = 0;
    shift_state = ctrl_state = 0;
    display_mode = 0;
    window_shown = 0;
    wait_flags = EV_IDLE;

    if (resize_buffer.size() != 16)
        resize_buffer.assign(16, 0);

    text_on_flag = true;
    text_refresh_mode = 0x0D;
    line_continues = false;
    click_cursor_shown = false;
    current_over_button = 0;
    edit_mode_state = 0;

    resetSentenceFont();

    dll_ret_str.clear();
    dll_ret_int = 0;
    current_cd_track = -1;
    wave_play_loop_flag = midi_play_loop_flag = mp3_play_loop_flag = music_play_loop_flag = false;
    mp3save_flag = false;

    resetSub();
    // Comes after resetSub(), so the values read from the file are the last ones written to the
    // variables.
    loadGlovalData();
}

// Clears numbers and strings below global_variable_border and leaves the global ones from there up
// alone. With a border of 200, variables 0 to 199 are cleared. VARIABLE_RANGE bounds the loop if
// the border is set higher.
void TovraneLabel::clearGameVariables()
{
    for (int i = 0; i < script_h.global_variable_border && i < VARIABLE_RANGE; ++i) {
        script_h.variable_data[i].num = 0;
        script_h.variable_data[i].str.clear();
    }
}

// The inner level of reset. It does not touch the global variables, nor settings such as
// automode_time or text_on_flag, which belong to reset().
void TovraneLabel::resetSub()
{
    clearGameVariables();

    character_order = {2, 1, 0};
    erase_text_window_mode = 1;
    skip_mode = false;
    monocro_flag = false;
    nega_mode = 0;
    clickstr_state = 0;
    trap_mode = 0;
    trap_label.reset();
    saveon_flag = save_point_pending = true;
    textgosub_wait_state = indent_count = pretext_state = 0;

    resetSentenceFont();
    deleteNestInfo();
    deleteButtonLink();
    deleteSelectLink();
    stopAllSound();
    for (auto& layer : bar_layers)
        layer.reset();
    for (auto& layer : number_layers)
        layer.reset();

    button_source_layer.reset();
    bg_layer.reset();
    // The name is set between the reset of the layer and createBackground(), so the background is
    // created with "black" as its source.
    bg_layer.source_name = "black";
    createBackground();
    for (AnimationInfo& layer : character_layers)
        layer.reset();
    for (AnimationInfo& layer : sprite_layers)
        layer.reset();
    for (AnimationInfo& layer : cursor_layers)
        layer.reset();
    for (AnimationInfo& layer : lookback_button_layers)
        layer.reset();
    sentence_window_layer.reset();
    // resetSentenceFont() has already set this rectangle, but the layer was reset since, so it is
    // set once more.
    resetSentenceWindowRect();

    // Marks the whole screen as changed, since the layers that made up the old picture are gone.
    dirty_rect.fill(screen_width, screen_height);
}

void TovraneLabel::deleteButtonLink()
{
    root_button_link.removeAll();
    exbtn_d_button_link.reset();
    // Cleared together with the links, so that it can't be left pointing at one that was removed.
    current_over_link = nullptr;
}

void TovraneLabel::deleteSelectLink()
{
    select_links.clear();
}

// Called when the define section ends, so a slot the script has already given an image keeps it
// and only the empty ones get a default.
void TovraneLabel::loadDefaultLookbackButtons()
{
    static const char* const names[4] = {"uoncur.bmp", "uoffcur.bmp", "doncur.bmp", "doffcur.bmp"};
    for (int i = 0; i < 4; ++i) {
        AnimationInfo& layer = lookback_button_layers[i];
        if (layer.image)
            continue;  // set by the define section
        layer.setImageName(names[i]);
        parseTaggedString(&layer);
        setupAnimationInfo(&layer);
    }
}

void TovraneLabel::disableGetButtonFlag()
{
    btndown_flag = false;
    spclclk_flag = false;
    getzxc_flag = gettab_flag = getpageup_flag = getpage_flag = false;
    getinsert_flag = getfunction_flag = getenter_flag = getcursor_flag = false;
}

int TovraneLabel::defineresetCommand()
{
    // The reset reads the global variables and the logs back from their files: write what this
    // run changed first, or it would be lost.
    if (current_mode == NORMAL_MODE) {
        saveGlovalData();
        saveReadStateFiles();
    }
    // reset() comes last because it ends by loading the global variables into script_h; resetting
    // script_h or the parser after that could undo the load.
    script_h.reset();
    ScriptParser::reset();
    reset();
    setCurrentLabel("define");
    return RESULT_CONTINUE;
}

int TovraneLabel::gameCommand()
{
    current_mode = NORMAL_MODE;
    loadDefaultLookbackButtons();
    loadCursor(0, ":l/3,160,2;cursor0.bmp", 0, 0, false);
    loadCursor(1, ":l/3,160,2;cursor1.bmp", 0, 0, false);
    allocTextPages();
    clearGameVariables();
    setCurrentLabel("start");
    applyPlayerSettings();
    saveSaveFile(-1);
    return RESULT_CONTINUE;
}

void TovraneLabel::allocTextPages()
{
    // A ring needs at least one page, whatever maxkaisoupage said.
    text_pages = std::vector<TextBuffer>(static_cast<size_t>(std::max(max_text_pages, 1)));
    // Links the pages into a ring. With three pages, page 0 has next 1 and previous (0 + 3 - 1) %
    // 3 = 2, and page 2 leads back to 0; a single page points to itself. Adding count first keeps
    // the unsigned index from wrapping below zero. The links point into the vector, so it must not
    // be resized without linking them again.
    const size_t count = text_pages.size();
    for (size_t i = 0; i < count; ++i) {
        text_pages[i].next = &text_pages[(i + 1) % count];
        text_pages[i].previous = &text_pages[(i + count - 1) % count];
    }
    current_text_page = oldest_text_page = &text_pages[0];
    clearCurrentTextBuffer();
}

// Allows two bytes for each character and one extra byte per line. The default grid of 23 by 16
// gives (2 * 23 + 1) * 16 = 752; in vertical mode the grid's sides swap roles, giving (2 * 16 + 1)
// * 23 = 759. A negative product becomes 0, as the caller casts the result to size_t.
int TovraneLabel::textPageCapacity() const
{
    const bool vertical = sentence_font.getTateyokoMode() == 1;
    const int per_line = vertical ? sentence_font.grid[1] : sentence_font.grid[0];
    const int lines = vertical ? sentence_font.grid[0] : sentence_font.grid[1];
    return std::max((2 * per_line + 1) * lines, 0);
}

void TovraneLabel::clearCurrentTextBuffer()
{
    sentence_font.clear();
    const size_t capacity = static_cast<size_t>(textPageCapacity());
    if (current_text_page->buffer.size() != capacity)
        current_text_page->buffer.assign(capacity, 0);
    save_point_pending = true;
    current_text_page->length = 0;
    voiced_length = 0;
    chars_since_wait = 0;
    text_window_layer.fill(0, 0, 0, 0);
    lookback_page = current_text_page;
}
