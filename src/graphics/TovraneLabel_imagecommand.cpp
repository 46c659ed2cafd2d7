// The image commands beyond the sprite basics: background, characters and their order, bars,
// number displays, filters, shakes, string sprites, sprite queries and the name tag of a text line.
// The effect steps are TovraneLabel_effect's; the direct drawing commands are in _drawcommand.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"
#include "script/Saturate.h"
#include "script/ScriptChars.h"
#include "text/Encoding.h"

namespace {

// The bare word at the reading position, lower-cased (empty when none starts there).
std::string peekWord(const ScriptHandler& script_h)
{
    // Looks ahead without consuming anything, so the caller can still choose between readLabel and
    // readStr for the same argument.
    std::string word;
    appendName(skipBlanks(script_h.getNext()), word);
    return word;
}

// The character position a word names by its first letter: l, c, r; -1 for any other.
int characterPosition(const std::string& word)
{
    switch (word.empty() ? '\0' : word[0]) {
    case 'l':
        return 0;
    case 'c':
        return 1;
    case 'r':
        return 2;
    default:
        return -1;
    }
}

// Numbers from 0 to 99 are accepted; bar_layers and number_layers are indexed after this check and
// must hold at least that many entries.
constexpr int LAYER_RECORD_COUNT = 100;  // bars and number displays

}  // namespace

AnimationInfo* TovraneLabel::spriteOrWindowAt(int no)
{
    // -1 stands for the text window; other numbers go through spriteAt, which reports a bad one
    // and returns null.
    return no == -1 ? &sentence_window_layer : spriteAt(no);
}

// ---- Commands with the effect protocol: the first execution changes the layers; while the
// effect runs, each execution reads its arguments again and runs one step.

int TovraneLabel::bgCommand()
{
    // A non-zero result ends this execution before any argument has been read.
    if (const int result = leaveTextDisplayMode())
        return result;
    const std::string word = peekWord(script_h);
    // A bare white or black is a label, not a string expression, so it needs the other reader;
    // createBackground then compares the resulting name.
    const std::string name = (word == "white" || word == "black") ? script_h.readLabel() : script_h.readStr();
    const EffectArguments effect = readEffectArguments();
    // With EV_EFFECT set this is a later step of the running effect. The arguments were read just
    // to pass them, and changing the layers again would reload the picture at each step.
    if (!(wait_flags & EV_EFFECT)) {
        for (AnimationInfo& character : character_layers)
            character.remove();
        bg_layer.remove();
        // Assigned after remove, so that clearing the layer cannot take the new name with it.
        bg_layer.source_name = name;
        createBackground();
        dirty_rect.fill(screen_width, screen_height);
    }
    return runEffect(effect, bg_kind);
}

int TovraneLabel::ldCommand()
{
    if (const int result = leaveTextDisplayMode())
        return result;
    const int position = characterPosition(script_h.readLabel());
    std::string name;
    // The picture name is read only after l, c or r; for another letter no layer changes, yet the
    // effect still runs.
    if (position >= 0)
        name = script_h.readStr();
    const EffectArguments effect = readEffectArguments();
    if (position >= 0 && !(wait_flags & EV_EFFECT)) {
        AnimationInfo& character = character_layers[position];
        // Marks the area of the previous character, whose size is gone once the new image is set
        // up.
        markLayerDirty(character);
        character.setImageName(name);
        parseTaggedString(&character);
        setupAnimationInfo(&character);
        if (character.image) {
            // Centres the character on a quarter line of the screen: at 640 pixels the lines are
            // 160, 320 and 480, so a 200-pixel picture starts at 60, 220 or 380.
            character.area_rect.x =
                static_cast<Sint16>(screen_width * (position + 1) / 4 - (character.area_rect.w >> 1));
            // Puts the bottom row of the picture on underline_value: with 479 and a height of 400
            // the top is 80, and the rows run from 80 to 479.
            character.area_rect.y = static_cast<Sint16>(underline_value - character.image->h + 1);
            character.shown = true;
            markLayerDirty(character);
        }
    }
    return runEffect(effect, EFFECT_SCENE_COMPOSE);
}

int TovraneLabel::clCommand()
{
    if (const int result = leaveTextDisplayMode())
        return result;
    const std::string word = script_h.readLabel();
    const EffectArguments effect = readEffectArguments();
    if (!(wait_flags & EV_EFFECT)) {
        // A word starting with a clears every position. One that names no position gives -1, which
        // matches no index, so nothing is cleared.
        const bool all = !word.empty() && word[0] == 'a';
        const int position = characterPosition(word);
        for (int i = 0; i < static_cast<int>(character_layers.size()); ++i) {
            if (!all && i != position)
                continue;
            markLayerDirty(character_layers[i]);
            character_layers[i].remove();
        }
    }
    return runEffect(effect, EFFECT_SCENE_COMPOSE);
}

int TovraneLabel::humanorderCommand()
{
    if (const int result = leaveTextDisplayMode())
        return result;
    const std::string order = script_h.readStr();
    const EffectArguments effect = readEffectArguments();
    if (!(wait_flags & EV_EFFECT)) {
        // Each letter fills one place in the order; unknown letters and places past the end of the
        // string become -1, so "lc" gives 0, 1, -1.
        for (size_t i = 0; i < character_order.size(); ++i)
            character_order[i] = i < order.size() ? characterPosition(std::string(1, order[i])) : -1;
        for (const AnimationInfo& character : character_layers)
            markLayerDirty(character);
    }
    return runEffect(effect, bg_kind);
}

int TovraneLabel::quakeCommand()
{
    const int type = script_h.isName("quakey") ? 100 : script_h.isName("quakex") ? 101 : 102;
    const int amplitude = script_h.readInt();
    const int duration = script_h.readInt();
    tmp_effect.number = amplitude;
    // Four times a very large amplitude is held at the longest duration an int can say.
    tmp_effect.duration = static_cast<int>(std::min<long long>(INT_MAX, std::max<long long>(duration, 4LL * amplitude)));
    // Later executions land here. The number and duration were filled in again above, so the type
    // is set too before the next step is run.
    if (wait_flags & EV_EFFECT) {
        tmp_effect.effect = type;
        return doEffect(-2, EFFECT_SCENE_PREPARED);
    }
    dirty_rect.fill(screen_width, screen_height);
    // The effect's destination gets the current picture, so the shake ends on the same scene it
    // began with.
    if (accumulation_surface && effect_dst_surface)
        SDL_BlitSurface(accumulation_surface.get(), nullptr, effect_dst_surface.get(), nullptr);
    return setEffect(type);
}

// ---- Background copy, bars and number displays

int TovraneLabel::bgcopyCommand()
{
    // Two copies in order: the screen goes into the accumulation surface, and that surface then
    // becomes the background image below.
    if (screen_surface && accumulation_surface)
        SDL_BlitSurface(screen_surface, nullptr, accumulation_surface.get(), nullptr);
    bg_kind = 2;
    bg_layer.transparency_mode = TM_OPAQUE;
    // The previous background may have had several cells; the copied screen is a single one.
    bg_layer.cell_count = 1;
    bg_layer.cell_index = 0;
    bg_layer.area_rect.x = bg_layer.area_rect.y = 0;
    // Screen-sized, so that the whole picture is kept whatever the background held before
    // (a smaller image, or none when its file was missing).
    bg_layer.allocImage(screen_width, screen_height);
    bg_layer.copySurface(accumulation_surface.get(), nullptr);
    return RESULT_CONTINUE;
}

// A bar is a layer filled with one colour, its length being the share of value in maximum. The
// layer is created on first use of its number and reused afterwards.
int TovraneLabel::barCommand()
{
    const int no = script_h.readInt();
    const int value = script_h.readInt();
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    const int width = script_h.readInt();
    const int height = script_h.readInt();
    const int maximum = script_h.readInt();
    const ColorRGB color = readColor(script_h.readStr());
    if (no < 0 || no >= LAYER_RECORD_COUNT) {
        std::printf(" *** bar number %d is out of range ***\n", no);
        return RESULT_CONTINUE;
    }

    std::unique_ptr<AnimationInfo>& slot = bar_layers[no];
    if (slot) {
        // The old bar may be longer than the new one, so its area is marked before remove clears
        // it.
        markLayerDirty(*slot);
        slot->remove();
    } else {
        slot = std::make_unique<AnimationInfo>();
    }
    AnimationInfo& bar = *slot;
    bar.transparency_mode = TM_OPAQUE;
    bar.cell_count = 1;
    bar.cell_index = 0;
    bar.number_value = value;
    bar.area_rect.x = static_cast<Sint16>(scaleToScreen(x));
    bar.area_rect.y = static_cast<Sint16>(scaleToScreen(y));
    bar.bar_full_width = scaleToScreen(width);
    // A negative height would wrap round to a huge value in the unsigned field, so it is held at
    // 0.
    bar.area_rect.h = static_cast<Uint16>(std::max(0, scaleToScreen(height)));
    bar.bar_max = maximum;
    bar.fill_color = color;

    // A bar without a maximum has no length to show.
    const long long drawn = maximum != 0 ? static_cast<long long>(value) * bar.bar_full_width / maximum : 0;
    // A zero or negative length, or one beyond the surface limit, leaves the bar with no image;
    // its old area has been marked already, so the former bar disappears.
    if (bar.bar_full_width > 0 && drawn > 0 && drawn <= MAX_SURFACE_WIDTH) {
        bar.area_rect.w = static_cast<Uint16>(drawn);
        bar.allocImage(static_cast<int>(drawn), bar.area_rect.h);
        bar.fill(color[0], color[1], color[2], 255);
        markLayerDirty(bar);
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::barclearCommand()
{
    for (std::unique_ptr<AnimationInfo>& bar : bar_layers) {
        if (bar) {
            markLayerDirty(*bar);
            // Freed only after marking, since the area is read from the layer itself.
            bar.reset();
        }
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::prnumCommand()
{
    const int no = script_h.readInt();
    const int value = script_h.readInt();
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    const int w = script_h.readInt();
    const int h = script_h.readInt();
    const ColorRGB color = readColor(script_h.readStr());
    if (no < 0 || no >= LAYER_RECORD_COUNT) {
        std::printf(" *** number display %d is out of range ***\n", no);
        return RESULT_CONTINUE;
    }

    std::unique_ptr<AnimationInfo>& slot = number_layers[no];
    if (slot)
        markLayerDirty(*slot);
    // A new layer each time, so no glyph size, text or image of the previous number carries over.
    slot = std::make_unique<AnimationInfo>();
    AnimationInfo& number = *slot;
    number.transparency_mode = TM_STRING;
    number.cell_count = 1;
    number.cell_index = 0;
    number.cell_colors = {color};
    number.number_value = value;
    number.area_rect.x = static_cast<Sint16>(scaleToScreen(x));
    number.area_rect.y = static_cast<Sint16>(scaleToScreen(y));
    // The glyph size stays in script units, unlike the position: setupAnimationInfo converts
    // area_rect back but hands the glyph size to the font as it is.
    number.glyph_width = w;
    number.glyph_height = h;
    std::string digits;
    script_h.getStringFromInteger(digits, value, 3);
    number.source_name = digits;
    setupAnimationInfo(&number);
    // Comes after the set-up, because the extent of the number is known only once its digits have
    // been drawn.
    markLayerDirty(number);
    return RESULT_CONTINUE;
}

int TovraneLabel::prnumclearCommand()
{
    for (std::unique_ptr<AnimationInfo>& number : number_layers) {
        if (number) {
            markLayerDirty(*number);
            number.reset();
        }
    }
    return RESULT_CONTINUE;
}

// ---- Whole-screen filters

int TovraneLabel::monocroCommand()
{
    // Looks ahead to tell the bare word off from a colour string. A string with the value "off"
    // also turns the filter off, as the comparison below sees only the text.
    const std::string argument = peekWord(script_h) == "off" ? script_h.readLabel() : script_h.readStr();
    if (argument == "off") {
        monocro_flag = false;
    } else {
        monocro_flag = true;
        monocro_color = readColor(argument.c_str());
        // Precomputes the tint for each brightness, so that filtering needs only a lookup per
        // channel: brightness 200 with a colour part of 128 gives 25600 >> 8 = 100.
        for (int i = 0; i < 256; ++i)
            for (size_t c = 0; c < 3; ++c)
                monocro_table[i][c] = static_cast<uint8_t>((i * monocro_color[c]) >> 8);
    }
    // The filter changes pixels everywhere, so the whole screen is marked before the immediate
    // flush.
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    return RESULT_CONTINUE;
}

int TovraneLabel::negaCommand()
{
    nega_mode = script_h.readInt();
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    return RESULT_CONTINUE;
}

int TovraneLabel::repaintCommand()
{
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode(), nullptr, true, false);
    return RESULT_CONTINUE;
}

// ---- Sprites as a whole, sprite queries and rebuilding

int TovraneLabel::allsphideCommand()
{
    // The sprites' own shown flags are left alone, so allspresume brings back exactly those that
    // are still marked as shown by then.
    all_sprites_hidden = true;
    for (const AnimationInfo& sprite : sprite_layers)
        if (sprite.shown)
            markLayerDirty(sprite);
    return RESULT_CONTINUE;
}

int TovraneLabel::allspresumeCommand()
{
    all_sprites_hidden = false;
    for (const AnimationInfo& sprite : sprite_layers)
        if (sprite.shown)
            markLayerDirty(sprite);
    return RESULT_CONTINUE;
}

int TovraneLabel::getspsizeCommand()
{
    const AnimationInfo* sprite = spriteAt(script_h.readInt());
    // The variables are read whatever the number was, so that the script goes on after them.
    script_h.readVariable();
    // With a bad sprite number the variable keeps its old value; the sizes reported are in screen
    // pixels.
    if (sprite)
        script_h.setInt(script_h.current_variable, sprite->area_rect.w);
    script_h.readVariable();
    if (sprite)
        script_h.setInt(script_h.current_variable, sprite->area_rect.h);
    // The cell count is optional and is written only when the script names a third variable.
    if (hasMoreArgs(script_h)) {
        script_h.readVariable();
        if (sprite)
            script_h.setInt(script_h.current_variable, sprite->cell_count);
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::getspmodeCommand()
{
    script_h.readVariable();
    // The destination comes before the sprite number, so it is saved here; reading the number may
    // itself involve a variable and replace the current one.
    script_h.pushVariable();
    if (const AnimationInfo* sprite = spriteAt(script_h.readInt()))
        script_h.setInt(script_h.pushed_variable, sprite->shown ? 1 : 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::spstrCommand()
{
    // The control text of an extended button, run on the screen with no check rectangles.
    std::string control = script_h.readStr();
    decodeExbtnControl(accumulation_surface.get(), control.c_str(), nullptr, nullptr);
    return RESULT_CONTINUE;
}

// Repeats the parsing and set-up from the name the layer already holds, so the image is built
// afresh without a new load command.
int TovraneLabel::spreloadCommand()
{
    AnimationInfo* layer = spriteOrWindowAt(script_h.readInt());
    if (!layer)
        return RESULT_CONTINUE;
    parseTaggedString(layer);
    setupAnimationInfo(layer);
    if (layer->shown)
        markLayerDirty(*layer);
    return RESULT_CONTINUE;
}

// Recolours the pixels that match a key colour with a vertical blend. The ten values are the upper
// colour, the lower colour, the key and the alpha to write, three numbers for each colour.
int TovraneLabel::spRgbGradationCommand()
{
    const int no = script_h.readInt();
    int v[10];
    for (int& value : v)
        value = std::clamp(script_h.readInt(), 0, 255);
    AnimationInfo* layer = spriteOrWindowAt(no);
    if (!layer || !layer->image)
        return RESULT_CONTINUE;
    SDL_Surface* image = layer->image.get();
    // The image is compared in 16-bit form, so the key is packed the same way; colours that pack
    // to the same value all count as the key.
    const uint16_t key = rgb565(static_cast<uint8_t>(v[6]), static_cast<uint8_t>(v[7]), static_cast<uint8_t>(v[8]));
    SurfaceLock lock(image);
    if (!lock.ok())
        return RESULT_CONTINUE;

    // The first pass finds the top and bottom rows containing the key, so the blend spans just
    // those rows and not the full height of the image.
    int first = -1, last = -1;
    for (int y = 0; y < image->h; ++y) {
        const uint16_t* row = rowRGB565(image, y);
        if (std::find(row, row + image->w, key) != row + image->w) {
            if (first < 0)
                first = y;
            last = y;
        }
    }
    if (first < 0)
        return RESULT_CONTINUE;
    for (int y = first; y <= last; ++y) {
        uint8_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = static_cast<uint8_t>(first == last ? v[k] : v[k] + (v[k + 3] - v[k]) * (y - first) / (last - first));
        const uint16_t colour = rgb565(c[0], c[1], c[2]);
        uint16_t* row = rowRGB565(image, y);
        // The alpha plane has one byte per pixel and no padding between rows, so its row start is
        // y times the width, whatever the pitch of the image.
        uint8_t* alpha = layer->alpha_plane.data() + static_cast<size_t>(y) * image->w;
        for (int x = 0; x < image->w; ++x) {
            if (row[x] == key) {
                row[x] = colour;
                alpha[x] = static_cast<uint8_t>(v[9]);
            }
        }
    }
    // Called after the pixels are written, so that the layer learns its image differs from what it
    // last held.
    layer->imageChanged();
    if (layer->shown)
        markLayerDirty(*layer);
    return RESULT_CONTINUE;
}

int TovraneLabel::logspCommand()
{
    const bool sized = script_h.isName("logsp2");
    const int no = script_h.readInt();
    const std::string text = script_h.readStr();
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    int width = sentence_font.font_size[0], height = sentence_font.font_size[1];
    int pitch = sentence_font.pitch[0];
    if (sized) {
        width = script_h.readInt();
        height = script_h.readInt();
        pitch = saturatedSum(script_h.readInt(), width);
        script_h.readInt();
    }
    std::vector<ColorRGB> colors;
    while (hasMoreArgs(script_h))
        colors.push_back(readColor(script_h.readStr()));
    if (colors.empty())
        colors.push_back({255, 255, 255});

    AnimationInfo* sprite = spriteAt(no);
    if (!sprite)
        return RESULT_CONTINUE;
    if (sprite->shown)
        markLayerDirty(*sprite);
    sprite->remove();
    sprite->source_name = text;
    sprite->area_rect.x = static_cast<Sint16>(x);
    sprite->area_rect.y = static_cast<Sint16>(y);
    sprite->transparency_mode = TM_STRING;
    sprite->glyph_width = width;
    sprite->glyph_height = height;
    sprite->glyph_pitch = pitch;
    sprite->cell_count = static_cast<int>(colors.size());
    sprite->cell_colors = std::move(colors);
    sprite->single_line = false;
    setupAnimationInfo(sprite);
    sprite->shown = true;
    markLayerDirty(*sprite);
    return RESULT_CONTINUE;
}

// ---- The window caption and the disabled movie players

int TovraneLabel::captionCommand()
{
    const std::string text = script_h.readStr();
    wm_title = text;
    wm_icon = text;
    setWindowCaption(wm_title, wm_icon);
    return RESULT_CONTINUE;
}

int TovraneLabel::mpegplayCommand()
{
    const std::string name = script_h.readStr();
    const bool flag = script_h.readInt() == 1;
    // Both arguments are read before the music stops, and the music stops before the movie player
    // is called.
    stopBGM(false);
    playMPEG(name.c_str(), flag);
    return RESULT_CONTINUE;
}

int TovraneLabel::aviCommand()
{
    const std::string name = script_h.readStr();
    const bool flag = script_h.readInt() == 1;
    stopBGM(false);
    playAVI(name.c_str(), flag);
    return RESULT_CONTINUE;
}

// ---- The bracketed tag at the start of the text line a pretextgosub routine returns to

int TovraneLabel::gettagCommand()
{
    // Only the top entry counts, and it must be a subroutine call, because its return position is
    // the text line holding the tag.
    if (nest_infos.empty() || nest_infos.back().nest_mode != NEST_LABEL)
        errorAndExit("gettag: not in a subroutine, i.e. pretextgosub");
    NestInfo& nest = nest_infos.back();
    const char* p = skipBlanks(nest.next_script);
    const Encoding& encoding = buildEncoding();
    // The wide brackets are two-byte characters and count only when zenkakko_flag is set. The
    // second byte is looked at only if the first matched, so the test never reads past the end of
    // the text.
    auto fullWidth = [&](const char* at, char second) {
        return zenkakko_flag && at[0] == '\x81' && at[1] == second;
    };

    // True while another field can be read from the tag. Once it turns false, the remaining
    // variables still get a value: 0 for numbers and empty text for strings.
    bool tag_left = true;
    if (fullWidth(p, '\x79'))
        p += 2;
    else if (*p == '[')
        ++p;
    else
        tag_left = false;
    // Kept separately, because tag_left is false again after the last field, and the end of the
    // function must know whether there was a tag at all.
    const bool opened = tag_left;

    bool more = false;
    // Each pass fills one variable from one field: "[10/abc]" read into a number and two strings
    // gives 10, "abc" and an empty string.
    do {
        script_h.readVariable();
        script_h.pushVariable();
        more = hasMoreArgs(script_h);
        const VariableInfo& variable = script_h.pushed_variable;
        if (variable.type & (VAR_INT | VAR_ARRAY)) {
            int value = 0;
            // Parsing moves p past the digits, so the separator test further down sees the
            // character after the number.
            if (tag_left)
                value = script_h.parseInt(p);
            script_h.setInt(variable, value);
        } else if (variable.type & VAR_STR) {
            std::string text;
            // A tag never runs past its line, closed or not.
            while (tag_left && *p != '\0' && *p != '\n' && *p != '/' && *p != ']' && !fullWidth(p, '\x7A')) {
                // Two-byte characters are copied whole, since their second byte can have the same
                // value as the closing bracket. A lead byte right before the end of the line
                // counts as one byte, so the end is never stepped over.
                const int bytes = encoding.isLeadByte(static_cast<unsigned char>(*p)) && p[1] != '\0' && p[1] != '\n' ? 2 : 1;
                text.append(p, static_cast<size_t>(bytes));
                p += bytes;
            }
            setStringVariable(variable, text);
        }
        if (tag_left) {
            // A slash leads to the next field; anything else, such as the closing bracket or the
            // line end, finishes the tag.
            if (*p == '/')
                ++p;
            else
                tag_left = false;
        }
    } while (more);

    // Without an opening bracket the line is left as it is.
    if (!opened)
        return RESULT_CONTINUE;
    if (fullWidth(p, '\x7A'))
        p += 2;
    else if (*p == ']')
        ++p;
    // The subroutine will return to the text after the tag and its blanks, so the tag itself is
    // not displayed.
    nest.next_script = skipBlanks(p);
    return RESULT_CONTINUE;
}
