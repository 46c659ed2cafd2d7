// A test picture whose every pixel differs from its neighbours, and how it looks once composed.
#pragma once

#include <cstdint>

#include "graphics/PixelBlend.h"

inline uint32_t pattern(int x, int y)
{
    return (static_cast<uint32_t>(x * 7 & 0xFF) << 16) | (static_cast<uint32_t>(y * 5 & 0xFF) << 8) |
           static_cast<uint32_t>((x + 3 * y) & 0xFF);
}

inline uint16_t rgb565Of(uint32_t rgb)
{
    return static_cast<uint16_t>(((rgb >> 19) & 0x1F) << 11 | ((rgb >> 10) & 0x3F) << 5 | ((rgb >> 3) & 0x1F));
}

// An opaque image pixel as composed over the black screen (an opaque layer weighs 31/32).
inline uint16_t overBlack(uint32_t rgb)
{
    return blendRGB565(0, rgb565Of(rgb), layerWeight(255, 256));
}
