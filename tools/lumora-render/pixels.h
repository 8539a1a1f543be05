// Channel conversions between image files and host worlds.
//
// File integer channels run 0..255 or 0..65535, host channels 0..255 (8-bit),
// 0..32768 (16-bit, white is 32768) or 0..1 floats. Integer to integer
// conversions are exact: round(v * to / from), halves up. Float to integer
// conversions are defined for every input: NaN gives 0, values outside 0..1
// saturate.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora::render {

inline constexpr uint32_t kFile8Max = 255;
inline constexpr uint32_t kFile16Max = 65535;
inline constexpr uint32_t kHost16Max = 32768;

// round(v * to / from) for 0 <= v <= from, halves rounded up; v above `from`
// is taken as `from`.
constexpr uint32_t rescale(uint32_t v, uint32_t from, uint32_t to) {
    uint64_t x = std::min(v, from);
    return static_cast<uint32_t>((x * to * 2 + from) / (2 * static_cast<uint64_t>(from)));
}

// round(f * max) with NaN -> 0 and f clamped to 0..1.
inline uint32_t quantize(float f, uint32_t max) {
    if (!(f > 0.0f)) return 0;  // NaN, zero and negatives
    if (f >= 1.0f) return max;
    return static_cast<uint32_t>(std::floor(static_cast<double>(f) * max + 0.5));
}

// A float channel read from a file whose integer channels ran 0..sourceMax
// (0 for a float file), as a host channel 0..hostMax. An integer source is
// first put back on its own grid, so its values convert exactly.
inline uint32_t toHostChannel(float f, uint32_t sourceMax, uint32_t hostMax) {
    if (sourceMax == 0 || sourceMax == hostMax) return quantize(f, hostMax);
    return rescale(quantize(f, sourceMax), sourceMax, hostMax);
}

// ---- host channel -> file channel
inline uint8_t host8ToFile8(uint8_t v) { return v; }
inline uint16_t host8ToFile16(uint8_t v) { return static_cast<uint16_t>(v * 257u); }
inline float host8ToFloat(uint8_t v) { return static_cast<float>(v) / 255.0f; }

inline uint8_t host16ToFile8(uint16_t v) { return static_cast<uint8_t>(rescale(v, kHost16Max, kFile8Max)); }
inline uint16_t host16ToFile16(uint16_t v) {
    return static_cast<uint16_t>(rescale(v, kHost16Max, kFile16Max));
}
inline float host16ToFloat(uint16_t v) { return static_cast<float>(v) / static_cast<float>(kHost16Max); }

inline uint8_t floatToFile8(float f) { return static_cast<uint8_t>(quantize(f, kFile8Max)); }
inline uint16_t floatToFile16(float f) { return static_cast<uint16_t>(quantize(f, kFile16Max)); }

// ---- file channel -> host channel (integer files read directly)
inline uint16_t file16ToHost16(uint16_t v) {
    return static_cast<uint16_t>(rescale(v, kFile16Max, kHost16Max));
}

}  // namespace lumora::render
