// The transfer modes and the one per-pixel composite step, shared by
// utils->transfer_rect (transfer_rect.cpp) and transform_world
// (world_transform.cpp). docs/host.md has the formulas.
//
// Everything here runs per pixel and stays inline in the files that use it.
#pragma once

#include "AE_Effect.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace lumora::host::compositing {

// A pixel as doubles: straight colour, white 1.
struct Px {
    double a = 0, r = 0, g = 0, b = 0;
};

struct Rgb {
    double r, g, b;
};

// ---- separable blend functions B(Cb, Cs)

inline double multiply(double cb, double cs) { return cb * cs; }
inline double screen(double cb, double cs) { return cb + cs - cb * cs; }
inline double hardLight(double cb, double cs) {
    return cs <= 0.5 ? multiply(cb, 2 * cs) : screen(cb, 2 * cs - 1);
}
inline double colorDodge(double cb, double cs) {  // W3C
    if (cb == 0) return 0;
    if (cs >= 1) return 1;
    return std::min(1.0, cb / (1 - cs));
}
inline double colorBurn(double cb, double cs) {  // W3C
    if (cb == 1) return 1;
    if (cs <= 0) return 0;
    return 1 - std::min(1.0, (1 - cb) / cs);
}
inline double classicDodge(double cb, double cs) {
    if (cs >= 1) return 1;
    return std::min(1.0, cb / (1 - cs));
}
inline double classicBurn(double cb, double cs) {
    if (cs <= 0) return 0;
    return std::max(0.0, 1 - (1 - cb) / cs);
}
inline double softLight(double cb, double cs) {  // W3C
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
}

inline double separable(PF_TransferMode m, double cb, double cs) {
    switch (m) {
        case PF_Xfer_IN_FRONT: return cs;
        case PF_Xfer_ADD: return std::min(1.0, cb + cs);
        case PF_Xfer_MULTIPLY: return multiply(cb, cs);
        case PF_Xfer_SCREEN: return screen(cb, cs);
        case PF_Xfer_OVERLAY: return hardLight(cs, cb);
        case PF_Xfer_SOFT_LIGHT: return softLight(cb, cs);
        case PF_Xfer_HARD_LIGHT: return hardLight(cb, cs);
        case PF_Xfer_DARKEN: return std::min(cb, cs);
        case PF_Xfer_LIGHTEN: return std::max(cb, cs);
        case PF_Xfer_COLOR_DODGE: return classicDodge(cb, cs);
        case PF_Xfer_COLOR_BURN: return classicBurn(cb, cs);
        case PF_Xfer_EXCLUSION: return cb + cs - 2 * cb * cs;
        case PF_Xfer_DIFFERENCE2: return std::fabs(cb - cs);
        case PF_Xfer_COLOR_DODGE2: return colorDodge(cb, cs);
        case PF_Xfer_COLOR_BURN2: return colorBurn(cb, cs);
        case PF_Xfer_LINEAR_DODGE: return cb + cs;
        case PF_Xfer_LINEAR_BURN: return cb + cs - 1;
        case PF_Xfer_LINEAR_LIGHT: return cb + 2 * cs - 1;
        case PF_Xfer_VIVID_LIGHT: return cs <= 0.5 ? colorBurn(cb, 2 * cs) : colorDodge(cb, 2 * cs - 1);
        case PF_Xfer_PIN_LIGHT: return cs <= 0.5 ? std::min(cb, 2 * cs) : std::max(cb, 2 * cs - 1);
        case PF_Xfer_HARD_MIX: return cb + cs >= 1 ? 1.0 : 0.0;
        default: return cs;
    }
}

// ---- non-separable (W3C SetLum / ClipColor / SetSat)

inline double lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

inline Rgb clipColor(Rgb c) {
    double l = lum(c);
    double n = std::min({c.r, c.g, c.b});
    double x = std::max({c.r, c.g, c.b});
    auto f = [&](double v) {
        if (n < 0 && l - n != 0) v = l + (v - l) * l / (l - n);
        if (x > 1 && x - l != 0) v = l + (v - l) * (1 - l) / (x - l);
        return v;
    };
    return {f(c.r), f(c.g), f(c.b)};
}

inline Rgb setLum(Rgb c, double l) {
    double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

inline double sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

inline Rgb setSat(Rgb c, double s) {
    double* ch[3] = {&c.r, &c.g, &c.b};
    std::sort(ch, ch + 3, [](const double* p, const double* q) { return *p < *q; });
    double& mn = *ch[0];
    double& mid = *ch[1];
    double& mx = *ch[2];
    if (mx > mn) {
        mid = (mid - mn) * s / (mx - mn);
        mx = s;
    } else {
        mid = 0;
        mx = 0;
    }
    mn = 0;
    return c;
}

inline Rgb blend(PF_TransferMode m, Rgb cb, Rgb cs) {
    switch (m) {
        case PF_Xfer_HUE: return setLum(setSat(cs, sat(cb)), lum(cb));
        case PF_Xfer_SATURATION: return setLum(setSat(cb, sat(cs)), lum(cb));
        case PF_Xfer_COLOR: return setLum(cs, lum(cb));
        case PF_Xfer_LUMINOSITY: return setLum(cb, lum(cs));
        default: return {separable(m, cb.r, cs.r), separable(m, cb.g, cs.g), separable(m, cb.b, cs.b)};
    }
}

// Deterministic value in [0, 1) for a destination pixel and a seed.
inline double dissolveValue(long long x, long long y, A_long seed) {
    auto mix = [](std::uint64_t z) {
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::uint64_t k =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
    std::uint64_t h = mix(k ^ mix(static_cast<std::uint32_t>(seed)));
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);  // 2^-53
}

// w x c where a weight of 0 adds nothing, also for an infinite c. The
// formulas below take it only when their plain product gave NaN, so every
// finite result stays as the plain formula computes it.
inline double term(double w, double c) { return w == 0 ? 0.0 : w * c; }

// Composites s (straight colour; alpha already times opacity) onto d, the
// destination pixel at (x, y). Colour may leave 0..1; the caller clamps for
// integer worlds.
inline Px composite(PF_TransferMode m, const Px& s, const Px& d, long long x, long long y, A_long seed) {
    const double as = s.a, ab = d.a;
    const Rgb cs{s.r, s.g, s.b}, cb{d.r, d.g, d.b};
    auto straight = [](double ao, double r, double g, double b) {  // from premultiplied sums
        if (ao == 0) return Px{};
        return Px{ao, r / ao, g / ao, b / ao};
    };
    switch (m) {
        case PF_Xfer_COPY: return s;
        case PF_Xfer_DISSOLVE:
            if (dissolveValue(x, y, seed) < as) return Px{1, s.r, s.g, s.b};
            return d;
        case PF_Xfer_BEHIND: {
            double ao = ab + as * (1 - ab);
            auto mix = [&](double b, double s_) {
                double v = ab * b + (1 - ab) * as * s_;
                return v == v ? v : term(ab, b) + term((1 - ab) * as, s_);
            };
            return straight(ao, mix(cb.r, cs.r), mix(cb.g, cs.g), mix(cb.b, cs.b));
        }
        case PF_Xfer_MULTIPLY_ALPHA: return Px{ab * as, d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_ALPHA_LUMA: return Px{ab * as * lum(cs), d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_NOT_ALPHA: return Px{ab * (1 - as), d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA: return Px{ab * (1 - as * lum(cs)), d.r, d.g, d.b};
        case PF_Xfer_ADDITIVE_PREMUL: {
            double ao = std::min(1.0, as + ab);
            auto sum = [&](double b, double s_) {
                double v = as * s_ + ab * b;
                return v == v ? v : term(as, s_) + term(ab, b);
            };
            return straight(ao, sum(cb.r, cs.r), sum(cb.g, cs.g), sum(cb.b, cs.b));
        }
        case PF_Xfer_ALPHA_ADD: {
            double sum = as + ab;
            if (sum == 0) return Px{};
            auto mix = [&](double b, double s_) {
                double v = as * s_ + ab * b;
                return (v == v ? v : term(as, s_) + term(ab, b)) / sum;
            };
            return Px{std::min(1.0, sum), mix(cb.r, cs.r), mix(cb.g, cs.g), mix(cb.b, cs.b)};
        }
        case PF_Xfer_DIFFERENCE: {  // classic: on premultiplied colour
            double ao = as + ab * (1 - as);
            auto diff = [&](double b, double s_) {
                double v = as * s_ - ab * b;
                return std::fabs(v == v ? v : term(as, s_) - term(ab, b));
            };
            return straight(ao, diff(cb.r, cs.r), diff(cb.g, cs.g), diff(cb.b, cs.b));
        }
        default: {
            Rgb bl = blend(m, cb, cs);
            double ao = as + ab * (1 - as);
            auto mix = [&](double b, double s_, double bl_) {
                double v = (1 - ab) * as * s_ + as * ab * bl_ + (1 - as) * ab * b;
                return v == v ? v : term((1 - ab) * as, s_) + term(as * ab, bl_) + term((1 - as) * ab, b);
            };
            return straight(ao, mix(cb.r, cs.r, bl.r), mix(cb.g, cs.g, bl.g), mix(cb.b, cs.b, bl.b));
        }
    }
}

// ---- pixel conversion

template <class P>
struct Depth;
template <>
struct Depth<PF_Pixel> {
    static constexpr double max = 255.0;
    static constexpr bool integer = true;
};
template <>
struct Depth<PF_Pixel16> {
    static constexpr double max = 32768.0;
    static constexpr bool integer = true;
};
template <>
struct Depth<PF_PixelFloat> {
    static constexpr double max = 1.0;
    static constexpr bool integer = false;
};

template <class P>
Px load(const P& p) {
    constexpr double k = Depth<P>::max;
    return Px{p.alpha / k, p.red / k, p.green / k, p.blue / k};
}

template <class P>
auto store(double v) {
    if constexpr (Depth<P>::integer) {
        using C = decltype(P{}.alpha);
        double s = v * Depth<P>::max;
        if (!(s > 0.0)) return C{0};  // NaN too
        double r = std::floor(s + 0.5);
        return static_cast<C>(r >= Depth<P>::max ? Depth<P>::max : r);
    } else {
        return static_cast<PF_FpShort>(v);
    }
}

template <class P>
P storePx(const Px& v) {
    if constexpr (Depth<P>::integer) {
        return P{store<P>(v.a), store<P>(v.r), store<P>(v.g), store<P>(v.b)};
    } else {
        double a = std::isnan(v.a) ? 0.0 : std::clamp(v.a, 0.0, 1.0);
        return P{static_cast<PF_FpShort>(a), store<P>(v.r), store<P>(v.g), store<P>(v.b)};
    }
}

template <class P>
P* row(const PF_EffectWorld* w, long long y) {
    return reinterpret_cast<P*>(reinterpret_cast<char*>(w->data) +
                                static_cast<std::ptrdiff_t>(y) * w->rowbytes);
}

// A composite mode as it applies to worlds of one format.
struct Blend {
    PF_TransferMode mode;
    double opacity;  // 0..1
    bool rgbOnly;
    A_long seed;

    // Whether a transparent source leaves a visible destination as it is:
    // true in every mode that draws the source over or under the destination,
    // not in those that replace it or scale its alpha by the source.
    bool transparentKeepsDestination() const {
        return mode != PF_Xfer_COPY &&
               (mode < PF_Xfer_MULTIPLY_ALPHA || mode > PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA);
    }
};

// 8-bit worlds take `opacity` / 255, deeper ones `opacitySu` / 32768 (at most 1).
inline Blend blendFor(const PF_CompositeMode& m, PF_PixelFormat f) {
    double op = f == PF_PixelFormat_ARGB32 ? m.opacity / 255.0 : std::min(1.0, m.opacitySu / 32768.0);
    return Blend{m.xfer, op, m.rgb_only != 0, m.rand_seed};
}

// Composites s (straight colour, alpha not yet times opacity) onto d, the
// destination pixel at (x, y). The one per-pixel step of every composite.
template <class P>
void compositePixel(const Blend& bl, Px s, P& d, long long x, long long y) {
    s.a *= bl.opacity;
    if (s.a == 0.0 && d.alpha > 0 && bl.transparentKeepsDestination()) return;
    // An opaque source in front covers the destination, whatever it holds:
    // the composite gives the source itself (in float worlds while the source
    // is finite; an infinite source goes through the formula).
    if (s.a == 1.0 && bl.mode == PF_Xfer_IN_FRONT && !bl.rgbOnly) {
        if constexpr (Depth<P>::integer) {
            d = storePx<P>(s);
            return;
        } else if (std::isfinite(s.r) && std::isfinite(s.g) && std::isfinite(s.b)) {
            d = storePx<P>(s);
            return;
        }
    }
    Px dp = load(d);
    Px o = composite(bl.mode, s, dp, x, y, bl.seed);
    if (bl.rgbOnly) o.a = dp.a;
    P out = storePx<P>(o);
    if (bl.rgbOnly) out.alpha = d.alpha;  // exactly as it was
    d = out;
}

// Whether the pixel memory of two non-empty worlds overlaps.
template <class P>
bool overlaps(const PF_EffectWorld& a, const PF_EffectWorld& b) {
    auto span = [](const PF_EffectWorld& w) {
        auto first = reinterpret_cast<std::uintptr_t>(w.data);
        auto rows = static_cast<std::uintptr_t>(w.height - 1) * static_cast<std::uintptr_t>(w.rowbytes);
        return std::pair{first, first + rows + static_cast<std::uintptr_t>(w.width) * sizeof(P)};
    };
    auto [a0, a1] = span(a);
    auto [b0, b1] = span(b);
    return a0 < b1 && b0 < a1;
}

}  // namespace lumora::host::compositing
