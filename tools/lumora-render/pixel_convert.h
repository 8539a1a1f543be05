// Pixels between host worlds and file values: straight and premultiplied
// alpha, host pixels from file values read as floats, and the rows written
// to a file (with the channel layout the world needs).
#pragma once

#include "image_io.h"
#include "image_io_internal.h"
#include "pixels.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace lumora::render::io {

// Colour of fully transparent pixels stays as it is.
inline void unpremultiply(float* px) {
    float a = px[3];
    if (a > 0.0f && a != 1.0f) {
        for (int c = 0; c < 3; ++c) px[c] /= a;
    }
}

inline void premultiply(float* px) {
    for (int c = 0; c < 3; ++c) px[c] *= px[3];
}

// A host pixel from straight float RGBA read from a file whose integer
// channels ran 0..sourceMax (0 for a float file).
template <class Pixel>
Pixel hostPixel(const float* s, uint32_t sourceMax) {
    if constexpr (std::is_same_v<Pixel, PF_PixelFloat>) {
        return Pixel{s[3], s[0], s[1], s[2]};
    } else {
        using C = decltype(Pixel{}.alpha);
        constexpr uint32_t max = std::is_same_v<Pixel, PF_Pixel> ? kFile8Max : kHost16Max;
        auto q = [&](float f) { return static_cast<C>(toHostChannel(f, sourceMax, max)); };
        return Pixel{q(s[3]), q(s[0]), q(s[1]), q(s[2])};
    }
}

inline float toFloat(A_u_char v) { return host8ToFloat(v); }
inline float toFloat(A_u_short v) { return host16ToFloat(v); }
inline float toFloat(float v) { return v; }
inline uint8_t to8(A_u_char v) { return host8ToFile8(v); }
inline uint8_t to8(A_u_short v) { return host16ToFile8(v); }
inline uint8_t to8(float v) { return floatToFile8(v); }
inline uint16_t to16(A_u_char v) { return host8ToFile16(v); }
inline uint16_t to16(A_u_short v) { return host16ToFile16(v); }
inline uint16_t to16(float v) { return floatToFile16(v); }

template <class Out, class In>
Out convert(In v) {
    if constexpr (std::is_same_v<Out, uint8_t>) {
        return to8(v);
    } else if constexpr (std::is_same_v<Out, uint16_t>) {
        return to16(v);
    } else {
        return toFloat(v);
    }
}

template <class Pixel>
constexpr auto opaqueAlpha() {
    if constexpr (std::is_same_v<Pixel, PF_Pixel>) return A_u_char{255};
    else if constexpr (std::is_same_v<Pixel, PF_Pixel16>) return A_u_short{kHost16Max};
    else return 1.0f;
}

// Calls f(Pixel{}) with the pixel type of worlds of `format` (float for any
// but 8 and 16 bits).
template <class F>
decltype(auto) withPixelType(PF_PixelFormat format, F&& f) {
    switch (format) {
        case PF_PixelFormat_ARGB32: return f(PF_Pixel{});
        case PF_PixelFormat_ARGB64: return f(PF_Pixel16{});
        default: return f(PF_PixelFloat{});
    }
}

// Calls f(T{}) with the type of the values a writer is handed as `type`:
// uint8_t, uint16_t, or float for any other.
template <class F>
decltype(auto) withValueType(OIIO::TypeDesc type, F&& f) {
    if (type == OIIO::TypeDesc::UINT8) return f(uint8_t{});
    if (type == OIIO::TypeDesc::UINT16) return f(uint16_t{});
    return f(float{});
}

// Whether every alpha value handed to a writer as Out is full (a world
// alpha just short of opaque is full once it is 8 bits).
template <class Out>
bool handedAlphaFull(const PF_EffectWorld& world, PF_PixelFormat format) {
    constexpr Out full = std::is_same_v<Out, float> ? Out{1} : std::numeric_limits<Out>::max();
    return withPixelType(format, [&](auto pixel) {
        using Pixel = decltype(pixel);
        for (int y = 0; y < world.height; ++y) {
            const Pixel* p = rowOf<Pixel>(world, y);
            for (int x = 0; x < world.width; ++x) {
                if (!(convert<Out>(p[x].alpha) == full)) return false;
            }
        }
        return true;
    });
}

// Widens the layout where the world needs it: colour where a pixel is not
// gray, alpha where one is not opaque.
template <class Pixel>
Layout layoutFor(const PF_EffectWorld& world, Layout wanted) {
    Layout l = wanted;
    for (int y = 0; y < world.height && (l.gray || !l.alpha); ++y) {
        const Pixel* p = rowOf<Pixel>(world, y);
        for (int x = 0; x < world.width; ++x, ++p) {
            if (l.gray && !(p->red == p->green && p->green == p->blue)) l.gray = false;
            if (!l.alpha && !(p->alpha == opaqueAlpha<Pixel>())) l.alpha = true;
        }
    }
    return l;
}

// One row of the file: colour channels (one for gray), then alpha when
// written; premultiplied colour is multiplied by alpha to `alphaPower`.
template <class Out, class Pixel>
void gatherRow(const PF_EffectWorld& world, int y, bool gray, bool alpha, bool premultiplied, Out* out,
               double alphaPower = 1.0) {
    const Pixel* p = rowOf<Pixel>(world, y);
    const bool powered = alphaPower != 1.0;
    for (int x = 0; x < world.width; ++x, ++p) {
        if (premultiplied) {
            const float a =
                powered ? static_cast<float>(std::pow(toFloat(p->alpha), alphaPower)) : toFloat(p->alpha);
            *out++ = convert<Out>(toFloat(p->red) * a);
            if (!gray) {
                *out++ = convert<Out>(toFloat(p->green) * a);
                *out++ = convert<Out>(toFloat(p->blue) * a);
            }
        } else {
            *out++ = convert<Out>(p->red);
            if (!gray) {
                *out++ = convert<Out>(p->green);
                *out++ = convert<Out>(p->blue);
            }
        }
        if (alpha) *out++ = convert<Out>(p->alpha);
    }
}

// Rows y0..y1 (exclusive) of the file, one after another: what the writer is
// handed, and what the file must read back as.
template <class Out>
void gatherRows(const PF_EffectWorld& world, PF_PixelFormat format, Layout layout, bool premultiplied, int y0,
                int y1, Out* out, double alphaPower = 1.0) {
    const std::size_t rowValues =
        static_cast<std::size_t>(world.width) * static_cast<std::size_t>(layout.channels());
    withPixelType(format, [&](auto pixel) {
        for (int y = y0; y < y1; ++y, out += rowValues) {
            gatherRow<Out, decltype(pixel)>(world, y, layout.gray, layout.alpha, premultiplied, out,
                                            alphaPower);
        }
    });
}

}  // namespace lumora::render::io
