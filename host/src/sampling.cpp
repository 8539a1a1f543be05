// "PF Sampling8 Suite", "PF Sampling16 Suite", "PF SamplingFloat Suite" v1.
//
// The kernels (sample_kernels.h) are shared with transform_world. Positions
// are 16.16 fixed point in the source world's pixel grid, pixel centres at
// integers; pixels outside the world count as transparent black.
//
// These functions are hot: while samples are not recorded and no fault rule is
// set a call is two loads, the argument checks, a remembered depth answer and
// the kernel; recording, the fault rules, the world table and the kernels'
// rare cases live out of that path.
#include "host_private.h"
#include "sample_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// A radius up to half a pixel (in 16.16) samples bilinearly: the box is never
// narrower than one pixel, so the result changes continuously with the radius.
constexpr long long HALF_PIXEL = 0x8000;
// Weights along one axis kept without allocating: a radius up to 127 pixels.
constexpr std::size_t INLINE_WEIGHTS = 256;

// Weights of the pixels along one axis. With a radius r above half a pixel:
// the part of pixel i's cell [i - 1/2, i + 1/2] inside [c - r, c + r], over
// 2r. Otherwise the two linear-interpolation weights (which are the same
// parts for r = 1/2). Only pixels in 0..size-1 are listed; the weights of
// pixels outside are lost (they are transparent).
class AxisWeights {
public:
    AxisWeights(PF_Fixed c, PF_Fixed radius, A_long size) {
        long long const r = radius < 0 ? -static_cast<long long>(radius) : radius;
        if (r <= HALF_PIXEL) {
            first_ = whole(c);
            long long const f = frac(c);
            w_ = inline_;
            count_ = 2;
            w_[0] = static_cast<double>(65536 - f) / 65536.0;
            w_[1] = static_cast<double>(f) / 65536.0;
            return;
        }
        double const lo = (static_cast<double>(c) - static_cast<double>(r)) / 65536.0;
        double const hi = (static_cast<double>(c) + static_cast<double>(r)) / 65536.0;
        long long first = static_cast<long long>(std::floor(lo + 0.5));
        long long last = static_cast<long long>(std::ceil(hi - 0.5));
        first = std::max<long long>(first, 0);
        last = std::min<long long>(last, static_cast<long long>(size) - 1);
        first_ = first;
        std::size_t const n = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
        if (n > INLINE_WEIGHTS) {
            heap_.resize(n);
            w_ = heap_.data();
        } else {
            w_ = inline_;
        }
        count_ = n;
        for (std::size_t k = 0; k < n; ++k) {
            double const i = static_cast<double>(first + static_cast<long long>(k));
            double const cover = std::min(hi, i + 0.5) - std::max(lo, i - 0.5);
            w_[k] = cover > 0 ? cover / (hi - lo) : 0.0;
        }
    }
    AxisWeights(AxisWeights const&) = delete;
    AxisWeights& operator=(AxisWeights const&) = delete;

    long long first() const { return first_; }
    std::size_t size() const { return count_; }
    double operator[](std::size_t k) const { return w_[k]; }

private:
    long long first_ = 0;
    std::size_t count_ = 0;
    double* w_ = nullptr;
    double inline_[INLINE_WEIGHTS];
    std::vector<double> heap_;
};

bool halfPixelOrLess(PF_Fixed radius) {
    long long const r = radius < 0 ? -static_cast<long long>(radius) : radius;
    return r <= HALF_PIXEL;
}

template <class P>
P area(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb) {
    if (halfPixelOrLess(pb->x_radius) && halfPixelOrLess(pb->y_radius)) return bilinear<P>(w, x, y);
    AxisWeights const ax(x, pb->x_radius, w->width);
    AxisWeights const ay(y, pb->y_radius, w->height);
    Acc acc;
    for (std::size_t j = 0; j < ay.size(); ++j) {
        for (std::size_t i = 0; i < ax.size(); ++i) {
            double wt = ax[i] * ay[j];
            if (wt == 0.0) continue;
            if (const P* p = at<P>(w, ax.first() + static_cast<long long>(i),
                                   ay.first() + static_cast<long long>(j))) {
                acc.add(*p, wt);
            }
        }
    }
    return acc.template result<P>();
}

enum class Kind { Nearest, Bilinear, Area };

// Whether a world may be sampled at depth P: a host world of another format
// may not. The answer depends only on the world's host record and the host's
// world table, so each thread remembers its last answers until the record,
// the host or the table changes (a render samples its worlds from many
// threads), and the table's lock is not taken per sample. Two answers are
// kept and both asked in place, because a transition samples two sources in
// turn; a new answer takes the place of the older one.
struct CheckedWorld {
    const HostTables* host = nullptr;
    const void* record = nullptr;
    std::uint64_t generation = 0;
    bool matches = false;
};
constexpr std::size_t REMEMBERED = 2;
// Initial-exec: the host is linked into programs, and its thread's answers
// are then a load away instead of behind a call that spills the caller's
// registers.
template <class P>
[[gnu::tls_model("initial-exec")]] thread_local CheckedWorld t_checked[REMEMBERED];

inline bool remembers(CheckedWorld const& c, const HostTables& h, const PF_EffectWorld* w,
                      std::uint64_t generation) {
    return c.record == w->reserved0 && c.generation == generation && c.host == &h;
}

// The remembered answer for this world, or null.
template <class P>
[[gnu::always_inline]] inline CheckedWorld const* rememberedFor(const HostTables& h, const PF_EffectWorld* w,
                                                                std::uint64_t generation) {
    CheckedWorld const* recent = t_checked<P>;
    if (remembers(recent[0], h, w, generation)) [[likely]]
        return &recent[0];
    if (remembers(recent[1], h, w, generation)) return &recent[1];
    return nullptr;
}

// The answer when none is remembered: the table asked, the answer kept in
// place of the older one.
template <class P>
[[gnu::noinline]] bool depthMatchesLookup(HostTables& h, const PF_EffectWorld* w, std::uint64_t generation) {
    CheckedWorld* recent = t_checked<P>;
    const WorldRecord* r = h.worldRecord(w);
    CheckedWorld const found{&h, w->reserved0, generation, r == nullptr || r->format == Depth<P>::format};
    recent[1] = recent[0];
    recent[0] = found;
    return found.matches;
}

template <class P>
[[gnu::always_inline]] inline bool depthMatches(HostTables& h, const PF_EffectWorld* w) {
    std::uint64_t const generation = h.worldGeneration();
    if (CheckedWorld const* known = rememberedFor<P>(h, w, generation)) [[likely]]
        return known->matches;
    return depthMatchesLookup<P>(h, w, generation);
}

// The checks every call makes and the kernel: 516 for a missing block, pixel
// or source, a source that is not a world, or a host world of another depth.
template <class P, Kind K>
[[gnu::always_inline]] inline PF_Err checkedSample(HostTables& h, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
                                                   P* dst) {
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
[[gnu::noinline]] PF_Err watchedSample(HostTables& h, const char* name, PF_Fixed x, PF_Fixed y,
                                       const PF_SampPB* pb, P* dst) {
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

// The area sample allocates its weights; out of line, with its catch.
template <class P>
[[gnu::noinline]] PF_Err areaSample(HostTables& h, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, P* dst) {
    try {
        return checkedSample<P, Kind::Area>(h, x, y, pb, dst);
    } catch (const std::bad_alloc&) {
        return PF_Err_OUT_OF_MEMORY;
    } catch (...) {
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

// The kernels of the nearest and bilinear samples throw nothing. While no
// sample is recorded and no fault rule is set, a call is the host's two
// flags, the argument checks, the remembered depth answer and the kernel.
template <class P, Kind K>
[[gnu::always_inline]] inline PF_Err sample(const char* name, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
                                            P* dst) {
    HostTables* h = HostTables::current();
    if (h == nullptr) [[unlikely]]
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    if (h->log().sampleRecording() || h->faults().active()) [[unlikely]] {
        return watchedSample<P, K>(*h, name, x, y, pb, dst);
    }
    if constexpr (K == Kind::Area) {
        return areaSample<P>(*h, x, y, pb, dst);
    } else {
        return checkedSample<P, K>(*h, x, y, pb, dst);
    }
}

// The name a depth's sub-pixel entry records.
template <class P>
constexpr const char* SUBPIXEL_NAME = nullptr;
template <>
constexpr const char* SUBPIXEL_NAME<PF_Pixel> = "subpixel_sample";
template <>
constexpr const char* SUBPIXEL_NAME<PF_Pixel16> = "subpixel_sample16";
template <>
constexpr const char* SUBPIXEL_NAME<PF_PixelFloat> = "subpixel_sample_float";

// A bilinear call the quick step below does not answer, the whole way. It
// takes the entry's own arguments, so the entry hands the call on as a jump.
template <class P>
[[gnu::noipa]] PF_Err wholeBilinear(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, P* dst) {
    return sample<P, Kind::Bilinear>(SUBPIXEL_NAME<P>, x, y, pb, dst);
}

// The common bilinear call, answered in a few registers: the host live with
// nothing recorded and no fault rule, a sound block, the world's depth answer
// remembered and matching, and a point the kernel's quick step takes. False
// for anything else, which the whole way answers as before; true when *dst
// holds the same pixel the whole way gives.
template <class P>
[[gnu::always_inline]] inline bool quickBilinear(PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, P* dst) {
    HostTables* h = HostTables::current();
    if (h == nullptr || h->log().sampleRecording() || h->faults().active()) return false;
    if (pb == nullptr || dst == nullptr || pb->src == nullptr) return false;
    const PF_EffectWorld* w = pb->src;
    // Worlds without pixels data go the whole way; the quick step takes no
    // point of a world without width or height.
    if (w->data == nullptr) return false;
    std::uint64_t const generation = h->worldGeneration();
    CheckedWorld const* known = rememberedFor<P>(*h, w, generation);
    if (known == nullptr || !known->matches) return false;
    return sampling::bilinearQuick<P>(w, x, y, *dst);
}

// The sub-pixel entries: the quick step, else the whole way.
template <class P>
[[gnu::always_inline]] inline PF_Err subpixel(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb,
                                              P* dst) {
    if (quickBilinear<P>(x, y, pb, dst)) [[likely]]
        return PF_Err_NONE;
    return wholeBilinear<P>(ref, x, y, pb, dst);
}

PF_Err nn8(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
    return sample<PF_Pixel, Kind::Nearest>("nn_sample", x, y, pb, d);
}
PF_Err sub8(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
    return subpixel<PF_Pixel>(ref, x, y, pb, d);
}
PF_Err area8(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel* d) {
    return sample<PF_Pixel, Kind::Area>("area_sample", x, y, pb, d);
}
PF_Err nn16(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
    return sample<PF_Pixel16, Kind::Nearest>("nn_sample16", x, y, pb, d);
}
PF_Err sub16(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
    return subpixel<PF_Pixel16>(ref, x, y, pb, d);
}
PF_Err area16(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_Pixel16* d) {
    return sample<PF_Pixel16, Kind::Area>("area_sample16", x, y, pb, d);
}
PF_Err nnF(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
    return sample<PF_PixelFloat, Kind::Nearest>("nn_sample_float", x, y, pb, d);
}
PF_Err subF(PF_ProgPtr ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
    return subpixel<PF_PixelFloat>(ref, x, y, pb, d);
}
PF_Err areaF(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, PF_PixelFloat* d) {
    return sample<PF_PixelFloat, Kind::Area>("area_sample_float", x, y, pb, d);
}

const PF_Sampling8Suite1 kSampling8 = {nn8, sub8, area8};
const PF_Sampling16Suite1 kSampling16 = {nn16, sub16, area16};
const PF_SamplingFloatSuite1 kSamplingFloat = {nnF, subF, areaF};

}  // namespace

void installSamplingSuites(HostTables& host) {
    host.registerSuite(kPFSampling8Suite, kPFSamplingSuiteVersion1, &kSampling8);
    host.registerSuite(kPFSampling16Suite, kPFSamplingSuiteVersion1, &kSampling16);
    host.registerSuite(kPFSamplingFloatSuite, kPFSamplingSuiteVersion1, &kSamplingFloat);
}

}  // namespace lumora::host
