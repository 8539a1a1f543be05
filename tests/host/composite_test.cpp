// utils->transfer_rect (every transfer mode at every depth) and utils->copy.
#include "lumora_host/host.h"
#include "lumora_host/probes.h"
#include "support/pixel_traits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

using namespace lumora::host;
using lumora::test::PixelTraits;
using lumora::test::PixelTypeNames;
using lumora::test::PixelTypes;

namespace {

// ---- a plain double-precision reference of the documented formulas

struct D {
    // Alpha followed by red, green and blue, nominally from 0 to 1. Float pixels may lie outside
    // that range.
    double a, r, g, b;
};

// The weights sum to 1, so a grey keeps its value: lum of (0.5, 0.5, 0.5) is 0.5.
double lum(D c) { return 0.3 * c.r + 0.59 * c.g + 0.11 * c.b; }

// Moves channels toward the luminance until none is below 0 or above 1, keeping lum unchanged. n
// and x are taken once before the loop, and the guards avoid dividing by zero. For example, (1.2,
// 0.6, 0.6) has l 0.78, so red becomes 0.78 + 0.42 * 0.22 / 0.42 = 1.0 and the other two become
// about 0.686.
D clip(D c) {
    double l = lum(c), n = std::min({c.r, c.g, c.b}), x = std::max({c.r, c.g, c.b});
    for (double* v : {&c.r, &c.g, &c.b}) {
        if (n < 0 && l != n) *v = l + (*v - l) * l / (l - n);
        if (x > 1 && x != l) *v = l + (*v - l) * (1 - l) / (x - l);
    }
    return c;
}

// Shifts every channel by the same amount so that lum reaches l, then clips. Alpha is left 0
// because callers use only the colour.
D withLum(D c, double l) {
    double d = l - lum(c);
    return clip(D{0, c.r + d, c.g + d, c.b + d});
}

double sat(D c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

// Rescales the channels so the smallest becomes 0 and the largest becomes s, with the middle one
// in proportion. For example, (0.2, 0.5, 0.8) with s 0.3 gives (0, 0.15, 0.3). A grey, where hi
// equals lo, becomes all zero.
D withSat(D c, double s) {
    double lo = std::min({c.r, c.g, c.b}), hi = std::max({c.r, c.g, c.b});
    for (double* v : {&c.r, &c.g, &c.b}) *v = hi > lo ? (*v - lo) * s / (hi - lo) : 0;
    return c;
}

// Blends one channel of backdrop cb with source cs. Overlay is hard light with its arguments
// swapped. The dodge and burn lambdas test the backdrop before the source, so dodge(0, 1) is 0
// while COLOR_DODGE gives 1. The linear modes aren't clamped. Any mode not listed falls to the
// source value, as normal compositing does.
double sep(int m, double cb, double cs) {
    auto hard = [](double b, double s) { return s <= 0.5 ? b * 2 * s : b + (2 * s - 1) - b * (2 * s - 1); };
    auto dodge = [](double b, double s) { return b == 0 ? 0 : s >= 1 ? 1 : std::min(1.0, b / (1 - s)); };
    auto burn = [](double b, double s) { return b == 1 ? 1 : s <= 0 ? 0 : 1 - std::min(1.0, (1 - b) / s); };
    switch (m) {
        case PF_Xfer_ADD: return std::min(1.0, cb + cs);
        case PF_Xfer_MULTIPLY: return cb * cs;
        case PF_Xfer_SCREEN: return cb + cs - cb * cs;
        case PF_Xfer_OVERLAY: return hard(cs, cb);
        case PF_Xfer_SOFT_LIGHT: {
            if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
            double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
            return cb + (2 * cs - 1) * (d - cb);
        }
        case PF_Xfer_HARD_LIGHT: return hard(cb, cs);
        case PF_Xfer_DARKEN: return std::min(cb, cs);
        case PF_Xfer_LIGHTEN: return std::max(cb, cs);
        case PF_Xfer_COLOR_DODGE: return cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs));
        case PF_Xfer_COLOR_BURN: return cs <= 0 ? 0 : std::max(0.0, 1 - (1 - cb) / cs);
        case PF_Xfer_EXCLUSION: return cb + cs - 2 * cb * cs;
        case PF_Xfer_DIFFERENCE2: return std::fabs(cb - cs);
        case PF_Xfer_COLOR_DODGE2: return dodge(cb, cs);
        case PF_Xfer_COLOR_BURN2: return burn(cb, cs);
        case PF_Xfer_LINEAR_DODGE: return cb + cs;
        case PF_Xfer_LINEAR_BURN: return cb + cs - 1;
        case PF_Xfer_LINEAR_LIGHT: return cb + 2 * cs - 1;
        case PF_Xfer_VIVID_LIGHT: return cs <= 0.5 ? burn(cb, 2 * cs) : dodge(cb, 2 * cs - 1);
        case PF_Xfer_PIN_LIGHT: return cs <= 0.5 ? std::min(cb, 2 * cs) : std::max(cb, 2 * cs - 1);
        case PF_Xfer_HARD_MIX: return cb + cs >= 1 ? 1 : 0;
        default: return cs;  // IN_FRONT
    }
}

// HUE, SATURATION, COLOR and LUMINOSITY combine whole colours through sat and lum, while every
// other mode goes channel by channel through sep. The alpha of the result is unused.
D blendFn(int m, D cb, D cs) {
    switch (m) {
        case PF_Xfer_HUE: return withLum(withSat(cs, sat(cb)), lum(cb));
        case PF_Xfer_SATURATION: return withLum(withSat(cb, sat(cs)), lum(cb));
        case PF_Xfer_COLOR: return withLum(cs, lum(cb));
        case PF_Xfer_LUMINOSITY: return withLum(cb, lum(cs));
        default: return D{0, sep(m, cb.r, cs.r), sep(m, cb.g, cs.g), sep(m, cb.b, cs.b)};
    }
}

// s: straight source with alpha already times opacity; d: destination.
D reference(int m, D s, D d) {
    // Takes and returns straight colour. fromPremul divides premultiplied sums by the output
    // alpha, and a zero output alpha gives a fully clear pixel instead of a division by zero.
    double as = s.a, ab = d.a;
    auto fromPremul = [](double ao, double r, double g, double b) {
        return ao == 0 ? D{0, 0, 0, 0} : D{ao, r / ao, g / ao, b / ao};
    };
    switch (m) {
        case PF_Xfer_NONE: return d;
        case PF_Xfer_COPY: return s;
        // The destination is laid over the source, so an opaque destination comes out unchanged.
        case PF_Xfer_BEHIND: {
            double ao = ab + as * (1 - ab);
            return fromPremul(ao, ab * d.r + (1 - ab) * as * s.r, ab * d.g + (1 - ab) * as * s.g,
                              ab * d.b + (1 - ab) * as * s.b);
        }
        // These four modes change only alpha and keep the destination's colour.
        case PF_Xfer_MULTIPLY_ALPHA: return D{ab * as, d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_ALPHA_LUMA: return D{ab * as * lum(s), d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_NOT_ALPHA: return D{ab * (1 - as), d.r, d.g, d.b};
        case PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA: return D{ab * (1 - as * lum(s)), d.r, d.g, d.b};
        // Sums premultiplied colour and clamps alpha at 1 before dividing. Two opaque inputs
        // therefore give alpha 1 with colour s + d.
        case PF_Xfer_ADDITIVE_PREMUL:
            return fromPremul(std::min(1.0, as + ab), as * s.r + ab * d.r, as * s.g + ab * d.g,
                              as * s.b + ab * d.b);
        // Averages colour weighted by each alpha over the unclamped total, and only the alpha is
        // clamped. Two clear inputs give a clear pixel.
        case PF_Xfer_ALPHA_ADD: {
            double t = as + ab;
            if (t == 0) return D{0, 0, 0, 0};
            return D{std::min(1.0, t), (as * s.r + ab * d.r) / t, (as * s.g + ab * d.g) / t,
                     (as * s.b + ab * d.b) / t};
        }
        case PF_Xfer_DIFFERENCE: {
            double ao = as + ab - as * ab;
            return fromPremul(ao, std::fabs(as * s.r - ab * d.r), std::fabs(as * s.g - ab * d.g),
                              std::fabs(as * s.b - ab * d.b));
        }
        // Mixes three regions over the union alpha: source alone, the overlap carrying the blended
        // colour, and destination alone. With as equal to 0, the sum is ab * cb and the result is
        // the destination unchanged, which the opacity-zero test relies on.
        default: {
            D bl = blendFn(m, d, s);
            double ao = as + ab - as * ab;
            auto c = [&](double cb, double cs, double b) {
                return (1 - ab) * as * cs + as * ab * b + (1 - as) * ab * cb;
            };
            return fromPremul(ao, c(d.r, s.r, bl.r), c(d.g, s.g, bl.g), c(d.b, s.b, bl.b));
        }
    }
}

// ---- fixtures: every source against every destination

const PF_Pixel kSources[] = {{255, 200, 100, 30},  {128, 20, 240, 128}, {0, 50, 60, 70},
                             {255, 255, 255, 255}, {64, 0, 0, 0},       {200, 128, 128, 128},
                             {255, 10, 250, 90}};
// Like kSources, these are in PF_Pixel order (alpha, red, green, blue) and include fully clear and
// fully opaque pixels.
const PF_Pixel kDests[] = {{255, 60, 180, 90},   {100, 220, 10, 128}, {0, 30, 30, 30},   {255, 0, 0, 0},
                           {255, 255, 255, 255}, {180, 128, 64, 200}, {255, 240, 5, 120}};
// Must equal the number of entries in kSources and in kDests.
constexpr int kN = 7;

// An 8-bit fixture value at depth P (16-bit: x * 32768 / 255 rounded).
template <class P>
P widen(const PF_Pixel& p) {
    // Float channels take v / 255. Integer channels are scaled to white and rounded, so at 16 bits
    // 128 becomes 4194304 / 255 = 16448.25, which rounds to 16448.
    auto w = [](A_u_char v) {
        using Channel = typename PixelTraits<P>::Channel;
        if constexpr (std::is_floating_point_v<Channel>) return static_cast<Channel>(v / 255.0);
        else return static_cast<Channel>(std::lround(v * PixelTraits<P>::white / 255.0));
    };
    return P{w(p.alpha), w(p.red), w(p.green), w(p.blue)};
}

template <class P>
D toD(const P& p) {
    double k = PixelTraits<P>::white;
    return D{p.alpha / k, p.red / k, p.green / k, p.blue / k};
}

template <class P>
constexpr bool isFloat = std::is_same_v<P, PF_PixelFloat>;

// Turns an expected 0 to 1 value into what the channel can store. Float rounds to float precision.
// Integers round half up with floor(s + 0.5), clamp at white, and send negatives and NaN to 0,
// since !(s > 0) catches NaN as well.
template <class P>
double quantise(double v) {
    if (isFloat<P>) return static_cast<float>(v);
    double s = v * PixelTraits<P>::white;
    if (!(s > 0)) return 0;
    return std::min(PixelTraits<P>::white, std::floor(s + 0.5));
}

// The source is one row of the seven kSources, and destination row y holds seven copies of
// kDests[y]. Compositing the row at (0, y) therefore puts source x over destination y at each
// pixel (x, y), so every pairing is covered.
template <class P>
void checkAllModes(Host& host, A_u_char opacity8, A_u_short opacitySu, bool straight, bool rgbOnly) {
    const PF_PixelFormat format = PixelTraits<P>::format;
    World src(host, kN, 1, format);
    for (int x = 0; x < kN; ++x) *src.pixel<P>(x, 0) = widen<P>(kSources[x]);
    // 8-bit worlds take their opacity from the 8-bit field over 255, and deeper ones from
    // opacitySu over 32768.
    double opacity = std::is_same_v<P, PF_Pixel> ? opacity8 / 255.0 : opacitySu / 32768.0;
    // Integer depths must match the quantised reference exactly.
    const double tol = isFloat<P> ? 1e-5 : 0.0;
    for (int mode = PF_Xfer_NONE; mode < PF_Xfer_NUM_MODES; ++mode) {
        if (mode == PF_Xfer_DISSOLVE) continue;  // its own test
        World dst(host, kN, kN, format);
        for (int y = 0; y < kN; ++y) {
            for (int x = 0; x < kN; ++x) *dst.pixel<P>(x, y) = widen<P>(kDests[y]);
        }
        // The fields are the transfer mode, random seed, 8-bit opacity, rgb-only flag and deep
        // opacity.
        PF_CompositeMode cm{mode, 0, opacity8, static_cast<PF_Boolean>(rgbOnly), opacitySu};
        for (int y = 0; y < kN; ++y) {
            ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(
                          nullptr, PF_Quality_HI, straight ? PF_MF_Alpha_STRAIGHT : PF_MF_Alpha_PREMUL,
                          PF_Field_FRAME, nullptr, src.get(), &cm, nullptr, 0, y, dst.get()),
                      PF_Err_NONE);
        }
        for (int y = 0; y < kN; ++y) {
            for (int x = 0; x < kN; ++x) {
                D s = toD(widen<P>(kSources[x]));
                // In premultiplied mode, only the source is turned back to straight colour for the
                // reference, and the destination is compared as stored.
                if (!straight) {
                    if (s.a > 0) s = D{s.a, s.r / s.a, s.g / s.a, s.b / s.a};
                    else s = D{0, 0, 0, 0};
                }
                // Opacity is folded into the source alpha, which is the form reference expects.
                s.a *= opacity;
                D d = toD(widen<P>(kDests[y]));
                D want = reference(mode, s, d);
                if (mode == PF_Xfer_NONE) want = d;
                // With rgb-only set, the destination's alpha is kept whatever the mode computes.
                if (rgbOnly) want.a = d.a;
                // Float results clamp alpha but not colour, as
                // FloatKeepsColourOutsideOneAndClampsAlpha checks.
                if (isFloat<P>) want.a = std::clamp(want.a, 0.0, 1.0);
                const P& got = *dst.pixel<P>(x, y);
                std::string where = "mode " + std::to_string(mode) + " src " + std::to_string(x) + " dst " +
                                    std::to_string(y);
                EXPECT_NEAR(got.alpha, quantise<P>(want.a), tol) << where;
                EXPECT_NEAR(got.red, quantise<P>(want.r), tol) << where;
                EXPECT_NEAR(got.green, quantise<P>(want.g), tol) << where;
                EXPECT_NEAR(got.blue, quantise<P>(want.b), tol) << where;
            }
        }
    }
}

// Opacities and alpha modes of the reference comparison: the opacity that
// counts is `opacity` at 8 bits and `opacitySu` deeper.
struct ReferenceCase {
    A_u_char opacity8;
    A_u_short opacitySu;
    bool straight, rgbOnly;
};

// Each depth varies only the opacity field it reads. The other field is set to something that
// would change the result if it were used, for example 8-bit cases with opacitySu 0, and deep
// cases where 16384 is half opacity.
template <class P>
std::vector<ReferenceCase> referenceCases() {
    if (std::is_same_v<P, PF_Pixel>)
        return {{255, 32768, true, false}, {128, 0, true, false}, {200, 0, false, true}};
    return {{0, 32768, true, false}, {255, 16384, true, false}, {0, 20000, false, true}};
}

template <class P>
class TransferRectDepth : public ::testing::Test {};
TYPED_TEST_SUITE(TransferRectDepth, PixelTypes, PixelTypeNames);

// A fresh host per depth, and every case in referenceCases for that depth.
TYPED_TEST(TransferRectDepth, EveryModeMatchesTheReference) {
    Host host;
    for (const ReferenceCase& c : referenceCases<TypeParam>())
        checkAllModes<TypeParam>(host, c.opacity8, c.opacitySu, c.straight, c.rgbOnly);
}

// One pixel of src composited onto one pixel of dst, 8-bit.
PF_Pixel one(Host& host, PF_TransferMode mode, PF_Pixel s, PF_Pixel d, A_u_char opacity = 255,
             bool rgbOnly = false) {
    // Straight alpha with opacitySu 0, so only the 8-bit opacity matters.
    World a(host, 1, 1, PF_PixelFormat_ARGB32);
    World b(host, 1, 1, PF_PixelFormat_ARGB32);
    *a.pixel<PF_Pixel>(0, 0) = s;
    *b.pixel<PF_Pixel>(0, 0) = d;
    PF_CompositeMode cm{mode, 0, opacity, static_cast<PF_Boolean>(rgbOnly), 0};
    EXPECT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                           PF_Field_FRAME, nullptr, a.get(), &cm, nullptr, 0,
                                                           0, b.get()),
              PF_Err_NONE);
    return *b.pixel<PF_Pixel>(0, 0);
}

// At 128/255, opaque red over opaque blue gives red 128 and blue 255 * 127/255 = 127. Screen gives
// 128 + 128 - 128 * 128 / 255 = 191.75, which rounds to 192. Linear burn gives 200 + 100 - 255 =
// 45. Hard mix sets a channel when the two values sum to at least 255, so red 128 + 127 gives 255
// and green 100 + 100 gives 0.
TEST(TransferRect, HandValues) {
    Host host;
    struct Case {
        const char* what;
        PF_TransferMode mode;
        PF_Pixel s, d;
        A_u_char opacity;
        bool rgbOnly;
        PF_Pixel want;
    } cases[] = {
        {"normal at 128/255 over",
         PF_Xfer_IN_FRONT,
         {255, 255, 0, 0},
         {255, 0, 0, 255},
         128,
         false,
         {255, 128, 0, 127}},
        {"normal half-alpha over clear",
         PF_Xfer_IN_FRONT,
         {128, 255, 0, 0},
         {0, 0, 0, 255},
         255,
         false,
         {128, 255, 0, 0}},
        {"multiply",
         PF_Xfer_MULTIPLY,
         {255, 128, 255, 0},
         {255, 255, 128, 100},
         255,
         false,
         {255, 128, 128, 0}},
        {"screen", PF_Xfer_SCREEN, {255, 128, 0, 255}, {255, 128, 128, 0}, 255, false, {255, 192, 128, 255}},
        {"difference",
         PF_Xfer_DIFFERENCE2,
         {255, 200, 50, 0},
         {255, 100, 100, 100},
         255,
         false,
         {255, 100, 50, 100}},
        {"classic difference, opaque",
         PF_Xfer_DIFFERENCE,
         {255, 200, 50, 0},
         {255, 100, 100, 100},
         255,
         false,
         {255, 100, 50, 100}},
        {"rgb only keeps alpha",
         PF_Xfer_IN_FRONT,
         {255, 255, 255, 255},
         {100, 0, 0, 0},
         255,
         true,
         {100, 255, 255, 255}},
        {"copy takes the source",
         PF_Xfer_COPY,
         {10, 20, 30, 40},
         {255, 1, 2, 3},
         255,
         false,
         {10, 20, 30, 40}},
        {"behind", PF_Xfer_BEHIND, {255, 255, 0, 0}, {0, 0, 255, 0}, 255, false, {255, 255, 0, 0}},
        {"behind an opaque dst",
         PF_Xfer_BEHIND,
         {255, 255, 0, 0},
         {255, 0, 255, 0},
         255,
         false,
         {255, 0, 255, 0}},
        {"add clamps", PF_Xfer_ADD, {255, 200, 100, 0}, {255, 100, 100, 0}, 255, false, {255, 255, 200, 0}},
        {"linear burn",
         PF_Xfer_LINEAR_BURN,
         {255, 200, 100, 0},
         {255, 100, 100, 0},
         255,
         false,
         {255, 45, 0, 0}},
        {"hard mix",
         PF_Xfer_HARD_MIX,
         {255, 128, 100, 0},
         {255, 127, 100, 255},
         255,
         false,
         {255, 255, 0, 255}},
        {"multiply alpha",
         PF_Xfer_MULTIPLY_ALPHA,
         {128, 0, 0, 0},
         {255, 9, 8, 7},
         255,
         false,
         {128, 9, 8, 7}},
        {"none", PF_Xfer_NONE, {255, 255, 255, 255}, {7, 6, 5, 4}, 255, false, {7, 6, 5, 4}},
    };
    for (const Case& c : cases) {
        PF_Pixel got = one(host, c.mode, c.s, c.d, c.opacity, c.rgbOnly);
        EXPECT_EQ(got.alpha, c.want.alpha) << c.what;
        EXPECT_EQ(got.red, c.want.red) << c.what;
        EXPECT_EQ(got.green, c.want.green) << c.what;
        EXPECT_EQ(got.blue, c.want.blue) << c.what;
    }
}

// At zero opacity the source alpha is 0, and every blend mode should give back the destination.
// The multiply-alpha range is skipped because it multiplies the destination's alpha by that 0.
TEST(TransferRect, OpacityZeroLeavesTheBlendModesUnchanged) {
    Host host;
    const PF_Pixel d{180, 128, 64, 200};
    for (int mode = PF_Xfer_IN_FRONT; mode < PF_Xfer_NUM_MODES; ++mode) {
        if (mode >= PF_Xfer_MULTIPLY_ALPHA && mode <= PF_Xfer_MULTIPLY_ALPHA_LUMA) continue;  // alpha times 0
        PF_Pixel got = one(host, mode, PF_Pixel{255, 10, 250, 90}, d, 0);
        EXPECT_TRUE(got.alpha == d.alpha && got.red == d.red && got.green == d.green && got.blue == d.blue)
            << "mode " << mode;
    }
}

// At full deep opacity with both alphas 1, linear dodge is plain cb + cs: 0.5 + 0.75 = 1.25, 1.5 +
// 2 = 3.5 and 0.25 - 0.5 = -0.25, none of them clamped. Additive premul of alphas 1.5 and 1 clamps
// the result's alpha to 1.
TEST(TransferRect, FloatKeepsColourOutsideOneAndClampsAlpha) {
    Host host;
    World a(host, 1, 1, PF_PixelFormat_ARGB128);
    World b(host, 1, 1, PF_PixelFormat_ARGB128);
    *a.pixel<PF_PixelFloat>(0, 0) = {1.0f, 0.75f, 2.0f, -0.5f};
    *b.pixel<PF_PixelFloat>(0, 0) = {1.0f, 0.5f, 1.5f, 0.25f};
    PF_CompositeMode cm{PF_Xfer_LINEAR_DODGE, 0, 0, 0, 32768};
    ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                           PF_Field_FRAME, nullptr, a.get(), &cm, nullptr, 0,
                                                           0, b.get()),
              PF_Err_NONE);
    PF_PixelFloat p = *b.pixel<PF_PixelFloat>(0, 0);
    EXPECT_EQ(p.alpha, 1.0f);
    EXPECT_EQ(p.red, 1.25f);
    EXPECT_EQ(p.green, 3.5f);
    EXPECT_EQ(p.blue, -0.25f);
    *a.pixel<PF_PixelFloat>(0, 0) = {1.5f, 1, 1, 1};  // alpha above 1 is clamped in the result
    *b.pixel<PF_PixelFloat>(0, 0) = {1.0f, 0, 0, 0};
    cm.xfer = PF_Xfer_ADDITIVE_PREMUL;
    ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                           PF_Field_FRAME, nullptr, a.get(), &cm, nullptr, 0,
                                                           0, b.get()),
              PF_Err_NONE);
    EXPECT_EQ(b.pixel<PF_PixelFloat>(0, 0)->alpha, 1.0f);
}

// Each pixel takes either the whole source or stays the untouched destination, depending only on
// the seed and on alpha times opacity. Alpha 128 at opacity 255 gives the same pattern as alpha
// 255 at opacity 128. p is 128/255, about 0.502, so about 2056 of 4096 pixels are expected, and
// the bounds allow 1843 to 2252.
TEST(TransferRect, DissolveIsDeterministicWithProbabilityAlpha) {
    Host host;
    auto run = [&](A_long seed, A_u_char opacity, A_u_char srcAlpha) {
        World a(host, 64, 64, PF_PixelFormat_ARGB32);
        World b(host, 64, 64, PF_PixelFormat_ARGB32);
        PF_Pixel s{srcAlpha, 255, 0, 0}, d{255, 0, 0, 255};
        host.probes().utilCallbacks()->fill(nullptr, &s, nullptr, a.get());
        host.probes().utilCallbacks()->fill(nullptr, &d, nullptr, b.get());
        PF_CompositeMode cm{PF_Xfer_DISSOLVE, seed, opacity, 0, 0};
        EXPECT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                               PF_Field_FRAME, nullptr, a.get(), &cm, nullptr,
                                                               0, 0, b.get()),
                  PF_Err_NONE);
        std::vector<int> drawn;
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const PF_Pixel& p = *b.pixel<PF_Pixel>(x, y);
                // The source is opaque red and the destination opaque blue, so red and blue
                // identify which one a pixel holds.
                bool src = p.alpha == 255 && p.red == 255 && p.blue == 0;
                bool dst = p.alpha == 255 && p.red == 0 && p.blue == 255;
                EXPECT_TRUE(src || dst);  // drawn fully or not at all
                drawn.push_back(src);
            }
        }
        return drawn;
    };
    auto countOf = [](const std::vector<int>& v) { return std::count(v.begin(), v.end(), 1); };
    std::vector<int> half = run(7, 255, 128);
    EXPECT_EQ(half, run(7, 255, 128));      // same seed, same pattern
    EXPECT_NE(half, run(8, 255, 128));      // another seed, another pattern
    EXPECT_EQ(half, run(7, 128, 255));      // alpha and opacity act alike
    EXPECT_GT(countOf(half), 4096 * 0.45);  // 4096 draws at p = 0.502
    EXPECT_LT(countOf(half), 4096 * 0.55);
    EXPECT_EQ(countOf(run(7, 255, 255)), 4096);
    EXPECT_EQ(countOf(run(7, 0, 255)), 0);
}

// The source's red channel is 10x + y, and the cleared destination makes untouched pixels read -1.
TEST(TransferRect, ClipsToBothWorlds) {
    Host host;
    World a(host, 4, 4, PF_PixelFormat_ARGB32);
    World b(host, 3, 3, PF_PixelFormat_ARGB32);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            *a.pixel<PF_Pixel>(x, y) = PF_Pixel{255, static_cast<A_u_char>(10 * x + y), 0, 0};
    }
    PF_Pixel clear{0, 0, 0, 0};
    host.probes().utilCallbacks()->fill(nullptr, &clear, nullptr, b.get());
    PF_CompositeMode cm{PF_Xfer_IN_FRONT, 0, 255, 0, 32768};
    // Source rect hangs off the left of the source; destination off the bottom.
    PF_Rect r{-1, 1, 3, 3};
    ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                           PF_Field_FRAME, &r, a.get(), &cm, nullptr, 0, 2,
                                                           b.get()),
              PF_Err_NONE);
    // Source (0,1) lands at (1,2): the rect's left edge -1 maps to x 0.
    std::vector<int> got;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x)
            got.push_back(b.pixel<PF_Pixel>(x, y)->alpha ? b.pixel<PF_Pixel>(x, y)->red : -1);
    }
    EXPECT_EQ(got, (std::vector<int>{-1, -1, -1, -1, -1, -1, -1, 1, 11}));
    // Entirely outside: nothing happens, no error.
    ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                           PF_Field_FRAME, nullptr, a.get(), &cm, nullptr, 5,
                                                           -9, b.get()),
              PF_Err_NONE);
    // Negative destination offset moves the source start along.
    host.probes().utilCallbacks()->fill(nullptr, &clear, nullptr, b.get());
    // An offset of (-2, -3) maps destination (0,0) to source (2,3), giving red 23, and (1,0) to
    // source (3,3), giving 33. Destination row 1 would need source row 4, so it stays clear.
    ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                                           PF_Field_FRAME, nullptr, a.get(), &cm, nullptr, -2,
                                                           -3, b.get()),
              PF_Err_NONE);
    EXPECT_EQ(b.pixel<PF_Pixel>(0, 0)->red, 23);
    EXPECT_EQ(b.pixel<PF_Pixel>(1, 0)->red, 33);
    EXPECT_EQ(b.pixel<PF_Pixel>(0, 1)->alpha, 0);
}

// Large areas run in bands on the host's workers: each case gives, byte for
// byte, what one thread gives. Dissolve depends on the destination place; a
// world composited onto itself is read from a copy.
TEST(TransferRect, BandsOnWorkersMatchOneThread) {
    struct Case {
        const char* what;
        PF_TransferMode mode;
        A_u_char opacity;
        PF_ModeFlags flags;
        bool ontoItself;
        PF_Rect rect;
        A_long dx, dy;
    };
    const Case cases[] = {
        {"in front, half opacity",
         PF_Xfer_IN_FRONT,
         128,
         PF_MF_Alpha_STRAIGHT,
         false,
         {0, 0, 320, 200},
         0,
         0},
        {"dissolve, moved", PF_Xfer_DISSOLVE, 200, PF_MF_Alpha_STRAIGHT, false, {5, 3, 300, 190}, 17, 9},
        {"premultiplied hue", PF_Xfer_HUE, 255, PF_MF_Alpha_PREMUL, false, {0, 0, 320, 200}, 0, 0},
        {"onto itself", PF_Xfer_SCREEN, 255, PF_MF_Alpha_STRAIGHT, true, {0, 0, 300, 180}, 11, 13},
    };
    // Each run gets a fresh host with the given thread count and the same deterministic contents.
    // Values are cast to 8 bits so they wrap, and every k divisible by 5 gets alpha 0. The
    // destination is 330 by 210, so the moved rects still land inside it, and the seed is 7 for
    // dissolve.
    auto render = [](int threads, const Case& c) {
        Host host;
        host.setThreads(threads);
        World a(host, 320, 200, PF_PixelFormat_ARGB32);
        World b(host, 330, 210, PF_PixelFormat_ARGB32);
        for (World* w : {&a, &b}) {
            for (int y = 0; y < w->get()->height; ++y) {
                for (int x = 0; x < w->get()->width; ++x) {
                    const int k = x * 7 + y * 13 + (w == &a ? 0 : 101);
                    *w->pixel<PF_Pixel>(x, y) =
                        PF_Pixel{static_cast<A_u_char>(k % 5 == 0 ? 0 : k * 3), static_cast<A_u_char>(k),
                                 static_cast<A_u_char>(x), static_cast<A_u_char>(y)};
                }
            }
        }
        PF_CompositeMode cm{c.mode, 7, c.opacity, 0, 0};
        // For the onto-itself case, source and destination are the same world.
        World& src = c.ontoItself ? b : a;
        EXPECT_EQ(host.probes().utilCallbacks()->transfer_rect(nullptr, PF_Quality_HI, c.flags,
                                                               PF_Field_FRAME, &c.rect, src.get(), &cm,
                                                               nullptr, c.dx, c.dy, b.get()),
                  PF_Err_NONE);
        std::vector<PF_Pixel> out;
        for (int y = 0; y < b.get()->height; ++y) {
            for (int x = 0; x < b.get()->width; ++x) out.push_back(*b.pixel<PF_Pixel>(x, y));
        }
        return out;
    };
    auto same = [](const PF_Pixel& p, const PF_Pixel& q) {
        return p.alpha == q.alpha && p.red == q.red && p.green == q.green && p.blue == q.blue;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One thread against five. The full destinations are compared, including the pixels
        // outside the rect.
        std::vector<PF_Pixel> one = render(1, c), many = render(5, c);
        ASSERT_EQ(one.size(), many.size());
        EXPECT_TRUE(std::equal(one.begin(), one.end(), many.begin(), same));
    }
}

// The four refused calls are an 8-bit source onto a float destination, a null composite mode, a
// mode one past the last, and a mask. Each refusal adds one transfer_rect entry to the host's log,
// making four.
TEST(TransferRect, BadArguments) {
    Host host;
    World a(host, 2, 2, PF_PixelFormat_ARGB32, true);
    World f(host, 2, 2, PF_PixelFormat_ARGB128, true);
    PF_CompositeMode cm{PF_Xfer_IN_FRONT, 0, 255, 0, 32768};
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    EXPECT_EQ(u->transfer_rect(nullptr, 1, 1, 0, nullptr, a.get(), &cm, nullptr, 0, 0, f.get()),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(u->transfer_rect(nullptr, 1, 1, 0, nullptr, a.get(), nullptr, nullptr, 0, 0, a.get()),
              PF_Err_BAD_CALLBACK_PARAM);
    cm.xfer = PF_Xfer_NUM_MODES;
    EXPECT_EQ(u->transfer_rect(nullptr, 1, 1, 0, nullptr, a.get(), &cm, nullptr, 0, 0, a.get()),
              PF_Err_BAD_CALLBACK_PARAM);
    cm.xfer = PF_Xfer_IN_FRONT;
    PF_MaskWorld mask{};
    EXPECT_EQ(u->transfer_rect(nullptr, 1, 1, 0, nullptr, a.get(), &cm, &mask, 0, 0, a.get()),
              PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(host.probes().log().count("transfer_rect"), 4u);
}

// ---- copy

TEST(Copy, WholeWorldsRectsAndClipping) {
    // The source is 16-bit with alpha 1 and red 10x + y, and dump shows -1 for pixels that stay
    // clear. Without rects, only the top-left overlap is copied, unscaled. A source rect of
    // {-1,0,2,2} onto {1,0,4,2} loses source x -1 and destination x 3, so only source column 0
    // lands, at destination x 2. Without a source rect, the destination rect's 2 by 1 size is read
    // from the top-left. A 1 by 1 rect copied onto 2 by 2 is scaled, and a rect whose left exceeds
    // its right copies nothing.
    Host host;
    PF_UtilCallbacks* u = host.probes().utilCallbacks();
    World a(host, 4, 3, PF_PixelFormat_ARGB64);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            *a.pixel<PF_Pixel16>(x, y) = PF_Pixel16{1, static_cast<A_u_short>(10 * x + y), 0, 0};
    }
    auto dump = [](World& w) {
        std::vector<int> v;
        for (int y = 0; y < w.get()->height; ++y) {
            for (int x = 0; x < w.get()->width; ++x) {
                const PF_Pixel16& p = *w.pixel<PF_Pixel16>(x, y);
                v.push_back(p.alpha ? p.red : -1);
            }
        }
        return v;
    };
    struct Case {
        const char* what;
        A_long w, h;
        bool hasSrc, hasDst;
        PF_Rect s, d;
        PF_Err err;
        std::vector<int> want;
    } cases[] = {
        {"smaller dst: top-left overlap", 2, 2, false, false, {}, {}, PF_Err_NONE, {0, 10, 1, 11}},
        {"larger dst: top-left overlap", 5, 4, false, false, {}, {}, PF_Err_NONE, {0,  10, 20, 30, -1, 1,  11,
                                                                                   21, 31, -1, 2,  12, 22, 32,
                                                                                   -1, -1, -1, -1, -1, -1}},
        {"rect to rect", 3, 2, true, true, {1, 1, 3, 3}, {0, 0, 2, 2}, PF_Err_NONE, {11, 21, -1, 12, 22, -1}},
        {"rects clipped on both sides",
         3,
         2,
         true,
         true,
         {-1, 0, 2, 2},
         {1, 0, 4, 2},
         PF_Err_NONE,
         {-1, -1, 0, -1, -1, 1}},
        {"null src rect: the dst rect's size",
         3,
         2,
         false,
         true,
         {},
         {1, 1, 3, 2},
         PF_Err_NONE,
         {-1, -1, -1, -1, 0, 10}},
        {"two rects of different size: scaled",
         3,
         2,
         true,
         true,
         {0, 0, 1, 1},
         {0, 0, 2, 2},
         PF_Err_NONE,
         {0, 0, -1, 0, 0, -1}},
        {"empty rect", 3, 2, true, true, {2, 2, 1, 1}, {2, 2, 1, 1}, PF_Err_NONE, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        World b(host, c.w, c.h, PF_PixelFormat_ARGB64, true);
        PF_Rect s = c.s, d = c.d;
        EXPECT_EQ(u->copy(nullptr, a.get(), b.get(), c.hasSrc ? &s : nullptr, c.hasDst ? &d : nullptr), c.err)
            << c.what;
        EXPECT_EQ(dump(b), c.want) << c.what;
    }
    // A copy between 16-bit and 8-bit worlds is refused, and so is a null source.
    World eight(host, 4, 3, PF_PixelFormat_ARGB32);
    EXPECT_EQ(u->copy(nullptr, a.get(), eight.get(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(u->copy(nullptr, nullptr, eight.get(), nullptr, nullptr), PF_Err_BAD_CALLBACK_PARAM);

    // Within one world, overlapping: as if through a copy.
    PF_Rect s{0, 0, 3, 2}, d{1, 1, 4, 3};
    // Overlapping areas in one world behave as if read from a copy made beforehand. Destination
    // (2,2) gets the original source (1,1) = 11, although destination (1,1) was already
    // overwritten with 0 from source (0,0).
    ASSERT_EQ(u->copy(nullptr, a.get(), a.get(), &s, &d), PF_Err_NONE);
    EXPECT_EQ(dump(a), (std::vector<int>{0, 10, 20, 30, 1, 0, 10, 20, 2, 1, 11, 21}));
}

}  // namespace
