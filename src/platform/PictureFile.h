// The picture written as a PNG file for the player's screenshot key.
// PictureFile.desktop.cpp (libpng) and PictureFile.handheld.cpp define it; the build option
// TOVRANE_HANDHELD picks one.
#pragma once

#include <SDL.h>

#include <string>

// Writes `picture` enlarged `scale` times, every pixel a square block as the window shows it, as a
// PNG file at `path`, replacing it whole or not at all. False when it could not be written (the
// reason is printed) or the target writes no PNG.
bool writePicturePng(const std::string& path, SDL_Surface* picture, int scale);
