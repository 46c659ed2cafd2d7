// The handheld has no screenshot key and no PNG library.
#include "platform/PictureFile.h"

bool writePicturePng(const std::string&, SDL_Surface*, int)
{
    return false;
}
