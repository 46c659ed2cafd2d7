// The picture written as a PNG file for the player's screenshot key.
// PictureFile.desktop.cpp (libpng) and PictureFile.handheld.cpp define it; the build option
// TOVRANE_HANDHELD picks one.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Writes `picture` enlarged `scale` times, every pixel a square block as the window shows it, as a
// PNG file at `path`, replacing it whole or not at all. False when it could not be written (the
// reason is printed) or the target writes no PNG.
bool writePicturePng(const std::string& path, SDL_Surface* picture, int scale);

// The bytes of a PNG file of `width` × `height` 8-bit RGB pixels given row by row; none when the
// target writes no PNG or the encoder failed.
std::optional<std::vector<uint8_t>> encodeRgbPng(const uint8_t* rgb, int width, int height);
