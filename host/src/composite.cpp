// utils->transfer_rect: composites a rectangle of one world onto another with
// a transfer mode, opacity and alpha handling. docs/host.md has the formulas.
#include "guard.h"
#include "lumora_host/host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace lumora::host {

using detail::callErr;
using detail::ptrArg;

namespace {

// A pixel as doubles: straight colour, white 1.
struct Px {
    double a = 0, r = 0, g = 0, b = 0;
};

struct Rgb {
    double r, g, b;
};

// ---- separable blend functions B(Cb, Cs)

double multiply(double cb, double cs) { return cb * cs; }
double screen(double cb, double cs) { return cb + cs - cb * cs; }
double hardLight(double cb, double cs) {
    return cs <= 0.5 ? multiply(cb, 2 * cs) : screen(cb, 2 * cs - 1);
}
double colorDodge(double cb, double cs) {  // W3C
    if (cb == 0) return 0;
    if (cs >= 1) return 1;
    return std::min(1.0, cb / (1 - cs));
}
double colorBurn(double cb, double cs) {  // W3C
    if (cb == 1) return 1;
    if (cs <= 0) return 0;
    return 1 - std::min(1.0, (1 - cb) / cs);
}
double classicDodge(double cb, double cs) {
    if (cs >= 1) return 1;
    return std::min(1.0, cb / (1 - cs));
}
double classicBurn(double cb, double cs) {
    if (cs <= 0) return 0;
    return std::max(0.0, 1 - (1 - cb) / cs);
}
double softLight(double cb, double cs) {  // W3C
    if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
    double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
    return cb + (2 * cs - 1) * (d - cb);
}

double separable(PF_TransferMode m, double cb, double cs) {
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

double lum(Rgb c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

Rgb clipColor(Rgb c) {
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

Rgb setLum(Rgb c, double l) {
    double d = l - lum(c);
    return clipColor({c.r + d, c.g + d, c.b + d});
}

double sat(Rgb c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

Rgb setSat(Rgb c, double s) {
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

Rgb blend(PF_TransferMode m, Rgb cb, Rgb cs) {
    switch (m) {
        case PF_Xfer_HUE: return setLum(setSat(cs, sat(cb)), lum(cb));
        case PF_Xfer_SATURATION: return setLum(setSat(cb, sat(cs)), lum(cb));
        case PF_Xfer_COLOR: return setLum(cs, lum(cb));
        case PF_Xfer_LUMINOSITY: return setLum(cb, lum(cs));
        default: return {separable(m, cb.r, cs.r), separable(m, cb.g, cs.g), separable(m, cb.b, cs.b)};
    }
}

// Deterministic value in [0, 1) for a destination pixel and a seed.
double dissolveValue(long long x, long long y, A_long seed) {
    auto mix = [](std::uint64_t z) {
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    std::uint64_t k = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                      static_cast<std::uint32_t>(y);
    std::uint64_t h = mix(k ^ mix(static_cast<std::uint32_t>(seed)));
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);  // 2^-53
}

// Composites s (straight colour; alpha already times opacity) onto d, the
// destination pixel at (x, y). Colour may leave 0..1; the caller clamps for
// integer worlds.
Px composite(PF_TransferMode m, const Px& s, const Px& d, long long x, long long y, A_long seed) {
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
            return straight(ao, ab * cb.r + (1 - ab) * as * cs.r, ab * cb.g + (1 - ab) * as * cs.g,
                            ab * cb.b + (1 - ab) * as * cs.b);
        }
        case PF_Xfer_MULTIPLY_ALPHA: return Px{ab * as, d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_ALPHA_LUMA: return Px{ab * as * lum(cs), d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_NOT_ALPHA: return Px{ab * (1 - as), d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA: return Px{ab * (1 - as * lum(cs)), d.r, d.g, d.b};
        case PF_Xfer_ADDITIVE_PREMUL: {
            double ao = std::min(1.0, as + ab);
            return straight(ao, as * cs.r + ab * cb.r, as * cs.g + ab * cb.g, as * cs.b + ab * cb.b);
        }
        case PF_Xfer_ALPHA_ADD: {
            double sum = as + ab;
            if (sum == 0) return Px{};
            return Px{std::min(1.0, sum), (as * cs.r + ab * cb.r) / sum, (as * cs.g + ab * cb.g) / sum,
                      (as * cs.b + ab * cb.b) / sum};
        }
        case PF_Xfer_DIFFERENCE: {  // classic: on premultiplied colour
            double ao = as + ab * (1 - as);
            return straight(ao, std::fabs(as * cs.r - ab * cb.r), std::fabs(as * cs.g - ab * cb.g),
                            std::fabs(as * cs.b - ab * cb.b));
        }
        default: {
            Rgb bl = blend(m, cb, cs);
            double ao = as + ab * (1 - as);
            auto mix = [&](double b, double s_, double bl_) {
                return (1 - ab) * as * s_ + as * ab * bl_ + (1 - as) * ab * b;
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
    return reinterpret_cast<P*>(reinterpret_cast<char*>(w->data) + static_cast<std::ptrdiff_t>(y) * w->rowbytes);
}

struct Area {
    long long sx, sy;  // first source pixel
    long long dx, dy;  // where it lands
    long long w, h;
};

template <class P>
void transfer(const Area& ar, const PF_EffectWorld* src, PF_EffectWorld* dst, PF_TransferMode mode,
              double opacity, bool straightSource, bool rgbOnly, A_long seed) {
    // A source that shares memory with the destination is read from a copy.
    std::vector<P> copy;
    bool shared = src->data == dst->data;
    if (shared) {
        copy.reserve(static_cast<std::size_t>(ar.w * ar.h));
        for (long long y = 0; y < ar.h; ++y) {
            const P* s = row<P>(src, ar.sy + y) + ar.sx;
            copy.insert(copy.end(), s, s + ar.w);
        }
    }
    for (long long y = 0; y < ar.h; ++y) {
        const P* s = shared ? copy.data() + y * ar.w : row<P>(src, ar.sy + y) + ar.sx;
        P* d = row<P>(dst, ar.dy + y) + ar.dx;
        for (long long x = 0; x < ar.w; ++x) {
            Px sp = load(s[x]);
            if (!straightSource) {  // premultiplied source: back to straight colour
                if (sp.a != 0) {
                    sp.r /= sp.a;
                    sp.g /= sp.a;
                    sp.b /= sp.a;
                } else {
                    sp.r = sp.g = sp.b = 0;
                }
            }
            sp.a *= opacity;
            Px dp = load(d[x]);
            Px o = composite(mode, sp, dp, ar.dx + x, ar.dy + y, seed);
            if (rgbOnly) o.a = dp.a;
            P out = storePx<P>(o);
            if (rgbOnly) out.alpha = d[x].alpha;  // exactly as it was
            d[x] = out;
        }
    }
}

PF_PixelFormat formatOf(Host& h, const PF_EffectWorld* w) {
    if (const WorldRecord* r = h.worldRecord(w)) return r->format;
    return (w->world_flags & PF_WorldFlag_DEEP) ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
}

}  // namespace

PF_Err transferRect(PF_ProgPtr, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field, const PF_Rect* src_rect,
                    const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask,
                    A_long dest_x, A_long dest_y, PF_EffectWorld* dst) {
    return callErr(
        "transfer_rect",
        {quality, m_flags, field, mode ? mode->xfer : -2, dest_x, dest_y, ptrArg(src), ptrArg(dst)}, {},
        [&](Host& h) -> PF_Err {
            if (src == nullptr || dst == nullptr || mode == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            if (mode->xfer < PF_Xfer_NONE || mode->xfer >= PF_Xfer_NUM_MODES) return PF_Err_BAD_CALLBACK_PARAM;
            if (mask != nullptr) return PF_Err_UNRECOGNIZED_PARAM_TYPE;  // masks are not offered
            PF_PixelFormat f = formatOf(h, src);
            if (f != formatOf(h, dst)) return PF_Err_BAD_CALLBACK_PARAM;
            if (mode->xfer == PF_Xfer_NONE) return PF_Err_NONE;

            // Source rect clipped to the source, then the landing place clipped
            // to the destination; both clips move the other side along.
            long long l = src_rect ? src_rect->left : 0, t = src_rect ? src_rect->top : 0;
            long long r = src_rect ? src_rect->right : src->width, b = src_rect ? src_rect->bottom : src->height;
            long long dx = dest_x, dy = dest_y;
            if (l < 0) dx -= l, l = 0;
            if (t < 0) dy -= t, t = 0;
            r = std::min<long long>(r, src->width);
            b = std::min<long long>(b, src->height);
            if (dx < 0) l -= dx, dx = 0;
            if (dy < 0) t -= dy, dy = 0;
            r = std::min<long long>(r, l + (dst->width - dx));
            b = std::min<long long>(b, t + (dst->height - dy));
            if (r <= l || b <= t) return PF_Err_NONE;
            if (src->data == nullptr || dst->data == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
            Area ar{l, t, dx, dy, r - l, b - t};

            bool straight = (m_flags & PF_MF_Alpha_STRAIGHT) != 0;
            bool rgbOnly = mode->rgb_only != 0;
            double op8 = mode->opacity / 255.0;
            double opSu = std::min(1.0, mode->opacitySu / 32768.0);
            switch (f) {
                case PF_PixelFormat_ARGB32:
                    transfer<PF_Pixel>(ar, src, dst, mode->xfer, op8, straight, rgbOnly, mode->rand_seed);
                    break;
                case PF_PixelFormat_ARGB64:
                    transfer<PF_Pixel16>(ar, src, dst, mode->xfer, opSu, straight, rgbOnly, mode->rand_seed);
                    break;
                case PF_PixelFormat_ARGB128:
                    transfer<PF_PixelFloat>(ar, src, dst, mode->xfer, opSu, straight, rgbOnly, mode->rand_seed);
                    break;
                default: return PF_Err_BAD_CALLBACK_PARAM;
            }
            return PF_Err_NONE;
        });
}

}  // namespace lumora::host
