// The working colour of every effect and its conversions to and from the
// host's pixel types. Channels are in the host's order: alpha, red, green,
// blue; float colours are straight (not premultiplied), nominally 0..1.
#pragma once

#include "AE_Effect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Lumora {

template <class T>
struct Color {
    T alpha{};
    T red{};
    T green{};
    T blue{};

    constexpr bool operator==(Color const&) const = default;
};

// ---- host pixel -> float colour --------------------------------------------

// v / 255.0f for every 8-bit value v, divided once here rather than per
// channel of every pixel.
inline constexpr std::array<float, 256> UNIT_OF_8 = [] {
    std::array<float, 256> table{};
    for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = static_cast<float>(v) / 255.0f;
    return table;
}();

constexpr Color<float> toFloat(PF_Pixel const& p) {
    return {UNIT_OF_8[p.alpha], UNIT_OF_8[p.red], UNIT_OF_8[p.green], UNIT_OF_8[p.blue]};
}

constexpr Color<float> toFloat(PF_Pixel16 const& p) {
    constexpr float k = 1.0f / 32768.0f;
    return {p.alpha * k, p.red * k, p.green * k, p.blue * k};
}

constexpr Color<float> toFloat(PF_PixelFloat const& p) { return {p.alpha, p.red, p.green, p.blue}; }

// ---- float colour -> host pixel --------------------------------------------
// Integer targets: c * max + 0.5, below 0 (or NaN) gives 0, above max gives
// max, else truncated. Float target: alpha clamped to 0..1 (NaN gives 0),
// colour channels copied.

constexpr std::uint8_t toChannel8(float c) {
    float const v = c * 255.0f + 0.5f;
    if (!(v > 0.0f)) return 0;
    if (v > 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

constexpr std::uint16_t toChannel16(float c) {
    float const v = c * 32768.0f + 0.5f;
    if (!(v > 0.0f)) return 0;
    if (v > 32768.0f) return 32768;
    return static_cast<std::uint16_t>(v);
}

constexpr float clampAlpha(float a) {
    if (!(a > 0.0f)) return 0.0f;
    return a > 1.0f ? 1.0f : a;
}

template <class Pixel>
constexpr Pixel toPixel(Color<float> const& c);

// With SSE2 the four channels go through toChannel8's steps side by side:
// the same products and sums, a maximum with 0 that takes 0 for NaN, a
// minimum with 255, the truncation, and a pack to bytes.
template <>
constexpr PF_Pixel toPixel<PF_Pixel>(Color<float> const& c) {
#if defined(__SSE2__)
    if (!std::is_constant_evaluated()) {
        __m128 v = _mm_setr_ps(c.alpha, c.red, c.green, c.blue);
        v = _mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), _mm_set1_ps(0.5f));
        v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
        __m128i const words = _mm_cvttps_epi32(v);
        __m128i const bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
        auto const packed = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        PF_Pixel p;
        std::memcpy(&p, &packed, sizeof p);
        return p;
    }
#endif
    return {toChannel8(c.alpha), toChannel8(c.red), toChannel8(c.green), toChannel8(c.blue)};
}

template <>
constexpr PF_Pixel16 toPixel<PF_Pixel16>(Color<float> const& c) {
    return {toChannel16(c.alpha), toChannel16(c.red), toChannel16(c.green), toChannel16(c.blue)};
}

template <>
constexpr PF_PixelFloat toPixel<PF_PixelFloat>(Color<float> const& c) {
    return {clampAlpha(c.alpha), c.red, c.green, c.blue};
}

// ---- mixing ----------------------------------------------------------------

// (1 - t) * a + t * b, channel by channel (alpha included).
constexpr Color<float> lerp(Color<float> const& a, Color<float> const& b, float t) {
    float const s = 1.0f - t;
    return {s * a.alpha + t * b.alpha, s * a.red + t * b.red, s * a.green + t * b.green,
            s * a.blue + t * b.blue};
}

// The colour with its red, green and blue multiplied by its alpha.
constexpr Color<float> premultiplied(Color<float> const& c) {
    return {c.alpha, c.red * c.alpha, c.green * c.alpha, c.blue * c.alpha};
}

}  // namespace Lumora
