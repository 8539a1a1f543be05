// utils->transfer_rect: composites a rectangle of one world onto another with
// a transfer mode, opacity and alpha handling; "PF World Transform Suite"
// transform_world: resamples a world through a matrix and composites it the
// same way. Both go through compositePixel. docs/host.md has the formulas and
// the pixel-coordinate convention of the transform.
#include "host_private.h"
#include "sample_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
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
        return mode != PF_Xfer_COPY && (mode < PF_Xfer_MULTIPLY_ALPHA || mode > PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA);
    }
};

// 8-bit worlds take `opacity` / 255, deeper ones `opacitySu` / 32768 (at most 1).
Blend blendFor(const PF_CompositeMode& m, PF_PixelFormat f) {
    double op = f == PF_PixelFormat_ARGB32 ? m.opacity / 255.0 : std::min(1.0, m.opacitySu / 32768.0);
    return Blend{m.xfer, op, m.rgb_only != 0, m.rand_seed};
}

// Composites s (straight colour, alpha not yet times opacity) onto d, the
// destination pixel at (x, y). The one per-pixel step of every composite.
template <class P>
void compositePixel(const Blend& bl, Px s, P& d, long long x, long long y) {
    s.a *= bl.opacity;
    if (s.a == 0.0 && d.alpha > 0 && bl.transparentKeepsDestination()) return;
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

template <class P>
void transfer(const Area& ar, const PF_EffectWorld* src, PF_EffectWorld* dst, const Blend& bl,
              bool straightSource) {
    // A source that shares memory with the destination is read from a copy.
    std::vector<P> copy;
    // A view shares memory with the world it views; any overlap counts.
    bool shared = ar.w > 0 && ar.h > 0 && overlaps<P>(*src, *dst);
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
            compositePixel(bl, sp, d[x], ar.dx + x, ar.dy + y);
        }
    }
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
            Blend bl = blendFor(*mode, f);
            switch (f) {
                case PF_PixelFormat_ARGB32: transfer<PF_Pixel>(ar, src, dst, bl, straight); break;
                case PF_PixelFormat_ARGB64: transfer<PF_Pixel16>(ar, src, dst, bl, straight); break;
                case PF_PixelFormat_ARGB128: transfer<PF_PixelFloat>(ar, src, dst, bl, straight); break;
                default: return PF_Err_BAD_CALLBACK_PARAM;
            }
            return PF_Err_NONE;
        });
}

namespace {

// ---- world transform

// Destination-to-source map of a destination pixel, in pixel-area coordinates
// (pixel (x, y) is the point (x + 1/2, y + 1/2)): p' = p·M with p a row vector
// (x, y, 1); only the affine part is kept (the third column is (0, 0, 1)).
struct Affine {
    double a, b, c, d, e, f;  // x' = a x + c y + e, y' = b x + d y + f
};

bool affineOf(const PF_FloatMatrix& m, Affine& out) {
    for (const auto& r : m.mat) {
        for (double v : r) {
            if (!std::isfinite(v)) return false;
        }
    }
    if (m.mat[0][2] != 0 || m.mat[1][2] != 0 || m.mat[2][2] != 1) return false;
    out = Affine{m.mat[0][0], m.mat[0][1], m.mat[1][0], m.mat[1][1], m.mat[2][0], m.mat[2][1]};
    return true;
}

bool invert(const Affine& m, Affine& out) {
    double det = m.a * m.d - m.b * m.c;
    if (det == 0 || !std::isfinite(det)) return false;
    Affine r{m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0};
    r.e = -(m.e * r.a + m.f * r.c);
    r.f = -(m.e * r.b + m.f * r.d);
    for (double v : {r.a, r.b, r.c, r.d, r.e, r.f}) {
        if (!std::isfinite(v)) return false;
    }
    out = r;
    return true;
}

struct TransformJob {
    const PF_EffectWorld* src;
    PF_EffectWorld* dst;
    Affine m;
    Blend blend;
    bool bilinear;
    long long left, right;  // destination columns [left, right)
};

template <class P>
void transformRows(const TransformJob& job, long long top, long long bottom) {
    const PF_EffectWorld* src = job.src;
    const double sw = src->width, sh = src->height;
    const Affine& m = job.m;
    const bool keep = job.blend.transparentKeepsDestination();
    for (long long y = top; y < bottom; ++y) {
        P* d = row<P>(job.dst, y);
        const double py = static_cast<double>(y) + 0.5;
        for (long long x = job.left; x < job.right; ++x) {
            const double px = static_cast<double>(x) + 0.5;
            // Source point, then its pixel-centre coordinate.
            const double u = px * m.a + py * m.c + m.e - 0.5;
            const double v = px * m.b + py * m.d + m.f - 0.5;
            P s{};
            if (u > -1.0 && u < sw && v > -1.0 && v < sh) {  // else no source pixel contributes
                PF_Fixed fu = toFixed(u), fv = toFixed(v);
                s = job.bilinear ? sampling::bilinear<P>(src, fu, fv) : sampling::nearest<P>(src, fu, fv);
            }
            if (keep && s.alpha == 0 && d[x].alpha > 0) continue;  // nothing to draw here
            compositePixel(job.blend, load(s), d[x], x, y);
        }
    }
}

// Runs the job over destination rows [top, bottom) in bands on the host's
// worker pool (inline for small areas or when called from a worker).
template <class P>
PF_Err transformWorld(Host& h, TransformJob job, long long top, long long bottom) {
    // A source sharing memory with the destination is read from a copy.
    std::vector<P> copy;
    PF_EffectWorld srcCopy;
    if (job.src->width > 0 && job.src->height > 0 && overlaps<P>(*job.src, *job.dst)) {
        const std::size_t w = static_cast<std::size_t>(job.src->width);
        copy.resize(w * static_cast<std::size_t>(job.src->height));
        for (A_long y = 0; y < job.src->height; ++y) {
            std::memcpy(copy.data() + w * static_cast<std::size_t>(y), row<P>(job.src, y), w * sizeof(P));
        }
        srcCopy = *job.src;
        srcCopy.data = reinterpret_cast<PF_PixelPtr>(copy.data());
        srcCopy.rowbytes = static_cast<A_long>(w * sizeof(P));
        job.src = &srcCopy;
    }

    const long long rows = bottom - top;
    const long long pixels = rows * (job.right - job.left);
    constexpr long long kPixelsPerBand = 1 << 14;
    long long bands = std::min<long long>({rows, pixels / kPixelsPerBand + 1, 4LL * h.threads()});
    if (bands <= 1) {
        transformRows<P>(job, top, bottom);
        return PF_Err_NONE;
    }
    ThreadPool::Task band = [&](long i, int) {
        long long b0 = top + rows * i / bands, b1 = top + rows * (i + 1) / bands;
        transformRows<P>(job, b0, b1);  // pure arithmetic on the two worlds: does not throw
    };
    h.pool().run(static_cast<long>(bands), band);
    return PF_Err_NONE;
}

PF_Err transformWorldCall(PF_ProgPtr, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                          const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask,
                          const PF_FloatMatrix* matrices, A_long num_matrices, PF_Boolean src2dst_matrix,
                          const PF_Rect* dest_rect, PF_EffectWorld* dst) {
    (void)field;  // whole frames: the field does not change the result
    return callErr(
        "transform_world", {quality, m_flags, mode ? mode->xfer : -2, num_matrices, src2dst_matrix}, {},
        [&](Host& h) -> PF_Err {
            if (src == nullptr || dst == nullptr || mode == nullptr || matrices == nullptr) {
                return PF_Err_BAD_CALLBACK_PARAM;
            }
            if (mode->xfer < PF_Xfer_NONE || mode->xfer >= PF_Xfer_NUM_MODES) return PF_Err_BAD_CALLBACK_PARAM;
            if (mask != nullptr) return PF_Err_UNRECOGNIZED_PARAM_TYPE;  // masks are not offered
            if (num_matrices != 1) return PF_Err_BAD_CALLBACK_PARAM;     // no motion blur: one matrix
            if (m_flags != PF_MF_Alpha_STRAIGHT) return PF_Err_BAD_CALLBACK_PARAM;
            PF_PixelFormat f = formatOf(h, src);
            if (f != formatOf(h, dst)) return PF_Err_BAD_CALLBACK_PARAM;
            Affine m;
            if (!affineOf(matrices[0], m)) return PF_Err_BAD_CALLBACK_PARAM;
            if (src2dst_matrix && !invert(m, m)) return PF_Err_BAD_CALLBACK_PARAM;
            if (mode->xfer == PF_Xfer_NONE) return PF_Err_NONE;

            long long l = 0, t = 0, r = dst->width, b = dst->height;
            if (dest_rect != nullptr) {
                l = std::max<long long>(l, dest_rect->left);
                t = std::max<long long>(t, dest_rect->top);
                r = std::min<long long>(r, dest_rect->right);
                b = std::min<long long>(b, dest_rect->bottom);
            }
            if (r <= l || b <= t) return PF_Err_NONE;
            if (dst->data == nullptr || src->width < 0 || src->height < 0 ||
                (src->data == nullptr && src->width > 0 && src->height > 0)) {
                return PF_Err_BAD_CALLBACK_PARAM;
            }

            TransformJob job{src, dst, m, blendFor(*mode, f), quality == PF_Quality_HI, l, r};
            switch (f) {
                case PF_PixelFormat_ARGB32: return transformWorld<PF_Pixel>(h, job, t, b);
                case PF_PixelFormat_ARGB64: return transformWorld<PF_Pixel16>(h, job, t, b);
                case PF_PixelFormat_ARGB128: return transformWorld<PF_PixelFloat>(h, job, t, b);
                default: return PF_Err_BAD_CALLBACK_PARAM;
            }
        });
}

const PF_WorldTransformSuite1 kWorldTransformSuite1 = {transferRect, transformWorldCall};

}  // namespace

void installWorldTransformSuite(Host& host) {
    host.registerSuite(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &kWorldTransformSuite1);
}

}  // namespace lumora::host
