// Conversions of a float colour between RGB and the hue-based models HLS and
// HSB. Results travel in a Color<float> with the colour slots reused:
//   HLS {alpha, hue, lightness, saturation}, HSB {alpha, hue, saturation, brightness}.
// Hue is in degrees, [0, 360) on output. Alpha passes through unchanged. All
// arithmetic is single precision; values outside 0..1 (float worlds) go
// through the same formulas without clamping.
#pragma once

#include "lumora/color/color.h"

#include <cmath>
#include <type_traits>

namespace Lumora::Colorsys {

namespace detail {

constexpr float max3(float r, float g, float b) {
    float m = r;
    if (g > m) m = g;
    if (b > m) m = b;
    return m;
}

constexpr float min3(float r, float g, float b) {
    float m = r;
    if (g < m) m = g;
    if (b < m) m = b;
    return m;
}

// fmodf into [0, 360).
inline float wrapDegrees(float h) {
    h = std::fmod(h, 360.0f);
    if (h < 0.0f) h += 360.0f;
    return h;
}

// Hue in degrees of the channel holding the maximum; ties go to red, then
// green. 0 for a grey.
inline float hue(float r, float g, float b, float max, float min) {
    if (max == min) return 0.0f;
    float const d = max - min;
    float h;
    if (r == max) {
        h = (g - b) * 60.0f / d;
    } else if (g == max) {
        h = (b - r) * 60.0f / d + 120.0f;
    } else {
        h = (r - g) * 60.0f / d + 240.0f;
    }
    return wrapDegrees(h);
}

// One channel of the two-level HLS reconstruction, read at hue x (degrees).
inline float hlsChannel(float m1, float m2, float x) {
    x = wrapDegrees(x);
    if (x < 60.0f) return m1 + (m2 - m1) * x / 60.0f;
    if (x < 180.0f) return m2;
    if (x < 240.0f) return m1 + (m2 - m1) * (240.0f - x) / 60.0f;
    return m1;  // x >= 240, and a NaN hue
}

}  // namespace detail

// {alpha, red, green, blue} -> {alpha, hue, lightness, saturation}.
inline Color<float> rgbToHls(Color<float> const& rgb) {
    float const max = detail::max3(rgb.red, rgb.green, rgb.blue);
    float const min = detail::min3(rgb.red, rgb.green, rgb.blue);
    float const l = (min + max) * 0.5f;
    if (max == min) return {rgb.alpha, 0.0f, l, 0.0f};
    float const d = max - min;
    // Float colours can make the denominator 0 (e.g. {1.5, 0.5, 0.5}); such
    // a colour counts as unsaturated rather than infinitely saturated.
    float const denominator = l < 0.5f ? max + min : 2.0f - max - min;
    float const s = denominator == 0.0f ? 0.0f : d / denominator;
    return {rgb.alpha, detail::hue(rgb.red, rgb.green, rgb.blue, max, min), l, s};
}

// {alpha, red, green, blue} -> {alpha, hue, saturation, brightness}.
inline Color<float> rgbToHsb(Color<float> const& rgb) {
    float const max = detail::max3(rgb.red, rgb.green, rgb.blue);
    float const min = detail::min3(rgb.red, rgb.green, rgb.blue);
    float const s = max == 0.0f ? 0.0f : (max - min) / max;
    return {rgb.alpha, detail::hue(rgb.red, rgb.green, rgb.blue, max, min), s, max};
}

// {alpha, hue, lightness, saturation} -> {alpha, red, green, blue}. Lightness
// is clamped to 0..1 and saturation to at most 1; a saturation of 0 or below
// gives grey. A NaN lightness counts as 0, a NaN saturation as grey.
template <class T>
Color<T> hlsToRgb(Color<T> const& hls) {
    static_assert(std::is_same_v<T, float>, "hlsToRgb works on float colours");
    float const h = detail::wrapDegrees(hls.red);
    float l = hls.green;
    if (!(l > 0.0f)) l = 0.0f;
    if (l > 1.0f) l = 1.0f;
    float s = hls.blue;
    if (!(s > 0.0f)) return {hls.alpha, l, l, l};
    if (s > 1.0f) s = 1.0f;
    float const m2 = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
    float const m1 = 2.0f * l - m2;
    return {hls.alpha, detail::hlsChannel(m1, m2, h + 120.0f), detail::hlsChannel(m1, m2, h),
            detail::hlsChannel(m1, m2, h - 120.0f)};
}

}  // namespace Lumora::Colorsys
