// "PF World Transform Suite" transform_world: pixel convention, sampling,
// compositing, destination rectangle, errors, and the turn-and-back round trip.
#include "lumora_host/host.h"
#include "lumora_host/probes.h"
#include "support/pixel_traits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

using namespace lumora::host;
using lumora::test::PixelTraits;
using lumora::test::PixelTypeNames;
using lumora::test::PixelTypes;

namespace {

// ---- matrices: row vectors, p' = p·M

using M3 = PF_FloatMatrix;

M3 identity() { return M3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
// With row vectors the translation sits in the third row, so a point (x, y) maps to (x + tx, y +
// ty).
M3 translate(double tx, double ty) { return M3{{{1, 0, 0}, {0, 1, 0}, {tx, ty, 1}}}; }
M3 scale(double sx, double sy) { return M3{{{sx, 0, 0}, {0, sy, 0}, {0, 0, 1}}}; }
// Under p·M this maps (x, y) to (x·cos t − y·sin t, x·sin t + y·cos t); turn(−t) undoes turn(t).
M3 turn(double t) { return M3{{{std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }
// Plain 3×3 product starting from zero. Because points are row vectors, p·(a·b) = (p·a)·b, so a
// product applies its left factor first: scale(…) * turn(…) * translate(…) scales, then turns,
// then moves.
M3 operator*(const M3& a, const M3& b) {
    M3 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) r.mat[i][j] += a.mat[i][k] * b.mat[k][j];
        }
    }
    return r;
}

constexpr double kPi = 3.14159265358979323846;

// ---- pixels of every depth

template <class P>
bool same(const P& a, const P& b) {
    // Exact equality on all four channels, with no tolerance, at every depth; the tests that use
    // it require bit-identical results.
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

template <class P>
std::string show(const P& p) {
    // std::to_string promotes 8-bit channels to int, so they print as numbers rather than
    // characters; float channels print with six decimals.
    return "{" + std::to_string(p.alpha) + "," + std::to_string(p.red) + "," + std::to_string(p.green) + "," +
           std::to_string(p.blue) + "}";
}

// A random channel value of the depth (floats exactly representable, colour up to 2).
template <class P>
auto randomChannel(std::mt19937& rng, bool isAlpha) {
    using Channel = typename PixelTraits<P>::Channel;
    // Multiples of 1/256 are exact in float, so any later comparison is not disturbed by the
    // generator: alpha takes 0..256/256 = 0..1 and colour 0..512/256 = 0..2.
    if constexpr (std::is_floating_point_v<Channel>) {
        return static_cast<Channel>((rng() % (isAlpha ? 257 : 513)) / 256.0);
    } else {
        // Integer depths draw from 0 to white inclusive.
        return static_cast<Channel>(rng() % (static_cast<unsigned>(PixelTraits<P>::white) + 1));
    }
}

// Random pixels; `visible` keeps every alpha above 0.
template <class P>
void fillRandom(World& w, unsigned seed, bool visible = false) {
    // Seeded per call, so equal seeds give identical worlds; tests rely on this to make two
    // destinations start the same.
    std::mt19937 rng(seed);
    const PF_EffectWorld* e = w.get();
    for (A_long y = 0; y < e->height; ++y) {
        for (A_long x = 0; x < e->width; ++x) {
            P p{randomChannel<P>(rng, true), randomChannel<P>(rng, false), randomChannel<P>(rng, false),
                randomChannel<P>(rng, false)};
            // Only an alpha of exactly 0 is raised to 1, which keeps blend modes from zeroing the
            // pixel.
            if (visible && p.alpha == 0) p.alpha = 1;
            *w.pixel<P>(x, y) = p;
        }
    }
}

template <class P>
std::vector<P> pixels(World& w) {
    // Pixels come out row by row, so index i is y·width + x, the index printed in failure
    // messages.
    std::vector<P> out;
    for (A_long y = 0; y < w.get()->height; ++y) {
        for (A_long x = 0; x < w.get()->width; ++x) out.push_back(*w.pixel<P>(x, y));
    }
    return out;
}

// Looks the suite up through the host's probes at version 1; only BadArgumentsAndMask checks the
// result for null.
const PF_WorldTransformSuite1* suiteOf(Host& host) {
    return static_cast<const PF_WorldTransformSuite1*>(
        host.probes().findSuite(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1));
}

// The host's bilinear sample (nearest at low quality) at depth P.
template <class P>
PF_Err sample(Host& host, PF_Quality q, PF_Fixed x, PF_Fixed y, const PF_SampPB* pb, P* out) {
    using T = PixelTraits<P>;
    // PixelTraits picks the sampling suite and its member-function pointers for the depth.
    // PF_Quality_HI uses subpixel_sample and any other quality uses nn_sample, matching what
    // transform_world is expected to do at that quality.
    auto const* s = static_cast<const typename T::SamplingSuite*>(
        host.probes().findSuite(T::samplingSuite, kPFSamplingSuiteVersion1));
    return q == PF_Quality_HI ? (s->*T::subpixelSample)(nullptr, x, y, pb, out)
                              : (s->*T::nnSample)(nullptr, x, y, pb, out);
}

// Fields in order: transfer mode, a second field fixed at 0 here, 8-bit opacity, rgb_only and
// opacitySu. The defaults 255 and 32768 are the full values of the two opacity fields.
PF_CompositeMode mode(PF_TransferMode m, A_u_char op = 255, A_u_short opSu = 32768, bool rgbOnly = false) {
    return PF_CompositeMode{m, 0, op, static_cast<PF_Boolean>(rgbOnly), opSu};
}

// transform_world with the usual arguments: straight alpha, whole frame, one matrix.
PF_Err xf(Host& host, World& src, World& dst, const M3& m, bool src2dst = false,
          const PF_Rect* rect = nullptr, PF_CompositeMode cm = mode(PF_Xfer_COPY),
          PF_Quality q = PF_Quality_HI) {
    // Passes no effect reference and no mask. A null rect means the whole destination.
    return suiteOf(host)->transform_world(nullptr, q, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, src.get(), &cm,
                                          nullptr, &m, 1, src2dst, rect, dst.get());
}

// 8-bit, opaque, every pixel different: {255, 10x, 10y, 7}.
World ramp8(Host& host, A_long w, A_long h) {
    // Red 10x and green 10y stay below 256 for the widths used here (at most 8), so every pixel is
    // distinct and a misplaced read shows up.
    World out(host, w, h, PF_PixelFormat_ARGB32);
    for (A_long y = 0; y < h; ++y) {
        for (A_long x = 0; x < w; ++x) {
            *out.pixel<PF_Pixel>(x, y) =
                PF_Pixel{255, static_cast<A_u_char>(10 * x), static_cast<A_u_char>(10 * y), 7};
        }
    }
    return out;
}

// Alpha 9 distinguishes it from ramp pixels (alpha 255) and from the transparent {0, 0, 0, 0} that
// COPY writes outside the source, so any pixel still equal to it was not written.
constexpr PF_Pixel kMarker{9, 8, 7, 6};

// Fills every pixel with p; tests use it as a destination whose untouched pixels can be
// recognised.
World filled8(Host& host, A_long w, A_long h, PF_Pixel p = kMarker) {
    World out(host, w, h, PF_PixelFormat_ARGB32);
    for (A_long y = 0; y < h; ++y) {
        for (A_long x = 0; x < w; ++x) *out.pixel<PF_Pixel>(x, y) = p;
    }
    return out;
}

// ---- identity, translation, scale: the pixel convention

template <class P>
class TransformWorldDepth : public ::testing::Test {};
// Each TYPED_TEST of this fixture runs once per depth in PixelTypes.
TYPED_TEST_SUITE(TransformWorldDepth, PixelTypes, PixelTypeNames);

// With the identity, destination pixel x reads position (x + 1/2) − 1/2 = x, an exact pixel
// centre, so both bilinear and nearest sampling must return the source pixel unchanged.
TYPED_TEST(TransformWorldDepth, IdentityCopies) {
    using P = TypeParam;
    Host host;
    World src(host, 9, 7, PixelTraits<P>::format);
    World dst(host, 9, 7, PixelTraits<P>::format, true);
    fillRandom<P>(src, 11);
    for (PF_Quality q : {PF_Quality_HI, PF_Quality_LO}) {
        ASSERT_EQ(xf(host, src, dst, identity(), false, nullptr, mode(PF_Xfer_COPY), q), PF_Err_NONE);
        std::vector<P> a = pixels<P>(src), b = pixels<P>(dst);
        for (std::size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(same(a[i], b[i])) << "quality " << q << " pixel " << i;
    }
}

// Destination point p reads the source at p·M = p + t. For example, translate(2, 3) makes dst(0,
// 0) read src(2, 3). With src2dst the matrix is inverted, so the same translation reads p − t.
// Integer offsets avoid blending, so pixels match exactly, and reads outside the 6×5 source come
// back transparent under COPY.
TEST(TransformWorld, TranslationReadsTheSourceAtAnOffset) {
    Host host;
    World src = ramp8(host, 6, 5);
    struct Case {
        M3 m;
        bool src2dst;
        int dx, dy;  // dst(x, y) = src(x + dx, y + dy)
    } cases[] = {
        {translate(2, 3), false, 2, 3},
        {translate(-1, 2), false, -1, 2},
        {translate(2, 3), true, -2, -3},  // the same matrix read source-to-destination
    };
    for (const Case& c : cases) {
        // A fresh marker-filled destination per case keeps one case's output from hiding another's
        // gaps.
        World dst = filled8(host, 6, 5);
        ASSERT_EQ(xf(host, src, dst, c.m, c.src2dst), PF_Err_NONE);
        for (A_long y = 0; y < 5; ++y) {
            for (A_long x = 0; x < 6; ++x) {
                int sx = x + c.dx, sy = y + c.dy;
                PF_Pixel want =
                    (sx >= 0 && sx < 6 && sy >= 0 && sy < 5) ? *src.pixel<PF_Pixel>(sx, sy) : PF_Pixel{};
                EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(x, y), want))
                    << c.dx << "," << c.dy << " at " << x << "," << y << " got "
                    << show(*dst.pixel<PF_Pixel>(x, y));
            }
        }
    }
}

// Destination pixel x is the point x + 1/2; a scale by 2 reads source point
// 2x + 1, i.e. pixel coordinate 2x + 1/2: a half blend (HI) or pixel 2x + 1
// (LO, halves round up).
TEST(TransformWorld, ScaleMeasuresAtPixelCentresOffsetByAHalf) {
    // Trace of pixel 3: point 3.5·2 = 7, pixel coordinate 6.5, so HI blends 60 and 70 to 65 and LO
    // rounds up to pixel 7, red 70.
    Host host;
    World src = ramp8(host, 8, 1);  // red 0, 10, ..., 70
    struct Case {
        PF_Quality q;
        A_u_char red[4];
    } cases[] = {
        {PF_Quality_HI, {5, 25, 45, 65}},
        {PF_Quality_LO, {10, 30, 50, 70}},
    };
    for (const Case& c : cases) {
        World dst = filled8(host, 4, 1);
        ASSERT_EQ(xf(host, src, dst, scale(2, 1), false, nullptr, mode(PF_Xfer_COPY), c.q), PF_Err_NONE);
        for (A_long x = 0; x < 4; ++x) {
            EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(x, 0), PF_Pixel{255, c.red[x], 0, 7}))
                << "quality " << c.q << " x " << x << " got " << show(*dst.pixel<PF_Pixel>(x, 0));
        }
    }
    // The same map given source-to-destination, S(1/2): pixel 3 reads 6.5;
    // pixel 4 reads 8.5, past the last pixel's cell: transparent.
    World dst = filled8(host, 8, 1);
    // Inverting S(1/2) gives S(2) again, so pixels 0–3 must equal the HI case. Pixels 4–7 fall
    // past the source, and only pixel 4 is checked.
    ASSERT_EQ(xf(host, src, dst, scale(0.5, 1), true), PF_Err_NONE);
    EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(0, 0), PF_Pixel{255, 5, 0, 7}));
    EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(3, 0), PF_Pixel{255, 65, 0, 7}));
    EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(4, 0), PF_Pixel{}));
}

// A fractional offset samples exactly as subpixel_sample does at that position
// (same kernel: premultiplied bilinear, transparent outside).
TEST(TransformWorld, SamplesLikeSubpixelSample) {
    // Each offset is exact in 16.16, so toFixed introduces no rounding of its own. Destination x
    // reads (x + 1/2 + tx) − 1/2 = x + tx, the very position passed to subpixel_sample below. The
    // offsets reach past both edges (for example 6 + 1.5 = 7.5), so edge handling must agree as
    // well.
    Host host;
    World src(host, 7, 6, PF_PixelFormat_ARGB32);
    fillRandom<PF_Pixel>(src, 5);
    const auto* s8 = static_cast<const PF_Sampling8Suite1*>(
        host.probes().findSuite(kPFSampling8Suite, kPFSamplingSuiteVersion1));
    // Only the source is set; every other sampling parameter stays zero.
    PF_SampPB pb{};
    pb.src = src.get();
    for (auto [tx, ty] : {std::pair{0.25, -0.5}, std::pair{-0.75, 0.125}, std::pair{1.5, 2.0}}) {
        World dst = filled8(host, 7, 6);
        ASSERT_EQ(xf(host, src, dst, translate(tx, ty)), PF_Err_NONE);
        for (A_long y = 0; y < 6; ++y) {
            for (A_long x = 0; x < 7; ++x) {
                PF_Pixel want{};
                ASSERT_EQ(s8->subpixel_sample(nullptr, toFixed(x + tx), toFixed(y + ty), &pb, &want),
                          PF_Err_NONE);
                EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(x, y), want))
                    << tx << "," << ty << " at " << x << "," << y;
            }
        }
    }
}

// A general invertible matrix read source-to-destination gives the same
// pixels as its inverse read destination-to-source.
TEST(TransformWorld, SourceToDestinationInvertsTheMatrix) {
    Host host;
    World src(host, 12, 10, PF_PixelFormat_ARGB32);
    fillRandom<PF_Pixel>(src, 21);
    // Applies the scale, then the turn, then the translation. The inverse below undoes them in
    // reverse order with each factor inverted.
    M3 m = scale(1.5, 0.75) * turn(0.4) * translate(2.25, -1.5);
    // Inverse by hand: T(-t) · R(-0.4) · S(1/1.5, 1/0.75).
    M3 inv = translate(-2.25, 1.5) * turn(-0.4) * scale(1 / 1.5, 1 / 0.75);
    World a = filled8(host, 12, 10), b = filled8(host, 12, 10);
    ASSERT_EQ(xf(host, src, a, m, true), PF_Err_NONE);
    ASSERT_EQ(xf(host, src, b, inv, false), PF_Err_NONE);
    std::vector<PF_Pixel> pa = pixels<PF_Pixel>(a), pb = pixels<PF_Pixel>(b);
    // Counts pixels no longer equal to the marker: 12×10 = 120 means every pixel was written.
    int changed = 0;
    for (std::size_t i = 0; i < pa.size(); ++i) {
        EXPECT_TRUE(same(pa[i], pb[i])) << i;
        changed += !same(pa[i], kMarker);
    }
    EXPECT_EQ(changed, 120);  // COPY writes every pixel
}

// Rect edges are right- and bottom-exclusive (x < right) and are clipped to the world. {−3, 2, 2,
// 99} writes columns 0–1 and rows 2–4; an empty rect (left == right), an inverted one (left >
// right) or one lying wholly outside writes nothing, written here as all zeros.
TEST(TransformWorld, DestRectLimitsTheWrittenArea) {
    Host host;
    World src = ramp8(host, 6, 5);
    struct Case {
        PF_Rect r;           // left, top, right, bottom
        A_long l, t, rr, b;  // what is written, clipped to the 6x5 world
    } cases[] = {
        {{1, 1, 4, 3}, 1, 1, 4, 3}, {{-3, 2, 2, 99}, 0, 2, 2, 5}, {{4, 4, 4, 5}, 0, 0, 0, 0},  // empty
        {{5, 3, 2, 4}, 0, 0, 0, 0},                                                            // inverted
        {{7, 0, 9, 5}, 0, 0, 0, 0},                                                            // outside
    };
    for (const Case& c : cases) {
        World dst = filled8(host, 6, 5);
        // The identity makes every written pixel equal its source pixel, so only the rectangle's
        // shape is under test.
        ASSERT_EQ(xf(host, src, dst, identity(), false, &c.r), PF_Err_NONE);
        for (A_long y = 0; y < 5; ++y) {
            for (A_long x = 0; x < 6; ++x) {
                bool inside = x >= c.l && x < c.rr && y >= c.t && y < c.b;
                PF_Pixel want = inside ? *src.pixel<PF_Pixel>(x, y) : kMarker;
                EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(x, y), want))
                    << "rect " << c.r.left << "," << c.r.top << " at " << x << "," << y;
            }
        }
    }
}

// ---- compositing

// (A destination pixel with alpha 0 comes back as {0, 0, 0, 0} from the blend
// modes, so the destination here has no such pixel.)
TEST(TransformWorld, OpacityZeroLeavesTheDestination) {
    // Random destinations with every alpha above 0 are compared byte for byte with a copy filled
    // from the same seed. The turn makes sure the source covers part of the destination, so
    // opacity, not geometry, is what leaves pixels alone.
    Host host;
    struct Case {
        PF_PixelFormat f;
        PF_TransferMode m;
    } cases[] = {
        {PF_PixelFormat_ARGB32, PF_Xfer_IN_FRONT},
        {PF_PixelFormat_ARGB32, PF_Xfer_MULTIPLY},
        {PF_PixelFormat_ARGB64, PF_Xfer_IN_FRONT},
        {PF_PixelFormat_ARGB128, PF_Xfer_SCREEN},
    };
    for (const Case& c : cases) {
        World src(host, 5, 4, c.f), dst(host, 5, 4, c.f), before(host, 5, 4, c.f);
        lumora::test::withPixelType(c.f, [&](auto pixel) {
            using P = decltype(pixel);
            // The comma operator runs the three fills in order; dst and before share seed 2, so
            // they start identical.
            fillRandom<P>(src, 1), fillRandom<P>(dst, 2, true), fillRandom<P>(before, 2, true);
        });
        // Only `opacity` counts at 8 bits, only `opacitySu` deeper.
        bool const eight = c.f == PF_PixelFormat_ARGB32;
        // Each case zeroes only the field its depth should read and leaves the other at full, so
        // an unchanged destination shows the right field was used.
        A_u_char const op8 = eight ? 0 : 255;
        A_u_short const opSu = eight ? 32768 : 0;
        ASSERT_EQ(xf(host, src, dst, turn(0.3), false, nullptr, mode(c.m, op8, opSu)), PF_Err_NONE);
        const PF_EffectWorld *a = dst.get(), *b = before.get();
        for (A_long y = 0; y < 4; ++y) {
            // memcmp over whole rows compares every channel bit for bit, including float channels.
            EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(a->data) + y * a->rowbytes,
                                  reinterpret_cast<char*>(b->data) + y * b->rowbytes, a->rowbytes),
                      0)
                << "format " << c.f << " mode " << c.m << " row " << y;
        }
    }
}

// Both worlds are opaque, so alpha stays 255 and only the colour channels multiply.
TEST(TransformWorld, MultiplyHandValue) {
    Host host;
    World src = filled8(host, 2, 2, PF_Pixel{255, 128, 255, 64});
    World dst = filled8(host, 2, 2, PF_Pixel{255, 200, 100, 255});
    ASSERT_EQ(xf(host, src, dst, identity(), false, nullptr, mode(PF_Xfer_MULTIPLY)), PF_Err_NONE);
    // 200·128/255 = 100.4, 100·1, 255·64/255
    EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(1, 1), PF_Pixel{255, 100, 100, 64}))
        << show(*dst.pixel<PF_Pixel>(1, 1));
}

// Every transfer mode, opacity and rgb_only reach the same per-pixel composite
// as transfer_rect: with the identity matrix both give identical pixels.
TYPED_TEST(TransformWorldDepth, EveryModeAsTransferRect) {
    using P = TypeParam;
    // Every mode, with rgb_only both off and on, is run through both routines onto two
    // destinations filled from the same seed. The composite's second field is 77, opacity 180 and
    // opacitySu 23000, partial at both depths, so the opacity paths are exercised too.
    Host host;
    World src(host, 6, 5, PixelTraits<P>::format);
    fillRandom<P>(src, 3);
    for (int m = PF_Xfer_NONE; m < PF_Xfer_NUM_MODES; ++m) {
        for (bool rgbOnly : {false, true}) {
            PF_CompositeMode cm{m, 77, 180, static_cast<PF_Boolean>(rgbOnly), 23000};
            World a(host, 6, 5, PixelTraits<P>::format), b(host, 6, 5, PixelTraits<P>::format);
            fillRandom<P>(a, 4), fillRandom<P>(b, 4);
            M3 id = identity();
            ASSERT_EQ(
                suiteOf(host)->transform_world(nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME,
                                               src.get(), &cm, nullptr, &id, 1, 0, nullptr, a.get()),
                PF_Err_NONE);
            // transfer_rect with a null rect and offset 0, 0 composites the whole source at the
            // origin, the same placement the identity matrix gives.
            ASSERT_EQ(host.probes().utilCallbacks()->transfer_rect(
                          nullptr, PF_Quality_HI, PF_MF_Alpha_STRAIGHT, PF_Field_FRAME, nullptr, src.get(),
                          &cm, nullptr, 0, 0, b.get()),
                      PF_Err_NONE);
            std::vector<P> pa = pixels<P>(a), pb = pixels<P>(b);
            for (std::size_t i = 0; i < pa.size(); ++i) {
                ASSERT_TRUE(same(pa[i], pb[i])) << "mode " << m << " rgb_only " << rgbOnly << " pixel " << i;
            }
        }
    }
}

// ---- the source is the destination; bands on several threads

TEST(TransformWorld, SourceSharingTheDestinationIsReadBeforeWriting) {
    // translate(−1, 0) makes dst(x) read src(x − 1). Done in place from left to right without
    // first reading the source, dst(2) would read the already rewritten pixel 1 and smear pixel 0
    // across the row. Pixel 0 reads position (0.5 − 1) − 0.5 = −1, not inside (−1, 6), so it comes
    // back transparent.
    Host host;
    World w = ramp8(host, 6, 3);
    World orig = ramp8(host, 6, 3);
    ASSERT_EQ(xf(host, w, w, translate(-1, 0)), PF_Err_NONE);  // dst(x) = src(x - 1)
    for (A_long x = 0; x < 6; ++x) {
        PF_Pixel want = x == 0 ? PF_Pixel{} : *orig.pixel<PF_Pixel>(x - 1, 1);
        EXPECT_TRUE(same(*w.pixel<PF_Pixel>(x, 1), want)) << x;
    }
}

// A large frame in bands on four threads equals the same transform done one
// row at a time (single rows run on the calling thread).
TEST(TransformWorld, BandsOnThreadsEqualRowByRow) {
    Host host;
    // Four threads let the whole-frame call split into bands; the row-by-row calls each cover a
    // single row.
    host.setThreads(4);
    World src(host, 300, 200, PF_PixelFormat_ARGB64);
    fillRandom<PF_Pixel16>(src, 8);
    // Moves the centre (150, 100) to the origin, turns and scales about it, then moves back, so
    // most of the frame stays covered.
    M3 m = translate(-150, -100) * turn(0.7) * scale(1.1, 0.9) * translate(150, 100);
    World whole(host, 300, 200, PF_PixelFormat_ARGB64, true),
        rows(host, 300, 200, PF_PixelFormat_ARGB64, true);
    // Both destinations are created the same way, so any difference comes from banding, and the
    // comparison below is exact.
    ASSERT_EQ(xf(host, src, whole, m, false, nullptr, mode(PF_Xfer_IN_FRONT)), PF_Err_NONE);
    for (A_long y = 0; y < 200; ++y) {
        PF_Rect r{0, y, 300, y + 1};
        ASSERT_EQ(xf(host, src, rows, m, false, &r, mode(PF_Xfer_IN_FRONT)), PF_Err_NONE);
    }
    std::vector<PF_Pixel16> a = pixels<PF_Pixel16>(whole), b = pixels<PF_Pixel16>(rows);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(same(a[i], b[i])) << i;
}

// Every destination pixel reads the source at the position the formula of
// docs/host.md gives, (x + 1/2, y + 1/2, 1)·M − 1/2 rounded to 16.16, exactly
// as subpixel_sample (nn_sample at low quality) reads it there, and is
// transparent where that position is not inside (−1, w) × (−1, h). Random
// turns, scales and shears, and matrices that put positions on exact halves of
// the 16.16 grid (where the rounding goes away from zero) and on the edges.
TYPED_TEST(TransformWorldDepth, PositionsAreTheFormulas) {
    using P = TypeParam;
    Host host;
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int MATRICES = 60;
    // 1/131072 = 2^−17, half of one 16.16 step.
    constexpr double HALF_GRID = 1.0 / 131072.0;  // half a 16.16 step
    for (int n = 0; n < MATRICES; ++n) {
        // Every size is at least 1: sources 1–40 by 1–30, destinations 1–90 by 1–20.
        A_long const sw = 1 + static_cast<A_long>(rng() % 40), sh = 1 + static_cast<A_long>(rng() % 30);
        A_long const dw = 1 + static_cast<A_long>(rng() % 90), dh = 1 + static_cast<A_long>(rng() % 20);
        World src(host, sw, sh, PixelTraits<P>::format);
        fillRandom<P>(src, static_cast<unsigned>(n));
        M3 m;
        switch (n % 3) {
            case 0:  // a general turn, scale and shear
                // Centres the destination at the origin, turns by any angle, scales each axis by
                // 0.3–2.3, shears y by up to ±0.2·x, then moves into the source area.
                m = translate(-dw / 2.0, -dh / 2.0) * turn(unit(rng) * 2 * kPi) *
                    scale(0.3 + 2 * unit(rng), 0.3 + 2 * unit(rng)) *
                    M3{{{1, 0.4 * unit(rng) - 0.2, 0}, {0, 1, 0}, {0, 0, 1}}} *
                    translate(sw * unit(rng), sh * unit(rng));
                break;
            case 1:  // halves of the grid: every rounding is a tie
                // Scales x by 1, 1/2 or 1/4, so (x + 1/2)·s stays on the 16.16 grid. The
                // translation adds an integer plus an odd multiple of HALF_GRID in x and subtracts
                // HALF_GRID in y, so both coordinates end exactly halfway between 16.16 values.
                m = scale(std::ldexp(1.0, -static_cast<int>(rng() % 3)), 1) *
                    translate(static_cast<double>(static_cast<int>(rng() % 9) - 4) +
                                  (2 * (rng() % 50) + 1) * HALF_GRID,
                              static_cast<double>(static_cast<int>(rng() % 5) - 2) - HALF_GRID);
                break;
            default:  // on and around the edges: -1 and the size
                // Unit scale. Pixel x reads u = x − 0.5 − k·HALF_GRID and the last row reads v =
                // sh − 0.5 + k·HALF_GRID, with k from 0 to 2. The first column and the last row
                // therefore land on, or just beyond, the half pixel outside the outermost centres,
                // and k = 1 adds a rounding tie.
                m = translate(-1.0 + 0.5 - (rng() % 3) * HALF_GRID, sh - dh + 0.5 + (rng() % 3) * HALF_GRID);
                break;
        }
        for (PF_Quality q : {PF_Quality_HI, PF_Quality_LO}) {
            World dst(host, dw, dh, PixelTraits<P>::format, true);
            ASSERT_EQ(xf(host, src, dst, m, false, nullptr, mode(PF_Xfer_COPY), q), PF_Err_NONE);
            PF_SampPB pb{};
            pb.src = src.get();
            for (A_long y = 0; y < dh; ++y) {
                for (A_long x = 0; x < dw; ++x) {
                    double const px = x + 0.5, py = y + 0.5;
                    // The same formula computed in double, including the −1/2. toFixed then rounds
                    // it as the host is expected to.
                    double const u = px * m.mat[0][0] + py * m.mat[1][0] + m.mat[2][0] - 0.5;
                    double const v = px * m.mat[0][1] + py * m.mat[1][1] + m.mat[2][1] - 0.5;
                    // A zero pixel is the transparent answer expected where the position is
                    // outside the open interval.
                    P want{};
                    if (u > -1.0 && u < sw && v > -1.0 && v < sh) {
                        ASSERT_EQ(sample<P>(host, q, toFixed(u), toFixed(v), &pb, &want), PF_Err_NONE);
                    }
                    ASSERT_TRUE(same(*dst.pixel<P>(x, y), want))
                        << "matrix " << n << " quality " << q << " at " << x << "," << y << ": "
                        << show(*dst.pixel<P>(x, y)) << " not " << show(want);
                }
            }
        }
    }
}

// ---- errors, log, faults

TEST(TransformWorld, BadArgumentsAndMask) {
    Host host;
    World a(host, 3, 3, PF_PixelFormat_ARGB32, true), b(host, 3, 3, PF_PixelFormat_ARGB32, true);
    World f(host, 3, 3, PF_PixelFormat_ARGB128, true);
    const PF_WorldTransformSuite1* s = suiteOf(host);
    ASSERT_NE(s, nullptr);
    PF_CompositeMode cm = mode(PF_Xfer_IN_FRONT), badMode = mode(PF_Xfer_NUM_MODES);
    // scale(0, 1) has no inverse: it is accepted when used as given and rejected when src2dst asks
    // for its inverse. Any nonzero third-column entry is rejected as projective.
    M3 id = identity(), nanM = identity(), projective = identity(), singular = scale(0, 1);
    nanM.mat[2][0] = std::nan("");
    projective.mat[0][2] = 0.001;
    PF_MaskWorld mask{};
    struct Case {
        const char* what;
        PF_ModeFlags flags;
        PF_EffectWorld* src;
        const PF_CompositeMode* cm;
        const PF_MaskWorld* mask;
        const M3* m;
        A_long n;
        PF_Boolean s2d;
        PF_EffectWorld* dst;
        PF_Err want;
    } cases[] = {
        {"mask", 1, a.get(), &cm, &mask, &id, 1, 0, b.get(), PF_Err_UNRECOGNIZED_PARAM_TYPE},
        {"null source", 1, nullptr, &cm, nullptr, &id, 1, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"null destination", 1, a.get(), &cm, nullptr, &id, 1, 0, nullptr, PF_Err_BAD_CALLBACK_PARAM},
        {"null mode", 1, a.get(), nullptr, nullptr, &id, 1, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"null matrices", 1, a.get(), &cm, nullptr, nullptr, 1, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"no matrix", 1, a.get(), &cm, nullptr, &id, 0, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"two matrices", 1, a.get(), &cm, nullptr, &id, 2, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"premultiplied", 0, a.get(), &cm, nullptr, &id, 1, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"mode out of range", 1, a.get(), &badMode, nullptr, &id, 1, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"formats differ", 1, a.get(), &cm, nullptr, &id, 1, 0, f.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"NaN in matrix", 1, a.get(), &cm, nullptr, &nanM, 1, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"projective", 1, a.get(), &cm, nullptr, &projective, 1, 0, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"singular, inverted", 1, a.get(), &cm, nullptr, &singular, 1, 1, b.get(), PF_Err_BAD_CALLBACK_PARAM},
        {"singular, as is", 1, a.get(), &cm, nullptr, &singular, 1, 0, b.get(), PF_Err_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s->transform_world(nullptr, PF_Quality_HI, c.flags, PF_Field_FRAME, c.src, c.cm, c.mask,
                                     c.m, c.n, c.s2d, nullptr, c.dst),
                  c.want)
            << c.what;
    }
    // Rejected calls are logged too: one entry per case.
    EXPECT_EQ(host.probes().log().count("transform_world"), std::size(cases));
}

TEST(TransformWorld, LogsOneCallWithItsArguments) {
    Host host;
    World a(host, 3, 3, PF_PixelFormat_ARGB32, true), b(host, 3, 3, PF_PixelFormat_ARGB32, true);
    // Clearing first leaves only this call in the log.
    host.probes().log().clear();
    ASSERT_EQ(xf(host, a, b, translate(1, 1), true, nullptr, mode(PF_Xfer_MULTIPLY), PF_Quality_LO),
              PF_Err_NONE);
    std::vector<CallLog::Call> calls = host.probes().log().calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "transform_world");
    // Logged arguments in order: quality, mode flags, transfer mode, matrix count and the src2dst
    // flag.
    EXPECT_EQ(calls[0].args,
              (std::vector<long long>{PF_Quality_LO, PF_MF_Alpha_STRAIGHT, PF_Xfer_MULTIPLY, 1, 1}));
}

TEST(TransformWorld, FaultAnswersItsErrorAndWritesNothing) {
    Host host;
    World src = ramp8(host, 4, 4);
    World dst = filled8(host, 4, 4);
    // The rule makes the second transform_world call answer PF_Err_OUT_OF_MEMORY. The first call
    // runs IN_FRONT at opacity 0, so it succeeds yet leaves the marker in place, and the unchanged
    // pixels checked below show the failed call wrote nothing.
    host.probes().faults().fail("transform_world", 2, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(xf(host, src, dst, identity(), false, nullptr, mode(PF_Xfer_IN_FRONT, 0)), PF_Err_NONE);
    EXPECT_EQ(xf(host, src, dst, identity()), PF_Err_OUT_OF_MEMORY);
    for (A_long y = 0; y < 4; ++y) {
        for (A_long x = 0; x < 4; ++x) EXPECT_TRUE(same(*dst.pixel<PF_Pixel>(x, y), kMarker));
    }
    EXPECT_EQ(xf(host, src, dst, identity()), PF_Err_NONE);  // the rule is spent
}

// ---- turn and back
//
// The turn: a world (iw, ih) becomes (rw, rh) by sampling the source at
// R(a)·(p − cd) + cs, cd = ((rw − 1)/2, (rh − 1)/2), cs = ((iw − 1)/2, (ih − 1)/2),
// clamped to the source, with subpixel_sample. The way back: transform_world
// with F = T(−iw/2, −ih/2)·R(−a)·T(rw/2, rh/2), destination-to-source.

// The turned world's size: the bounding box plus a margin, with the parity of
// the side it shows at right angles so pixel centres line up there.
std::pair<A_long, A_long> turnedSize(A_long iw, A_long ih, double a) {
    // Each side is the rotated bounding-box extent, rounded up with 1e-9 of slack so floating
    // error on an exact integer does not add a pixel, plus 2. It is then bumped by one if its
    // parity differs from the side it shows when the angle is near a right angle. Example: 7×5 at
    // 90° gives extent 5, then 7, already odd like 5. Matching parity makes (rw − 1)/2 and (iw −
    // 1)/2 both whole or both halves, so centres align.
    double c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    auto side = [](double extent, A_long parityOf) {
        A_long n = static_cast<A_long>(std::ceil(extent - 1e-9)) + 2;
        return n + ((n - parityOf) & 1);
    };
    return {side(iw * c + ih * s, c >= s ? iw : ih), side(iw * s + ih * c, c >= s ? ih : iw)};
}

template <class P>
void turnAndBack(Host& host, World& src, double degrees, World& out) {
    // First builds the turned world by sampling the source at R(a)·(p − cd) + cs for each turned
    // pixel. Positions are clamped to the source, so the margin repeats edge pixels instead of
    // fading to transparent. Then it turns back with transform_world onto out.
    const A_long iw = src.get()->width, ih = src.get()->height;
    const double a = degrees * kPi / 180;
    auto [rw, rh] = turnedSize(iw, ih, a);
    World turned(host, rw, rh, PixelTraits<P>::format);
    PF_SampPB pb{};
    pb.src = src.get();
    const double cdx = (rw - 1) / 2.0, cdy = (rh - 1) / 2.0, csx = (iw - 1) / 2.0, csy = (ih - 1) / 2.0;
    for (A_long y = 0; y < rh; ++y) {
        for (A_long x = 0; x < rw; ++x) {
            double px = x - cdx, py = y - cdy;
            double u = std::clamp(px * std::cos(a) - py * std::sin(a) + csx, 0.0, iw - 1.0);
            double v = std::clamp(px * std::sin(a) + py * std::cos(a) + csy, 0.0, ih - 1.0);
            ASSERT_EQ(sample<P>(host, PF_Quality_HI, toFixed(u), toFixed(v), &pb, turned.pixel<P>(x, y)),
                      PF_Err_NONE);
        }
    }
    // Destination pixel x reads turned at (x + 1/2 − iw/2)·R(−a) + rw/2 − 1/2 = (x − cs)·R(−a) +
    // cd, exactly the inverse of the sampling map above. The pixel-centre halves turn iw/2 into
    // (iw − 1)/2.
    M3 f = translate(-iw / 2.0, -ih / 2.0) * turn(-a) * translate(rw / 2.0, rh / 2.0);
    // Covers the whole of out, which is iw×ih.
    PF_Rect all{0, 0, iw, ih};
    ASSERT_EQ(xf(host, turned, out, f, false, &all), PF_Err_NONE);
}

template <class P>
class TurnAndBackDepth : public ::testing::Test {};
TYPED_TEST_SUITE(TurnAndBackDepth, PixelTypes, PixelTypeNames);

// At multiples of 90° both passes read positions that round to exact pixel centres in 16.16, so
// each pass copies pixels and the round trip must be bit-exact at every depth. Odd, even, wide and
// tall sizes test the parity rule of turnedSize.
TYPED_TEST(TurnAndBackDepth, ExactAtRightAngles) {
    using P = TypeParam;
    Host host;
    for (auto [iw, ih] : {std::pair{7, 5}, std::pair{8, 6}, std::pair{33, 20}, std::pair{6, 9}}) {
        World src(host, iw, ih, PixelTraits<P>::format);
        fillRandom<P>(src, static_cast<unsigned>(iw * 100 + ih));
        for (double deg : {0.0, 90.0, 180.0, 270.0}) {
            World out(host, iw, ih, PixelTraits<P>::format, true);
            turnAndBack<P>(host, src, deg, out);
            for (A_long y = 0; y < ih; ++y) {
                for (A_long x = 0; x < iw; ++x) {
                    ASSERT_TRUE(same(*out.pixel<P>(x, y), *src.pixel<P>(x, y)))
                        << iw << "x" << ih << " at " << deg << " deg, pixel " << x << "," << y << ": "
                        << show(*out.pixel<P>(x, y)) << " want " << show(*src.pixel<P>(x, y));
                }
            }
        }
    }
}

// Bilinear sampling reproduces a linear image, so at any angle the interior
// comes back within the two roundings of 8-bit storage.
TEST(TurnAndBack, WithinOneAtOtherAngles8) {
    // Channel ramps stay inside 0..255 for the largest 33×20 world (red 20–205, green 104–238,
    // blue 24–164), so the image is truly linear.
    Host host;
    for (auto [iw, ih] : {std::pair{7, 5}, std::pair{8, 6}, std::pair{33, 20}}) {
        World src(host, iw, ih, PF_PixelFormat_ARGB32);
        for (A_long y = 0; y < ih; ++y) {
            for (A_long x = 0; x < iw; ++x) {
                *src.pixel<PF_Pixel>(x, y) = PF_Pixel{255, static_cast<A_u_char>(20 + 4 * x + 3 * y),
                                                      static_cast<A_u_char>(200 - 3 * x + 2 * y),
                                                      static_cast<A_u_char>(100 + 2 * x - 4 * y)};
            }
        }
        for (double deg : {30.0, 123.4, -61.0}) {
            World out(host, iw, ih, PF_PixelFormat_ARGB32, true);
            turnAndBack<PF_Pixel>(host, src, deg, out);
            // A two-pixel border is skipped, since positions there can read clamped margin samples
            // that do not continue the ramp.
            for (A_long y = 2; y < ih - 2; ++y) {
                for (A_long x = 2; x < iw - 2; ++x) {
                    const PF_Pixel g = *out.pixel<PF_Pixel>(x, y), w = *src.pixel<PF_Pixel>(x, y);
                    std::string where = std::to_string(iw) + "x" + std::to_string(ih) + " at " +
                                        std::to_string(deg) + " deg, " + std::to_string(x) + "," +
                                        std::to_string(y) + ": " + show(g) + " want " + show(w);
                    // Every sample in both passes comes from opaque pixels, so alpha must stay
                    // exactly 255.
                    EXPECT_EQ(g.alpha, 255) << where;
                    EXPECT_NEAR(g.red, w.red, 1) << where;
                    EXPECT_NEAR(g.green, w.green, 1) << where;
                    EXPECT_NEAR(g.blue, w.blue, 1) << where;
                }
            }
        }
    }
}

}  // namespace
