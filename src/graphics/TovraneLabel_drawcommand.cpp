// Drawing straight into accumulation_surface outside the layer model (the next refresh of an area
// overwrites it), the btndef picture copy, and screenshots taken and written as BMP files.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/ImageHeader.h"
#include "platform/AtomicFile.h"

namespace {

// One axis of a blt: the source start and size cut to the image, the destination following the
// cut in proportion. False when nothing of the source lies inside the image.
bool clipBltAxis(int& s, int& size, int image_size, int& d, int& dsize)
{
    // Taken before the cut, because the destination is scaled by the uncut source size.
    const int magnitude = std::abs(size);
    int low, high;
    if (size > 0) {
        // Example: s = -10, size = 100 in an image 50 wide gives low = 10 and high = 40, so s = 0
        // and size = 50. A destination of d = 0, dsize = 200 becomes d = 20, dsize = 100.
        low = std::max(0, -s);
        high = std::max(0, s + size - image_size);
        s += low;
        size -= low + high;
        if (size <= 0)
            return false;
    } else {
        // A negative size runs downward from s and covers s + size + 1 to s. With s = 59, size =
        // -60 and an image of 50, high is 10 and low is 0, which leaves s = 49 and size = -50.
        low = std::max(0, -(s + size + 1));
        high = std::max(0, s - image_size + 1);
        s -= high;
        size += low + high;
        if (size >= 0)
            return false;
    }
    const int lead = dsize > 0 ? low : high;
    const long long shift = static_cast<long long>(lead) * dsize / magnitude;
    // At this point low + high is less than magnitude, so a nonzero dsize keeps its sign and does
    // not shrink to 0. bltCommand divides by the result.
    const long long shrink = static_cast<long long>(low + high) * dsize / magnitude;
    d = static_cast<int>(d + shift);
    dsize = static_cast<int>(dsize - shrink);
    return dsize != 0;
}

// The width and height are cast to unsigned 16-bit values, so a negative size would wrap to a
// large one. Callers have to rule that out first.
SDL_Rect screenRect(int x, int y, int w, int h)
{
    return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(w), static_cast<Uint16>(h)};
}

bool isParentStep(const std::string& path, size_t start, size_t end)
{
    // The step must be exactly two characters long, so names such as "..." or "a..b" are not taken
    // for a parent step.
    return end - start == 2 && path.compare(start, 2, "..") == 0;
}

// A screenshot stays inside the game directory: no absolute path and no ".." step.
bool staysInGameDirectory(const std::string& relative)
{
    if (relative.empty() || relative[0] == '/')
        return false;
    size_t start = 0;
    for (;;) {
        // Checks the name one step at a time. "shots/../a.bmp" fails at its second step, while
        // "shots/a.bmp" reaches the last step and passes. Only "/" separates steps here, so the
        // caller converts backslashes beforehand.
        const size_t slash = relative.find('/', start);
        const size_t end = slash == std::string::npos ? relative.size() : slash;
        if (isParentStep(relative, start, end))
            return false;
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

}  // namespace

int TovraneLabel::ofscopyCommand()
{
    // Takes the picture now on the screen back into accumulation_surface, so that later draw
    // commands build on what is shown.
    if (screen_surface && accumulation_surface)
        SDL_BlitSurface(screen_surface, nullptr, accumulation_surface.get(), nullptr);
    return RESULT_CONTINUE;
}

int TovraneLabel::drawclearCommand()
{
    if (accumulation_surface)
        SDL_FillRect(accumulation_surface.get(), nullptr, 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::drawfillCommand()
{
    // Read in separate statements to fix the order; as arguments of one call they could be
    // evaluated in any order. They are also read when there is no surface, so the script reader
    // still gets past them.
    const int r = script_h.readInt();
    const int g = script_h.readInt();
    const int b = script_h.readInt();
    // Without the clamp the narrowing cast would wrap, and 300 would become 44 instead of 255.
    auto channel = [](int value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    if (accumulation_surface)
        SDL_FillRect(accumulation_surface.get(), nullptr, rgb565(channel(r), channel(g), channel(b)));
    return RESULT_CONTINUE;
}

int TovraneLabel::drawbgCommand()
{
    bg_layer.blendOnSurface(accumulation_surface.get(), bg_layer.area_rect.x, bg_layer.area_rect.y, nullptr, 256);
    return RESULT_CONTINUE;
}

int TovraneLabel::drawbg2Command()
{
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    const int scale_x = script_h.readInt();
    const int scale_y = script_h.readInt();
    const int rotation = script_h.readInt();
    bg_layer.blendOnSurface2(accumulation_surface.get(), x, y, 256, scale_x, scale_y, rotation);
    return RESULT_CONTINUE;
}

int TovraneLabel::drawspCommand()
{
    // drawsp and drawsp2 share this handler; only drawsp2 is followed by scales and a rotation.
    // All arguments are consumed before the sprite is looked up, so an unusable number still
    // leaves the script reader behind the command.
    const bool transformed = script_h.isName("drawsp2");
    const int no = script_h.readInt();
    const int cell = script_h.readInt();
    const int opacity = limitOpacity(script_h.readInt());
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    int scale_x = 100, scale_y = 100, rotation = 0;
    if (transformed) {
        scale_x = script_h.readInt();
        scale_y = script_h.readInt();
        rotation = script_h.readInt();
    }
    AnimationInfo* sprite = spriteAt(no);
    if (!sprite)
        return RESULT_CONTINUE;
    // The requested cell is only borrowed for this drawing. The sprite's own index is put back
    // afterwards, so its animation in the layer model continues from the cell it had.
    const int own_cell = sprite->cell_index;
    sprite->setCell(cell);
    if (transformed)
        sprite->blendOnSurface2(accumulation_surface.get(), x, y, opacity, scale_x, scale_y, rotation);
    else
        sprite->blendOnSurface(accumulation_surface.get(), x, y, nullptr, opacity);
    sprite->cell_index = own_cell;
    return RESULT_CONTINUE;
}

int TovraneLabel::drawtextCommand()
{
    text_window_layer.blendOnSurface(accumulation_surface.get(), 0, 0, nullptr, 256);
    return RESULT_CONTINUE;
}

int TovraneLabel::drawCommand()
{
    flushDirect(screenRect(0, 0, screen_width, screen_height), 0);
    // The whole screen has just been sent out, so areas marked earlier need no further flush.
    dirty_rect.clear();
    return RESULT_CONTINUE;
}

int TovraneLabel::bltCommand()
{
    // Argument order is destination x, y, width, height, then the same four for the source, all
    // scaled to screen units.
    int v[8];
    for (int& value : v)
        value = scaleToScreen(script_h.readInt());
    int dx = v[0], dy = v[1], dw = v[2], dh = v[3], sx = v[4], sy = v[5], sw = v[6], sh = v[7];
    SDL_Surface* source = button_source_layer.image.get();
    // Zero sizes must be turned away here: clipBltAxis divides by the source size and the loops
    // below divide by the destination size.
    if (!source || dw == 0 || dh == 0 || sw == 0 || sh == 0 || !screen_surface || !accumulation_surface)
        return RESULT_CONTINUE;
    if (!clipBltAxis(sx, sw, source->w, dx, dw) || !clipBltAxis(sy, sh, source->h, dy, dh))
        return RESULT_CONTINUE;

    // A straight copy cannot mirror: mirrored sizes take the pixel-by-pixel path below.
    if (sw == dw && sh == dh && sw > 0 && sh > 0) {
        // An unscaled copy goes directly to screen_surface and leaves accumulation_surface as it
        // was, whereas the scaled path writes accumulation_surface and flushes it.
        SDL_Rect from = screenRect(sx, sy, sw, sh);
        SDL_Rect to = screenRect(dx, dy, dw, dh);
        SDL_BlitSurface(source, &from, screen_surface, &to);
        // SDL_BlitSurface writes the rectangle it really filled back into `to`, so only the
        // visible part is updated, and nothing when the copy fell wholly outside.
        if (to.w > 0 && to.h > 0)
            display.update(to);
        dirty_rect.clear();
        return RESULT_CONTINUE;
    }
    // Mirroring comes from a negative source size; a negative destination size draws nothing.
    if (dw < 0 || dh < 0)
        return RESULT_CONTINUE;

    SDL_Surface* out = accumulation_surface.get();
    // Only the loop bounds are cut to the screen. The source position is still counted from dx and
    // dy, so with dx = -20 the first visible column reads the source as column 20 of the
    // destination.
    const int x0 = std::max(dx, 0), x1 = std::min(dx + dw, std::min(screen_width, out->w));
    const int y0 = std::max(dy, 0), y1 = std::min(dy + dh, std::min(screen_height, out->h));
    if (x0 >= x1 || y0 >= y1)
        return RESULT_CONTINUE;
    {
        // The locks live in their own block so that both surfaces are unlocked before flushDirect
        // uses the picture.
        SurfaceLock source_lock(source), out_lock(out);
        if (!source_lock.ok() || !out_lock.ok())
            return RESULT_CONTINUE;
        for (int y = y0; y < y1; ++y) {
            // Picks the nearest earlier source row: with sh = 50 and dh = 100, destination row 51
            // reads source row 25. A negative sh counts upward from sy, which mirrors the picture.
            const int row = sy + static_cast<int>(static_cast<long long>(y - dy) * sh / dh);
            if (row < 0 || row >= source->h)
                continue;
            const uint16_t* from = rowRGB565(source, row);
            uint16_t* to = rowRGB565(out, y);
            for (int x = x0; x < x1; ++x) {
                const int column = sx + static_cast<int>(static_cast<long long>(x - dx) * sw / dw);
                if (column >= 0 && column < source->w)
                    to[x] = from[column];
            }
        }
    }
    flushDirect(screenRect(x0, y0, x1 - x0, y1 - y0), 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::getscreenshotCommand()
{
    const int w = std::max(script_h.readInt(), 1);
    const int h = std::max(script_h.readInt(), 1);
    if (!screen_surface || !image_surface)
        return RESULT_CONTINUE;
    // Held to the images' limits: 20000 x 20000 would take gigabytes here and in the BMP.
    if (w > std::min<long long>(MAX_SURFACE_WIDTH, MAX_IMAGE_SIDE) || h > MAX_IMAGE_SIDE ||
        static_cast<long long>(w) * h > MAX_IMAGE_PIXELS) {
        screenshot_surface.reset();
        std::printf("getscreenshot: no screenshot of %d x %d can be made.\n", w, h);
        return RESULT_CONTINUE;
    }
    if (!screenshot_surface || screenshot_surface->w != w || screenshot_surface->h != h) {
        screenshot_surface.reset(
            SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
        if (!screenshot_surface) {
            std::printf("getscreenshot: no screenshot of %d x %d can be made.\n", w, h);
            return RESULT_CONTINUE;
        }
    }
    SurfacePtr converted(SDL_ConvertSurface(screen_surface, image_surface->format, SDL_SWSURFACE));
    if (converted)
        resizeSurface(converted.get(), screenshot_surface.get());
    return RESULT_CONTINUE;
}

int TovraneLabel::savescreenshotCommand()
{
    std::string name = script_h.readStr();
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // Only these two spellings pass; "Bmp" is refused, as is a name without a dot.
    if (extension != "BMP" && extension != "bmp") {
        std::printf("savescreenshot: file %s is not supported.\n", name.c_str());
        return RESULT_CONTINUE;
    }
    // Has to come before the directory check, which would otherwise see "..\a.bmp" as a single
    // harmless-looking step.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!staysInGameDirectory(name)) {
        std::printf("savescreenshot: file %s lies outside the game directory; nothing is written.\n",
                    name.c_str());
        return RESULT_CONTINUE;
    }
    if (!screenshot_surface) {
        std::printf("savescreenshot: no screenshot has been taken (getscreenshot); nothing is written.\n");
        return RESULT_CONTINUE;
    }

    // SDL writes at most 4 bytes per pixel plus row padding, a header and a palette.
    const size_t capacity = 2048 + static_cast<size_t>(screenshot_surface->w + 1) * 4 * screenshot_surface->h;
    std::vector<unsigned char> bytes(capacity);
    // The stream writes into `bytes` without owning or enlarging it, so the buffer must have its
    // full capacity now and outlive the stream.
    SDL_RWops* stream = SDL_RWFromMem(bytes.data(), static_cast<int>(bytes.size()));
    // The final 0 keeps the stream open after saving, because its position gives the file's length
    // and must be read before SDL_RWclose.
    const int saved = stream ? SDL_SaveBMP_RW(screenshot_surface.get(), stream, 0) : -1;
    const int length = stream ? SDL_RWtell(stream) : 0;
    if (stream)
        SDL_RWclose(stream);
    // For "shots/day/a.bmp" this passes "shots/day". It precedes the write, which needs the
    // directory to exist under savePath().
    if (const size_t slash = name.rfind('/'); slash != std::string::npos)
        mirrorGameSubdirectory(name.substr(0, slash));
    const std::string path = savePath() + name;
    if (saved != 0 || length <= 0)
        std::printf("savescreenshot: file %s cannot be written.\n", path.c_str());
    else if (writeFileAtomically(path, bytes.data(), static_cast<size_t>(length)) != AtomicWriteResult::Written)
        reportWriteFailure("savescreenshot: file " + path + " cannot be written", errno);
    return RESULT_CONTINUE;
}
