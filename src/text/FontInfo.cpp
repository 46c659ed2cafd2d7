// Text-area layout arithmetic and the font cache shared by all records of one pixel size.
#include "text/FontInfo.h"

#include <memory>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/RegularFile.h"
#include "script/Saturate.h"

namespace {

// Converts a cursor counted in half cells into pixel positions, and opens fonts through a
// process-wide list keyed by pixel size. One full cell is 2 cursor units, so cell c starts at c *
// 2. Lines run along x in horizontal mode and along y in vertical mode, where successive lines
// move left from the rightmost column. Drawing code reads x() and y(), advances the cursor, and
// finally hands its starting cursor to calcUpdatedArea for the screen rectangle touched.
struct FontCacheEntry {
    int key;  // pixel size
    TTF_Font* font;
};

// Never destroyed: the fonts stay open until the process ends, also while exit handlers run.
std::vector<FontCacheEntry>& fontCache()
{
    static auto* const cache = std::make_unique<std::vector<FontCacheEntry>>().release();
    return *cache;
}

bool isReadable(const char* path)
{
    return path && openRegularFile(path).file;
}

}  // namespace

TTF_Font* FontInfo::openFont(const char* path, int ratio1, int ratio2)
{
    // The smaller side is the key; path and ratio are not part of it. A size of 24 by 26 has key
    // 24 and at ratio 1/2 opens at 12, and later requests for key 24 get that same font until
    // resetFontCache.
    const int key = std::min(font_size[0], font_size[1]);
    std::vector<FontCacheEntry>& cache = fontCache();
    for (const FontCacheEntry& entry : cache) {
        if (entry.key == key) {
            font_handle = entry.font;
            return font_handle;
        }
    }
    // The entry exists before the file check, so a failed size is never retried.
    cache.push_back({key, nullptr});
    if (!isReadable(path))
        return nullptr;
    TTF_Font* font = TTF_OpenFont(path, key * ratio1 / ratio2);
    cache.back().font = font;
    font_handle = font;
    return font;
}

void resetFontCache()
{
    // Kept reachable for the same reason as the cache: fonts stay open until the process ends.
    static auto* const retired = std::make_unique<std::vector<TTF_Font*>>().release();
    std::vector<FontCacheEntry>& cache = fontCache();
    for (const FontCacheEntry& entry : cache)
        retired->push_back(entry.font);
    // This also forgets the sizes that failed, so they are tried again.
    cache.clear();
}

void FontInfo::setTateyokoMode(int mode)
{
    tateyoko_mode = mode;
    // The start cell and the ruby room both depend on the direction, so the cursor cannot be
    // carried over.
    clear();
}

int FontInfo::getRemainingLine() const
{
    // The current line is counted: with 3 rows and the cursor in row 1 (xy[1] = 2) the result is 3
    // - 1 = 2. Vertical columns count down to 0, so column 4 gives 5.
    if (tateyoko_mode == 0)
        return grid[1] - xy[1] / 2;
    return xy[0] / 2 + 1;
}

int FontInfo::x() const
{
    return saturatedSum(top_left[0], 1LL * xy[0] * pitch[0] / 2, line_offset[0], ruby_offset[0]);
}

int FontInfo::y() const
{
    return saturatedSum(top_left[1], 1LL * xy[1] * pitch[1] / 2, line_offset[1], ruby_offset[1]);
}

void FontInfo::setXY(int x, int y)
{
    // Arguments are full cells, and -1 leaves that axis alone.
    if (x != -1)
        xy[0] = x * 2;
    if (y != -1)
        xy[1] = y * 2;
}

void FontInfo::setRubyOnFlag(bool flag)
{
    ruby_on = flag;
    setRubyOffset();
}

void FontInfo::setRubyOffset()
{
    // With pitch 30 and font size 24, horizontal glyphs move down 6 to leave room above, and
    // vertical glyphs move left 6 to leave room on the right.
    ruby_offset[0] = ruby_on && tateyoko_mode == 1 ? font_size[0] - pitch[0] : 0;
    ruby_offset[1] = ruby_on && tateyoko_mode == 0 ? pitch[1] - font_size[1] : 0;
}

void FontInfo::clear()
{
    if (tateyoko_mode == 0) {
        xy = {0, 0};
    } else {
        xy[1] = 0;
        // Five columns start at cursor 8, the rightmost. Without columns the old value stays, as
        // the formula would give -2.
        if (grid[0] != 0)
            xy[0] = (grid[0] - 1) * 2;
    }
    line_offset = {0, 0};
    setRubyOffset();
}

void FontInfo::reset()
{
    // Size, pitch, corner, grid, font and char_wait are not touched, so a record keeps its
    // geometry.
    tateyoko_mode = 0;
    xy = {0, 0};
    line_offset = {0, 0};
    ruby_on = false;
    ruby_offset = {0, 0};
    window_tinted = true;
    text_color = {0xFF, 0xFF, 0xFF};
    select_on_color = {0xFF, 0xFF, 0xFF};
    select_off_color = {0xAA, 0xAA, 0xAA};
    no_file_color = {0x55, 0x55, 0x99};
    style_flag = true;
    shadow_on = true;
}

void FontInfo::newLine()
{
    if (tateyoko_mode == 0) {
        xy[0] = 0;
        xy[1] += 2;
    } else {
        xy[0] -= 2;
        xy[1] = 0;
    }
    // The offset belongs to the line just left; ruby_offset applies to all lines and stays.
    line_offset = {0, 0};
}

void FontInfo::setLineArea(int n)
{
    grid[lineAxis()] = n;
    grid[1 - lineAxis()] = 1;
}

bool FontInfo::isEndOfLine(int margin) const
{
    const int a = lineAxis();
    // With 20 cells the limit is 40 units. At cursor 38 a margin of 2 already answers true: one
    // more full character fits, and nothing after it.
    return xy[a] + margin >= 2 * grid[a];
}

SDL_Rect FontInfo::calcUpdatedArea(const Pair& start, int ratio1, int ratio2)
{
    int rx, ry, rw, rh;
    if (tateyoko_mode == 0) {
        if (start[1] == xy[1]) {
            rx = saturatedSum(top_left[0], 1LL * start[0] * pitch[0] / 2);
            rw = clampToInt((xy[0] - start[0] + 2LL) * pitch[0] / 2);
        } else {
            rx = top_left[0];
            rw = clampToInt(1LL * pitch[0] * grid[0]);
        }
        ry = saturatedSum(top_left[1], 1LL * start[1] * pitch[1] / 2);
        rh = clampToInt((xy[1] - start[1] + 2LL) * pitch[1] / 2);
    } else {
        rx = saturatedSum(top_left[0], 1LL * xy[0] * pitch[0] / 2);
        rw = clampToInt((start[0] - xy[0] + 2LL) * pitch[0] / 2);
        if (start[0] == xy[0]) {
            ry = saturatedSum(top_left[1], 1LL * start[1] * pitch[1] / 2);
            rh = clampToInt((xy[1] - start[1] + 2LL) * pitch[1] / 2);
        } else {
            ry = top_left[1];
            rh = clampToInt(1LL * pitch[1] * grid[1]);
        }
        // A later clear starts on the rightmost column the text occupies.
        grid[0] = (start[0] - xy[0]) / 2 + 1;
    }
    SDL_Rect rect;
    rect.x = static_cast<Sint16>(static_cast<Sint16>(rx) * ratio1 / ratio2);
    rect.y = static_cast<Sint16>(static_cast<Sint16>(ry) * ratio1 / ratio2);
    rect.w = static_cast<Uint16>(static_cast<Uint16>(rw) * ratio1 / ratio2);
    rect.h = static_cast<Uint16>(static_cast<Uint16>(rh) * ratio1 / ratio2);
    return rect;
}

void FontInfo::addShadeArea(SDL_Rect& rect, const Pair& shade) const
{
    if (!shadow_on)
        return;
    // Wide: the distance is the script's number; the rectangle keeps its 16 bits as before.
    const long long dx = shade[0], dy = shade[1];
    if (dx > 0) {
        rect.w = static_cast<Uint16>(rect.w + dx);
    } else {
        rect.x = static_cast<Sint16>(rect.x + dx);
        rect.w = static_cast<Uint16>(rect.w - dx);
    }
    if (dy > 0) {
        rect.h = static_cast<Uint16>(rect.h + dy);
    } else {
        rect.y = static_cast<Sint16>(rect.y + dy);
        rect.h = static_cast<Uint16>(rect.h - dy);
    }
}

int FontInfo::initRuby(FontInfo& body, int body_count, int ruby_count)
{
    const int a = lineAxis();
    // Read before body.line_offset changes below, so the ruby starts where the unshifted body
    // would.
    const int bx = body.x(), by = body.y();
    pitch = font_size;
    if (tateyoko_mode == 0) {
        top_left = {bx, by - font_size[1]};
        grid = {ruby_count, 1};
    } else {
        top_left = {bx + body.font_size[0], by};
        grid = {1, ruby_count};
    }
    const int body_extent = body_count * body.pitch[a];
    const int ruby_extent = ruby_count * font_size[a];
    int shift = 0;
    if (ruby_extent >= body_extent) {
        // Ruby at least as long as the body pushes the body in to centre it: 60 over 52 shifts it
        // by 9 / 2 = 4.
        shift = (ruby_extent - body_extent + 1) / 2;
        body.line_offset[a] += shift;
    } else {
        // Shorter ruby is spread out: 3 glyphs of 10 over 52 give 25 / 6 = 4 pixels on each side
        // of a glyph, so they start at 4, 22 and 40.
        const int spread = ruby_count >= 1 ? (body_extent - ruby_extent + ruby_count) / (2 * ruby_count) : 0;
        top_left[a] += spread;
        pitch[a] += 2 * spread;
    }
    // Must follow the grid assignment, from which vertical mode takes its start column.
    clear();
    return shift;
}
