// The checks every image file passes before the decoder sees it: the format recognised by its
// signature (only formats with a check of their own are decoded), the size its header declares,
// and whether its data can hold that picture. Damaged or hostile files would otherwise make the
// decoders allocate gigabytes, spin, or write past their buffers.
#pragma once

#include <cstddef>
#include <optional>

struct DeclaredSize {
    long long width = 0, height = 0;
};

// No side longer than this (a width also within what a surface's 16-bit stride holds) and no
// more pixels than this in all (256 MiB once converted to 32 bits).
constexpr long long MAX_IMAGE_SIDE = 16384;
constexpr long long MAX_IMAGE_PIXELS = 64LL << 20;

// The formats handed to the decoder, recognised as the decoder recognises them.
enum class ImageFormat { Unknown, Bmp, Png, Gif, Jpeg, Pcx, Xpm };

ImageFormat imageFormat(const unsigned char* bytes, std::size_t length);

// The declared size, or none when the format is unknown or the header is cut short.
std::optional<DeclaredSize> declaredImageSize(const unsigned char* bytes, std::size_t length);

// True only for a known format whose header is whole, whose declared size is within the limits
// and whose data can hold the declared picture (the format's own structure walked where the
// decoder trusts it: PNG chunks, GIF blocks, XPM strings).
bool declaredSizeAcceptable(const unsigned char* bytes, std::size_t length);

// A GIF whose blocks are complete up to the trailer (or the end of the data after at least one
// whole frame), each frame 1..MAX_SURFACE_WIDTH wide, within MAX_SURFACE_HEIGHT and the pixel
// limit, and with enough coded data for its pixels.
bool gifStructureSound(const unsigned char* bytes, std::size_t length);
