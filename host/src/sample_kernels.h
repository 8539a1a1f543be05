// The pixel kernels behind the sampling suites, shared with transform_world so
// both read a source world the same way.
//
// Positions are 16.16 fixed point in the source world's pixel grid, pixel
// centres at integers. World pixels hold straight colour; interpolation is done
// on premultiplied colour and the result un-premultiplied. Pixels outside the
// world count as transparent black.
#pragma once

#include "AE_Effect.h"

#include <cmath>
#include <cstddef>

namespace lumora::host::sampling {

template <class P>
struct Depth;
template <>
struct Depth<PF_Pixel> {
    static constexpr PF_PixelFormat format = PF_PixelFormat_ARGB32;
    static constexpr double max = 255.0;
    static constexpr bool integer = true;
};
template <>
struct Depth<PF_Pixel16> {
    static constexpr PF_PixelFormat format = PF_PixelFormat_ARGB64;
    static constexpr double max = 32768.0;
    static constexpr bool integer = true;
};
template <>
struct Depth<PF_PixelFloat> {
    static constexpr PF_PixelFormat format = PF_PixelFormat_ARGB128;
    static constexpr double max = 1.0;
    static constexpr bool integer = false;
};

// Channel value of an output pixel: integer depths round half up and clamp to
// 0..max (NaN gives 0); float is stored as is.
template <class P>
auto channel(double v) {
    if constexpr (Depth<P>::integer) {
        using C = decltype(P{}.alpha);
        if (!(v > 0.0)) return C{0};
        if (v + 0.5 >= Depth<P>::max) return static_cast<C>(Depth<P>::max);
        // v + 0.5 is positive here, so truncation is the floor.
        return static_cast<C>(static_cast<long>(v + 0.5));
    } else {
        return static_cast<PF_FpShort>(v);
    }
}

// Premultiplied sum of weighted pixels.
struct Acc {
    double a = 0, r = 0, g = 0, b = 0;
    template <class P>
    void add(const P& p, double w) {
        double wa = w * static_cast<double>(p.alpha);
        a += wa;
        r += wa * static_cast<double>(p.red);
        g += wa * static_cast<double>(p.green);
        b += wa * static_cast<double>(p.blue);
    }
    template <class P>
    P result() const {
        if (a == 0.0) return P{};
        return P{channel<P>(a), channel<P>(r / a), channel<P>(g / a), channel<P>(b / a)};
    }
};

// The pixel at (x, y), or null outside the world.
template <class P>
const P* at(const PF_EffectWorld* w, long long x, long long y) {
    if (x < 0 || y < 0 || x >= w->width || y >= w->height) return nullptr;
    return reinterpret_cast<const P*>(reinterpret_cast<const char*>(w->data) +
                                      static_cast<std::ptrdiff_t>(y) * w->rowbytes) +
           x;
}

// The pixel at (x, y) of a point known to be inside the world.
template <class P>
const P* inside(const PF_EffectWorld* w, long long x, long long y) {
    return reinterpret_cast<const P*>(reinterpret_cast<const char*>(w->data) +
                                      static_cast<std::ptrdiff_t>(y) * w->rowbytes) +
           x;
}

// Floor of a 16.16 position and its fraction in 1/65536.
inline long long whole(PF_Fixed v) { return static_cast<long long>(v) >> 16; }
inline long long frac(PF_Fixed v) { return static_cast<long long>(v) & 0xFFFF; }

template <class P>
P nearest(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y) {
    // Round half up: floor(v + 1/2).
    long long ix = (static_cast<long long>(x) + 0x8000) >> 16;
    long long iy = (static_cast<long long>(y) + 0x8000) >> 16;
    const P* p = at<P>(w, ix, iy);
    return p ? *p : P{};
}

// Always inlined: the sampling suites' hot path calls it per sample, and a call
// costs more than its fast paths. bilinear below leaves the choice to the
// compiler (the world transform's row loop runs faster calling it).
template <class P>
[[gnu::always_inline]] inline P bilinearInline(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y) {
    long long x0 = whole(x), y0 = whole(y), fx = frac(x), fy = frac(y);
    if (fx == 0 && fy == 0) {  // on a pixel centre: that pixel, unchanged
        const P* p = at<P>(w, x0, y0);
        return p ? *p : P{};
    }
    if constexpr (Depth<P>::integer) {
        // Opaque neighbours inside the world: premultiplying changes nothing,
        // and the weighted sum in whole 2^-32 steps rounds to the same value
        // the general path computes. A neighbour of weight 0 (a fraction of 0)
        // is not read: it stands in for the pixel before it, so a point on the
        // last column or row takes this path too.
        long long const x1 = x0 + (fx != 0), y1 = y0 + (fy != 0);
        if (x0 >= 0 && y0 >= 0 && x1 < w->width && y1 < w->height) {
            const P* p00 = inside<P>(w, x0, y0);
            const P* p01 = inside<P>(w, x0, y1);
            const P* p10 = p00 + (x1 - x0);
            const P* p11 = p01 + (x1 - x0);
            constexpr auto opaque = static_cast<decltype(P{}.alpha)>(Depth<P>::max);
            // Nothing visible around the point: transparent.
            if (p00->alpha == 0 && p10->alpha == 0 && p01->alpha == 0 && p11->alpha == 0) return P{};
            if (p00->alpha == opaque && p10->alpha == opaque && p01->alpha == opaque &&
                p11->alpha == opaque) {
                using U = unsigned long long;
                U const ix = static_cast<U>(fx), iy = static_cast<U>(fy);
                U const w00 = (65536 - ix) * (65536 - iy), w10 = ix * (65536 - iy);
                U const w01 = (65536 - ix) * iy, w11 = ix * iy;
                using C = decltype(P{}.alpha);
                constexpr U half = U{1} << 31;
                return P{
                    opaque,
                    static_cast<C>(
                        (w00 * p00->red + w10 * p10->red + w01 * p01->red + w11 * p11->red + half) >> 32),
                    static_cast<C>(
                        (w00 * p00->green + w10 * p10->green + w01 * p01->green + w11 * p11->green + half) >>
                        32),
                    static_cast<C>(
                        (w00 * p00->blue + w10 * p10->blue + w01 * p01->blue + w11 * p11->blue + half) >>
                        32)};
            }
        }
    }
    if constexpr (!Depth<P>::integer) {
        // Neighbours inside the world, all transparent or all opaque: the
        // general path below reduces to these sums, added in the same order. A
        // neighbour of weight 0 stands in for the pixel before it, as above.
        long long const x1 = x0 + (fx != 0), y1 = y0 + (fy != 0);
        if (x0 >= 0 && y0 >= 0 && x1 < w->width && y1 < w->height) {
            const P* p00 = inside<P>(w, x0, y0);
            const P* p01 = inside<P>(w, x0, y1);
            const P* p10 = p00 + (x1 - x0);
            const P* p11 = p01 + (x1 - x0);
            if (p00->alpha == 0.0f && p10->alpha == 0.0f && p01->alpha == 0.0f && p11->alpha == 0.0f) {
                return P{};
            }
            if (p00->alpha == 1.0f && p10->alpha == 1.0f && p01->alpha == 1.0f && p11->alpha == 1.0f) {
                double const ax = static_cast<double>(65536 - fx) / 65536.0,
                             bx = static_cast<double>(fx) / 65536.0;
                double const ay = static_cast<double>(65536 - fy) / 65536.0,
                             by = static_cast<double>(fy) / 65536.0;
                double const w00 = ax * ay, w10 = bx * ay, w01 = ax * by, w11 = bx * by;
                // A fraction above 0 gives both weights of its axis (at least
                // 2^-16 each); a fraction of 0 leaves the second at 0 (both 0
                // is a pixel centre, above). So which terms the sum takes is
                // known from the fractions, with no test per term.
                auto sum = [&](float c00, float c10, float c01, float c11) {
                    double v = 0;
                    v += w00 * c00;
                    if (fx != 0) v += w10 * c10;
                    if (fy != 0) v += w01 * c01;
                    if (fx != 0 && fy != 0) v += w11 * c11;
                    return static_cast<PF_FpShort>(v);
                };
                return P{1.0f, sum(p00->red, p10->red, p01->red, p11->red),
                         sum(p00->green, p10->green, p01->green, p11->green),
                         sum(p00->blue, p10->blue, p01->blue, p11->blue)};
            }
        }
    }
    const double wx[2] = {static_cast<double>(65536 - fx) / 65536.0, static_cast<double>(fx) / 65536.0};
    const double wy[2] = {static_cast<double>(65536 - fy) / 65536.0, static_cast<double>(fy) / 65536.0};
    Acc acc;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            double wt = wx[i] * wy[j];
            if (wt == 0.0) continue;
            if (const P* p = at<P>(w, x0 + i, y0 + j)) acc.add(*p, wt);
        }
    }
    return acc.template result<P>();
}

template <class P>
P bilinear(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y) {
    return bilinearInline<P>(w, x, y);
}

}  // namespace lumora::host::sampling
