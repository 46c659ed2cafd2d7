// PNG screenshots through libpng: the picture converted by SDL as the window converts it, enlarged,
// encoded in memory and written in one atomic replacement.
#include "platform/PictureFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "graphics/Surface.h"
#include "platform/AtomicFile.h"

namespace {

void appendToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// The picture as rows of 8-bit RGB, `scale` times as large.
std::vector<unsigned char> enlargedRows(SDL_Surface* rgb, int scale)
{
    const int w = rgb->w * scale, h = rgb->h * scale;
    std::vector<unsigned char> rows(static_cast<size_t>(w) * h * 3);
    SurfaceLock lock(rgb);
    if (!lock.ok())
        return {};
    for (int y = 0; y < h; ++y) {
        const uint32_t* source = row32(rgb, y / scale);
        unsigned char* out = rows.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x, out += 3) {
            const uint32_t pixel = source[x / scale];
            out[0] = static_cast<unsigned char>(pixel >> 16);
            out[1] = static_cast<unsigned char>(pixel >> 8);
            out[2] = static_cast<unsigned char>(pixel);
        }
    }
    return rows;
}

// libpng reports failures by a long jump back here; nothing that needs destroying is made between
// the setjmp and the calls that may jump.
bool encodePng(std::vector<unsigned char>& rows, int w, int h, std::vector<unsigned char>& out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> row_pointers(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        row_pointers[static_cast<size_t>(y)] = rows.data() + static_cast<size_t>(y) * w * 3;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &out, appendToBuffer, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_rows(png, info, row_pointers.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool writePicturePng(const std::string& path, SDL_Surface* picture, int scale)
{
    if (!picture || scale < 1)
        return false;
    SDL_PixelFormat format{};
    format.BitsPerPixel = 32;
    format.BytesPerPixel = 4;
    format.Rmask = 0xFF0000;
    format.Gmask = 0x00FF00;
    format.Bmask = 0x0000FF;
    format.Rshift = 16;
    format.Gshift = 8;
    format.alpha = SDL_ALPHA_OPAQUE;
    SurfacePtr rgb(SDL_ConvertSurface(picture, &format, SDL_SWSURFACE));
    if (!rgb) {
        std::printf("can't convert the picture for %s: %s\n", path.c_str(), SDL_GetError());
        return false;
    }
    std::vector<unsigned char> rows = enlargedRows(rgb.get(), scale);
    std::vector<unsigned char> png;
    if (rows.empty() || !encodePng(rows, rgb->w * scale, rgb->h * scale, png)) {
        std::printf("can't encode %s as PNG\n", path.c_str());
        return false;
    }
    if (writeFileAtomically(path, png.data(), png.size()) != AtomicWriteResult::Written) {
        reportWriteFailure("can't write " + path, errno);
        return false;
    }
    return true;
}
