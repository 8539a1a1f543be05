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
#include <type_traits>

namespace lumora::host {

namespace {

using sampling::Acc;
using sampling::bilinear;
using sampling::Depth;
using sampling::frac;
using sampling::inside;
using sampling::nearest;
using sampling::whole;

// A radius up to half a pixel (in 16.16) samples bilinearly: the box is never
// narrower than one pixel, so the result changes continuously with the radius.
constexpr long long HALF_PIXEL = 0x8000;

// Weights of the pixels along one axis. With a radius r above half a pixel:
// the part of pixel i's cell [i - 1/2, i + 1/2] inside [c - r, c + r], over
// 2r. Otherwise the two linear-interpolation weights (which are the same
// parts for r = 1/2). Only pixels in 0..size-1 are listed in the box case; in
// the linear case begin() and end() tell which of the two lie in the world.
// Each weight is worked out when asked, nothing is stored per pixel: a cell
// wholly inside the box covers exactly 1, so its weight is the one division
// made up front, and those cells are known from the box's ends.
class AxisWeights {
public:
    AxisWeights(PF_Fixed c, PF_Fixed radius, A_long size) {
        long long const r = radius < 0 ? -static_cast<long long>(radius) : radius;
        if (r <= HALF_PIXEL) {
            first_ = whole(c);
            long long const f = frac(c);
            count_ = 2;
            near_ = static_cast<double>(65536 - f) / 65536.0;
            far_ = static_cast<double>(f) / 65536.0;
            // Of the two pixels, those in 0..size-1.
            begin_ = first_ >= 0 ? 0 : first_ == -1 ? 1 : 2;
            end_ = first_ + 1 < size ? 2 : first_ < size ? 1 : 0;
            end_ = std::max(end_, begin_);
            wholeBegin_ = wholeEnd_ = begin_;
            return;
        }
        box_ = true;
        lo_ = (static_cast<double>(c) - static_cast<double>(r)) / 65536.0;
        hi_ = (static_cast<double>(c) + static_cast<double>(r)) / 65536.0;
        span_ = hi_ - lo_;
        wholeCell_ = 1.0 / span_;
        // lo + 1/2 and hi - 1/2 are exact (c and r are whole 16.16 steps), so
        // their floor and ceiling are shifts of the 16.16 sums.
        long long first = (static_cast<long long>(c) - r + HALF_PIXEL) >> 16;
        long long last = (static_cast<long long>(c) + r - HALF_PIXEL + 0xFFFF) >> 16;
        first = std::max<long long>(first, 0);
        last = std::min<long long>(last, static_cast<long long>(size) - 1);
        first_ = first;
        count_ = last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
        begin_ = 0;
        end_ = count_;
        // The cells wholly inside: lo <= i - 1/2 and i + 1/2 <= hi, i.e. i
        // from ceil(lo + 1/2) to floor(hi - 1/2), both exact as above.
        long long const wholeFirst = (static_cast<long long>(c) - r + HALF_PIXEL + 0xFFFF) >> 16;
        long long const wholeLast = (static_cast<long long>(c) + r - HALF_PIXEL) >> 16;
        long long const n = static_cast<long long>(count_);
        long long const from = std::clamp<long long>(wholeFirst - first, 0, n);
        wholeBegin_ = static_cast<std::size_t>(from);
        wholeEnd_ = static_cast<std::size_t>(std::clamp<long long>(wholeLast - first + 1, from, n));
    }
    AxisWeights(AxisWeights const&) = delete;
    AxisWeights& operator=(AxisWeights const&) = delete;

    long long first() const { return first_; }
    std::size_t size() const { return count_; }
    // The listed pixels inside the world: [begin, end).
    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }
    // Whether these are the two linear weights.
    bool linear() const { return !box_; }
    // The listed pixels whose weight is wholeWeight(): [wholeBegin, wholeEnd).
    std::size_t wholeBegin() const { return wholeBegin_; }
    std::size_t wholeEnd() const { return wholeEnd_; }
    double wholeWeight() const { return wholeCell_; }
    double operator[](std::size_t k) const {
        if (!box_) return k == 0 ? near_ : far_;
        double const i = static_cast<double>(first_ + static_cast<long long>(k));
        if (lo_ <= i - 0.5 && i + 0.5 <= hi_) return wholeCell_;
        double const cover = std::min(hi_, i + 0.5) - std::max(lo_, i - 0.5);
        return cover > 0 ? cover / span_ : 0.0;
    }

private:
    long long first_ = 0;
    std::size_t count_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t wholeBegin_ = 0;
    std::size_t wholeEnd_ = 0;
    bool box_ = false;
    double near_ = 0, far_ = 0;
    double lo_ = 0, hi_ = 0, span_ = 0, wholeCell_ = 0;
};

bool halfPixelOrLess(PF_Fixed radius) {
    long long const r = radius < 0 ? -static_cast<long long>(radius) : radius;
    return r <= HALF_PIXEL;
}

// The channel values of 8-bit pixels as doubles, read instead of converted.
struct ByteValues {
    double v[256];
    constexpr ByteValues() : v() {
        for (int i = 0; i < 256; ++i) v[i] = i;
    }
};
constexpr ByteValues BYTE_VALUES;

template <class P>
[[gnu::always_inline]] inline double value(decltype(P{}.alpha) c) {
    if constexpr (std::is_same_v<P, PF_Pixel>) {
        return BYTE_VALUES.v[c];
    } else {
        return static_cast<double>(c);
    }
}

// acc.add(p, wt): the same products and sums in the same order.
template <class P>
[[gnu::always_inline]] inline void addPixel(Acc& acc, P const& p, double wt) {
    double const wa = wt * value<P>(p.alpha);
    acc.a += wa;
    acc.r += wa * value<P>(p.red);
    acc.g += wa * value<P>(p.green);
    acc.b += wa * value<P>(p.blue);
}

// The rows of an area that is linear along x (at most two columns, x0 and
// x0 + 1) and a box along y, as the general sum below takes them: each row's
// two products, a product of 0 left out. The rows wholly inside the box share
// one row weight, so their products are made once.
template <class P>
void addLinearColumns(Acc& acc, const PF_EffectWorld* w, AxisWeights const& ax, AxisWeights const& ay) {
    bool const left = ax.begin() == 0;
    bool const right = ax.end() == 2;
    long long const x0 = ax.first();
    double const wx0 = ax[0];
    double const wx1 = ax[1];
    auto const addRow = [&](std::size_t j, double t0, double t1) __attribute__((always_inline)) {
        const P* const row = inside<P>(w, 0, ay.first() + static_cast<long long>(j));
        if (left && t0 != 0.0) addPixel(acc, row[x0], t0);
        if (right && t1 != 0.0) addPixel(acc, row[x0 + 1], t1);
    };
    std::size_t j = ay.begin();
    for (; j < ay.wholeBegin(); ++j) {
        double const wy = ay[j];
        addRow(j, wx0 * wy, wx1 * wy);
    }
    double const whole0 = wx0 * ay.wholeWeight();
    double const whole1 = wx1 * ay.wholeWeight();
    for (; j < ay.wholeEnd(); ++j) addRow(j, whole0, whole1);
    for (; j < ay.end(); ++j) {
        double const wy = ay[j];
        addRow(j, wx0 * wy, wx1 * wy);
    }
}

// The weighted pixels summed row by row, each row's pixels left to right,
// a weight of 0 left out: the order of the sums is the result's.
template <class P>
P area(const PF_EffectWorld* w, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb) {
    if (halfPixelOrLess(pb->x_radius) && halfPixelOrLess(pb->y_radius)) return bilinear<P>(w, x, y);
    AxisWeights const ax(x, pb->x_radius, w->width);
    AxisWeights const ay(y, pb->y_radius, w->height);
    if (ax.begin() == ax.end() || ay.begin() == ay.end()) return P{};  // nothing of the world
    Acc acc;
    if (ax.linear()) {
        addLinearColumns<P>(acc, w, ax, ay);
        return acc.template result<P>();
    }
    for (std::size_t j = ay.begin(); j < ay.end(); ++j) {
        double const wy = ay[j];
        const P* const row = inside<P>(w, 0, ay.first() + static_cast<long long>(j));
        for (std::size_t i = ax.begin(); i < ax.end(); ++i) {
            double const wt = ax[i] * wy;
            if (wt == 0.0) continue;
            addPixel(acc, row[ax.first() + static_cast<long long>(i)], wt);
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
    const WorldRecord* r = nullptr;
    try {
        r = h.worldRecord(w);
    } catch (...) {  // the table's lock refused: no answer, and none kept
        return false;
    }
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

// The kernels throw nothing. While no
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
    return checkedSample<P, K>(*h, x, y, pb, dst);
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

// Out of line with the entry's own signature: GCC would otherwise drop the
// unused first argument and shuffle registers before the jump; clang does not
// know `noipa`, and keeps the signature of a function it does not inline.
#if defined(__clang__)
#define LUMORA_NO_IPA [[gnu::noinline]]
#else
#define LUMORA_NO_IPA [[gnu::noipa]]
#endif

// A bilinear call the quick step below does not answer, the whole way. It
// takes the entry's own arguments, so the entry hands the call on as a jump.
template <class P>
LUMORA_NO_IPA PF_Err wholeBilinear(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, P* dst) {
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
