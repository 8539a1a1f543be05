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
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The general bilinear step: the (up to) four neighbours premultiplied,
// weighted and summed, pixels outside the world transparent. Out of line: the
// fast paths of bilinearInline take nearly every sample of a picture.
template <class P>
[[gnu::noinline]] P bilinearGeneral(const PF_EffectWorld* w, long long x0, long long y0, long long fx,
                                    long long fy) {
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

// Whether all four integer alphas are `v`: one test of the bits that differ.
template <class C>
inline bool allEqual(C a, C b, C c, C d, C v) {
    return ((a ^ v) | (b ^ v) | (c ^ v) | (d ^ v)) == 0;
}
// The bilinear sample of four opaque integer pixels at fractions fx, fy (in
// 1/65536, not both 0): premultiplying changes nothing, and the weighted sum
// in whole 2^-32 steps, (sum of w_ij p_ij + 2^31) >> 32 with w00 = (65536 -
// fx)(65536 - fy), w10 = fx (65536 - fy), w01 = (65536 - fx) fy, w11 = fx fy,
// rounds to the same value the general step computes.
template <class P>
[[gnu::always_inline]] inline P opaqueBilinear(const P* p00, const P* p10, const P* p01, const P* p11,
                                               unsigned fx, unsigned fy) {
    using U = unsigned long long;
    using C = decltype(P{}.alpha);
    U const ix = fx, iy = fy;
    U const w00 = (65536 - ix) * (65536 - iy), w10 = ix * (65536 - iy);
    U const w01 = (65536 - ix) * iy, w11 = ix * iy;
    constexpr U half = U{1} << 31;
    auto const channel = [&](C c00, C c10, C c01, C c11) __attribute__((always_inline)) {
        return static_cast<C>((w00 * c00 + w10 * c10 + w01 * c01 + w11 * c11 + half) >> 32);
    };
    return P{static_cast<C>(Depth<P>::max), channel(p00->red, p10->red, p01->red, p11->red),
             channel(p00->green, p10->green, p01->green, p11->green),
             channel(p00->blue, p10->blue, p01->blue, p11->blue)};
}

// A float pixel as four lanes (alpha, red, green, blue), and two of its
// channels side by side widened to double: the float kernel below works on
// (alpha, red) and (green, blue) at once, each lane through the same
// operations, in the same order, as a single channel.
using FloatQuad = float __attribute__((vector_size(16)));
using DoublePair = double __attribute__((vector_size(16)));
inline FloatQuad quadOf(const PF_PixelFloat* p) {
    FloatQuad q;
    std::memcpy(&q, p, sizeof q);
    return q;
}
inline DoublePair lowPair(FloatQuad q) {
#if defined(__SSE2__)
    return _mm_cvtps_pd(q);
#else
    return __builtin_convertvector(__builtin_shufflevector(q, q, 0, 1), DoublePair);
#endif
}
inline DoublePair highPair(FloatQuad q) {
#if defined(__SSE2__)
    return _mm_cvtps_pd(_mm_movehl_ps(q, q));
#else
    return __builtin_convertvector(__builtin_shufflevector(q, q, 2, 3), DoublePair);
#endif
}
// Both pairs rounded to float, as the four lanes of a pixel.
inline FloatQuad narrowed(DoublePair low, DoublePair high) {
#if defined(__SSE2__)
    return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
#else
    using FloatPair = float __attribute__((vector_size(8)));
    return __builtin_shufflevector(__builtin_convertvector(low, FloatPair),
                                   __builtin_convertvector(high, FloatPair), 0, 1, 2, 3);
#endif
}

// The bilinear sample of four opaque float pixels at fractions fx, fy (in
// 1/65536, not both 0): the general step's sums, added in the same order,
// alpha known to be 1. A fraction above 0 gives both weights of its axis (at
// least 2^-16 each); a fraction of 0 leaves the second at 0 (both 0 is a
// pixel centre). So which terms the sum takes is known from the fractions,
// with no test per term.
[[gnu::always_inline]] inline FloatQuad opaqueBilinearFloat(FloatQuad q00, FloatQuad q10, FloatQuad q01,
                                                            FloatQuad q11, long long fx, long long fy) {
    double const ax = static_cast<double>(65536 - fx) / 65536.0, bx = static_cast<double>(fx) / 65536.0;
    double const ay = static_cast<double>(65536 - fy) / 65536.0, by = static_cast<double>(fy) / 65536.0;
    double const w00 = ax * ay, w10 = bx * ay, w01 = ax * by, w11 = bx * by;
    auto const sum = [&](auto pair) __attribute__((always_inline)) {
        DoublePair v = DoublePair{0.0, 0.0};
        v += w00 * pair(q00);
        if (fx != 0) v += w10 * pair(q10);
        if (fy != 0) v += w01 * pair(q01);
        if (fx != 0 && fy != 0) v += w11 * pair(q11);
        return v;
    };
    FloatQuad q = narrowed(sum(lowPair), sum(highPair));
    q[0] = 1.0f;
    return q;
}

// What the four alphas of float pixels are: all 1 (opaque), all 0 or -0
// (transparent), or anything else. Asked of their bits: a float equals 1
// exactly when its bits are those of 1, and 0 when every bit but the sign is
// 0.
enum class Cover { OPAQUE, TRANSPARENT, MIXED };
inline Cover coverOf(FloatQuad q00, FloatQuad q10, FloatQuad q01, FloatQuad q11) {
    using Bits = std::uint32_t __attribute__((vector_size(16)));
    FloatQuad const alphas = {q00[0], q10[0], q01[0], q11[0]};
    Bits bits;
    std::memcpy(&bits, &alphas, sizeof bits);
    constexpr std::uint32_t ONE = 0x3F800000u;
#if defined(__SSE2__)
    __m128i const b = reinterpret_cast<__m128i>(bits);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(b, _mm_set1_epi32(static_cast<int>(ONE)))) == 0xFFFF)
        return Cover::OPAQUE;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_slli_epi32(b, 1), _mm_setzero_si128())) == 0xFFFF)
        return Cover::TRANSPARENT;
#else
    if (((bits[0] ^ ONE) | (bits[1] ^ ONE) | (bits[2] ^ ONE) | (bits[3] ^ ONE)) == 0) return Cover::OPAQUE;
    if (((bits[0] | bits[1] | bits[2] | bits[3]) << 1) == 0) return Cover::TRANSPARENT;
#endif
    return Cover::MIXED;
}

// The bilinear samples answered from a few reads: a pixel centre inside the
// world, and a point whose neighbours lie inside the world and are all
// transparent or all opaque; false, with `out` untouched, for any other point
// (and for any point of a world without pixels). Always inlined: the sampling
// suites' hot path takes it per sample, and a call costs more than these
// cases.
template <class P>
[[gnu::always_inline]] inline bool bilinearQuick(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y, P& out) {
    long long const x0 = whole(x), y0 = whole(y), fx = frac(x), fy = frac(y);
    if ((fx | fy) == 0) {  // on a pixel centre: that pixel, unchanged
        if (!(x0 >= 0 && y0 >= 0 && x0 < w->width && y0 < w->height)) return false;
        out = *inside<P>(w, x0, y0);
        return true;
    }
    // The neighbours after the point along each axis. A neighbour of weight 0
    // (a fraction of 0) is not read: it stands in for the pixel before it, so
    // a point on the last column or row takes these paths too.
    long long const dx = fx != 0, dy = fy != 0;
    if (!(x0 >= 0 && y0 >= 0 && x0 + dx < w->width && y0 + dy < w->height)) return false;
    const P* p00 = inside<P>(w, x0, y0);
    const P* p10 = p00 + dx;
    const P* p01 = reinterpret_cast<const P*>(reinterpret_cast<const char*>(p00) + dy * w->rowbytes);
    const P* p11 = p01 + dx;
    if constexpr (Depth<P>::integer) {
        using C = decltype(P{}.alpha);
        constexpr auto opaque = static_cast<C>(Depth<P>::max);
        if (!allEqual<C>(p00->alpha, p10->alpha, p01->alpha, p11->alpha, opaque)) {
            // Nothing visible around the point: transparent.
            if (!allEqual<C>(p00->alpha, p10->alpha, p01->alpha, p11->alpha, C{0})) return false;
            out = P{};
            return true;
        }
        out = opaqueBilinear<P>(p00, p10, p01, p11, static_cast<unsigned>(fx), static_cast<unsigned>(fy));
    } else {
        FloatQuad const q00 = quadOf(p00), q10 = quadOf(p10), q01 = quadOf(p01), q11 = quadOf(p11);
        switch (coverOf(q00, q10, q01, q11)) {
            case Cover::OPAQUE: {
                FloatQuad const q = opaqueBilinearFloat(q00, q10, q01, q11, fx, fy);
                std::memcpy(&out, &q, sizeof out);
                break;
            }
            case Cover::TRANSPARENT: out = P{}; break;  // nothing visible around the point
            case Cover::MIXED: return false;
        }
    }
    return true;
}

template <class P>
[[gnu::always_inline]] inline P bilinearInline(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y) {
    P out;
    if (bilinearQuick<P>(w, x, y, out)) return out;
    return bilinearGeneral<P>(w, whole(x), whole(y), frac(x), frac(y));
}

// The same, as a call: the world transform's row loop runs faster calling
// it than with the kernel inlined into each of its cases.
template <class P>
[[gnu::noinline]] P bilinear(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y) {
    return bilinearInline<P>(w, x, y);
}

}  // namespace lumora::host::sampling
