// The RGB565 pixel arithmetic every blender shares: conversion from 8-bit channels and the
// spread-word blend that mixes all three channels with one multiply and one shift.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

using ColorRGB = std::array<uint8_t, 3>;  // red, green, blue

constexpr uint32_t RGB565_SPREAD_MASK = 0x07E0F81F;

constexpr uint16_t rgb565(uint8_t red, uint8_t green, uint8_t blue)
{
    return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
}

// A 32-bit 0xAARRGGBB pixel narrowed to RGB565 (channels truncated).
constexpr uint16_t rgb565FromARGB(uint32_t argb)
{
    return static_cast<uint16_t>(((argb >> 8) & 0xF800) | ((argb >> 5) & 0x07E0) | ((argb >> 3) & 0x001F));
}

// Green moves to the upper half, leaving guard bits above every channel.
constexpr uint32_t spreadRGB565(uint16_t pixel)
{
    return (pixel | (static_cast<uint32_t>(pixel) << 16)) & RGB565_SPREAD_MASK;
}

constexpr uint16_t packRGB565(uint32_t spread)
{
    return static_cast<uint16_t>(spread | (spread >> 16));
}

// Moves `dst` towards `src` by weight/32 (weight 0..32); the subtraction wraps on purpose.
constexpr uint32_t blendSpread(uint32_t dst, uint32_t src, uint32_t weight)
{
    return (dst + ((weight * (src - dst)) >> 5)) & RGB565_SPREAD_MASK;
}

constexpr uint16_t blendRGB565(uint16_t dst, uint16_t src, uint32_t weight)
{
    return packRGB565(blendSpread(spreadRGB565(dst), spreadRGB565(src), weight));
}

// out[i] = blend(old[i], new[i], weight) for a row of n pixels with one weight.
inline void blendRowRGB565(uint16_t* out, const uint16_t* old_row, const uint16_t* new_row, int n, uint32_t weight)
{
    for (int i = 0; i < n; ++i)
        out[i] = blendRGB565(old_row[i], new_row[i], weight);
}

// As blendRowRGB565 with each pixel's weight looked up by its level.
inline void blendRowByLevels(uint16_t* out, const uint16_t* old_row, const uint16_t* new_row, const uint8_t* levels,
                             int n, const uint8_t* weight_of)
{
    for (int i = 0; i < n; ++i)
        out[i] = blendRGB565(old_row[i], new_row[i], weight_of[levels[i]]);
}

// The rows above from the old picture spread and the difference spread(new) − spread(old), both
// made once for a whole transition: blendSpread with the subtraction already done.
inline void blendSpreadRow(uint16_t* out, const uint32_t* old_spread, const uint32_t* difference, int n,
                           uint32_t weight)
{
    for (int i = 0; i < n; ++i)
        out[i] = packRGB565((old_spread[i] + ((weight * difference[i]) >> 5)) & RGB565_SPREAD_MASK);
}

inline void blendSpreadRowByLevels(uint16_t* out, const uint32_t* old_spread, const uint32_t* difference,
                                   const uint8_t* levels, int n, const uint8_t* weight_of)
{
    for (int i = 0; i < n; ++i)
        out[i] = packRGB565((old_spread[i] + ((weight_of[levels[i]] * difference[i]) >> 5)) & RGB565_SPREAD_MASK);
}

// Weight of a layer pixel: alpha byte times opacity (0..256), at most 31.
constexpr uint32_t layerWeight(uint8_t alpha, int opacity)
{
    return (static_cast<uint32_t>(alpha) * static_cast<uint32_t>(opacity)) >> 11;
}

// Two pixels of one 32-bit word (p0 | p1 << 16) scaled by weight/32 (weight 0..32), as blended
// onto black. With no subtraction no channel borrows from another, so the six channels split
// into two words of three, each with guard bits, and the result equals two single blends.
constexpr uint32_t PAIR_FIELDS_LOW = 0x07E0F81F;   // p0 blue, p0 red, p1 green
constexpr uint32_t PAIR_FIELDS_HIGH = 0xF81F07E0;  // p0 green, p1 blue, p1 red
constexpr uint32_t scalePairRGB565(uint32_t pair, uint32_t weight)
{
    const uint32_t low = ((weight * (pair & PAIR_FIELDS_LOW)) >> 5) & PAIR_FIELDS_LOW;
    const uint32_t high = (weight * ((pair >> 5) & (PAIR_FIELDS_HIGH >> 5))) & PAIR_FIELDS_HIGH;
    return low | high;
}

// Two pixels of one word moved towards two others by weight/32 (weight 0..32). Per channel
// d + floor(w·(s − d)/32) is exactly (w·s + (32 − w)·d) / 32, which never goes negative, so the
// two words of three fields from scalePairRGB565 serve here as well. A transition splits its two
// pictures into those fields once and blends every step from them.
struct FadePair {
    uint32_t old_low, old_high, new_low, new_high;
};

constexpr FadePair fadePair(uint32_t old_pair, uint32_t new_pair)
{
    return {old_pair & PAIR_FIELDS_LOW, (old_pair >> 5) & (PAIR_FIELDS_HIGH >> 5), new_pair & PAIR_FIELDS_LOW,
            (new_pair >> 5) & (PAIR_FIELDS_HIGH >> 5)};
}

constexpr uint32_t blendFadePair(const FadePair& pair, uint32_t weight)
{
    const uint32_t keep = 32 - weight;
    const uint32_t low = ((weight * pair.new_low + keep * pair.old_low) >> 5) & PAIR_FIELDS_LOW;
    const uint32_t high = (weight * pair.new_high + keep * pair.old_high) & PAIR_FIELDS_HIGH;
    return low | high;
}

constexpr uint32_t blendPairRGB565(uint32_t dst, uint32_t src, uint32_t weight)
{
    return blendFadePair(fadePair(dst, src), weight);
}

// blend_at(0 .. count − 1) four at a time: the handheld's compiler does not unroll, and the
// loop's own count and branch would otherwise cost a fifth of each step.
template <typename BlendAt>
[[gnu::always_inline]] inline void inFours(int count, BlendAt blend_at)
{
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        blend_at(i);
        blend_at(i + 1);
        blend_at(i + 2);
        blend_at(i + 3);
    }
    for (; i < count; ++i)
        blend_at(i);
}

// Pixels [from, from + n) of a row kept as pixel pairs (pixel x in pair x / 2) onto d[0 .. n):
// blend(two target pixels as one word, their pair) gives the two new ones. A pixel left alone at
// either end is blended as half of its pair's word.
template <typename Pair, typename Blend>
[[gnu::always_inline]] inline void blendPixelPairs(uint16_t* d, const Pair* row, int from, int n, Blend blend)
{
    if (n <= 0)
        return;
    const Pair* pairs = row + from / 2;
    if (from % 2 != 0) {
        *d = static_cast<uint16_t>(blend(static_cast<uint32_t>(*d) << 16, *pairs) >> 16);
        ++d;
        ++pairs;
        --n;
    }
    const int count = n / 2;
    inFours(count, [&](int i) {
        uint32_t both;
        std::memcpy(&both, d + 2 * i, sizeof both);
        both = blend(both, pairs[i]);
        std::memcpy(d + 2 * i, &both, sizeof both);
    });
    if (n % 2 != 0)
        d[n - 1] = static_cast<uint16_t>(blend(d[n - 1], pairs[count]));
}

// Columns [from, from + n) of a row of fade pairs blended into out[0 .. n).
inline void blendFadeRow(uint16_t* out, const FadePair* row, int from, int n, uint32_t weight)
{
    blendPixelPairs(out, row, from, n, [weight](uint32_t, const FadePair& pair) { return blendFadePair(pair, weight); });
}

// The pixels d[0], d[1] blended with s[0], s[1] at one weight, as one word.
inline void blendPairAt(uint16_t* d, const uint16_t* s, uint32_t weight)
{
    uint32_t dst, src;
    std::memcpy(&dst, d, sizeof dst);
    std::memcpy(&src, s, sizeof src);
    dst = blendPairRGB565(dst, src, weight);
    std::memcpy(d, &dst, sizeof dst);
}

// Eight pixels of mixed alpha; neighbours of one weight, as soft edges often have, go as a pair.
inline void blendEightMixed(uint16_t* d, const uint16_t* s, const uint8_t* a, const uint32_t* weight_of)
{
    for (int k = 0; k < 8; k += 2) {
        const uint32_t first = weight_of[a[k]], second = weight_of[a[k + 1]];
        if (first != second || first > 32) {
            d[k] = blendRGB565(d[k], s[k], first);
            d[k + 1] = blendRGB565(d[k + 1], s[k + 1], second);
        } else if (first != 0) {
            blendPairAt(d + k, s + k, first);
        }
    }
}

// A layer row onto a row of the target: d[i] = blend(d[i], s[i], weight_of[a[i]]). Eight
// transparent pixels at a time are passed over, since weight 0 leaves the target as it is, and
// pixels of one weight go two a word.
inline void blendLayerRow(uint16_t* d, const uint16_t* s, const uint8_t* a, int n, const uint32_t* weight_of)
{
    const uint32_t opaque_weight = weight_of[255];
    const bool pairs = opaque_weight <= 32;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, a + i, sizeof eight);
        if (eight == 0)
            continue;
        if (eight == ~uint64_t{0} && pairs) {
            for (int k = i; k < i + 8; k += 2)
                blendPairAt(d + k, s + k, opaque_weight);
            continue;
        }
        blendEightMixed(d + i, s + i, a + i, weight_of);
    }
    for (; i < n; ++i)
        d[i] = blendRGB565(d[i], s[i], weight_of[a[i]]);
}

// The same row as blended onto black, whatever the target held. Opaque stretches share one
// weight and go two pixels a word.
inline void layerRowOverBlack(uint16_t* d, const uint16_t* s, const uint8_t* a, int n, const uint32_t* weight_of)
{
    const uint32_t opaque_weight = weight_of[255];
    int i = 0;
    if (opaque_weight <= 32) {
        for (; i + 8 <= n; i += 8) {
            uint64_t eight;
            std::memcpy(&eight, a + i, sizeof eight);
            if (eight != ~uint64_t{0}) {
                for (int k = i; k < i + 8; ++k)
                    d[k] = blendRGB565(0, s[k], weight_of[a[k]]);
                continue;
            }
            for (int k = i; k < i + 8; k += 2) {
                uint32_t pair;
                std::memcpy(&pair, s + k, sizeof pair);
                pair = scalePairRGB565(pair, opaque_weight);
                std::memcpy(d + k, &pair, sizeof pair);
            }
        }
    }
    for (; i < n; ++i)
        d[i] = blendRGB565(0, s[i], weight_of[a[i]]);
}

// The same blends with the source side worked out once per image, two pixels a word as above
// but each with its own weight: a field of the first pixel is kept by its 32 − weight, one of the
// second by the second's, and the sums stay within each field's guard bits as before.
constexpr uint32_t FIRST_OF_LOW = 0x0000F81F, SECOND_OF_LOW = 0x07E00000;    // of PAIR_FIELDS_LOW
constexpr uint32_t FIRST_OF_HIGH = 0x0000003F, SECOND_OF_HIGH = 0x07C0F800;  // of PAIR_FIELDS_HIGH >> 5

struct SoftPair {
    uint32_t low, high;  // weight × colour, in the fields of each word
    uint8_t keep_first, keep_second;
};

constexpr SoftPair softPair(uint16_t first, uint32_t first_weight, uint16_t second, uint32_t second_weight)
{
    const uint32_t pair = first | static_cast<uint32_t>(second) << 16, shifted = pair >> 5;
    return {first_weight * (pair & FIRST_OF_LOW) + second_weight * (pair & SECOND_OF_LOW),
            first_weight * (shifted & FIRST_OF_HIGH) + second_weight * (shifted & SECOND_OF_HIGH),
            static_cast<uint8_t>(32 - first_weight), static_cast<uint8_t>(32 - second_weight)};
}

constexpr uint32_t blendSoftPair(uint32_t dst, const SoftPair& source)
{
    const uint32_t low =
        ((source.low + source.keep_first * (dst & FIRST_OF_LOW) + source.keep_second * (dst & SECOND_OF_LOW)) >> 5) &
        PAIR_FIELDS_LOW;
    const uint32_t shifted = dst >> 5;
    const uint32_t high =
        (source.high + source.keep_first * (shifted & FIRST_OF_HIGH) + source.keep_second * (shifted & SECOND_OF_HIGH)) &
        PAIR_FIELDS_HIGH;
    return low | high;
}

// A pixel pair at the opaque layer weight 31 keeps 1/32 of the target: the two source words of
// blendPairRGB565 multiplied by 31 ahead, and the target's part added as it is.
constexpr uint32_t OPAQUE_LAYER_WEIGHT = 31;
struct WeightedPair {
    uint32_t low, high;
};

constexpr WeightedPair weightedOpaquePair(uint32_t pair)
{
    return {OPAQUE_LAYER_WEIGHT * (pair & PAIR_FIELDS_LOW), OPAQUE_LAYER_WEIGHT * ((pair >> 5) & (PAIR_FIELDS_HIGH >> 5))};
}

constexpr uint32_t blendWeightedOpaquePair(uint32_t dst, WeightedPair source)
{
    const uint32_t low = ((source.low + (dst & PAIR_FIELDS_LOW)) >> 5) & PAIR_FIELDS_LOW;
    const uint32_t high = (source.high + ((dst >> 5) & (PAIR_FIELDS_HIGH >> 5))) & PAIR_FIELDS_HIGH;
    return low | high;
}
