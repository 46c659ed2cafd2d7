// The handheld has no screenshot key, keeps no thumbnails and has no PNG library.
#include "platform/PictureFile.h"

bool writePicturePng(const std::string&, SDL_Surface*, int)
{
    return false;
}

std::optional<std::vector<uint8_t>> encodeRgbPng(const uint8_t*, int, int)
{
    return std::nullopt;
}
