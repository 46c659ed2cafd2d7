// Line ends and line-starting stars found 64 bytes at a time: stars are rare enough that a block
// without one costs only the comparisons, and line ends are summed in byte counters.
#include "script/LabelStarScanner.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "script/ScriptChars.h"

namespace {

// Bits set in x; the builtin would be a library call on processors without the instruction.
inline int countBits(uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// A star starts a line when only blanks stand between it and a line end or the buffer start.
bool startsLine(const char* begin, const char* star)
{
    const char* p = star;
    while (p > begin && isBlank(p[-1])) --p;
    return p == begin || p[-1] == '\n';
}

#if defined(__SSE2__)
uint64_t byteMask(__m128i a, __m128i b, __m128i c, __m128i d)
{
    auto bits = [](__m128i v) { return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v))); };
    return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
}

int sumByteCounters(__m128i counters)
{
    __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
}
#endif

}  // namespace

void LabelStarScanner::noteIfLineStart(const char* begin, const char* star, int line)
{
    if (startsLine(begin, star)) stars_.push_back({static_cast<uint32_t>(star - begin), line});
}

void LabelStarScanner::scanTo(const char* begin, size_t end)
{
    const char* p = begin + scanned_;
    scanBlocks(begin, p, begin + end);
    for (; p < begin + end; ++p) {
        if (*p == '\n')
            ++lines_;
        else if (*p == '*')
            noteIfLineStart(begin, p, lines_);
        else if (*p == '\r')
            noteCarriageReturn(static_cast<size_t>(p - begin));
    }
    scanned_ = end;
}

void LabelStarScanner::noteCarriageReturn(size_t offset)
{
    first_carriage_return_ = std::min(first_carriage_return_, offset);
}

void LabelStarScanner::rewindTo(const char* begin, size_t offset)
{
    if (offset >= scanned_)
        return;
    while (!stars_.empty() && stars_.back().offset >= offset)
        stars_.pop_back();
    // Lines are counted again from the last star kept, whose line is known.
    const size_t from = stars_.empty() ? 0 : stars_.back().offset;
    lines_ = stars_.empty() ? 0 : stars_.back().line;
    lines_ += static_cast<int>(std::count(begin + from, begin + offset, '\n'));
    scanned_ = offset;
    if (first_carriage_return_ >= offset)
        first_carriage_return_ = NO_CARRIAGE_RETURN;
}

void LabelStarScanner::scanBlocks([[maybe_unused]] const char* begin, [[maybe_unused]] const char*& at,
                                  [[maybe_unused]] const char* end)
{
#if defined(__SSE2__)
    // A local position: stored through the reference, it would be written back, and the bytes read
    // again, on every block.
    const char* p = at;
    const __m128i nl = _mm_set1_epi8('\n'), star = _mm_set1_epi8('*'), cr = _mm_set1_epi8('\r');
    auto load = [](const char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
    while (end - p >= 64) {
        // A byte counter takes at most 4 line ends a block, so 63 blocks fit before it is summed.
        size_t blocks = std::min<size_t>(static_cast<size_t>(end - p) / 64, 63);
        __m128i counters = _mm_setzero_si128();
        for (; blocks > 0; --blocks, p += 64) {
            __m128i v0 = load(p), v1 = load(p + 16), v2 = load(p + 32), v3 = load(p + 48);
            __m128i n0 = _mm_cmpeq_epi8(v0, nl), n1 = _mm_cmpeq_epi8(v1, nl), n2 = _mm_cmpeq_epi8(v2, nl),
                    n3 = _mm_cmpeq_epi8(v3, nl);
            __m128i s0 = _mm_cmpeq_epi8(v0, star), s1 = _mm_cmpeq_epi8(v1, star), s2 = _mm_cmpeq_epi8(v2, star),
                    s3 = _mm_cmpeq_epi8(v3, star);
            // Carriage returns ride along with the stars: the reader normalises from the first.
            const __m128i r = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v0, cr), _mm_cmpeq_epi8(v1, cr)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v2, cr), _mm_cmpeq_epi8(v3, cr)));
            if (_mm_movemask_epi8(r)) [[unlikely]] {
                for (int i = 0; i < 64; ++i)
                    if (p[i] == '\r') {
                        noteCarriageReturn(static_cast<size_t>(p + i - begin));
                        break;
                    }
            }
            if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3)))) [[unlikely]] {
                // Most stars stand inside a line (a product, a jump to a label): the line is
                // counted only for those that start one.
                for (uint64_t stars = byteMask(s0, s1, s2, s3); stars; stars &= stars - 1) {
                    const int i = __builtin_ctzll(stars);
                    if (!startsLine(begin, p + i)) continue;
                    const uint64_t line_ends_before = byteMask(n0, n1, n2, n3) & ((1ull << i) - 1);
                    const int line = lines_ + sumByteCounters(counters) + countBits(line_ends_before);
                    stars_.push_back({static_cast<uint32_t>(p + i - begin), line});
                }
            }
            // A matching byte is all ones, minus one: subtracting it counts one line end.
            counters = _mm_sub_epi8(_mm_sub_epi8(counters, n0), n1);
            counters = _mm_sub_epi8(_mm_sub_epi8(counters, n2), n3);
        }
        lines_ += sumByteCounters(counters);
    }
    at = p;
#endif
}
