// Save-game files: the save point kept in memory, writing it to a slot's "save%d.dat" (and the
// header-less copy in "sav"), loading a slot back and resuming at the saved position, the slot
// information of the menus and the save commands. Decoding is in SaveFile.cpp.
#include "engine/TovraneLabel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/SaveSideFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Platform.h"
#include "platform/SaveExtras.h"

namespace {

// A save file writes an unset name as empty text, so empty text turns back into an unset name
// here. It is the reverse of the value_or("") calls in saveSaveFile2.
std::optional<std::string> optionalText(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    return text;
}

void writeColorChars(SaveDataBuffer& buffer, const ColorRGB& color, bool output)  // b, g, r
{
    for (int i = 2; i >= 0; --i)
        buffer.writeChar(static_cast<char>(color[static_cast<size_t>(i)]), output);
}

constexpr int MAX_SAVED_GRID = 1024;       // cells across or down; a page holds (2x + 1) * y bytes
constexpr int MAX_SAVED_FONT_SIZE = 1024;  // script pixels
// 16,777,216 pixels, as in a bar of 4096 x 4096. It keeps sizes read from a file from asking for a
// huge image in restoreSavedBar.
constexpr long long MAX_BAR_PIXELS = 1 << 24;

// The page capacity comes from the grid, and a font that cannot be opened ends the game at the
// next character.
bool textWindowIsUsable(const std::array<int, 2>& grid, const std::array<int, 2>& font_size)
{
    // Both ends are allowed. The grid may be 0 but a font size must be at least 1; at the upper
    // limit a page takes (2 * 1024 + 1) * 1024 = 2,098,176 bytes.
    auto within = [](const std::array<int, 2>& pair, int low, int high) {
        return pair[0] >= low && pair[0] <= high && pair[1] >= low && pair[1] <= high;
    };
    if (within(grid, 0, MAX_SAVED_GRID) && within(font_size, 1, MAX_SAVED_FONT_SIZE))
        return true;
    printf("Save file is damaged (the text window has %d x %d cells of %d x %d); it is not loaded\n", grid[0],
           grid[1], font_size[0], font_size[1]);
    return false;
}

// Only a regular file is ever loaded, so only one shows as a saved game.
bool regularFileStatus(const std::string& path, struct stat& status)
{
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

// ---- Writing ------------------------------------------------------------------------------------

int TovraneLabel::toScript(int screen_value) const
{
    // The product is made in 64 bits so that it cannot overflow before the division. Division
    // drops the fraction, so a round trip can lose a pixel: with screen_ratio1 1 and screen_ratio2
    // 2, script 101 becomes screen 50, which comes back as 100.
    return static_cast<int>(static_cast<long long>(screen_value) * screen_ratio2 / screen_ratio1);
}

int TovraneLabel::toScreen(int script_value) const
{
    return static_cast<int>(static_cast<long long>(script_value) * screen_ratio1 / screen_ratio2);
}

std::string TovraneLabel::saveFileName(int slot) const
{
    return "save" + std::to_string(slot) + ".dat";
}

// Writes the header that loadSaveFile steps over with SAVE_HEADER_LENGTH and that the copy in
// "sav" leaves out. Its size and that constant must change together.
void TovraneLabel::saveMagicNumber(bool output)
{
    for (char c : SAVE_MAGIC)
        writeChar(c, output);
    writeChar(SAVE_VERSION_MAJOR, output);
    writeChar(SAVE_VERSION_MINOR, output);
}

// Positions are stored in script pixels, so a file can be loaded under another screen ratio. The
// cell index and the shown flag are stored unscaled.
void TovraneLabel::writeSavedLayer(const AnimationInfo& layer, bool output)
{
    writeStr(layer.image_name.value_or(""), output);
    writeInt(toScript(layer.area_rect.x), output);
    writeInt(toScript(layer.area_rect.y), output);
    writeInt(layer.shown ? 1 : 0, output);
    writeInt(layer.cell_index, output);
}

// Runs twice for each save point, first with output false to measure and then with true to write,
// so both passes must make the same calls in the same order. That order is the file format: a
// field added, removed or moved here needs the same change in decodeSaveBody and a version to tell
// the files apart.
void TovraneLabel::saveSaveFile2(bool output)
{
    writeInt(1, output);
    writeInt(sentence_font.style_flag ? 1 : 0, output);
    writeInt(sentence_font.shadow_on ? 1 : 0, output);
    writeInt(0, output);
    writeInt(rmode_flag ? 1 : 0, output);
    for (uint8_t component : sentence_font.text_color)
        writeInt(component, output);
    writeStr(cursor_layers[0].image_name.value_or(""), output);
    writeStr(cursor_layers[1].image_name.value_or(""), output);
    writeInt(window_effect.effect, output);
    writeInt(window_effect.duration, output);
    writeStr(window_effect.image_name, output);
    for (const FontInfo::Pair* pair : {&sentence_font.top_left, &sentence_font.grid, &sentence_font.font_size,
                                       &sentence_font.pitch}) {
        writeInt((*pair)[0], output);
        writeInt((*pair)[1], output);
    }
    writeColorChars(*this, sentence_font.window_color, output);
    // The flag is stored inverted as a byte: 0 for a tinted window, 0xFF for one that is not.
    writeChar(sentence_font.window_tinted ? 0 : static_cast<char>(0xFF), output);
    writeInt(sentence_font.char_wait, output);

    const SDL_Rect& window = sentence_window_layer.area_rect;
    writeInt(toScript(window.x), output);
    writeInt(toScript(window.y), output);
    // Right and bottom edges are stored as the last pixel inside the window. A window at x 10 with
    // width 100 is saved as 109, and applySaveImage adds the 1 back.
    writeInt(toScript(window.w) + toScript(window.x) - 1, output);
    writeInt(toScript(window.h) + toScript(window.y) - 1, output);
    writeStr(sentence_window_layer.image_name.value_or(""), output);
    // Also inverted: 0 is saved for an absolute position and 1 for a relative one.
    for (const AnimationInfo& cursor : cursor_layers)
        writeInt(cursor.absolute_position ? 0 : 1, output);
    for (const AnimationInfo& cursor : cursor_layers)
        writeInt(toScript(cursor.area_rect.x), output);
    for (const AnimationInfo& cursor : cursor_layers)
        writeInt(toScript(cursor.area_rect.y), output);

    writeStr(bg_layer.source_name.value_or(""), output);
    for (const AnimationInfo& character : character_layers)
        writeStr(character.image_name.value_or(""), output);
    for (const AnimationInfo& character : character_layers)
        writeInt(toScript(character.area_rect.x), output);
    for (const AnimationInfo& character : character_layers)
        writeInt(toScript(character.area_rect.y), output);
    for (int i = 0; i < 3; ++i)
        writeInt(0, output);

    for (int i = 0; i < SAVE_SPRITE_COUNT; ++i)
        writeSavedLayer(sprite_layers[static_cast<size_t>(i)], output);

    // Only variables below the global border belong to a saved game; those from the border up are
    // shared between games and stay out of the slot.
    writeVariables(0, script_h.global_variable_border, output);

    // The count is of integers, not of nest entries: a FOR loop takes four and a plain return one.
    // Two returns and one loop give 6.
    int nest_ints = 0;
    for (const NestInfo& nest : nest_infos)
        nest_ints += nest.nest_mode == NEST_FOR ? 4 : 1;
    writeInt(nest_ints, output);
    for (const NestInfo& nest : nest_infos) {
        const int offset = script_h.getOffset(nest.next_script);
        if (nest.nest_mode == NEST_FOR) {
            writeInt(nest.var_no, output);
            writeInt(nest.to, output);
            writeInt(nest.step, output);
            // A loop's offset is written negated and last, after its three other values. The sign
            // is what tells a loop from a plain return.
            writeInt(-offset, output);
        } else {
            writeInt(offset, output);
        }
    }

    writeInt(monocro_flag ? 1 : 0, output);
    for (int i = 2; i >= 0; --i)
        writeInt(monocro_color[static_cast<size_t>(i)], output);
    writeInt(nega_mode, output);
    writeStr(midi_file_name.value_or(""), output);
    writeStr(wave_file_name.value_or(""), output);
    // All negative track values are written as -1, including the -2 that marks MIDI music; the
    // play_loop_flag written next makes restoreSavedSound set -2 again.
    writeInt(current_cd_track >= 0 ? current_cd_track : -1, output);
    writeInt(play_loop_flag ? 1 : 0, output);
    writeInt(wave_play_loop_flag ? 1 : 0, output);
    writeInt(music_play_loop_flag ? 1 : 0, output);
    writeInt(mp3_play_loop_flag ? 1 : 0, output);
    writeInt(mp3save_flag ? 1 : 0, output);
    // The music name goes into the file only with mp3save_flag. Without it the name is empty and
    // loading does not restart that music.
    writeStr(mp3save_flag ? music_file_name.value_or("") : "", output);
    // The mode is split over two fields: this one tells 0 from the rest, and a byte further down
    // tells 2 from 1. Mode 2 is written as 1 here and 1 there.
    writeInt(erase_text_window_mode > 0 ? 1 : 0, output);
    writeInt(1, output);

    for (const auto& bar : bar_layers) {
        // An empty slot must fill as many fields as a used one: seven integers, against six
        // integers and the four bytes of colour and padding below. The decoder would lose its
        // place otherwise.
        if (!bar) {
            writeInt(0, output);
            writeInt(-1, output);
            for (int i = 0; i < 5; ++i)
                writeInt(0, output);
            continue;
        }
        writeInt(bar->number_value, output);
        writeInt(toScript(bar->area_rect.x), output);
        writeInt(toScript(bar->area_rect.y), output);
        writeInt(toScript(bar->bar_full_width), output);
        writeInt(toScript(bar->area_rect.h), output);
        writeInt(bar->bar_max, output);
        writeColorChars(*this, bar->fill_color, output);
        writeChar(0, output);
    }
    for (const auto& number : number_layers) {
        // The same rule with one field fewer: six integers, against five integers and four bytes.
        if (!number) {
            writeInt(0, output);
            writeInt(-1, output);
            for (int i = 0; i < 4; ++i)
                writeInt(0, output);
            continue;
        }
        writeInt(number->number_value, output);
        writeInt(toScript(number->area_rect.x), output);
        writeInt(toScript(number->area_rect.y), output);
        writeInt(number->glyph_width, output);
        writeInt(number->glyph_height, output);
        writeColorChars(*this, number->cell_colors.empty() ? ColorRGB{} : number->cell_colors[0], output);
        writeChar(0, output);
    }
    writeInt(1, output);
    writeInt(0, output);
    writeInt(1, output);
    writeStr(button_source_layer.image_name.value_or(""), output);
    writeArrayVariable(output);
    writeInt(0, output);
    writeChar(erase_text_window_mode == 2 ? 1 : 0, output);
    for (int i = 0; i < 3; ++i)
        writeChar(0, output);
    writeStr(loop_bgm_name[0].value_or(""), output);
    writeStr(loop_bgm_name[1].value_or(""), output);
    writeInt(ruby_enabled ? 1 : 0, output);
    writeInt(ruby_font_size[0], output);
    writeInt(ruby_font_size[1], output);
    writeStr(ruby_font_name, output);

    int pages = 0;
    // Only finished pages are counted and written. The page still being filled is left out, and
    // both loops must use the same bounds or the count would not fit the pages.
    for (const TextBuffer* page = oldest_text_page; page && page != current_text_page; page = page->next)
        ++pages;
    writeInt(pages, output);
    for (const TextBuffer* page = oldest_text_page; page && page != current_text_page; page = page->next) {
        for (int i = 0; i < page->length; ++i)
            writeChar(page->buffer[static_cast<size_t>(i)], output);
        writeChar(0, output);
    }

    // The line is counted from the start of the script, not of the label; applySaveImage splits it
    // again.
    const int line = current_label_info.start_line + current_line;
    writeInt(line, output);
    int colons = 0;
    // Within the line, the place is saved as the number of colons before it: in "a:b:c", standing
    // at c gives 2. For text the count stays 0, so the game resumes at the start of the line.
    // Every colon counts, also one inside a string, and savedPosition counts the same way.
    if (!script_h.isText() && !script_h.script_buffer.empty()) {
        const char* end = script_h.script_buffer.data() + script_h.script_buffer_length;
        const char* current = script_h.getCurrent();
        for (const char* p = script_h.getAddressByLine(line); p < current && p < end && *p != '\n'; ++p)
            colons += *p == ':';
    }
    writeInt(colons, output);
}

void TovraneLabel::takeSavePoint()
{
    file_io_buf_ptr = 0;
    saveMagicNumber(false);
    saveSaveFile2(false);
    allocFileIOBuf();
    saveMagicNumber(true);
    saveSaveFile2(true);
    save_data_len = file_io_buf_ptr;
    std::copy_n(file_io_buf.begin(), save_data_len, save_data_buf.begin());
    takeSavePointThumbnail();
}

void TovraneLabel::takeSavePointThumbnail()
{
    if (!keepsSaveExtras())
        return;
    if (!thumbnail_surface || thumbnail_surface->w != screen_width || thumbnail_surface->h != screen_height)
        thumbnail_surface = allocRGB565Surface(screen_width, screen_height);
    if (!thumbnail_surface)
        return;
    // The scene without the text window, which may or may not be up when a page begins.
    refreshSurface(thumbnail_surface.get(), nullptr, mode_saya_flag ? REFRESH_SAYA : REFRESH_SCENE);
    save_point_thumbnail = quarterPicture(thumbnail_surface.get());
}

int TovraneLabel::saveSaveFile(int slot)
{
    if (slot < 0) {
        takeSavePoint();
        return 0;
    }
    const std::string name = saveFileName(slot);
    if (writeSavePoint(name) != 0)
        return -1;
    const std::string copy = "sav/" + name;
    if (saveFileIOBuf(copy.c_str(), SAVE_HEADER_LENGTH) != 0)
        reportWriteFailure("can't open save file " + copy + " for writing (not an error)", errno);
    return 0;
}

int TovraneLabel::writeSavePoint(const std::string& name)
{
    if (saveon_flag && save_point_pending)
        takeSavePoint();
    saveAll();
    // saveAll reused file_io_buf; the kept save point goes back into it.
    std::copy_n(save_data_buf.begin(), save_data_len, file_io_buf.begin());
    file_io_buf_ptr = save_data_len;

    if (saveFileIOBuf(name.c_str(), 0) != 0) {
        reportWriteFailure("can't open save file " + name + " for writing", errno);
        return -1;
    }
    if (keepsSaveExtras()) {
        const std::string line = lookback_page ? firstLineOfPage(*lookback_page) : std::string();
        writeSaveExtras(savePath() + name, save_point_thumbnail, line);
    }
    return 0;
}

// ---- Reading ------------------------------------------------------------------------------------

int TovraneLabel::loadSaveFile(int slot)
{
    return loadSaveFileNamed(saveFileName(slot));
}

int TovraneLabel::loadSaveFileNamed(const std::string& name)
{
    // The pages before a loaded game are another story: rolling back stops at the load.
    const int result = readSaveFileNamed(name);
    if (result == 0)
        rollback_history.clear();
    return result;
}

int TovraneLabel::readSaveFileNamed(const std::string& name)
{
    if (loadFileIOBuf(name.c_str()) != 0) {
        printf("can't open save file %s\n", name.c_str());
        return -1;
    }
    int version = 0;
    if (std::optional<int> header = saveFileVersion(*this)) {
        version = *header;
        file_io_buf_ptr = std::min(SAVE_HEADER_LENGTH, file_io_data_len);
    } else if (looksLikeHeaderlessBody(*this)) {
        printf("Save file version is unknown\n");
        return loadSaveFile2(SAVE_VERSION) == 0 ? 0 : -1;
    }
    printf("Save file version is %d.%d\n", version / 100, version % 100);
    if (version > SAVE_VERSION) {
        printf("Save file is newer than %d.%d, please use the latest Tovrane.\n", SAVE_VERSION_MAJOR,
               SAVE_VERSION_MINOR);
        return -1;
    }
    if (version < 200)
        return loadOldSaveFile(version);
    return loadSaveFile2(version);
}

// Turns the line and colon count of a save file back into a script address, or null when the
// loaded script has no such place. It must mirror the counting at the end of saveSaveFile2.
const char* TovraneLabel::savedPosition(int line, int colons) const
{
    if (script_h.num_of_labels == 0 || line < 0)
        return nullptr;
    // The entry after the last label holds the end of the script as a line number, so a valid line
    // lies below it.
    const int total_lines = script_h.labelAt(script_h.num_of_labels).start_line;
    const LabelInfo label = script_h.getLabelByLine(line);
    if (line >= total_lines || line < label.start_line)
        return nullptr;
    const char* end = script_h.script_buffer.data() + script_h.script_buffer_length;
    const char* p = script_h.getAddressByLine(line);
    // Each round moves just behind the next colon, so two colons in "a:b:c" end at c. Reaching the
    // end of the line first means the file does not fit this script.
    for (int i = 0; i < colons; ++i) {
        while (p < end && *p != ':' && *p != '\n')
            ++p;
        if (p >= end || *p != ':')
            return nullptr;
        ++p;
    }
    return p;
}

bool TovraneLabel::savedNamesAreSafe(const SaveImage& image) const
{
    // A plain colour is read by the background's colour parser, which accepts nothing less.
    if (!image.bg_name.empty() && image.bg_name[0] == '#') {
        // "#00ff80" passes; "#00f" is too short. Only the six characters after the # are tested.
        if (image.bg_name.size() < 7 ||
            !std::all_of(image.bg_name.begin() + 1, image.bg_name.begin() + 7,
                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }))
            return false;
    } else if (!isSafeTaggedName(image.bg_name)) {
        return false;
    }
    // Pointers avoid copying and are valid because the image outlives this call. These are names
    // that go through parseTaggedString when they are restored, so a name restored that way in
    // future belongs in this list too.
    std::vector<const std::string*> names = {&image.cursor_names[0], &image.cursor_names[1], &image.window_image,
                                             &image.button_source_name};
    for (const std::string& name : image.character_names)
        names.push_back(&name);
    for (const SavedLayer& sprite : image.sprites)
        names.push_back(&sprite.image_name);
    return std::all_of(names.begin(), names.end(), [](const std::string* name) { return isSafeTaggedName(*name); });
}

int TovraneLabel::loadSaveFile2(int version)
{
    // Sizes the decoder needs come from the running script: how many variables to expect, how many
    // array elements there are in total, and how far an offset may reach.
    SaveLayout layout;
    layout.variable_count = std::clamp(script_h.global_variable_border, 0, VARIABLE_RANGE);
    for (const ArrayVariable& array : script_h.array_variables)
        layout.array_elements += array.data.size();
    layout.script_length = script_h.script_buffer_length;

    // Everything is checked before anything changes: a damaged file leaves the game as it was.
    SaveImage image;
    if (std::optional<std::string> problem = decodeSaveBody(*this, version, layout, image)) {
        printf("Save file is damaged (%s); it is not loaded\n", problem->c_str());
        return -1;
    }
    if (!textWindowIsUsable(image.grid, image.font_size))
        return -1;
    const char* position = savedPosition(image.line, image.colons);
    if (!position) {
        printf("Save file is damaged (the saved position is not in the script); it is not loaded\n");
        return -1;
    }
    if (!savedNamesAreSafe(image)) {
        printf("Save file is damaged (an image name is malformed); it is not loaded\n");
        return -1;
    }
    applySaveImage(image, position);
    return 0;
}

// The old layer is removed even when the name is empty, so a slot that was empty when saved ends
// up empty. Callers set position, shown and cell afterwards, because this call rebuilds the layer.
void TovraneLabel::loadSavedLayer(AnimationInfo& layer, const std::string& name)
{
    layer.remove();
    if (name.empty())
        return;
    layer.setImageName(name);
    parseTaggedString(&layer);
    setupAnimationInfo(&layer);
}

void TovraneLabel::restoreSavedBar(int no, const SavedBar& saved)
{
    auto bar = std::make_unique<AnimationInfo>();
    bar->transparency_mode = TM_OPAQUE;
    bar->cell_count = 1;
    bar->number_value = saved.value;
    bar->area_rect.x = static_cast<Sint16>(toScreen(saved.x));
    bar->area_rect.y = static_cast<Sint16>(toScreen(saved.y));
    bar->bar_full_width = toScreen(saved.full_width);
    bar->area_rect.h = static_cast<Uint16>(toScreen(saved.height));
    bar->bar_max = saved.max;
    bar->fill_color = saved.color;
    // A maximum of 0 gives no width rather than a division by zero.
    const long long width = saved.max != 0
                                ? static_cast<long long>(saved.value) * bar->bar_full_width / saved.max
                                : 0;
    const int height = bar->area_rect.h;
    // A bar that is empty, negative or too large gets no image, but the layer is still stored, so
    // its value, position and limits are not lost.
    if (bar->bar_full_width > 0 && width > 0 && width <= MAX_SURFACE_WIDTH && width * height <= MAX_BAR_PIXELS) {
        bar->area_rect.w = static_cast<Uint16>(width);
        bar->allocImage(static_cast<int>(width), height);
        bar->fill(saved.color[0], saved.color[1], saved.color[2], 255);
    }
    markLayerDirty(*bar);
    bar_layers[static_cast<size_t>(no)] = std::move(bar);
}

// The value is formatted as text three characters wide, and that text becomes the layer's source.
// Colour and glyph size are set before setupAnimationInfo, which builds the image.
void TovraneLabel::restoreSavedNumber(int no, const SavedNumber& saved)
{
    auto number = std::make_unique<AnimationInfo>();
    number->transparency_mode = TM_STRING;
    number->cell_count = 1;
    number->cell_colors = {saved.color};
    number->number_value = saved.value;
    number->area_rect.x = static_cast<Sint16>(toScreen(saved.x));
    number->area_rect.y = static_cast<Sint16>(toScreen(saved.y));
    number->glyph_width = saved.glyph_width;
    number->glyph_height = saved.glyph_height;
    std::string text;
    script_h.getStringFromInteger(text, saved.value, 3);
    number->source_name = text;
    setupAnimationInfo(number.get());
    markLayerDirty(*number);
    number_layers[static_cast<size_t>(no)] = std::move(number);
}

// Both stop commands run before the names and flags are restored, so nothing they do to those
// fields can undo the saved values. Each kind of sound is then started only if its own fields ask
// for it.
void TovraneLabel::restoreSavedSound(const SaveImage& image)
{
    nega_mode = image.nega_mode;
    stopCommand();
    loopbgmstopCommand();
    midi_file_name = optionalText(image.midi_file_name);
    wave_file_name = optionalText(image.wave_file_name);
    if (image.cd_track >= 0)
        current_cd_track = image.cd_track;
    if (image.play_loop_flag) {
        midi_play_loop_flag = play_loop_flag = true;
        // -2 marks MIDI as the current music. Being negative, it also keeps the track branch below
        // from starting a second piece.
        current_cd_track = -2;
        if (midi_file_name)
            playMIDIFile(midi_file_name->c_str());
    } else {
        play_loop_flag = false;
    }
    wave_play_loop_flag = image.wave_play_loop_flag;
    // Only a looping wave starts again; one that was to play once is not repeated after a load.
    if (wave_play_loop_flag && wave_file_name)
        playWave(wave_file_name->c_str(), true, WAVE_CHANNEL, 0);
    music_play_loop_flag = image.music_play_loop_flag;
    if (current_cd_track >= 0) {
        // With CD audio chosen, the track plays only if a drive was found. Without it, the same
        // track number goes to playMP3.
        if (cdaudio_flag) {
            if (cdrom_info)
                playCDAudio(current_cd_track);
        } else {
            playMP3(current_cd_track);
        }
    }
    mp3_play_loop_flag = image.mp3_play_loop_flag;
    mp3save_flag = image.mp3save_flag;
    music_file_name = optionalText(image.music_file_name);
    // The file's type is not saved, so the players are tried in turn: wave, then MP3, then MIDI. 0
    // means success and stops the chain. music_file_name has to be set before, because playMP3(0)
    // is not given a name.
    if (music_file_name && playWave(music_file_name->c_str(), mp3_play_loop_flag, MUSIC_CHANNEL, 0) != 0 &&
        playMP3(0) != 0) {
        midi_play_loop_flag = mp3_play_loop_flag;
        playMIDIFile(music_file_name->c_str());
    }
}

void TovraneLabel::restoreSavedPages(const std::vector<std::string>& pages)
{
    if (!current_text_page)
        return;
    // The ring restarts at the current page, so pages from before the load are no longer counted
    // as history.
    oldest_text_page = current_text_page;
    // A ring of n pages holds n - 1 pages before the one being written; older ones are dropped.
    const size_t room = text_pages.size() - 1;
    const size_t first = pages.size() > room ? pages.size() - room : 0;
    for (size_t i = first; i < pages.size(); ++i) {
        clearCurrentTextBuffer();
        for (char c : pages[i])
            current_text_page->addBuffer(c);
        current_text_page = current_text_page->next;
    }
    clearCurrentTextBuffer();
}

void TovraneLabel::applySaveImage(const SaveImage& image, const char* position)
{
    deleteNestInfo();

    sentence_font.style_flag = image.style_flag;
    sentence_font.shadow_on = image.shadow_on;
    rmode_flag = image.rmode_flag;
    sentence_font.text_color = image.text_color;
    for (size_t i = 0; i < cursor_layers.size(); ++i) {
        loadSavedLayer(cursor_layers[i], image.cursor_names[i]);
        useBuiltInCursorIfNone(cursor_layers[i]);
        if (cursor_layers[i].image)
            cursor_layers[i].shown = true;
    }
    window_effect.effect = image.window_effect_type;
    window_effect.duration = image.window_effect_duration;
    window_effect.image_name = image.window_effect_image;
    sentence_font.clear();
    sentence_font.font_handle = nullptr;  // reopened at the restored size
    sentence_font.top_left = image.top_left;
    sentence_font.grid = image.grid;
    sentence_font.font_size = image.font_size;
    sentence_font.pitch = image.pitch;
    sentence_font.window_color = image.window_color;
    sentence_font.window_tinted = image.window_tinted;
    sentence_font.char_wait = image.char_wait;

    SDL_Rect& window = sentence_window_layer.area_rect;
    const int x = toScreen(image.window_rect[0]), y = toScreen(image.window_rect[1]);
    window.x = static_cast<Sint16>(x);
    window.y = static_cast<Sint16>(y);
    window.w = static_cast<Uint16>(toScreen(image.window_rect[2]) - x + 1);
    window.h = static_cast<Uint16>(toScreen(image.window_rect[3]) - y + 1);
    sentence_window_layer.image_name = optionalText(image.window_image);
    if (!sentence_font.window_tinted && sentence_window_layer.image_name) {
        parseTaggedString(&sentence_window_layer);
        setupAnimationInfo(&sentence_window_layer);
    }
    for (size_t i = 0; i < cursor_layers.size(); ++i) {
        cursor_layers[i].absolute_position = image.cursor_absolute[i];
        cursor_layers[i].area_rect.x = static_cast<Sint16>(toScreen(image.cursor_x[i]));
        cursor_layers[i].area_rect.y = static_cast<Sint16>(toScreen(image.cursor_y[i]));
    }

    bg_layer.remove();
    bg_layer.source_name = image.bg_name;
    createBackground();
    for (size_t i = 0; i < character_layers.size(); ++i)
        loadSavedLayer(character_layers[i], image.character_names[i]);
    for (size_t i = 0; i < character_layers.size(); ++i) {
        character_layers[i].area_rect.x = static_cast<Sint16>(toScreen(image.character_x[i]));
        character_layers[i].area_rect.y = static_cast<Sint16>(toScreen(image.character_y[i]));
    }

    for (size_t i = 0; i < image.sprites.size(); ++i) {
        const SavedLayer& saved = image.sprites[i];
        AnimationInfo& sprite = sprite_layers[i];
        loadSavedLayer(sprite, saved.image_name);
        sprite.area_rect.x = static_cast<Sint16>(toScreen(saved.x));
        sprite.area_rect.y = static_cast<Sint16>(toScreen(saved.y));
        sprite.shown = saved.shown;
        sprite.cell_index = saved.cell_index;
    }

    for (size_t i = 0; i < image.variables.size(); ++i) {
        VariableData& variable = script_h.variable_data[i];
        variable.num = image.variables[i].num;
        variable.str = image.variables[i].str;
    }
    for (const SavedNest& saved : image.nests) {
        NestInfo nest;
        nest.nest_mode = saved.is_for ? NEST_FOR : NEST_LABEL;
        nest.next_script = script_h.getAddress(saved.offset);
        nest.var_no = saved.var_no;
        nest.to = saved.to;
        nest.step = saved.step;
        nest_infos.push_back(nest);
    }

    monocro_flag = image.monocro_flag;
    monocro_color = image.monocro_color;
    for (int i = 0; i < 256; ++i)
        for (size_t c = 0; c < 3; ++c)
            monocro_table[static_cast<size_t>(i)][c] = static_cast<uint8_t>((i * monocro_color[c]) >> 8);
    restoreSavedSound(image);
    erase_text_window_mode = image.erase_text_window_mode;

    for (auto& bar : bar_layers)
        bar.reset();
    for (size_t i = 0; i < image.bars.size(); ++i)
        if (image.bars[i])
            restoreSavedBar(static_cast<int>(i), *image.bars[i]);
    for (auto& number : number_layers)
        number.reset();
    for (size_t i = 0; i < image.numbers.size(); ++i)
        if (image.numbers[i])
            restoreSavedNumber(static_cast<int>(i), *image.numbers[i]);

    loadSavedLayer(button_source_layer, image.button_source_name);
    if (image.has_arrays) {
        auto element = image.arrays.begin();
        for (ArrayVariable& array : script_h.array_variables)
            for (int& value : array.data)
                value = *element++;
    }
    if (image.erase_mode_two)
        erase_text_window_mode = 2;
    loop_bgm_name = {optionalText(image.loop_bgm[0]), optionalText(image.loop_bgm[1])};
    if (loop_bgm_name[0]) {
        if (loop_bgm_name[1])
            playWave(loop_bgm_name[1]->c_str(), false, LOOPBGM_LOOP_CHANNEL, PLAY_WAVE_LOAD);
        playWave(loop_bgm_name[0]->c_str(), false, LOOPBGM_CHANNEL, 0);
    }
    if (image.has_ruby) {
        ruby_enabled = image.ruby_enabled;
        ruby_font_size = image.ruby_font_size;
        ruby_font_name = image.ruby_font_name;
        sentence_font.setRubyOnFlag(ruby_enabled);
    }

    restoreSavedPages(image.pages);

    current_label_info = script_h.getLabelByLine(image.line);
    current_line = image.line - current_label_info.start_line;
    script_h.setCurrent(position);

    click_cursor_shown = false;
    last_refresh_mode = 1;
    display_mode = 0;
    window_shown = 0;
    clickstr_state = 0;
    wait_flags = EV_IDLE;
    dirty_rect.fill(screen_width, screen_height);
}

// Second half of a load, to be called only after loadSaveFile returned 0. It draws the restored
// scene and clears input and text state left from the game that was running.
void TovraneLabel::resumeAfterLoad()
{
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode());
    // With both flags set, the next save takes a fresh save point instead of writing the one kept
    // from before the load.
    save_point_pending = true;
    saveon_flag = true;
    skip_mode = false;
    automode = false;
    deleteButtonLink();
    deleteSelectLink();
    text_on_flag = false;
    indent_count = 0;
    pretext_state = 0;
    skip_key_latched = false;
    string_buffer_offset = 0;
    current_over_button = 0;
    // The old links were deleted above, so this pointer is set to the present list before
    // mouseOverCheck uses it.
    current_over_link = root_button_link.next.get();
    int pointer_x = 0, pointer_y = 0;
    display.pointerPosition(pointer_x, pointer_y);
    mouseOverCheck(pointer_x, pointer_y);
    // The loadgosub label runs first and returns to the loaded position. The token is read last,
    // from whichever of the two places the script now stands at.
    if (!loadgosub_label.empty())
        gosubReal(loadgosub_label.c_str(), script_h.getCurrent());
    readToken();
}

// ---- The format before 2.00 ---------------------------------------------------------------------

bool TovraneLabel::resolveOldPosition(const OldSavedPosition& entry, LabelInfo& label, int& line,
                                      const char*& address)
{
    std::string name;
    // The lookup gets lower-case names, so "*Start" is looked up as "*start". Only A to Z are
    // changed; other bytes stay as they are.
    for (char c : entry.label)
        name += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const int number = script_h.labelNumber(name);
    if (number < 0)
        return false;
    label = script_h.labelAt(number);
    const char* end = script_h.script_buffer.data() + script_h.script_buffer_length;
    int header_lines = 0;
    for (const char* p = label.label_header; p < label.start_address && p < end; ++p)
        header_lines += *p == '\n';
    line = entry.line + 2 - header_lines;
    if (entry.line < 0 || line < 0)
        return false;
    const char* p = label.label_header;
    // The walk starts at the header and fails when the script ends before enough line breaks are
    // found.
    for (int i = 0; i < line; ++i) {
        const char* line_end = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        if (!line_end)
            return false;
        p = line_end + 1;
    }
    // The saved offset counts from the start of that line. The sum is 64-bit, so a damaged value
    // cannot wrap round into the valid range. address is written only on success, while label and
    // line may already have changed on failure.
    const long long offset = static_cast<long long>(script_h.getOffset(p)) + entry.offset;
    if (offset < 0 || offset > script_h.script_buffer_length)
        return false;
    address = script_h.getAddress(static_cast<int>(offset));
    return true;
}

int TovraneLabel::loadOldSaveFile(int version)
{
    SaveLayout layout;
    layout.variable_count = std::clamp(script_h.global_variable_border, 0, VARIABLE_RANGE);
    layout.script_length = script_h.script_buffer_length;
    OldSaveImage image;
    if (std::optional<std::string> problem = decodeOldSaveBody(*this, version, layout, image)) {
        printf("Save file is damaged (%s); it is not loaded\n", problem->c_str());
        return -1;
    }
    if (!textWindowIsUsable(image.grid, image.font_size))
        return -1;
    LabelInfo label;
    int line = 0;
    const char* address = nullptr;
    // These calls only test that each place exists; their results are thrown away and
    // applyOldSaveImage resolves the entries again. As with the newer format, every refusal comes
    // before the first change to the game.
    bool places_found = resolveOldPosition(image.position, label, line, address);
    for (const OldSavedPosition& entry : image.returns)
        places_found = places_found && resolveOldPosition(entry, label, line, address);
    if (!places_found) {
        printf("Save file is damaged (a saved position is not in the script); it is not loaded\n");
        return -1;
    }
    bool names_safe = isSafeTaggedName(image.window_image);
    for (const std::string& name : image.character_names)
        names_safe = names_safe && isSafeTaggedName(name);
    for (const OldSavedSprite& sprite : image.sprites)
        names_safe = names_safe && isSafeTaggedName(sprite.image_name);
    if (!names_safe) {
        printf("Save file is damaged (an image name is malformed); it is not loaded\n");
        return -1;
    }
    applyOldSaveImage(image);
    return 0;
}

void TovraneLabel::restoreOldPages(const std::vector<OldSavedPage>& pages)
{
    if (!current_text_page)
        return;
    if (pages.empty()) {
        oldest_text_page = current_text_page;
        clearCurrentTextBuffer();
        return;
    }
    auto fill = [](TextBuffer* page, const OldSavedPage& saved) {
        // Each page takes its capacity from the file and is zeroed before its text goes in.
        page->buffer.assign(static_cast<size_t>(saved.capacity), 0);
        page->length = 0;
        for (char c : saved.text)
            page->addBuffer(c);
    };
    // The pages after the first are the older ones, oldest first; a ring too small for them keeps
    // those nearest the current page.
    const size_t room = text_pages.size() - 1;
    // With 4 pages in the ring and 6 saved, there is room for 3 older ones: the oldest page is set
    // 3 steps back and filled from entry 3, then 4 and 5. Entry 0 is the current page.
    const size_t older = std::min(pages.size() - 1, room);
    oldest_text_page = current_text_page;
    for (size_t i = 0; i < older; ++i)
        oldest_text_page = oldest_text_page->previous;
    TextBuffer* page = oldest_text_page;
    for (size_t i = pages.size() - older; i < pages.size(); ++i, page = page->next)
        fill(page, pages[i]);
    fill(current_text_page, pages.front());
}

void TovraneLabel::restoreOldMusic(const OldSaveImage& image)
{
    stopCommand();
    loopbgmstopCommand();
    current_cd_track = image.cd_track;
    // The format has one name and one loop flag for all music. Track -2 makes them MIDI; otherwise
    // a name makes them a music file, and without a name the loop flag belongs to the CD track.
    if (image.cd_track == -2) {
        midi_file_name = optionalText(image.music_name);
        play_loop_flag = image.loop;
        music_file_name.reset();
        mp3_play_loop_flag = false;
    } else {
        music_file_name = optionalText(image.music_name);
        mp3_play_loop_flag = music_file_name && image.loop;
        music_play_loop_flag = !music_file_name && image.loop;
        midi_file_name.reset();
        play_loop_flag = false;
    }
    if (current_cd_track >= 0) {
        if (cdaudio_flag) {
            if (cdrom_info)
                playCDAudio(current_cd_track);
        } else {
            playMP3(current_cd_track);
        }
    } else if (midi_file_name && play_loop_flag) {
        playMIDIFile(midi_file_name->c_str());
    } else if (music_file_name && mp3_play_loop_flag) {
        if (playWave(music_file_name->c_str(), mp3_play_loop_flag, MUSIC_CHANNEL, 0) == 0) {
            // The file played as a wave, so name and loop flag move to the wave fields, where the
            // next save and load will look for them. Otherwise music_file_name stays for
            // playMP3(0).
            wave_file_name = music_file_name;
            wave_play_loop_flag = mp3_play_loop_flag;
            music_file_name.reset();
            mp3_play_loop_flag = false;
        } else {
            playMP3(0);
        }
    }
}

// The counterpart of applySaveImage for the old format, with the same condition: loadOldSaveFile
// must have accepted the image, since nothing here can be refused or undone.
void TovraneLabel::applyOldSaveImage(const OldSaveImage& image)
{
    deleteNestInfo();
    sentence_font.setTateyokoMode(image.tateyoko_mode);
    restoreOldPages(image.pages);
    sentence_font.font_size = image.font_size;
    sentence_font.top_left = image.top_left;
    sentence_font.grid = image.grid;
    sentence_font.xy = image.xy;
    sentence_font.pitch = image.pitch;
    sentence_font.char_wait = image.char_wait;
    sentence_font.style_flag = image.style_flag;
    sentence_font.shadow_on = image.shadow_on;
    sentence_font.window_tinted = image.window_tinted;
    sentence_font.window_color = image.window_color;
    sentence_window_layer.image_name = optionalText(image.window_image);
    SDL_Rect& window = sentence_window_layer.area_rect;
    window.x = static_cast<Sint16>(toScreen(image.window_rect[0]));
    window.y = static_cast<Sint16>(toScreen(image.window_rect[1]));
    // This format stores width and height directly, not the far edges, so there is no + 1.
    window.w = static_cast<Uint16>(toScreen(image.window_rect[2]));
    window.h = static_cast<Uint16>(toScreen(image.window_rect[3]));
    if (!sentence_font.window_tinted && sentence_window_layer.image_name) {
        parseTaggedString(&sentence_window_layer);
        setupAnimationInfo(&sentence_window_layer);
    }
    sentence_font.font_handle = nullptr;
    clickstr_state = image.clickstr_state;
    line_continues = image.line_continues;
    // Optional fields missing from an older file leave the present setting alone.
    if (image.erase_text_window_mode)
        erase_text_window_mode = *image.erase_text_window_mode;

    LabelInfo label;
    int line = 0;
    const char* address = nullptr;
    // The results are not tested because loadOldSaveFile resolved the same entries against the
    // same script. The current position is resolved after the returns, so label, line and address
    // describe it when they are copied.
    for (const OldSavedPosition& entry : image.returns) {
        resolveOldPosition(entry, label, line, address);
        NestInfo nest;
        nest.next_script = address;
        nest_infos.push_back(nest);
    }
    resolveOldPosition(image.position, label, line, address);
    current_label_info = label;
    current_line = line;
    script_h.setCurrent(address);

    for (size_t i = 0; i < image.variables.size(); ++i) {
        script_h.variable_data[i].num = image.variables[i].num;
        script_h.variable_data[i].str = image.variables[i].str;
    }
    monocro_flag = image.monocro_flag;
    monocro_color = image.monocro_color;
    for (int i = 0; i < 256; ++i)
        for (size_t c = 0; c < 3; ++c)
            monocro_table[static_cast<size_t>(i)][c] = static_cast<uint8_t>((i * monocro_color[c]) >> 8);
    if (image.nega_mode)
        nega_mode = *image.nega_mode;

    bg_layer.remove();
    bg_layer.fill_color = image.bg_color;
    bg_layer.cell_count = 1;
    bg_layer.source_name = optionalText(image.bg_name);
    // A plain colour has no file to load.
    if (image.bg_kind != 0)
        setupAnimationInfo(&bg_layer);
    bg_kind = image.bg_kind;
    if (bg_kind == 0) {
        bg_layer.allocImage(screen_width, screen_height);
        bg_layer.fill(image.bg_color[0], image.bg_color[1], image.bg_color[2], 255);
        bg_layer.area_rect.x = bg_layer.area_rect.y = 0;
    }
    bg_layer.transparency_mode = TM_OPAQUE;

    for (AnimationInfo& character : character_layers)
        character.remove();
    // Every sprite is cleared, also those the file does not mention, which would otherwise remain
    // from the running game.
    for (AnimationInfo& sprite : sprite_layers)
        sprite.remove();
    for (size_t i = 0; i < character_layers.size(); ++i) {
        AnimationInfo& character = character_layers[i];
        loadSavedLayer(character, image.character_names[i]);
        const int w = character.image ? character.area_rect.w : 0, h = character.image ? character.area_rect.h : 0;
        // Positions of characters are not in this format. Their centres go to one, two and three
        // quarters of the screen: on 640 pixels the first, 100 wide, starts at 160 - 50 = 110. The
        // last row rests on underline_value: with 479 and a height of 400, y is 80.
        character.area_rect.x = static_cast<Sint16>((static_cast<int>(i) + 1) * screen_width / 4 - w / 2);
        character.area_rect.y = static_cast<Sint16>(underline_value - h + 1);
    }
    for (size_t i = 0; i < image.sprites.size(); ++i) {
        const OldSavedSprite& saved = image.sprites[i];
        AnimationInfo& sprite = sprite_layers[i];
        loadSavedLayer(sprite, saved.image_name);
        sprite.shown = saved.shown;
        sprite.area_rect.x = static_cast<Sint16>(toScreen(saved.x));
        sprite.area_rect.y = static_cast<Sint16>(toScreen(saved.y));
        sprite.opacity = limitOpacity(saved.opacity);
    }
    restoreOldMusic(image);
    rmode_flag = image.rmode_flag;
    text_on_flag = image.text_on_flag;

    restoreTextBuffer();
    lookback_page = current_text_page;
    unsigned int e = image.wait_state;
    // Bit 0x02 drops the wait altogether. A sleep only loses its own bit, and any other state
    // gains EV_TIMER, so the next tick goes through the timed wait. An input wait also needs
    // EV_TEXT.
    unsigned int wait = (e & 0x02) ? 0 : (e & EV_SLEEP) ? e & ~EV_SLEEP : e | EV_TIMER;
    if (wait & EV_INPUT)
        wait |= EV_TEXT;
    wait_flags = wait;
    chars_since_wait = 0;
    last_refresh_mode = 1;
    display_mode = 1;
    window_shown = 1;
    click_cursor_shown = clickstr_state != 0;
    dirty_rect.fill(screen_width, screen_height);
}

// ---- Slot information ---------------------------------------------------------------------------

bool TovraneLabel::saveFileExists(const std::string& name) const
{
    struct stat status;
    return regularFileStatus(persistentFilePath(name), status);
}

void TovraneLabel::searchSaveFile(SaveFileInfo& info, int slot)
{
    info.number_text.clear();
    script_h.getStringFromInteger(info.number_text, slot, num_save_file >= 10 ? 2 : 1);
    struct stat status;
    if (!regularFileStatus(persistentFilePath(saveFileName(slot)), status)) {
        info.exists = false;
        return;
    }
    const SaveDate date = saveFileDate(status.st_mtime);
    info.month = date.month;
    info.day = date.day;
    info.hour = date.hour;
    info.minute = date.minute;
    info.exists = true;
    std::string* texts[4] = {&info.month_text, &info.day_text, &info.hour_text, &info.minute_text};
    const int values[4] = {info.month, info.day, info.hour, info.minute};
    for (int i = 0; i < 4; ++i) {
        texts[i]->clear();
        script_h.getStringFromInteger(*texts[i], values[i], 2);
    }
}

// ---- Commands -----------------------------------------------------------------------------------

int TovraneLabel::savegameCommand()
{
    const int slot = script_h.readInt();
    // A negative slot must not get through, because saveSaveFile takes it as a request to refresh
    // the save point without writing a file.
    if (slot < 0)
        errorAndExit("savegame: the specified number is less than 0.");
    system_call_saved_wait_flags = wait_flags;
    saveSaveFile(slot);
    return RESULT_CONTINUE;
}

int TovraneLabel::loadgameCommand()
{
    const int slot = script_h.readInt();
    if (slot < 0)
        errorAndExit("loadgame: no < 0.");
    // A refused load is not fatal: the script simply goes on behind the command.
    if (loadSaveFile(slot) != 0)
        return RESULT_CONTINUE;
    resumeAfterLoad();
    // RESULT_NO_READ is needed because resumeAfterLoad has already read the next token. An old
    // save can bring back an input wait, and then the script stops there instead of running on.
    return (wait_flags & EV_INPUT) ? RESULT_WAIT | RESULT_NO_READ : RESULT_CONTINUE | RESULT_NO_READ;
}

// Sets whether a save may refresh the save point first. While it is off, slots receive the point
// already in memory, though a negative slot in saveSaveFile still refreshes it.
int TovraneLabel::saveonCommand()
{
    saveon_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::saveoffCommand()
{
    saveon_flag = false;
    // The game wants no way back to what came before this point.
    rollback_history.clear();
    return RESULT_CONTINUE;
}

int TovraneLabel::savetimeCommand()
{
    const int slot = script_h.readInt();
    SaveFileInfo info;
    searchSaveFile(info, slot);
    const int values[4] = {info.month, info.day, info.hour, info.minute};
    for (int i = 0; i < 4; ++i) {
        // All four variables are read even when there is no file, so that the script position ends
        // behind the command. In that case only the first is set, to 0, and the other three keep
        // their values.
        script_h.readVariable();
        if (info.exists)
            script_h.setInt(script_h.current_variable, values[i]);
        else if (i == 0)
            script_h.setInt(script_h.current_variable, 0);
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::savefileexistCommand()
{
    script_h.readVariable();
    // The target is put aside before the slot is read, because the slot may itself be a variable
    // and reading it would replace the current one.
    script_h.pushVariable();
    const int slot = script_h.readInt();
    SaveFileInfo info;
    searchSaveFile(info, slot);
    script_h.setInt(script_h.pushed_variable, info.exists ? 1 : 0);
    return RESULT_CONTINUE;
}
