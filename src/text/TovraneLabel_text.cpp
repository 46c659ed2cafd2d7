// Glyph drawing of the engine: one glyph placed in its cell (shadow, vertical rotation and
// punctuation shift), characters at the cursor with wrapping and recording, and whole strings.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>

#include "engine/TovraneLabel.h"
#include "graphics/GlyphRuns.h"
#include "text/Encoding.h"
#include "text/sjis2utf16.h"

namespace {

// Draws text one character at a time: drawString and drawDoubleChars split bytes into characters,
// drawChar wraps, positions, records and advances, and drawGlyph blends the image. The FontInfo
// passed along carries the state, so drawing begins at its cursor and leaves it after the last
// character. Drawing alone does not reach the screen: a flush copies the touched area from the
// accumulation surface, and unflushed characters drawn there are noted in dirty_rect until
// presentDirtyArea runs.
constexpr ColorRGB SHADOW_COLOR{0, 0, 0};

// Two-byte signs that lie along the line and are turned in vertical writing.
bool isTurnedInVertical(uint16_t code)
{
    return code == 0x8150 || code == 0x8151 || (code >= 0x815B && code <= 0x815D) ||
           (code >= 0x8160 && code <= 0x8164) || (code >= 0x8169 && code <= 0x817A) || code == 0x8180;
}

// Commas and full stops that move to the upper right of the cell in vertical writing.
bool isShiftedInVertical(uint16_t code)
{
    return code >= 0x8141 && code <= 0x8144;
}

// Marks that must not start a line.
bool isLineStartForbidden(uint16_t code)
{
    switch (code) {
    case 0x8141: case 0x8142: case 0x8148: case 0x8149: case 0x8176: case 0x8178: case 0x815B:
        return true;
    default:
        return false;
    }
}

bool isTwoByte(const char* text)
{
    return buildEncoding().isLeadByte(static_cast<unsigned char>(text[0]));
}

uint16_t twoByteCode(unsigned char first, unsigned char second)
{
    // Unsigned parameters keep a negative char from spreading its sign into the high byte: 81 and
    // 5B give 0x815B.
    return static_cast<uint16_t>(first << 8 | second);
}

// The stroke of the glyph of `text` with its cell corner at `pos`: where it goes, turned or not;
// `out` receives its rectangle (empty size when the font has no such glyph).
GlyphStroke placeGlyph(TovraneLabel& label, FontInfo& info, const ColorRGB& color, const char* text,
                       const FontInfo::Pair& pos, bool shadow, SDL_Rect& out)
{
    out.w = out.h = 0;
    TTF_Font* font = info.font_handle;
    if (!font)
        return {};
    const uint16_t unit = characterCodeUnit(text);
    int min_x = 0, max_x = 0, min_y = 0, max_y = 0, advance = 0;
    TTF_GlyphMetrics(font, unit, &min_x, &max_x, &min_y, &max_y, &advance);

    const bool vertical = info.getTateyokoMode() == 1;
    const bool two_byte = isTwoByte(text);
    const uint16_t code = two_byte ? twoByteCode(text[0], text[1]) : 0;
    const bool rotate = vertical && (!two_byte || isTurnedInVertical(code));
    const GlyphRuns* runs = label.glyph_cache.glyphRuns(font, unit, rotate);

    // Wide: the pen and the shadow's distance are the script's numbers.
    long long x = static_cast<long long>(pos[0]) + min_x;
    long long y = static_cast<long long>(pos[1]) + TTF_FontAscent(font) - max_y;
    if (rotate)
        x += min_y - min_x;
    if (vertical && two_byte && isShiftedInVertical(code)) {
        x += info.font_size[0] / 2;
        y -= info.font_size[0] / 2;
    }
    if (shadow) {
        x += label.shade_distance[0];
        y += label.shade_distance[1];
    }
    // Far off any screen either way; what is added to it later (sizes, clips) stays within an int.
    constexpr long long FAR = 1 << 20;
    x = std::clamp(x, -FAR, FAR);
    y = std::clamp(y, -FAR, FAR);
    out.x = static_cast<Sint16>(x);
    out.y = static_cast<Sint16>(y);
    if (!runs)
        return {};
    out.w = static_cast<Uint16>(runs->width());
    out.h = static_cast<Uint16>(runs->height());
    return GlyphStroke{runs, static_cast<int>(x), static_cast<int>(y), color};
}

// Paints the strokes in one pass into the layer's current cell and onto the surface.
void paintStrokes(std::span<const GlyphStroke> strokes, SDL_Surface* surface, AnimationInfo* layer,
                  const SDL_Rect* clip)
{
    if (layer) {
        layer->blendGlyphStrokes(strokes, clip, surface);
        return;
    }
    if (!surface)
        return;
    SurfaceLock lock(surface);
    if (std::optional<GlyphCanvas> canvas = lock.ok() ? plainCanvas(surface) : std::nullopt)
        paintGlyphStrokes(strokes, clip, nullptr, &*canvas);
}

}  // namespace

void TovraneLabel::drawGlyph(SDL_Surface* surface, FontInfo& info, const ColorRGB& color, const char* text,
                             const FontInfo::Pair& pos, bool shadow, AnimationInfo* layer, const SDL_Rect* clip,
                             SDL_Rect& out)
{
    const GlyphStroke stroke = placeGlyph(*this, info, color, text, pos, shadow, out);
    paintStrokes({&stroke, 1}, surface, layer, clip);
}

void TovraneLabel::recordText(char c)
{
    if (current_text_page)
        current_text_page->addBuffer(c);
}

void TovraneLabel::breakLine(FontInfo& info, bool lookback)
{
    info.newLine();
    if (lookback)
        recordText('\n');
    // Each indent step is one full-width blank of 2 cursor units, recorded as its two bytes so
    // that the lookback page matches the screen. With indent_count 2, text resumes at cursor 4 in
    // horizontal mode.
    for (int i = 0; i < indent_count; ++i) {
        info.advanceCharInHankaku(2);
        if (lookback) {
            recordText('\x81');
            recordText('\x40');
        }
    }
}

void TovraneLabel::drawChar(const char* text, FontInfo& info, bool flush, bool lookback, SDL_Surface* surface,
                            AnimationInfo* layer, const SDL_Rect* clip)
{
    if (!info.font_handle && !info.openFont(resolved_font_file.c_str(), screen_ratio1, screen_ratio2)) {
        std::printf("can't open font file: %s\n", resolved_font_file.c_str());
        quit();  // the preferences, global variables and read marks are kept
        std::exit(-1);
    }
    if (info.isEndOfLine(0))
        breakLine(info, lookback);

    const FontInfo::Pair pos{info.x() * screen_ratio1 / screen_ratio2, info.y() * screen_ratio1 / screen_ratio2};
    SDL_Rect out{0, 0, 0, 0};
    std::array<GlyphStroke, 2> strokes;
    size_t count = 0;
    if (info.shadow_on)
        strokes[count++] = placeGlyph(*this, info, SHADOW_COLOR, text, pos, true, out);
    strokes[count++] = placeGlyph(*this, info, info.text_color, text, pos, false, out);
    paintStrokes({strokes.data(), count}, surface, layer, clip);

    if (flush) {
        info.addShadeArea(out, shade_distance);
        presentArea(out);
    } else if (surface && surface == accumulation_surface.get()) {
        SDL_Rect inside = out;
        const int across = info.getTateyokoMode() == 1 ? pos[0] : pos[1];
        if (!clip || AnimationInfo::doClipping(&inside, clip) == 0)
            dirty_rect.addToLine(out, {&info, across});
    }

    const bool two_byte = isTwoByte(text);
    info.advanceCharInHankaku(two_byte ? 2 : 1);
    if (lookback) {
        recordText(text[0]);
        if (two_byte)
            recordText(text[1]);
    }
}

void TovraneLabel::drawDoubleChars(const char* text, FontInfo& info, bool flush, bool lookback,
                                   SDL_Surface* surface, AnimationInfo* layer, const SDL_Rect* clip)
{
    if (isTwoByte(text)) {
        drawChar(text, info, flush, lookback, surface, layer, clip);
        return;
    }
    // Zero padding ends the single character, so the neighbour's byte is not taken as part of it.
    const char first[3] = {text[0], 0, 0};
    drawChar(first, info, flush, lookback, surface, layer, clip);
    if (text[1] != 0) {
        const char second[3] = {text[1], 0, 0};
        drawChar(second, info, flush, lookback, surface, layer, clip);
    }
}

void TovraneLabel::drawString(std::string_view str, const ColorRGB& color, FontInfo& info, bool flush,
                              SDL_Surface* surface, SDL_Rect* out, AnimationInfo* layer)
{
    const Encoding& encoding = buildEncoding();
    const StringDrawRules& rules = encoding.string_draw;
    // Drawing moves info.xy, and the updated area at the end is measured from this point.
    const FontInfo::Pair start = info.xy;
    const ColorRGB saved_color = info.text_color;
    info.text_color = color;

    // Reading past the end gives 0, so the lookahead to i + 3 below needs no length checks. A zero
    // byte inside the string ends it too.
    auto at = [&](size_t i) -> unsigned char { return i < str.size() ? static_cast<unsigned char>(str[i]) : 0; };
    auto drawAlone = [&](unsigned char c) {
        const char one[3] = {static_cast<char>(c), 0, 0};
        drawChar(one, info, false, false, surface, layer);
    };
    // Once a backquote clears this, it stays off for the rest of the string. Under the one-byte
    // rules A, two spaces, B loses its second space, because A and the first space form one unit;
    // with a leading backquote both spaces are drawn.
    bool skip_spaces = rules.skip_unit_spaces;
    size_t i = 0;
    while (at(i) != 0) {
        while (skip_spaces && at(i) == ' ')
            ++i;
        const unsigned char c = at(i);
        if (c == 0)
            break;
        if (rules.drop_unit_backquote && c == '`') {
            skip_spaces = false;
            ++i;
        } else if (encoding.isLeadByte(c)) {
            if (at(i + 1) == 0)
                break;  // a lead byte cut off by the end of the string
            // When this character would take the last cell and the next may not start a line,
            // break early so that both move down together. In a 20-cell line this happens from
            // cursor 38.
            if (info.isEndOfLine(2) && isLineStartForbidden(twoByteCode(at(i + 2), at(i + 3))))
                breakLine(info, false);
            const char pair[3] = {static_cast<char>(c), static_cast<char>(at(i + 1)), 0};
            drawChar(pair, info, false, false, surface, layer);
            i += 2;
        } else if (c == '\n') {
            // Unlike breakLine, an explicit newline adds no indent.
            info.newLine();
            ++i;
        } else {
            drawAlone(c);
            // The second byte is drawn as it stands, so a space or backquote there is neither
            // skipped nor dropped.
            if (rules.pair_one_byte && at(i + 1) != 0 && at(i + 1) != '\n') {
                drawAlone(at(i + 1));
                i += 2;
            } else {
                ++i;
            }
        }
    }
    info.text_color = saved_color;

    // Needs the final cursor, so it follows the loop. In vertical mode the call also sets
    // info.grid[0] to the number of columns used.
    SDL_Rect area = info.calcUpdatedArea(start, screen_ratio1, screen_ratio2);
    info.addShadeArea(area, shade_distance);
    // The characters were drawn without flushing, so the whole string appears in one go, along
    // with anything already waiting in dirty_rect.
    if (flush)
        presentDirtyArea(area);
    if (out)
        *out = area;
}

void TovraneLabel::presentArea(const SDL_Rect& rect)
{
    if (!screen_surface || !accumulation_surface)
        return;
    SDL_Surface* picture = accumulation_surface.get();
    const SDL_PixelFormat& from = *picture->format;
    const SDL_PixelFormat& to = *screen_surface->format;
    if (from.BytesPerPixel == 2 && to.BytesPerPixel == 2 && from.Rmask == to.Rmask && from.Gmask == to.Gmask &&
        from.Bmask == to.Bmask) {
        // Rows copied as they are: SDL's own blit costs several times as much for the same bytes.
        IntRect area = IntRect::of(rect);
        int cut_x = 0, cut_y = 0;
        if (!clipRect(area, IntRect::ofSurface(picture), cut_x, cut_y) ||
            !clipRect(area, IntRect::ofSurface(screen_surface), cut_x, cut_y))
            return;
        copyArea(picture, screen_surface, area, area.x, area.y, area);
        display.update(SDL_Rect{static_cast<Sint16>(area.x), static_cast<Sint16>(area.y), static_cast<Uint16>(area.w),
                                static_cast<Uint16>(area.h)});
        return;
    }
    SDL_Rect src = rect, dst = rect;
    if (SDL_BlitSurface(picture, &src, screen_surface, &dst) == 0 && dst.w > 0 && dst.h > 0)
        display.update(dst);
}

void TovraneLabel::presentDirtyArea(const SDL_Rect& rect)
{
    dirty_rect.add(rect);
    // A reference, so it already includes the rectangle just added.
    const SDL_Rect& box = dirty_rect.bounding_box;
    if (dirty_rect.area <= 0) {
        // nothing to show
    } else if (dirty_rect.area >= box.w * box.h) {
        // One copy of the box is enough when the recorded area is at least as large: area 4000 in
        // a 200 by 20 box. In a 640 by 480 box the same area is copied piece by piece.
        presentArea(box);
    } else {
        for (int i = 0; i < dirty_rect.count; ++i)
            presentArea(dirty_rect.history[i]);
    }
    // Comes last because box and history are read from dirty_rect above; afterwards the same areas
    // are not copied again.
    dirty_rect.clear();
}
