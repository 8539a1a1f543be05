// The scaling copy: a rectangle of one world resampled into a rectangle of
// another size, for the utility callback `copy` when its two rectangles
// differ in size.
//
// The filter is separable: along each axis, destination pixel i (centre
// i + 0.5) reads the source around u = (i + 0.5) * scale - 0.5 with tent
// weights max(0, 1 - |j - u| / r), r = max(1, scale), normalised; so an
// enlarged axis is interpolated bilinearly and a shrunk one averaged over the
// source pixels it covers. Samples beyond the source rectangle repeat its edge.
// Colour is filtered premultiplied and divided back by the filtered alpha, so
// transparent pixels lend no colour.
#include "host_private.h"
#include "transfer_modes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace lumora::host {

namespace {

using compositing::load;
using compositing::Px;
using compositing::storePx;

struct Tap {
    long long first;              // first source index (within the rectangle)
    std::vector<double> weights;  // one per source index from `first`
};

// The taps of every destination index along one axis.
std::vector<Tap> taps(long long srcSize, long long dstSize) {
    double const scale = static_cast<double>(srcSize) / static_cast<double>(dstSize);
    double const radius = std::max(1.0, scale);
    std::vector<Tap> out(static_cast<std::size_t>(dstSize));
    for (long long i = 0; i < dstSize; ++i) {
        double const u = (static_cast<double>(i) + 0.5) * scale - 0.5;
        long long const lo = static_cast<long long>(std::floor(u - radius)) + 1;
        long long const hi = static_cast<long long>(std::ceil(u + radius)) - 1;
        Tap& t = out[static_cast<std::size_t>(i)];
        t.first = lo;
        double sum = 0;
        for (long long j = lo; j <= hi; ++j) {
            double const w = std::max(0.0, 1.0 - std::fabs(static_cast<double>(j) - u) / radius);
            t.weights.push_back(w);
            sum += w;
        }
        if (sum > 0) {
            for (double& w : t.weights) w /= sum;
        }
    }
    return out;
}

template <class P>
const P& at(const PF_EffectWorld* w, long long x, long long y) {
    return reinterpret_cast<const P*>(reinterpret_cast<const char*>(w->data) + y * w->rowbytes)[x];
}

// Answers false when a band could not get its line buffer.
template <class P>
bool resample(HostTables& h, const PF_EffectWorld* src, PF_Rect s, PF_EffectWorld* dst, PF_Rect d,
              PF_Rect clip) {
    long long const sw = s.right - s.left, sh = s.bottom - s.top;
    std::vector<Tap> const across = taps(sw, d.right - d.left);
    std::vector<Tap> const down = taps(sh, d.bottom - d.top);
    // A source index within the rectangle, its edge repeated, on the world.
    auto sourceX = [&](long long j) { return s.left + std::clamp(j, 0LL, sw - 1); };
    auto sourceY = [&](long long j) { return s.top + std::clamp(j, 0LL, sh - 1); };

    long long const rows = clip.bottom - clip.top;
    std::atomic<bool> complete{true};
    forRowRanges(
        h, rows, static_cast<std::size_t>(rows * (clip.right - clip.left)) * sizeof(P),
        [&](long long first, long long last) {
            std::vector<Px> line;
            try {
                line.resize(static_cast<std::size_t>(clip.right - clip.left));
            } catch (...) {
                complete = false;
                return;
            }
            for (long long y = clip.top + first; y < clip.top + last; ++y) {
                Tap const& ty = down[static_cast<std::size_t>(y - d.top)];
                std::fill(line.begin(), line.end(), Px{});
                for (std::size_t k = 0; k < ty.weights.size(); ++k) {
                    double const wy = ty.weights[k];
                    if (wy == 0) continue;
                    long long const sy = sourceY(ty.first + static_cast<long long>(k));
                    for (long long x = clip.left; x < clip.right; ++x) {
                        Tap const& tx = across[static_cast<std::size_t>(x - d.left)];
                        Px& o = line[static_cast<std::size_t>(x - clip.left)];
                        for (std::size_t m = 0; m < tx.weights.size(); ++m) {
                            double const w = wy * tx.weights[m];
                            if (w == 0) continue;
                            Px const p = load(at<P>(src, sourceX(tx.first + static_cast<long long>(m)), sy));
                            o.a += w * p.a;
                            o.r += w * p.r * p.a;
                            o.g += w * p.g * p.a;
                            o.b += w * p.b * p.a;
                        }
                    }
                }
                P* out = reinterpret_cast<P*>(reinterpret_cast<char*>(dst->data) + y * dst->rowbytes);
                for (long long x = clip.left; x < clip.right; ++x) {
                    Px o = line[static_cast<std::size_t>(x - clip.left)];
                    if (o.a > 0) {
                        o.r /= o.a;
                        o.g /= o.a;
                        o.b /= o.a;
                    } else {
                        o = Px{};
                    }
                    out[x] = storePx<P>(o);
                }
            }
        });
    return complete;
}

}  // namespace

PF_Err scaledCopy(HostTables& h, const PF_EffectWorld* src, PF_Rect s, PF_EffectWorld* dst, PF_Rect d,
                  PF_PixelFormat f) {
    // The source rectangle on the world; the destination clipped to its world
    // (the scale stays that of the whole rectangles).
    s = clipTo(s, src);
    if (s.right <= s.left || s.bottom <= s.top || d.right <= d.left || d.bottom <= d.top) return PF_Err_NONE;
    PF_Rect const clip = clipTo(d, dst);
    if (clip.right <= clip.left || clip.bottom <= clip.top) return PF_Err_NONE;
    if (src->data == nullptr || dst->data == nullptr) return PF_Err_BAD_CALLBACK_PARAM;

    // A source sharing memory with the destination is read from a copy.
    World copy;
    const PF_EffectWorld* from = src;
    auto const* s0 = reinterpret_cast<const char*>(src->data);
    auto const* s1 = s0 + static_cast<std::ptrdiff_t>(src->height) * src->rowbytes;
    auto const* d0 = reinterpret_cast<const char*>(dst->data);
    auto const* d1 = d0 + static_cast<std::ptrdiff_t>(dst->height) * dst->rowbytes;
    if (s0 < d1 && d0 < s1) {
        copy = World(h.face(), src->width, src->height, f);
        for (A_long y = 0; y < src->height; ++y) {
            std::copy_n(s0 + static_cast<std::ptrdiff_t>(y) * src->rowbytes, src->width * pixelSize(f),
                        reinterpret_cast<char*>(copy.get()->data) +
                            static_cast<std::ptrdiff_t>(y) * copy.get()->rowbytes);
        }
        from = copy.get();
    }
    bool complete = false;
    switch (f) {
        case PF_PixelFormat_ARGB32: complete = resample<PF_Pixel>(h, from, s, dst, d, clip); break;
        case PF_PixelFormat_ARGB64: complete = resample<PF_Pixel16>(h, from, s, dst, d, clip); break;
        case PF_PixelFormat_ARGB128: complete = resample<PF_PixelFloat>(h, from, s, dst, d, clip); break;
        default: return PF_Err_BAD_CALLBACK_PARAM;
    }
    return complete ? PF_Err_NONE : PF_Err_OUT_OF_MEMORY;
}

}  // namespace lumora::host
