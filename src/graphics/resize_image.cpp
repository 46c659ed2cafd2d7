// The box filter and the 1/8-pixel bilinear sampler that shrink loaded images.
#include "graphics/resize_image.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Column sums of the box filter and their sample counts, kept between calls and grown on demand.
std::vector<int> pixel_accum;
// Counts are kept beside the sums so that a box cut by the image's edge is divided by the samples
// it really holds.
std::vector<int> pixel_accum_num;

// Growing clears both arrays, but a call that fits finds the previous sums, so boxFilter clears
// the part it uses. Being shared by all calls, the arrays allow only one resize at a time.
void growAccumulators(std::size_t size)
{
    if (pixel_accum.size() < size) {
        pixel_accum.assign(size, 0);
        pixel_accum_num.assign(size, 0);
    }
}

// Adds (sign +1) or drops (sign -1) one source row from the column sums.
void accumulateRow(const unsigned char* row, int bytes, int sign)
{
    for (int i = 0; i < bytes; ++i) {
        pixel_accum[i] += sign * row[i];
        pixel_accum_num[i] += sign;
    }
}

// Each byte becomes the mean over the box of mx × my source pixels around it, clipped to the image.
void boxFilter(const unsigned char* src, int sw, int sh, int src_row, int bpp, unsigned char* work, int work_row,
               int mx, int my)
{
    const int bytes = sw * bpp;
    std::fill_n(pixel_accum.begin(), bytes, 0);
    std::fill_n(pixel_accum_num.begin(), bytes, 0);
    // Loads all rows of the first box but its last, which the loop below adds. With my 4 this is
    // row 0 alone.
    for (int j = 0; j < my - my / 2 - 1 && j < sh; ++j)
        accumulateRow(src + static_cast<std::size_t>(j) * src_row, bytes, 1);

    for (int i = 0; i < sh; ++i) {
        // The box of row i spans i - my/2 to i + my - my/2 - 1. With my 4, row 5 covers rows 3 to
        // 6: it drops row 2 and adds row 6.
        const int drop = i - my / 2 - 1, add = i + my - my / 2 - 1;
        if (drop >= 0)
            accumulateRow(src + static_cast<std::size_t>(drop) * src_row, bytes, -1);
        if (add < sh)
            accumulateRow(src + static_cast<std::size_t>(add) * src_row, bytes, 1);

        // The same sliding sum runs across the columns, one per channel; the arrays limit bpp to
        // 4.
        int tmp_acc[4] = {0, 0, 0, 0}, tmp_acc_num[4] = {0, 0, 0, 0};
        for (int x = 0; x < mx - mx / 2 - 1 && x < sw; ++x)
            for (int k = 0; k < bpp; ++k) {
                tmp_acc[k] += pixel_accum[x * bpp + k];
                tmp_acc_num[k] += pixel_accum_num[x * bpp + k];
            }
        unsigned char* out = work + static_cast<std::size_t>(i) * work_row;
        for (int x = 0; x < sw; ++x) {
            const int x_drop = x - mx / 2 - 1, x_add = x + mx - mx / 2 - 1;
            for (int k = 0; k < bpp; ++k) {
                if (x_drop >= 0) {
                    tmp_acc[k] -= pixel_accum[x_drop * bpp + k];
                    tmp_acc_num[k] -= pixel_accum_num[x_drop * bpp + k];
                }
                if (x_add < sw) {
                    tmp_acc[k] += pixel_accum[x_add * bpp + k];
                    tmp_acc_num[k] += pixel_accum_num[x_add * bpp + k];
                }
                // The count is never 0, because the box always contains the pixel itself. With a 4
                // × 4 box it is 16 inside the image and 4 at the top-left corner.
                out[x * bpp + k] = static_cast<unsigned char>(static_cast<unsigned>(tmp_acc[k]) /
                                                              static_cast<unsigned>(tmp_acc_num[k]));
            }
        }
    }
}

}  // namespace

void resizeImage(unsigned char* dst, int dw, int dh, int dst_row, const unsigned char* src, int sw, int sh,
                 int src_row, int bpp, unsigned char* work, int work_row, bool palette)
{
    if (dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0)
        return;
    // The box is the whole-number shrink ratio, so 1600 to 640 gives 2. Enlarging gives 1, which
    // leaves the pixels unchanged.
    const int mx = std::max(sw / dw, 1), my = std::max(sh / dh, 1);
    growAccumulators(static_cast<std::size_t>(sw) * bpp);

    const unsigned char* filtered = src;
    int filtered_row = src_row;
    // Below 3 bytes a pixel the source is sampled directly and `work` is not touched.
    if (bpp >= 3) {
        boxFilter(src, sw, sh, src_row, bpp, work, work_row, mx, my);
        filtered = work;
        filtered_row = work_row;
    }
    auto at = [&](int x, int y, int k) -> unsigned {
        return filtered[static_cast<std::size_t>(y) * filtered_row + x * bpp + k];
    };

    for (int y = 0; y < dh; ++y) {
        // The source position in eighths of a pixel. From 10 rows to 3, row 1 gives 26, that is
        // row 3 and 2/8. As y is below dh, y0 stays within the source; the wide type keeps the
        // product from overflowing.
        const long long fy = static_cast<long long>(y) * sh * 8 / dh;
        const int y0 = static_cast<int>(fy >> 3), ay = static_cast<int>(fy & 7);
        const int y1 = std::min(y0 + 1, sh - 1);
        unsigned char* out = dst + static_cast<std::size_t>(y) * dst_row;
        for (int x = 0; x < dw; ++x) {
            const long long fx = static_cast<long long>(x) * sw * 8 / dw;
            const int x0 = static_cast<int>(fx >> 3), ax = static_cast<int>(fx & 7);
            const int x1 = std::min(x0 + 1, sw - 1);
            for (int k = 0; k < bpp; ++k) {
                // A palette index has no meaningful mean with its neighbour, so the byte is taken
                // as it is.
                if (palette) {
                    out[x * bpp + k] = static_cast<unsigned char>(at(x0, y0, k));
                    continue;
                }
                // The four weights add up to 64, hence the shift by 6. With ax 2 and ay 0, values
                // 100 and 200 weigh 48 and 16 and give 125.
                const unsigned v = at(x0, y0, k) * (8 - ax) * (8 - ay) + at(x1, y0, k) * ax * (8 - ay) +
                                   at(x0, y1, k) * (8 - ax) * ay + at(x1, y1, k) * ax * ay;
                out[x * bpp + k] = static_cast<unsigned char>(v >> 6);
            }
        }
        // Clears the row's padding. dst_row must be at least dw * bpp, since a negative difference
        // would turn into a huge length.
        std::memset(out + dw * bpp, 0, static_cast<std::size_t>(dst_row - dw * bpp));
    }

    // Reads `src` rather than the filtered image, so the corners escape both the averaging and the
    // interpolation. If dw or dh is 1, corners coincide and the later copy wins.
    auto copyCorner = [&](int dx, int dy, int sx, int sy) {
        std::memcpy(dst + static_cast<std::size_t>(dy) * dst_row + dx * bpp,
                    src + static_cast<std::size_t>(sy) * src_row + sx * bpp, bpp);
    };
    copyCorner(0, 0, 0, 0);
    copyCorner(dw - 1, 0, sw - 1, 0);
    copyCorner(0, dh - 1, 0, sh - 1);
    copyCorner(dw - 1, dh - 1, sw - 1, sh - 1);
}
