// "PF World Transform Suite" v1: transform_world resamples a world through a
// matrix (the sampling kernels) and composites it through the same per-pixel
// step as transfer_rect (transfer_modes.h); its slot one is transfer_rect.
// docs/host.md has the pixel-coordinate convention.
#include "host_private.h"
#include "sample_kernels.h"
#include "transfer_modes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace lumora::host {

using compositing::Blend;
using compositing::blendFor;
using compositing::compositePixel;
using compositing::load;
using compositing::overlaps;
using compositing::row;
using detail::callErr;

namespace {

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

// Whether the composite of sample s in front at full opacity, without
// rgb_only, is s itself: an opaque integer pixel, or an opaque float pixel of
// finite colour (the composite's own first case; an infinite colour goes
// through the formula).
template <class P>
inline bool coversAsRead(const P& s) {
    if constexpr (sampling::Depth<P>::integer) {
        return s.alpha == static_cast<decltype(s.alpha)>(sampling::Depth<P>::max);
    } else {
        return s.alpha == 1.0f && std::isfinite(s.red) && std::isfinite(s.green) && std::isfinite(s.blue);
    }
}

// The composite of one sampled pixel, kept out of the row loop: most pixels of
// a turned world skip it, and the loop stays small.
template <class P>
[[gnu::noinline]] void compositeSample(const Blend& blend, const P& s, P& d, long long x, long long y) {
    compositePixel(blend, load(s), d, x, y);
}

// The source coordinate of a destination pixel as a double, the one formula
// every pixel's sample position comes from.
struct Exact {
    double u, v;
};
inline Exact exactPoint(const Affine& m, double px, double py) {
    return {px * m.a + py * m.c + m.e - 0.5, px * m.b + py * m.d + m.f - 0.5};
}

// Source coordinates stepped along a row in fixed point with 40 fraction bits
// (2^24 steps of the 16.16 grid): per column one integer add instead of the
// double arithmetic and its rounding to 16.16. The stepped value strays from
// the double the formula gives by at most `slack` units: the rounding of the
// start and of the step (the step's error grows with the column) and the
// rounding inside the formula itself. Wherever that could change an answer
// (a rounding to 16.16 within `slack` of a half, an inside test within it of
// an edge) the pixel takes the formula instead, so every position is the one
// the formula gives.
constexpr int kStepBits = 40;
constexpr double kStepScale = 1099511627776.0;            // 2^40
constexpr long long kGridStep = 1LL << (kStepBits - 16);  // one 16.16 step
constexpr long long kGridHalf = kGridStep / 2;
// Largest coordinate, in pixels, the stepped form takes: 2^22 * 2^40 = 2^62
// leaves room for the steps and the slack in 64 bits.
constexpr double kSteppedReach = 4194304.0;  // 2^22
// Most slack worth stepping with: beyond it most positions would fall back.
constexpr long long kMostSlack = kGridHalf / 8;

// Largest source size the stepped form takes: inside it every coordinate
// times 65536 fits 16.16 unsaturated, as the formula's rounding has it.
constexpr double kLargestSteppedSource = 32767.0;

// The rows [top, bottom) of a job, sampling bilinearly or taking the nearest
// pixel as BILINEAR says.
template <class P, bool BILINEAR>
void transformRows(const TransformJob& job, long long top, long long bottom) {
    const PF_EffectWorld* src = job.src;
    const double sw = src->width, sh = src->height;
    const Affine& m = job.m;
    const bool keep = job.blend.transparentKeepsDestination();
    // A sample in front at full opacity that covers the destination as read
    // is stored without the composite.
    const bool inFront = job.blend.opacity == 1.0 && job.blend.mode == PF_Xfer_IN_FRONT && !job.blend.rgbOnly;
    // The sample of one source position (transparent outside) composited onto
    // destination pixel x.
    auto const put = [&](P* d, long long x, long long y, bool in, PF_Fixed fu, PF_Fixed fv) {
        P s{};
        if (in) {
            if constexpr (BILINEAR) {
                s = sampling::bilinear<P>(src, fu, fv);
            } else {
                s = sampling::nearest<P>(src, fu, fv);
            }
        }
        if (keep && s.alpha == 0 && d[x].alpha > 0) return;  // nothing to draw here
        if (inFront && coversAsRead(s)) {
            d[x] = s;
            return;
        }
        compositeSample(job.blend, s, d[x], x, y);
    };
    // One pixel by the formula.
    auto const exact = [&](P* d, long long x, long long y, double py) {
        const double px = static_cast<double>(x) + 0.5;
        // Source point, then its pixel-centre coordinate.
        Exact const p = exactPoint(m, px, py);
        bool const in = p.u > -1.0 && p.u < sw && p.v > -1.0 && p.v < sh;  // else no source pixel contributes
        put(d, x, y, in, in ? toFixed(p.u) : 0, in ? toFixed(p.v) : 0);
    };

    const long long left = job.left, right = job.right;
    const double pxFirst = static_cast<double>(left) + 0.5, pxLast = static_cast<double>(right) - 0.5;
    const double pxSize = std::max(std::fabs(pxFirst), std::fabs(pxLast));
    for (long long y = top; y < bottom; ++y) {
        P* d = row<P>(job.dst, y);
        const double py = static_cast<double>(y) + 0.5;
        Exact const first = exactPoint(m, pxFirst, py);
        Exact const last = exactPoint(m, pxLast, py);
        // The formula's rounding: four operations, each within half a unit in
        // the last place of a value no larger than the sum of the terms' sizes;
        // counted four times over.
        double const sizeU = pxSize * std::fabs(m.a) + std::fabs(py * m.c) + std::fabs(m.e) + 1.0;
        double const sizeV = pxSize * std::fabs(m.b) + std::fabs(py * m.d) + std::fabs(m.f) + 1.0;
        double const formula = std::ldexp(std::max(sizeU, sizeV), kStepBits - 50);
        double const slackD = formula + 2.0 + 0.5 * static_cast<double>(right - left);
        bool const steppable = std::fabs(first.u) < kSteppedReach && std::fabs(first.v) < kSteppedReach &&
                               std::fabs(last.u) < kSteppedReach && std::fabs(last.v) < kSteppedReach &&
                               sw < kSteppedReach && sh < kSteppedReach && std::fabs(m.a) < kSteppedReach &&
                               std::fabs(m.b) < kSteppedReach && slackD < static_cast<double>(kMostSlack);
        if (!steppable) {
            for (long long x = left; x < right; ++x) exact(d, x, y, py);
            continue;
        }
        long long const slack = static_cast<long long>(slackD) + 1;
        long long u = std::llround(first.u * kStepScale), v = std::llround(first.v * kStepScale);
        long long const du = std::llround(m.a * kStepScale), dv = std::llround(m.b * kStepScale);
        // Surely inside: above -1 and below the size by more than the slack;
        // surely outside: beyond them by at least the slack.
        long long const minus1 = -static_cast<long long>(kStepScale);
        long long const uHigh = std::llround(sw * kStepScale), vHigh = std::llround(sh * kStepScale);
        long long const uIn0 = minus1 + slack, uIn1 = uHigh - slack, vIn0 = minus1 + slack,
                        vIn1 = vHigh - slack;
        long long const uOut0 = minus1 - slack, uOut1 = uHigh + slack, vOut0 = minus1 - slack,
                        vOut1 = vHigh + slack;
        // A position whose rounding to 16.16 is in doubt: within the slack of
        // a half step, ((q + slack - half) mod step) <= 2 slack.
        long long const shift = slack - kGridHalf;
        auto const doubtful = [slack, shift](long long q) {
            return ((q + shift) & (kGridStep - 1)) <= 2 * slack;
        };
        for (long long x = left; x < right; ++x, u += du, v += dv) {
            if (u > uIn0 && u < uIn1 && v > vIn0 && v < vIn1) {
                if (doubtful(u) || doubtful(v)) {
                    exact(d, x, y, py);
                } else {
                    put(d, x, y, true, static_cast<PF_Fixed>((u + kGridHalf) >> (kStepBits - 16)),
                        static_cast<PF_Fixed>((v + kGridHalf) >> (kStepBits - 16)));
                }
            } else if (u <= uOut0 || u >= uOut1 || v <= vOut0 || v >= vOut1) {
                put(d, x, y, false, 0, 0);
            } else {
                exact(d, x, y, py);
            }
        }
    }
}

// Runs the job over destination rows [top, bottom) in bands on the host's
// worker pool (inline for small areas or when called from a worker).
template <class P>
PF_Err transformWorld(HostTables& h, TransformJob job, long long top, long long bottom) {
    // A source sharing memory with the destination is read from a copy.
    std::vector<P> copy;
    PF_EffectWorld srcCopy;
    SettleOnExit settle(h);
    if (job.src->width > 0 && job.src->height > 0 && overlaps<P>(*job.src, *job.dst)) {
        const std::size_t w = static_cast<std::size_t>(job.src->width);
        std::uint64_t const bytes =
            static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(job.src->height) * sizeof(P);
        if (!h.admitMemory(bytes, MemoryRefusal::Kind::Copy, job.src->width, job.src->height,
                           formatOf(h, job.src)))
            return PF_Err_OUT_OF_MEMORY;
        settle.add(bytes);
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
    auto const rowsOf = job.bilinear ? transformRows<P, true> : transformRows<P, false>;
    if (bands <= 1) {
        rowsOf(job, top, bottom);
        return PF_Err_NONE;
    }
    ThreadPool::Task band = [&](long i, int) {
        long long b0 = top + rows * i / bands, b1 = top + rows * (i + 1) / bands;
        rowsOf(job, b0, b1);  // pure arithmetic on the two worlds: does not throw
    };
    h.pool().run(static_cast<long>(bands), band);
    return PF_Err_NONE;
}

PF_Err transformWorldCall(PF_ProgPtr, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                          const PF_EffectWorld* src, const PF_CompositeMode* mode, const PF_MaskWorld* mask,
                          const PF_FloatMatrix* matrices, A_long num_matrices, PF_Boolean src2dst_matrix,
                          const PF_Rect* dest_rect, PF_EffectWorld* dst) {
    (void)field;  // whole frames: the field does not change the result
    return callErr("transform_world",
                   {quality, m_flags, mode ? mode->xfer : -2, num_matrices, src2dst_matrix}, {},
                   [&](HostTables& h) -> PF_Err {
                       if (src == nullptr || dst == nullptr || mode == nullptr || matrices == nullptr) {
                           return PF_Err_BAD_CALLBACK_PARAM;
                       }
                       if (mode->xfer < PF_Xfer_NONE || mode->xfer >= PF_Xfer_NUM_MODES)
                           return PF_Err_BAD_CALLBACK_PARAM;
                       if (mask != nullptr) return PF_Err_UNRECOGNIZED_PARAM_TYPE;  // masks are not offered
                       if (num_matrices != 1) return PF_Err_BAD_CALLBACK_PARAM;  // no motion blur: one matrix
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

void installWorldTransformSuite(HostTables& host) {
    host.registerSuite(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &kWorldTransformSuite1);
}

}  // namespace lumora::host
