// The picture size a BMP, PNG, GIF or JPEG file declares in its header, read before decoding so
// that a damaged or hostile file cannot make the decoder allocate gigabytes.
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

// False when the header declares more than MAX_IMAGE_PIXELS pixels; unknown formats pass.
bool declaredSizeAcceptable(const unsigned char* bytes, std::size_t length);
