// "PF Sampling8 Suite", "PF Sampling16 Suite", "PF SamplingFloat Suite" v1.
//
// The kernels (sample_kernels.h) are shared with transform_world. Positions
// are 16.16 fixed point in the source world's pixel grid, pixel centres at
// integers; pixels outside the world count as transparent black.
//
// These functions are hot: while samples are not recorded and no fault rule is
// set a call is two loads, the argument checks, a cached depth check and the
// kernel; recording and the fault rules live out of that path.
#include "host_private.h"
#include "sample_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

namespace lumora::host {

namespace {

using sampling::Acc;
using sampling::at;
using sampling::bilinear;
using sampling::Depth;
using sampling::frac;
using sampling::nearest;
using sampling::whole;

// Weights of the pixels along one axis. With a radius: the part of pixel i's
// cell [i - 1/2, i + 1/2] inside [c - r, c + r], over 2r. Without: the two
// linear-interpolation weights. Only pixels in 0..size-1 are listed; the
// weights of pixels outside are lost (they are transparent).
struct AxisWeights {
    long long first = 0;
    std::vector<double> w;
};

AxisWeights axisWeights(PF_Fixed c, PF_Fixed radius, A_long size) {
    AxisWeights out;
    long long r = radius < 0 ? -static_cast<long long>(radius) : radius;
    if (r == 0) {
        long long i0 = whole(c), f = frac(c);
        out.first = i0;
        out.w = {static_cast<double>(65536 - f) / 65536.0, static_cast<double>(f) / 65536.0};
    } else {
        double lo = (static_cast<double>(c) - static_cast<double>(r)) / 65536.0;
        double hi = (static_cast<double>(c) + static_cast<double>(r)) / 65536.0;
        long long first = static_cast<long long>(std::floor(lo + 0.5));
        long long last = static_cast<long long>(std::ceil(hi - 0.5));
        first = std::max<long long>(first, 0);
        last = std::min<long long>(last, static_cast<long long>(size) - 1);
        out.first = first;
        for (long long i = first; i <= last; ++i) {
            double cover = std::min(hi, i + 0.5) - std::max(lo, i - 0.5);
            out.w.push_back(cover > 0 ? cover / (hi - lo) : 0.0);
        }
    }
    return out;
}

template <class P>
P area(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb) {
    if (pb->x_radius == 0 && pb->y_radius == 0) return bilinear<P>(w, x, y);
    AxisWeights ax = axisWeights(x, pb->x_radius, w->width);
    AxisWeights ay = axisWeights(y, pb->y_radius, w->height);
    Acc acc;
    for (std::size_t j = 0; j < ay.w.size(); ++j) {
        for (std::size_t i = 0; i < ax.w.size(); ++i) {
            double wt = ax.w[i] * ay.w[j];
            if (wt == 0.0) continue;
            if (const P* p =
                    at<P>(w, ax.first + static_cast<long long>(i), ay.first + static_cast<long long>(j))) {
                acc.add(*p, wt);
            }
        }
    }
    return acc.template result<P>();
}

enum class Kind { Nearest, Bilinear, Area };

// Whether a world may be sampled at depth P: a host world of another format
// may not. The answer depends only on the world's host record and the host's
// world table, so each thread remembers its last answer until the record, the
// host or the table changes (a render samples one world from many threads),
// and the table's lock is not taken per sample.
template <class P>
bool depthMatches(Host& h, const PF_EffectWorld* w) {
    struct Checked {
        const Host* host = nullptr;
        const void* record = nullptr;
        std::uint64_t generation = 0;
        bool matches = false;
    };
    thread_local Checked last;
    std::uint64_t const generation = h.worldGeneration();
    if (last.record != w->reserved0 || last.generation != generation || last.host != &h) [[unlikely]] {
        const WorldRecord* r = h.worldRecord(w);
        last = {&h, w->reserved0, generation, r == nullptr || r->format == Depth<P>::format};
    }
    return last.matches;
}

// The checks every call makes and the kernel: 516 for a missing block, pixel
// or source, a source that is not a world, or a host world of another depth.
template <class P, Kind K>
PF_Err checkedSample(Host& h, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, P* dst) {
    if (pb == nullptr || dst == nullptr || pb->src == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_EffectWorld* w = pb->src;
    if (w->width < 0 || w->height < 0 || (w->data == nullptr && w->width > 0 && w->height > 0)) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (!depthMatches<P>(h, w)) return PF_Err_BAD_CALLBACK_PARAM;  // a world of another depth
    if constexpr (K == Kind::Nearest) *dst = nearest<P>(w, x, y);
    if constexpr (K == Kind::Bilinear) *dst = sampling::bilinearInline<P>(w, x, y);
    if constexpr (K == Kind::Area) *dst = area<P>(w, x, y, pb);
    return PF_Err_NONE;
}

// A call while samples are recorded or fault rules are set: recorded, and
// failed or thrown as a rule says. Out of the hot path.
template <class P, Kind K>
[[gnu::noinline]] PF_Err watchedSample(Host& h, const char* name, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
                                       P* dst) {
    bool inject = false;
    try {
        if (h.log().sampleRecording()) h.log().record(name, {x, y}, {});
        if (h.faults().active()) {
            Faults::Outcome o = h.faults().hit(name);
            if (o.action == Faults::Action::Throw) inject = true;
            if (o.action == Faults::Action::Fail) return o.err;
        }
        if (!inject) return checkedSample<P, K>(h, x, y, pb, dst);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
    throw std::bad_alloc();  // an injected throw: tests that modules catch it
}

// The kernels of the nearest and bilinear samples throw nothing; the area
// sample allocates its weights.
template <class P, Kind K>
PF_Err sample(const char* name, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, P* dst) {
    Host* h = Host::current();
    if (h == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (h->log().sampleRecording() || h->faults().active()) [[unlikely]] {
        return watchedSample<P, K>(*h, name, x, y, pb, dst);
    }
    if constexpr (K == Kind::Area) {
        try {
            return checkedSample<P, K>(*h, x, y, pb, dst);
        } catch (const std::bad_alloc&) {
            return PF_Err_OUT_OF_MEMORY;
        } catch (...) {
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
    } else {
        return checkedSample<P, K>(*h, x, y, pb, dst);
    }
}

PF_Err nn8(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
    return sample<PF_Pixel, Kind::Nearest>("nn_sample", x, y, pb, d);
}
PF_Err sub8(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
    return sample<PF_Pixel, Kind::Bilinear>("subpixel_sample", x, y, pb, d);
}
PF_Err area8(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
    return sample<PF_Pixel, Kind::Area>("area_sample", x, y, pb, d);
}
PF_Err nn16(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
    return sample<PF_Pixel16, Kind::Nearest>("nn_sample16", x, y, pb, d);
}
PF_Err sub16(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
    return sample<PF_Pixel16, Kind::Bilinear>("subpixel_sample16", x, y, pb, d);
}
PF_Err area16(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
    return sample<PF_Pixel16, Kind::Area>("area_sample16", x, y, pb, d);
}
PF_Err nnF(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
    return sample<PF_PixelFloat, Kind::Nearest>("nn_sample_float", x, y, pb, d);
}
PF_Err subF(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
    return sample<PF_PixelFloat, Kind::Bilinear>("subpixel_sample_float", x, y, pb, d);
}
PF_Err areaF(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
    return sample<PF_PixelFloat, Kind::Area>("area_sample_float", x, y, pb, d);
}

const PF_Sampling8Suite1 kSampling8 = {nn8, sub8, area8};
const PF_Sampling16Suite1 kSampling16 = {nn16, sub16, area16};
const PF_SamplingFloatSuite1 kSamplingFloat = {nnF, subF, areaF};

}  // namespace

void installSamplingSuites(Host& host) {
    host.registerSuite(kPFSampling8Suite, kPFSamplingSuiteVersion1, &kSampling8);
    host.registerSuite(kPFSampling16Suite, kPFSamplingSuiteVersion1, &kSampling16);
    host.registerSuite(kPFSamplingFloatSuite, kPFSamplingSuiteVersion1, &kSamplingFloat);
}

}  // namespace lumora::host
