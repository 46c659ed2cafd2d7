// The SPB and LZSS encoders: the exact inverses of the readers' decoders, bit streams written most
// significant bit first.
#include "archive/Encoders.h"

#include <array>
#include <cstdint>

namespace {

// Turns pixels or plain bytes into the bit streams that decodeSPB and decodeLZSS read back. Both
// encoders append fields of varying width to a BitWriter and return the bytes that finish() hands
// over. SPB codes three colour planes one after another as steps between neighbouring values. LZSS
// walks the input once and emits literals or references into a window numbered as the decoder
// numbers it, so constants and field widths must change on both sides together.
class BitWriter {
public:
    void put(unsigned value, int n)
    {
        for (int bit = n - 1; bit >= 0; --bit) {
            current = static_cast<unsigned char>(current << 1 | ((value >> bit) & 1));
            if (++count == 8) {
                bytes.push_back(current);
                current = 0;
                count = 0;
            }
        }
    }
    // Pads the last byte with low zero bits, so a leftover 101 becomes 0xA0, and moves the bytes
    // out; call it once, after the last put.
    std::vector<unsigned char> finish()
    {
        if (count > 0)
            bytes.push_back(static_cast<unsigned char>(current << (8 - count)));
        count = 0;
        return std::move(bytes);
    }

private:
    std::vector<unsigned char> bytes;
    unsigned char current = 0;
    int count = 0;
};

constexpr int LZSS_START_POSITION = 239;
constexpr std::size_t LZSS_MIN_MATCH = 2;
constexpr std::size_t LZSS_MAX_MATCH = 17;
constexpr std::size_t LZSS_WINDOW = 256;

// Signed step from one byte value to the next, in -127 … 128.
int spbStep(int from, int to)
{
    // Wraps modulo 256 as the decoder's sums do: 250 to 4 is +10, 4 to 250 is -10.
    int d = (to - from) & 0xFF;
    return d > 128 ? d - 256 : d;
}

// Bits one SPB step needs: m bits hold steps from -(2^(m-1) - 1) to 2^(m-1); 8 means a raw byte.
int spbBits(int step)
{
    // Zero uses up one of the non-positive codes, so 4 fits in 3 bits while -4 needs 4.
    int m = 1;
    while (m < 8 && (step > (1 << (m - 1)) || -step > (1 << (m - 1)) - 1))
        ++m;
    return m;
}

// Needs a plane of at least one byte, because the first value is stored raw before the groups of
// four.
void encodeSpbPlane(BitWriter& out, const std::vector<unsigned char>& plane)
{
    int value = plane[0];
    out.put(value, 8);
    for (std::size_t i = 1; i < plane.size(); i += 4) {
        std::array<int, 4> group;
        // A short last group repeats the final value; the decoder has room for the surplus.
        for (std::size_t j = 0; j < 4; ++j)
            group[j] = i + j < plane.size() ? plane[i + j] : (j == 0 ? value : group[j - 1]);
        int m = 0;
        int previous = value;
        for (int target : group) {
            int step = spbStep(previous, target);
            if (step != 0)
                m = std::max(m, spbBits(step));
            previous = target;
        }
        if (m == 0) {
            out.put(0, 3);
            continue;
        }
        // Widths 3 to 8 become codes 1 to 6; code 7 and one more bit select width 1 or 2.
        if (m <= 2) {
            out.put(7, 3);
            out.put(m - 1, 1);
        } else {
            out.put(m - 2, 3);
        }
        for (int target : group) {
            int step = spbStep(value, target);
            // Odd codes add and even codes subtract: at 3 bits, step 3 is sent as 5 and step -3 as
            // 6.
            if (m == 8)
                out.put(target, 8);
            else
                out.put(step > 0 ? ((step - 1) << 1 | 1) : (-step) << 1, m);
            value = target;
        }
    }
}

}  // namespace

std::vector<unsigned char> encodeSPB(unsigned width, unsigned height, const unsigned char* pixels)
{
    BitWriter out;
    out.put(width, 16);
    out.put(height, 16);
    const std::size_t count = static_cast<std::size_t>(width) * height;
    // An empty picture still needs one value per plane, since encodeSpbPlane reads plane[0].
    std::vector<unsigned char> plane(count == 0 ? 1 : count, 0);
    for (int channel = 0; channel < 3; ++channel) {
        for (std::size_t y = 0; y < height; ++y)
            for (std::size_t x = 0; x < width; ++x) {
                // Odd rows run right to left, so the step between rows joins vertically adjacent
                // pixels.
                std::size_t column = y % 2 == 0 ? x : width - 1 - x;
                plane[y * width + x] = pixels[(y * width + column) * 3 + channel];
            }
        encodeSpbPlane(out, plane);
    }
    return out.finish();
}

std::vector<unsigned char> encodeLZSS(const unsigned char* data, std::size_t size)
{
    BitWriter out;
    // Candidate positions chained by the two bytes that start them; only the last 256 count.
    std::vector<std::int64_t> head(65536, -1);
    std::array<std::int64_t, LZSS_WINDOW> previous;
    previous.fill(-1);
    // Holds both bytes in full, so candidates in a chain match at least two bytes; needs i + 1 <
    // size.
    auto hashAt = [&](std::size_t i) { return data[i] << 8 | data[i + 1]; };

    std::size_t i = 0;
    while (i < size) {
        std::size_t best_length = 0;
        std::size_t best_start = 0;
        if (i + LZSS_MIN_MATCH <= size) {
            std::size_t limit = std::min(LZSS_MAX_MATCH, size - i);
            for (std::int64_t j = head[hashAt(i)]; j >= 0 && i - j <= LZSS_WINDOW; j = previous[j % LZSS_WINDOW]) {
                std::size_t length = 0;
                // The match may run past i, because the decoder stores a copied byte before it
                // fetches the next.
                while (length < limit && data[j + length] == data[i + length])
                    ++length;
                if (length > best_length) {
                    best_length = length;
                    best_start = static_cast<std::size_t>(j);
                    if (length == limit)
                        break;
                }
                if (previous[j % LZSS_WINDOW] >= j)
                    break;
            }
        }
        std::size_t step = 1;
        if (best_length >= LZSS_MIN_MATCH) {
            out.put(0, 1);
            // The decoder puts output byte p into slot (239 + p) & 0xFF, so a match starting at
            // byte 20 is sent as slot 3.
            out.put((LZSS_START_POSITION + best_start) & 0xFF, 8);
            out.put(static_cast<unsigned>(best_length - LZSS_MIN_MATCH), 4);
            step = best_length;
        } else {
            out.put(1, 1);
            out.put(data[i], 8);
        }
        // Positions inside a match are chained too, so that later matches can start there.
        for (std::size_t k = 0; k < step; ++k, ++i) {
            if (i + 1 < size) {
                int hash = hashAt(i);
                previous[i % LZSS_WINDOW] = head[hash];
                head[hash] = static_cast<std::int64_t>(i);
            }
        }
    }
    return out.finish();
}
