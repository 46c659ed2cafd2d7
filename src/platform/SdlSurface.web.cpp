// Software surfaces for the browser build, with the copy, conversion, fill and BMP-writing rules
// of the desktop's SDL 1.2. Emscripten's own surfaces are canvases: their blits go through the
// browser's compositor, have no 16-bit pixels and would change the picture.
#include "platform/SdlCompat.web.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// One allocation holds the surface, its format and its palette.
struct WebSurface {
    SDL_Surface surface;
    SDL_PixelFormat format;
    SDL_Palette palette;
    SDL_Color colors[256];
    Uint32 colorkey;
    Uint8 alpha;
    bool owns_pixels;
};

WebSurface* webSurface(SDL_Surface* surface)
{
    return reinterpret_cast<WebSurface*>(surface);
}

void maskBits(Uint32 mask, Uint8& shift, Uint8& loss)
{
    shift = 0;
    loss = 8;
    if (mask == 0)
        return;
    while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    while (mask & 1) {
        mask >>= 1;
        if (loss > 0)
            --loss;
    }
}

void setFormat(SDL_PixelFormat& format, int depth, Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    format.BitsPerPixel = static_cast<Uint8>(depth);
    format.BytesPerPixel = static_cast<Uint8>((depth + 7) / 8);
    format.Rmask = r;
    format.Gmask = g;
    format.Bmask = b;
    format.Amask = a;
    maskBits(r, format.Rshift, format.Rloss);
    maskBits(g, format.Gshift, format.Gloss);
    maskBits(b, format.Bshift, format.Bloss);
    maskBits(a, format.Ashift, format.Aloss);
    format.refcount = 1;
}

SDL_Surface* makeSurface(int width, int height, int depth, Uint32 r, Uint32 g, Uint32 b, Uint32 a, void* pixels,
                         int pitch)
{
    if (width < 0 || height < 0 || depth <= 0 || depth > 32)
        return nullptr;
    auto* made = static_cast<WebSurface*>(calloc(1, sizeof(WebSurface)));
    if (!made)
        return nullptr;
    SDL_Surface& surface = made->surface;
    surface.format = &made->format;
    if (depth <= 8) {
        setFormat(made->format, depth, 0, 0, 0, 0);
        made->palette.ncolors = 1 << depth;
        made->palette.colors = made->colors;
        made->format.palette = &made->palette;
        // Two-colour surfaces start black and white, as SDL gives them.
        if (depth == 1)
            made->colors[1] = {255, 255, 255, 0};
    } else {
        setFormat(made->format, depth, r, g, b, a);
    }
    surface.w = width;
    surface.h = height;
    made->alpha = SDL_ALPHA_OPAQUE;
    if (a)
        surface.flags |= SDL_SRCALPHA;
    if (pixels) {
        surface.pixels = pixels;
        surface.pitch = pitch;
    } else {
        surface.pitch = (width * made->format.BytesPerPixel + 3) & ~3;
        if (depth < 8)
            surface.pitch = ((width * depth + 7) / 8 + 3) & ~3;
        const size_t bytes = static_cast<size_t>(surface.pitch) * static_cast<size_t>(height);
        surface.pixels = calloc(bytes ? bytes : 1, 1);
        if (!surface.pixels) {
            free(made);
            return nullptr;
        }
        made->owns_pixels = true;
    }
    surface.clip_rect = {0, 0, static_cast<Uint16>(width), static_cast<Uint16>(height)};
    surface.refcount = 1;
    return &surface;
}

Uint32 readPixel(const SDL_Surface* surface, int x, int y)
{
    const Uint8* at = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    switch (surface->format->BytesPerPixel) {
    case 1:
        return at[x];
    case 2:
        return reinterpret_cast<const Uint16*>(at)[x];
    case 3:
        at += x * 3;
        return at[0] | (at[1] << 8) | (at[2] << 16);
    default:
        return reinterpret_cast<const Uint32*>(at)[x];
    }
}

void writePixel(SDL_Surface* surface, int x, int y, Uint32 pixel)
{
    Uint8* at = static_cast<Uint8*>(surface->pixels) + y * surface->pitch;
    switch (surface->format->BytesPerPixel) {
    case 1:
        at[x] = static_cast<Uint8>(pixel);
        break;
    case 2:
        reinterpret_cast<Uint16*>(at)[x] = static_cast<Uint16>(pixel);
        break;
    case 3:
        at += x * 3;
        at[0] = static_cast<Uint8>(pixel);
        at[1] = static_cast<Uint8>(pixel >> 8);
        at[2] = static_cast<Uint8>(pixel >> 16);
        break;
    default:
        reinterpret_cast<Uint32*>(at)[x] = pixel;
        break;
    }
}

// SDL 1.2 widens a channel by shifting, without repeating its high bits.
Uint8 channel(Uint32 pixel, Uint32 mask, Uint8 shift, Uint8 loss)
{
    return static_cast<Uint8>(((pixel & mask) >> shift) << loss);
}

struct Rgba {
    Uint8 r, g, b, a;
};

Rgba toRgba(const SDL_PixelFormat* format, Uint32 pixel)
{
    if (format->palette) {
        const SDL_Color& c = format->palette->colors[pixel & 0xFF];
        return {c.r, c.g, c.b, SDL_ALPHA_OPAQUE};
    }
    const Uint8 a = format->Amask ? channel(pixel, format->Amask, format->Ashift, format->Aloss) : SDL_ALPHA_OPAQUE;
    return {channel(pixel, format->Rmask, format->Rshift, format->Rloss),
            channel(pixel, format->Gmask, format->Gshift, format->Gloss),
            channel(pixel, format->Bmask, format->Bshift, format->Bloss), a};
}

Uint8 nearestColour(const SDL_Palette* palette, Uint8 r, Uint8 g, Uint8 b)
{
    unsigned best = ~0u;
    Uint8 index = 0;
    for (int i = 0; i < palette->ncolors; ++i) {
        const SDL_Color& c = palette->colors[i];
        const int dr = c.r - r, dg = c.g - g, db = c.b - b;
        const unsigned distance = static_cast<unsigned>(dr * dr + dg * dg + db * db);
        if (distance < best) {
            best = distance;
            index = static_cast<Uint8>(i);
            if (distance == 0)
                break;
        }
    }
    return index;
}

Uint32 fromRgba(const SDL_PixelFormat* format, Rgba c)
{
    if (format->palette)
        return nearestColour(format->palette, c.r, c.g, c.b);
    return ((c.r >> format->Rloss) << format->Rshift) | ((c.g >> format->Gloss) << format->Gshift) |
           ((c.b >> format->Bloss) << format->Bshift) | (((c.a >> format->Aloss) << format->Ashift) & format->Amask);
}

bool isRgb565(const SDL_PixelFormat* format)
{
    return format->BytesPerPixel == 2 && format->Rmask == 0xF800 && format->Gmask == 0x07E0 &&
           format->Bmask == 0x001F && !format->palette;
}

Rgba widened(Uint32 pixel)
{
    const Uint32 rgb = widen565(static_cast<Uint16>(pixel));
    return {static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8), static_cast<Uint8>(rgb), SDL_ALPHA_OPAQUE};
}

bool sameLayout(const SDL_PixelFormat* a, const SDL_PixelFormat* b)
{
    return a->BitsPerPixel == b->BitsPerPixel && a->Rmask == b->Rmask && a->Gmask == b->Gmask &&
           a->Bmask == b->Bmask && a->Amask == b->Amask && !a->palette && !b->palette;
}

Uint8 blend(Uint8 source, Uint8 destination, Uint8 alpha)
{
    return static_cast<Uint8>((((source - destination) * alpha + 255) >> 8) + destination);
}

// Copies or blends w × h pixels from (sx, sy) to (dx, dy); both rectangles are already clipped.
void blitPixels(SDL_Surface* src, int sx, int sy, SDL_Surface* dst, int dx, int dy, int w, int h)
{
    const WebSurface* from = webSurface(src);
    const bool keyed = src->flags & SDL_SRCCOLORKEY;
    const bool per_pixel = (src->flags & SDL_SRCALPHA) && src->format->Amask;
    const bool per_surface = (src->flags & SDL_SRCALPHA) && !src->format->Amask && from->alpha != SDL_ALPHA_OPAQUE;
    if (!keyed && !per_pixel && !per_surface && sameLayout(src->format, dst->format)) {
        const int bytes = w * src->format->BytesPerPixel;
        for (int row = 0; row < h; ++row)
            memmove(static_cast<Uint8*>(dst->pixels) + (dy + row) * dst->pitch + dx * dst->format->BytesPerPixel,
                    static_cast<const Uint8*>(src->pixels) + (sy + row) * src->pitch + sx * src->format->BytesPerPixel,
                    bytes);
        return;
    }
    const bool copy_alpha = !per_pixel && !per_surface && src->format->Amask && dst->format->Amask;
    // SDL widens 565 into 32-bit pixels through a table of scaled values; every other conversion
    // shifts.
    const bool widen = isRgb565(src->format) && dst->format->BytesPerPixel == 4 && dst->format->Rloss == 0 &&
                       dst->format->Gloss == 0 && dst->format->Bloss == 0;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const Uint32 raw = readPixel(src, sx + col, sy + row);
            if (keyed && raw == from->colorkey)
                continue;
            Rgba s = widen ? widened(raw) : toRgba(src->format, raw);
            if (per_pixel || per_surface) {
                const Uint8 alpha = per_pixel ? s.a : from->alpha;
                Rgba d = toRgba(dst->format, readPixel(dst, dx + col, dy + row));
                d.r = blend(s.r, d.r, alpha);
                d.g = blend(s.g, d.g, alpha);
                d.b = blend(s.b, d.b, alpha);
                writePixel(dst, dx + col, dy + row, fromRgba(dst->format, d));
                continue;
            }
            if (!copy_alpha)
                s.a = SDL_ALPHA_OPAQUE;
            writePixel(dst, dx + col, dy + row, fromRgba(dst->format, s));
        }
    }
}

bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out)
{
    const int x0 = std::max<int>(a.x, b.x), y0 = std::max<int>(a.y, b.y);
    const int x1 = std::min<int>(a.x + a.w, b.x + b.w), y1 = std::min<int>(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) {
        out = {static_cast<Sint16>(x0), static_cast<Sint16>(y0), 0, 0};
        return false;
    }
    out = {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0), static_cast<Uint16>(y1 - y0)};
    return true;
}

}  // namespace

extern "C" {

SDL_Surface* SDL_CreateRGBSurface(Uint32, int width, int height, int depth, Uint32 r, Uint32 g, Uint32 b, Uint32 a)
{
    return makeSurface(width, height, depth, r, g, b, a, nullptr, 0);
}

SDL_Surface* SDL_CreateRGBSurfaceFrom(void* pixels, int width, int height, int depth, int pitch, Uint32 r, Uint32 g,
                                      Uint32 b, Uint32 a)
{
    return makeSurface(width, height, depth, r, g, b, a, pixels, pitch);
}

void SDL_FreeSurface(SDL_Surface* surface)
{
    if (!surface)
        return;
    WebSurface* made = webSurface(surface);
    if (made->owns_pixels)
        free(surface->pixels);
    free(made);
}

int SDL_LockSurface(SDL_Surface*)
{
    return 0;
}

void SDL_UnlockSurface(SDL_Surface*) {}

int SDL_SetColorKey(SDL_Surface* surface, int flag, Uint32 key)
{
    if (!surface)
        return -1;
    if (flag & SDL_SRCCOLORKEY) {
        surface->flags |= SDL_SRCCOLORKEY;
        webSurface(surface)->colorkey = key;
    } else {
        surface->flags &= ~SDL_SRCCOLORKEY;
        webSurface(surface)->colorkey = 0;
    }
    return 0;
}

int SDL_SetAlpha(SDL_Surface* surface, Uint32 flag, Uint8 alpha)
{
    if (!surface)
        return -1;
    if (flag & SDL_SRCALPHA) {
        surface->flags |= SDL_SRCALPHA;
        webSurface(surface)->alpha = alpha;
    } else {
        surface->flags &= ~SDL_SRCALPHA;
        webSurface(surface)->alpha = SDL_ALPHA_OPAQUE;
    }
    return 0;
}

int SDL_SetColors(SDL_Surface* surface, const SDL_Color* colors, int first, int count)
{
    if (!surface || !surface->format->palette || !colors)
        return 0;
    SDL_Palette* palette = surface->format->palette;
    for (int i = 0; i < count && first + i < palette->ncolors; ++i)
        if (first + i >= 0)
            palette->colors[first + i] = colors[i];
    return 1;
}

int SDL_SetPalette(SDL_Surface* surface, int, const SDL_Color* colors, int first, int count)
{
    return SDL_SetColors(surface, colors, first, count);
}

Uint32 SDL_MapRGBA(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b, Uint8 a)
{
    return fromRgba(format, {r, g, b, a});
}

Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b)
{
    return fromRgba(format, {r, g, b, SDL_ALPHA_OPAQUE}) | (format->palette ? 0 : format->Amask);
}

void SDL_GetRGBA(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b, Uint8* a)
{
    const Rgba c = toRgba(format, pixel);
    *r = c.r;
    *g = c.g;
    *b = c.b;
    *a = c.a;
}

void SDL_GetRGB(Uint32 pixel, const SDL_PixelFormat* format, Uint8* r, Uint8* g, Uint8* b)
{
    Uint8 a;
    SDL_GetRGBA(pixel, format, r, g, b, &a);
}

SDL_bool SDL_SetClipRect(SDL_Surface* surface, const SDL_Rect* rect)
{
    if (!surface)
        return SDL_FALSE;
    const SDL_Rect whole{0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
    if (!rect) {
        surface->clip_rect = whole;
        return SDL_TRUE;
    }
    return intersect(*rect, whole, surface->clip_rect) ? SDL_TRUE : SDL_FALSE;
}

void SDL_GetClipRect(SDL_Surface* surface, SDL_Rect* rect)
{
    if (surface && rect)
        *rect = surface->clip_rect;
}

int SDL_FillRect(SDL_Surface* surface, const SDL_Rect* rect, Uint32 color)
{
    if (!surface)
        return -1;
    SDL_Rect area = surface->clip_rect;
    if (rect && !intersect(*rect, surface->clip_rect, area))
        return 0;
    for (int y = area.y; y < area.y + area.h; ++y)
        for (int x = area.x; x < area.x + area.w; ++x)
            writePixel(surface, x, y, color);
    return 0;
}

int SDL_UpperBlit(SDL_Surface* src, const SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect)
{
    if (!src || !dst)
        return -1;
    SDL_Rect whole_destination{0, 0, 0, 0};
    if (!dstrect)
        dstrect = &whole_destination;
    int sx = 0, sy = 0, w = src->w, h = src->h;
    if (srcrect) {
        sx = srcrect->x;
        w = srcrect->w;
        if (sx < 0) {
            w += sx;
            dstrect->x = static_cast<Sint16>(dstrect->x - sx);
            sx = 0;
        }
        w = std::min(w, src->w - sx);
        sy = srcrect->y;
        h = srcrect->h;
        if (sy < 0) {
            h += sy;
            dstrect->y = static_cast<Sint16>(dstrect->y - sy);
            sy = 0;
        }
        h = std::min(h, src->h - sy);
    }
    const SDL_Rect& clip = dst->clip_rect;
    if (int d = clip.x - dstrect->x; d > 0) {
        w -= d;
        dstrect->x = static_cast<Sint16>(dstrect->x + d);
        sx += d;
    }
    if (int d = dstrect->x + w - clip.x - clip.w; d > 0)
        w -= d;
    if (int d = clip.y - dstrect->y; d > 0) {
        h -= d;
        dstrect->y = static_cast<Sint16>(dstrect->y + d);
        sy += d;
    }
    if (int d = dstrect->y + h - clip.y - clip.h; d > 0)
        h -= d;
    if (w <= 0 || h <= 0) {
        dstrect->w = dstrect->h = 0;
        return 0;
    }
    dstrect->w = static_cast<Uint16>(w);
    dstrect->h = static_cast<Uint16>(h);
    blitPixels(src, sx, sy, dst, dstrect->x, dstrect->y, w, h);
    return 0;
}

int SDL_LowerBlit(SDL_Surface* src, SDL_Rect* srcrect, SDL_Surface* dst, SDL_Rect* dstrect)
{
    blitPixels(src, srcrect->x, srcrect->y, dst, dstrect->x, dstrect->y, srcrect->w, srcrect->h);
    return 0;
}

SDL_Surface* SDL_ConvertSurface(SDL_Surface* src, SDL_PixelFormat* format, Uint32 flags)
{
    if (!src || !format)
        return nullptr;
    SDL_Surface* converted = SDL_CreateRGBSurface(flags, src->w, src->h, format->BitsPerPixel, format->Rmask,
                                                  format->Gmask, format->Bmask, format->Amask);
    if (!converted)
        return nullptr;
    if (format->palette && converted->format->palette)
        SDL_SetColors(converted, format->palette->colors, 0, format->palette->ncolors);
    // The conversion is a plain copy: the source's colour key and alpha are set aside meanwhile.
    const Uint32 saved_flags = src->flags;
    const Uint8 saved_alpha = webSurface(src)->alpha;
    const Uint32 saved_key = webSurface(src)->colorkey;
    src->flags &= ~(SDL_SRCCOLORKEY | SDL_SRCALPHA);
    SDL_Rect area{0, 0, static_cast<Uint16>(src->w), static_cast<Uint16>(src->h)};
    SDL_Rect to = area;
    SDL_LowerBlit(src, &area, converted, &to);
    src->flags = saved_flags;
    if ((saved_flags & SDL_SRCCOLORKEY) && (flags & SDL_SRCCOLORKEY))
        SDL_SetColorKey(converted, SDL_SRCCOLORKEY,
                        fromRgba(converted->format, toRgba(src->format, saved_key)));
    if (saved_flags & SDL_SRCALPHA)
        SDL_SetAlpha(converted, SDL_SRCALPHA, (flags & SDL_SRCALPHA) ? saved_alpha : SDL_ALPHA_OPAQUE);
    return converted;
}

// Writes a palette picture as it is and every other one as 24-bit BGR, bottom row first.
int SDL_SaveBMP_RW(SDL_Surface* surface, SDL_RWops* to, int freedst)
{
    if (!surface || !to)
        return -1;
    SDL_Surface* picture = surface;
    SDL_Surface* converted = nullptr;
    const bool paletted = surface->format->BitsPerPixel == 8 && surface->format->palette;
    if (!paletted) {
        SDL_PixelFormat bgr{};
        setFormat(bgr, 24, 0x00FF0000, 0x0000FF00, 0x000000FF, 0);
        converted = SDL_ConvertSurface(surface, &bgr, SDL_SWSURFACE);
        if (!converted)
            return -1;
        picture = converted;
    }
    const long start = SDL_RWtell(to);
    const int colours = paletted ? picture->format->palette->ncolors : 0;
    const int row_bytes = picture->w * picture->format->BytesPerPixel;
    const int pad = (row_bytes % 4) ? 4 - row_bytes % 4 : 0;
    SDL_RWwrite(to, "BM", 1, 2);
    SDL_WriteLE32(to, 0);
    SDL_WriteLE16(to, 0);
    SDL_WriteLE16(to, 0);
    SDL_WriteLE32(to, 0);
    SDL_WriteLE32(to, 40);
    SDL_WriteLE32(to, static_cast<Uint32>(picture->w));
    SDL_WriteLE32(to, static_cast<Uint32>(picture->h));
    SDL_WriteLE16(to, 1);
    SDL_WriteLE16(to, picture->format->BitsPerPixel);
    SDL_WriteLE32(to, 0);
    SDL_WriteLE32(to, static_cast<Uint32>(picture->h * picture->pitch));
    SDL_WriteLE32(to, 0);
    SDL_WriteLE32(to, 0);
    SDL_WriteLE32(to, static_cast<Uint32>(colours));
    SDL_WriteLE32(to, 0);
    for (int i = 0; i < colours; ++i) {
        const SDL_Color& c = picture->format->palette->colors[i];
        const Uint8 entry[4] = {c.b, c.g, c.r, 0};
        SDL_RWwrite(to, entry, 1, 4);
    }
    const long pixels_at = SDL_RWtell(to);
    SDL_RWseek(to, start + 10, RW_SEEK_SET);
    SDL_WriteLE32(to, static_cast<Uint32>(pixels_at - start));
    SDL_RWseek(to, pixels_at, RW_SEEK_SET);
    const Uint8 zeros[4] = {0, 0, 0, 0};
    for (int y = picture->h - 1; y >= 0; --y) {
        SDL_RWwrite(to, static_cast<const Uint8*>(picture->pixels) + y * picture->pitch, 1, row_bytes);
        SDL_RWwrite(to, zeros, 1, pad);
    }
    const long end = SDL_RWtell(to);
    SDL_RWseek(to, start + 2, RW_SEEK_SET);
    SDL_WriteLE32(to, static_cast<Uint32>(end - start));
    SDL_RWseek(to, end, RW_SEEK_SET);
    if (converted)
        SDL_FreeSurface(converted);
    if (freedst)
        SDL_RWclose(to);
    return 0;
}

}  // extern "C"
