// The picture size a BMP, PNG, GIF or JPEG file declares in its header, read before decoding so
// that a damaged or hostile file cannot make the decoder allocate gigabytes; and the block
// structure of GIF files, whose decoder crashes on frames wider than a surface and on cut blocks,
// and of PNG files, whose decoder spins on chunks longer than the data.
#pragma once

#include <cstddef>
#include <optional>

struct DeclaredSize {
    long long width = 0, height = 0;
};

// More pixels than this is no picture for this engine (128 MiB once converted to 32 bits).
constexpr long long MAX_IMAGE_PIXELS = 32LL << 20;

// The declared size, or none when the format is not one of the four or the header is cut short.
std::optional<DeclaredSize> declaredImageSize(const unsigned char* bytes, std::size_t length);

// False when the header declares more than MAX_IMAGE_PIXELS pixels, a BMP header is cut short,
// a PNG chunk runs past the
// data or IEND is missing, or a GIF is cut short, has a frame no surface can hold or a block of
// an unknown kind; unknown formats pass.
bool declaredSizeAcceptable(const unsigned char* bytes, std::size_t length);

// A GIF whose blocks are complete up to the trailer (or the end of the data after at least one
// whole frame), each frame 1..MAX_SURFACE_WIDTH wide, within MAX_SURFACE_HEIGHT and the pixel limit.
bool gifStructureSound(const unsigned char* bytes, std::size_t length);
