// The desktop's side files: the thumbnail written as an 8-bit RGB PNG (PictureFile) and read back
// with SDL_image, and the first line as the bytes of one text line.
#include "platform/SaveExtras.h"

#include <SDL_image.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/SaveSideFiles.h"
#include "graphics/ImageHeader.h"
#include "graphics/Surface.h"
#include "platform/AtomicFile.h"
#include "platform/PictureFile.h"
#include "platform/RegularFile.h"

namespace {

// A thumbnail larger than this is not one of ours.
constexpr int MAX_THUMBNAIL_SIDE = 1024;
constexpr long MAX_LINE_FILE_BYTES = 4096;
constexpr long MAX_THUMBNAIL_FILE_BYTES = 4L << 20;

void report(const std::string& name, int error)
{
    reportWriteFailure("can't write " + name + " beside the save (the save itself is kept)", error);
}

SaveThumbnail readThumbnail(const std::string& path)
{
    SaveThumbnail thumbnail;
    // The side file is outside input: its header is checked, sides included, before it is decoded,
    // so a file that claims a huge picture costs nothing.
    const OpenedFile opened = openRegularFile(path);
    if (!opened.file)
        return thumbnail;
    std::fseek(opened.file.get(), 0, SEEK_END);
    const long length = std::ftell(opened.file.get());
    std::rewind(opened.file.get());
    if (length <= 0 || length > MAX_THUMBNAIL_FILE_BYTES)
        return thumbnail;
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), opened.file.get()));
    const std::optional<DeclaredSize> size = declaredImageSize(bytes.data(), bytes.size());
    if (imageFormat(bytes.data(), bytes.size()) != ImageFormat::Png || !size || size->width > MAX_THUMBNAIL_SIDE ||
        size->height > MAX_THUMBNAIL_SIDE || !declaredSizeAcceptable(bytes.data(), bytes.size()))
        return thumbnail;
    SurfacePtr loaded(IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1));
    if (!loaded || loaded->w <= 0 || loaded->h <= 0 || loaded->w > MAX_THUMBNAIL_SIDE || loaded->h > MAX_THUMBNAIL_SIDE)
        return thumbnail;
    SurfacePtr rgb(SDL_CreateRGBSurface(SDL_SWSURFACE, loaded->w, loaded->h, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    if (!rgb || SDL_BlitSurface(loaded.get(), nullptr, rgb.get(), nullptr) != 0)
        return thumbnail;
    thumbnail.width = rgb->w;
    thumbnail.height = rgb->h;
    thumbnail.rgb.reserve(static_cast<size_t>(rgb->w) * static_cast<size_t>(rgb->h) * 3);
    SurfaceLock lock(rgb.get());
    for (int y = 0; y < rgb->h; ++y) {
        const uint32_t* row = row32(rgb.get(), y);
        for (int x = 0; x < rgb->w; ++x) {
            thumbnail.rgb.push_back(static_cast<uint8_t>(row[x] >> 16));
            thumbnail.rgb.push_back(static_cast<uint8_t>(row[x] >> 8));
            thumbnail.rgb.push_back(static_cast<uint8_t>(row[x]));
        }
    }
    return thumbnail;
}

std::string readLineFile(const std::string& path)
{
    FileHandle file = openRegularFile(path).file;
    if (!file)
        return {};
    std::string bytes(static_cast<size_t>(MAX_LINE_FILE_BYTES), '\0');
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    return parseFirstLineFile(bytes);
}

}  // namespace

bool keepsSaveExtras()
{
    return true;
}

bool keepsRollback()
{
    return true;
}

bool namesOverwrittenSlot()
{
    return true;
}

void writeSaveExtras(const std::string& save_path, const SaveThumbnail& thumbnail, const std::string& first_line)
{
    const std::string png_path = sideFileName(save_path, ".png");
    const std::string line_path = sideFileName(save_path, ".line");
    if (thumbnail.width > 0 && thumbnail.height > 0) {
        if (std::optional<std::vector<uint8_t>> png = encodeRgbPng(thumbnail.rgb.data(), thumbnail.width, thumbnail.height)) {
            if (writeFileAtomically(png_path, png->data(), png->size()) != AtomicWriteResult::Written)
                report(png_path, errno);
        }
    } else {
        std::remove(png_path.c_str());  // an older picture would belong to another save
    }
    const std::string line = first_line + "\n";
    if (writeFileAtomically(line_path, line.data(), line.size()) != AtomicWriteResult::Written)
        report(line_path, errno);
}

SaveExtras readSaveExtras(const std::string& save_path)
{
    SaveExtras extras;
    extras.thumbnail = readThumbnail(sideFileName(save_path, ".png"));
    extras.first_line = readLineFile(sideFileName(save_path, ".line"));
    return extras;
}
