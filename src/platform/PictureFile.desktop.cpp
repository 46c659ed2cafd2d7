// PNG files through libpng: the screenshot key's picture, converted and enlarged as the window shows
// it, encoded in memory and written in one atomic replacement; and the encoder the save thumbnails use.
#include "platform/PictureFile.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include "graphics/ScaleBlit.h"
#include "graphics/Surface.h"
#include "platform/AtomicFile.h"

namespace {

void appendToBuffer(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

// The picture as rows of 8-bit RGB, `scale` times as large, each pixel widened as the window's
// enlarging blit widens it, so the file holds what the window shows.
std::vector<uint8_t> enlargedRows(SDL_Surface* picture, int scale)
{
    SDL_PixelFormat format{};
    format.BitsPerPixel = 32;
    format.BytesPerPixel = 4;
    format.Rmask = 0xFF0000;
    format.Gmask = 0x00FF00;
    format.Bmask = 0x0000FF;
    format.Rshift = 16;
    format.Gshift = 8;
    const PixelConversion conversion(format);
    const int w = picture->w * scale, h = picture->h * scale;
    std::vector<uint8_t> rows(static_cast<size_t>(w) * h * 3);
    SurfaceLock lock(picture);
    if (!lock.ok())
        return {};
    for (int y = 0; y < h; ++y) {
        const auto* source = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(picture->pixels) +
                                                               static_cast<size_t>(y / scale) * picture->pitch);
        uint8_t* out = rows.data() + static_cast<size_t>(y) * w * 3;
        for (int x = 0; x < w; ++x, out += 3) {
            const Uint32 pixel = conversion(source[x / scale]);
            out[0] = static_cast<uint8_t>(pixel >> 16);
            out[1] = static_cast<uint8_t>(pixel >> 8);
            out[2] = static_cast<uint8_t>(pixel);
        }
    }
    return rows;
}

}  // namespace

std::optional<std::vector<uint8_t>> encodeRgbPng(const uint8_t* rgb, int width, int height)
{
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return std::nullopt;
    png_infop info = png_create_info_struct(png);
    // libpng reports failures by a long jump back here; nothing is made between it and the calls
    // that may jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return std::nullopt;
    }
    png_set_write_fn(png, &bytes, appendToBuffer, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(rgb) + static_cast<size_t>(y) * static_cast<size_t>(width) * 3);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

bool writePicturePng(const std::string& path, SDL_Surface* picture, int scale)
{
    // The composed picture is RGB565.
    if (!picture || scale < 1 || picture->format->BytesPerPixel != 2)
        return false;
    const std::vector<uint8_t> rows = enlargedRows(picture, scale);
    const std::optional<std::vector<uint8_t>> png =
        rows.empty() ? std::nullopt : encodeRgbPng(rows.data(), picture->w * scale, picture->h * scale);
    if (!png) {
        std::printf("can't encode %s as PNG\n", path.c_str());
        return false;
    }
    if (writeFileAtomically(path, png->data(), png->size()) != AtomicWriteResult::Written) {
        reportWriteFailure("can't write " + path, errno);
        return false;
    }
    return true;
}
