// Shrinking images to the screen: a box filter over the source (running sums, cost independent
// of the box size) followed by bilinear sampling in 1/8-pixel steps.
#pragma once

#include <cstddef>

// Bytes of work storage resizeImage needs for a source of sw × sh pixels of 4 bytes: the
// filtered image plus one spare row and one spare pixel.
constexpr std::size_t resizeWorkBytes(int sw, int sh)
{
    return (static_cast<std::size_t>(sh) * 4 + 4) * static_cast<std::size_t>(sw) + 4;
}

// Scales src (sw × sh, src_row bytes a row, `bpp` bytes a pixel) into dst (dw × dh, dst_row
// bytes a row). `work` holds the filtered source (work_row bytes a row) when bpp ≥ 3; with
// `palette` each destination byte is the nearest source byte instead of a weighted mean.
// The four corner pixels are copied unchanged. Sampling never reads outside the source: when
// enlarging, the neighbour beyond the last column or row is the edge pixel itself.
void resizeImage(unsigned char* dst, int dw, int dh, int dst_row, const unsigned char* src, int sw, int sh,
                 int src_row, int bpp, unsigned char* work, int work_row, bool palette);
