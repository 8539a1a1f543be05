// "PF Sampling8/16/Float Suite": nearest, bilinear and area sampling.
#include "lumora_host/host.h"
#include "lumora_host/probes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <type_traits>
#include <vector>

using namespace lumora::host;

namespace {

constexpr PF_Fixed fx(double v) { return static_cast<PF_Fixed>(v * 65536.0); }

bool same(const PF_Pixel& a, const PF_Pixel& b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string show(const PF_Pixel& p) {
    return "{" + std::to_string(p.alpha) + "," + std::to_string(p.red) + "," + std::to_string(p.green) + "," +
           std::to_string(p.blue) + "}";
}

// 3x2, 8-bit:
//   {255,200,100,0}  {255,100,0,50}  {128,255,255,255}
//   {0,255,255,255}  {255,0,0,0}     {255,10,20,30}
class Sampling : public ::testing::Test {
protected:
    void SetUp() override {
        w8 = World(host, 3, 2, PF_PixelFormat_ARGB32);
        const PF_Pixel px[2][3] = {{{255, 200, 100, 0}, {255, 100, 0, 50}, {128, 255, 255, 255}},
                                   {{0, 255, 255, 255}, {255, 0, 0, 0}, {255, 10, 20, 30}}};
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) *w8.pixel<PF_Pixel>(x, y) = px[y][x];
        }
        pb.src = w8.get();
        s8 = static_cast<const PF_Sampling8Suite1*>(
            host.probes().findSuite(kPFSampling8Suite, kPFSamplingSuiteVersion1));
        s16 = static_cast<const PF_Sampling16Suite1*>(
            host.probes().findSuite(kPFSampling16Suite, kPFSamplingSuiteVersion1));
        sf = static_cast<const PF_SamplingFloatSuite1*>(
            host.probes().findSuite(kPFSamplingFloatSuite, kPFSamplingSuiteVersion1));
        ASSERT_TRUE(s8 && s16 && sf);
    }
    Host host;
    World w8;
    PF_SampPB pb{};
    const PF_Sampling8Suite1* s8 = nullptr;
    const PF_Sampling16Suite1* s16 = nullptr;
    const PF_SamplingFloatSuite1* sf = nullptr;
};

TEST_F(Sampling, Bilinear8) {
    struct Case {
        double x, y;
        PF_Pixel want;
    } cases[] = {
        {1, 0, {255, 100, 0, 50}},      // on a centre: the pixel
        {0, 1, {0, 255, 255, 255}},     // even a transparent one, unchanged
        {0.5, 0, {255, 150, 50, 25}},   // half-way, both opaque
        {1.5, 0, {192, 152, 85, 119}},  // premultiplied: 383/2 -> 192 (half up)
        {0, 0.5, {128, 200, 100, 0}},   // a transparent neighbour fades alpha only
        {-1, 0, {0, 0, 0, 0}},          // outside
        {-0.5, 0, {128, 200, 100, 0}},  // half a pixel past the edge
        {2.5, 1, {128, 10, 20, 30}},   {3, 2, {0, 0, 0, 0}},
        {1, 0.5, {255, 50, 0, 25}},  // rows rowbytes apart
    };
    for (const Case& c : cases) {
        PF_Pixel got{1, 1, 1, 1};
        ASSERT_EQ(s8->subpixel_sample(nullptr, fx(c.x), fx(c.y), &pb, &got), PF_Err_NONE);
        EXPECT_TRUE(same(got, c.want)) << c.x << "," << c.y << " got " << show(got);
    }
}

TEST_F(Sampling, NearestRoundsHalfUp) {
    struct Case {
        PF_Fixed x, y;
        PF_Pixel want;
    } cases[] = {
        {fx(0.5), 0, {255, 100, 0, 50}},   {fx(0.5) - 1, 0, {255, 200, 100, 0}},
        {fx(-0.5), 0, {255, 200, 100, 0}}, {fx(-0.5) - 1, 0, {0, 0, 0, 0}},
        {fx(2.5), 0, {0, 0, 0, 0}},        {fx(1.2), fx(0.7), {255, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        PF_Pixel got{};
        ASSERT_EQ(s8->nn_sample(nullptr, c.x, c.y, &pb, &got), PF_Err_NONE);
        EXPECT_TRUE(same(got, c.want)) << c.x << "," << c.y << " got " << show(got);
    }
}

TEST_F(Sampling, AreaAveragesABox) {
    struct Case {
        double x, y, rx, ry;
        PF_Pixel want;
    } cases[] = {
        {1.5, 0, 0, 0, {192, 152, 85, 119}},  // no radius: bilinear
        {1, 0, 0.5, 0.5, {255, 100, 0, 50}},  // exactly one cell
        {1, 0, 1, 0.5, {223, 151, 65, 65}},   // cells weighted 1/4, 1/2, 1/4
        {0, 0, 0.5, 1, {128, 200, 100, 0}},   // 1/4 above the world, 1/4 on a clear pixel
        {1, 0, 0.5, 0, {255, 100, 0, 50}},    // no y radius: linear in y
        // A radius up to half a pixel counts as half a pixel: bilinear.
        {1.5, 0, 0.1, 0.1, {192, 152, 85, 119}},
        {1.5, 0, 0.5, 0.25, {192, 152, 85, 119}},
        {0.5, 0, 0.3, 0, {255, 150, 50, 25}},
        {1, 0, 0.5001, 0.5, {255, 100, 0, 50}},  // just above: the same as at a half
    };
    for (const Case& c : cases) {
        pb.x_radius = fx(c.rx);
        pb.y_radius = fx(c.ry);
        PF_Pixel got{};
        ASSERT_EQ(s8->area_sample(nullptr, fx(c.x), fx(c.y), &pb, &got), PF_Err_NONE);
        EXPECT_TRUE(same(got, c.want))
            << c.x << "," << c.y << " r " << c.rx << "," << c.ry << " got " << show(got);
    }
}

// The box's part outside the world counts as transparent: it lowers alpha and
// never adds colour; a box wholly outside gives {0, 0, 0, 0}.
TEST_F(Sampling, AreaOutsideTheWorldIsTransparent) {
    struct Case {
        PF_Fixed x, y, rx, ry;
        PF_Pixel want;
    } cases[] = {
        {fx(-5), fx(0), fx(1), fx(1), {0, 0, 0, 0}},              // wholly left
        {fx(1), fx(10), fx(0.5), fx(0.5), {0, 0, 0, 0}},          // wholly below
        {fx(-1), fx(0), fx(0.5), fx(0.5), {0, 0, 0, 0}},          // touches pixel 0's cell only at its edge
        {fx(-1), fx(0), 0, fx(0.5), {0, 0, 0, 0}},                // no x radius, one pixel left
        {fx(-0.5), fx(0), fx(0.5), fx(0.5), {128, 200, 100, 0}},  // half on pixel (0, 0)
        {fx(3), fx(1), fx(1), fx(0.5), {64, 10, 20, 30}},         // a quarter on pixel (2, 1)
        {INT32_MIN, INT32_MAX, fx(2), fx(2), {0, 0, 0, 0}},       // as far as 16.16 goes
        // A box [0, 65536] wide: the three pixels of row 0 (the first half
        // covered) spread so thin that alpha rounds to 0; colour is still their
        // premultiplied mean.
        {INT32_MAX, 0, INT32_MAX, fx(0.5), {0, 164, 89, 89}},
    };
    for (const Case& c : cases) {
        pb.x_radius = c.rx;
        pb.y_radius = c.ry;
        PF_Pixel got{1, 2, 3, 4};
        ASSERT_EQ(s8->area_sample(nullptr, c.x, c.y, &pb, &got), PF_Err_NONE);
        EXPECT_TRUE(same(got, c.want))
            << c.x << "," << c.y << " r " << c.rx << "," << c.ry << " got " << show(got);
    }
}

TEST_F(Sampling, SixteenBitRoundsAndClampsToWhite) {
    World w(host, 3, 1, PF_PixelFormat_ARGB64);
    *w.pixel<PF_Pixel16>(0, 0) = {32768, 0, 1, 32768};
    *w.pixel<PF_Pixel16>(1, 0) = {32768, 2, 2, 32768};
    *w.pixel<PF_Pixel16>(2, 0) = {0, 7, 7, 7};
    pb.src = w.get();
    PF_Pixel16 p{};
    ASSERT_EQ(s16->subpixel_sample16(nullptr, fx(0.25), 0, &pb, &p), PF_Err_NONE);
    EXPECT_EQ(p.alpha, 32768);
    EXPECT_EQ(p.red, 1);    // 0.5 rounds up
    EXPECT_EQ(p.green, 1);  // 1.25
    EXPECT_EQ(p.blue, 32768);
    ASSERT_EQ(s16->subpixel_sample16(nullptr, fx(1.5), 0, &pb, &p), PF_Err_NONE);
    EXPECT_EQ(p.alpha, 16384);
    EXPECT_EQ(p.red, 2);
    ASSERT_EQ(s16->nn_sample16(nullptr, fx(2), 0, &pb, &p), PF_Err_NONE);
    EXPECT_EQ(p.red, 7);
    // A 16-bit world through the 8-bit suite is refused.
    PF_Pixel p8{};
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0, 0, &pb, &p8), PF_Err_BAD_CALLBACK_PARAM);
}

// The depth check remembers recent answers per thread: worlds sampled in
// turn, more of them than it remembers, and a world made again in place of a
// disposed one, are each answered by their own depth every time.
TEST_F(Sampling, WorldsSampledInTurnKeepTheirDepthAnswers) {
    World second8(host, 3, 2, PF_PixelFormat_ARGB32);
    World deep(host, 3, 2, PF_PixelFormat_ARGB64);
    World wide(host, 3, 2, PF_PixelFormat_ARGB128);
    struct Case {
        const PF_EffectWorld* world;
        PF_Err want;
    };
    auto check = [&](std::vector<Case> const& cases) {
        constexpr int ROUNDS = 3;
        for (int round = 0; round < ROUNDS; ++round) {
            for (std::size_t k = 0; k < cases.size(); ++k) {
                PF_SampPB b{};
                b.src = const_cast<PF_EffectWorld*>(cases[k].world);
                PF_Pixel p{};
                EXPECT_EQ(s8->subpixel_sample(nullptr, fx(0.5), 0, &b, &p), cases[k].want)
                    << "round " << round << " world " << k;
            }
        }
    };
    check({{w8.get(), PF_Err_NONE}, {deep.get(), PF_Err_BAD_CALLBACK_PARAM}});
    check({{w8.get(), PF_Err_NONE},
           {deep.get(), PF_Err_BAD_CALLBACK_PARAM},
           {second8.get(), PF_Err_NONE},
           {wide.get(), PF_Err_BAD_CALLBACK_PARAM}});
    // The 8-bit world given back and a 16-bit one made: refused.
    second8 = World();
    World again(host, 3, 2, PF_PixelFormat_ARGB64);
    check({{w8.get(), PF_Err_NONE}, {again.get(), PF_Err_BAD_CALLBACK_PARAM}});
}

TEST_F(Sampling, FloatIsNotClamped) {
    World w(host, 2, 1, PF_PixelFormat_ARGB128);
    *w.pixel<PF_PixelFloat>(0, 0) = {1.0f, 3.0f, -1.0f, 0.5f};
    *w.pixel<PF_PixelFloat>(1, 0) = {0.5f, 1.0f, 1.0f, 0.5f};
    pb.src = w.get();
    PF_PixelFloat p{};
    ASSERT_EQ(sf->subpixel_sample_float(nullptr, 0, 0, &pb, &p), PF_Err_NONE);
    EXPECT_EQ(p.red, 3.0f);
    EXPECT_EQ(p.green, -1.0f);
    ASSERT_EQ(sf->subpixel_sample_float(nullptr, fx(0.5), 0, &pb, &p), PF_Err_NONE);
    EXPECT_FLOAT_EQ(p.alpha, 0.75f);
    EXPECT_FLOAT_EQ(p.red, (3.0f + 0.5f) / 1.5f);
    EXPECT_FLOAT_EQ(p.green, (-1.0f + 0.5f) / 1.5f);
    ASSERT_EQ(sf->subpixel_sample_float(nullptr, fx(1.5), 0, &pb, &p), PF_Err_NONE);
    EXPECT_FLOAT_EQ(p.alpha, 0.25f);
    EXPECT_FLOAT_EQ(p.red, 1.0f);
    ASSERT_EQ(sf->nn_sample_float(nullptr, fx(-0.6), 0, &pb, &p), PF_Err_NONE);
    EXPECT_EQ(p.alpha, 0.0f);
}

TEST_F(Sampling, ForeignWorldRowbytesHonoured) {
    // Rows 7 pixels apart, padding filled with a value that must never show.
    std::vector<PF_Pixel> buf(14, PF_Pixel{255, 99, 99, 99});
    buf[0] = {255, 10, 10, 10};
    buf[1] = {255, 20, 20, 20};
    buf[7] = {255, 30, 30, 30};
    buf[8] = {255, 40, 40, 40};
    PF_EffectWorld w{};
    w.data = buf.data();
    w.width = 2;
    w.height = 2;
    w.rowbytes = 7 * sizeof(PF_Pixel);
    pb.src = &w;
    PF_Pixel p{};
    ASSERT_EQ(s8->subpixel_sample(nullptr, fx(0.5), fx(0.5), &pb, &p), PF_Err_NONE);
    EXPECT_TRUE(same(p, PF_Pixel{255, 25, 25, 25})) << show(p);
    ASSERT_EQ(s8->subpixel_sample(nullptr, fx(1.5), fx(1), &pb, &p), PF_Err_NONE);
    EXPECT_TRUE(same(p, PF_Pixel{128, 40, 40, 40})) << show(p);
}

TEST_F(Sampling, BadArguments) {
    PF_Pixel p{};
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0, 0, nullptr, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0, 0, &pb, nullptr), PF_Err_BAD_CALLBACK_PARAM);
    PF_SampPB none{};
    EXPECT_EQ(s8->nn_sample(nullptr, 0, 0, &none, &p), PF_Err_BAD_CALLBACK_PARAM);
    // Extreme positions are outside, not undefined.
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0x7FFFFFFF, static_cast<PF_Fixed>(0x80000000u), &pb, &p),
              PF_Err_NONE);
    EXPECT_TRUE(same(p, PF_Pixel{0, 0, 0, 0}));
    EXPECT_EQ(s8->nn_sample(nullptr, 0x7FFFFFFF, 0x7FFFFFFF, &pb, &p), PF_Err_NONE);
    EXPECT_TRUE(same(p, PF_Pixel{0, 0, 0, 0}));
}

TEST_F(Sampling, FaultAtTheKthCallPerFunctionName) {
    host.probes().faults().fail("subpixel_sample", 3, PF_Err_OUT_OF_MEMORY);
    PF_Pixel p{};
    PF_Pixel16 p16{};
    World w16(host, 1, 1, PF_PixelFormat_ARGB64, true);
    PF_SampPB pb16{};
    pb16.src = w16.get();
    EXPECT_EQ(s16->subpixel_sample16(nullptr, 0, 0, &pb16, &p16), PF_Err_NONE);  // another name
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0, 0, &pb, &p), PF_Err_NONE);
    EXPECT_EQ(s8->nn_sample(nullptr, 0, 0, &pb, &p), PF_Err_NONE);  // another name
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0, 0, &pb, &p), PF_Err_NONE);
    p = PF_Pixel{1, 2, 3, 4};
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0, 0, &pb, &p), PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(same(p, PF_Pixel{1, 2, 3, 4}));  // left alone
    EXPECT_EQ(s8->subpixel_sample(nullptr, 0, 0, &pb, &p), PF_Err_NONE);
    host.probes().faults().throwBadAlloc("area_sample_float", 1);
    World wf(host, 1, 1, PF_PixelFormat_ARGB128, true);
    PF_SampPB pbf{};
    pbf.src = wf.get();
    PF_PixelFloat pf{};
    EXPECT_THROW(sf->area_sample_float(nullptr, 0, 0, &pbf, &pf), std::bad_alloc);
}

TEST_F(Sampling, ThreadSafeFaultAndRecording) {
    EXPECT_EQ(host.probes().log().count("subpixel_sample"), 0u);  // not recorded by default
    host.probes().log().setSampleRecording(true);
    host.probes().faults().fail("subpixel_sample", 150, PF_Interrupt_CANCEL);
    std::atomic<int> failed{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                PF_Pixel p{};
                PF_Err e = s8->subpixel_sample(nullptr, fx(0.5), 0, &pb, &p);
                if (e == PF_Interrupt_CANCEL) ++failed;
                else if (e != PF_Err_NONE || !same(p, PF_Pixel{255, 150, 50, 25})) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(host.probes().log().count("subpixel_sample"), 400u);
    EXPECT_EQ(host.probes().log().calls().back().args, (std::vector<long long>{fx(0.5), 0}));
}

// ---- subpixel_sample against its definition

// The premultiplied mean of the pixels at (x0 + i, y0 + j) with weights wx[i]
// wy[j], summed row by row, a weight of 0 and pixels outside the world left
// out; colour over alpha, rounded half up and clamped at integer depths.
template <class P>
P weightedMean(World& w, long long x0, long long y0, double const* wx, std::size_t nx, double const* wy,
               std::size_t ny, double max) {
    double a = 0, r = 0, g = 0, b = 0;
    for (std::size_t j = 0; j < ny; ++j) {
        for (std::size_t i = 0; i < nx; ++i) {
            double const wt = wx[i] * wy[j];
            if (wt == 0.0) continue;
            long long const px = x0 + static_cast<long long>(i), py = y0 + static_cast<long long>(j);
            if (px < 0 || py < 0 || px >= w.get()->width || py >= w.get()->height) continue;
            P const* p = w.pixel<P>(static_cast<A_long>(px), static_cast<A_long>(py));
            double const wa = wt * p->alpha;
            a += wa;
            r += wa * p->red;
            g += wa * p->green;
            b += wa * p->blue;
        }
    }
    if (a == 0.0) return P{};
    using C = decltype(P{}.alpha);
    auto const channel = [max](double v) -> C {
        if constexpr (std::is_floating_point_v<C>) {
            return static_cast<C>(v);
        } else {
            if (!(v > 0.0)) return 0;
            if (v + 0.5 >= max) return static_cast<C>(max);
            return static_cast<C>(static_cast<long>(v + 0.5));
        }
    };
    return P{channel(a), channel(r / a), channel(g / a), channel(b / a)};
}

// The bilinear sample as docs/host.md defines it, written plainly: weights
// from the 16-bit fractions, premultiplied sums over the neighbours inside the
// world, colour over alpha; a whole position gives its pixel unchanged.
template <class P>
P definedBilinear(World& w, PF_Fixed x, PF_Fixed y, double max) {
    long long const x0 = static_cast<long long>(x) >> 16, y0 = static_cast<long long>(y) >> 16;
    long long const fxr = x & 0xFFFF, fyr = y & 0xFFFF;
    auto const pixel = [&](long long i, long long j) -> P const* {
        if (i < 0 || j < 0 || i >= w.get()->width || j >= w.get()->height) return nullptr;
        return w.pixel<P>(static_cast<A_long>(i), static_cast<A_long>(j));
    };
    if (fxr == 0 && fyr == 0) {
        P const* p = pixel(x0, y0);
        return p ? *p : P{};
    }
    double const wx[2] = {(65536 - fxr) / 65536.0, fxr / 65536.0};
    double const wy[2] = {(65536 - fyr) / 65536.0, fyr / 65536.0};
    return weightedMean<P>(w, x0, y0, wx, 2, wy, 2, max);
}

template <class P>
bool samePixel(P const& a, P const& b) {
    return std::memcmp(&a, &b, sizeof(P)) == 0;
}

// Colour channels of the random worlds below: from low to high times the
// depth's maximum; with floats a share of them -0.
struct Colours {
    double low = 0.0, high = 1.0;
    double negativeZeroShare = 0.0;
};

// Opaque, transparent and part-transparent pixels of random colours, a random
// share of them opaque.
template <class P>
void fillRandomly(World& w, std::mt19937& random, double max, Colours const& colours = {}) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double const opaqueShare = unit(random);
    for (A_long y = 0; y < w.get()->height; ++y) {
        for (A_long x = 0; x < w.get()->width; ++x) {
            double const roll = unit(random);
            double const alpha = roll < opaqueShare ? 1.0 : roll < opaqueShare + 0.1 ? 0.0 : unit(random);
            auto const c = [&](double v) { return static_cast<decltype(P{}.alpha)>(v * max); };
            auto const colour = [&] {
                if (colours.negativeZeroShare > 0.0 && unit(random) < colours.negativeZeroShare)
                    return c(-0.0);
                return c(colours.low + (colours.high - colours.low) * unit(random));
            };
            *w.pixel<P>(x, y) = P{c(alpha), colour(), colour(), colour()};
        }
    }
}

// Random worlds of opaque, transparent and part-transparent pixels, sampled at
// random points inside, on whole pixels and half pixels, on the last column
// and row and around and beyond the edges: the suite answers the definition
// bit for bit.
template <class P, class Suite, class Fn>
void bilinearMatchesItsDefinition(Host& host, PF_PixelFormat format, double max, Suite const* suite, Fn fn,
                                  Colours colours = {}) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int WORLDS = 40;
    constexpr int POINTS = 400;
    for (int n = 0; n < WORLDS; ++n) {
        A_long const width = std::uniform_int_distribution<A_long>(1, 9)(random);
        A_long const height = std::uniform_int_distribution<A_long>(1, 9)(random);
        World w(host, width, height, format);
        fillRandomly<P>(w, random, max, colours);
        PF_SampPB pb{};
        pb.src = w.get();
        for (int k = 0; k < POINTS; ++k) {
            auto const coordinate = [&](A_long size) -> PF_Fixed {
                double const roll = unit(random);
                double const v = -2.0 + (size + 3.0) * unit(random);
                if (roll < 0.2) return static_cast<PF_Fixed>(std::floor(v)) * 65536;  // a whole pixel
                if (roll < 0.3) return (size - 1) * 65536;                            // the last one
                if (roll < 0.4) return static_cast<PF_Fixed>(std::floor(v)) * 65536 + 32768;
                return static_cast<PF_Fixed>(std::floor(v * 65536.0));
            };
            PF_Fixed const x = coordinate(width), y = coordinate(height);
            P got{};
            ASSERT_EQ((suite->*fn)(nullptr, x, y, &pb, &got), PF_Err_NONE);
            P const want = definedBilinear<P>(w, x, y, max);
            ASSERT_TRUE(samePixel(got, want))
                << "world " << n << " (" << width << "x" << height << ") at " << x << "," << y;
        }
    }
}

// The suites of the fixture above, against their definitions.
class SamplingDefinition : public Sampling {};

TEST_F(SamplingDefinition, BilinearEveryDepth) {
    bilinearMatchesItsDefinition<PF_Pixel>(host, PF_PixelFormat_ARGB32, 255.0, s8,
                                           &PF_Sampling8Suite1::subpixel_sample);
    bilinearMatchesItsDefinition<PF_Pixel16>(host, PF_PixelFormat_ARGB64, 32768.0, s16,
                                             &PF_Sampling16Suite1::subpixel_sample16);
    bilinearMatchesItsDefinition<PF_PixelFloat>(host, PF_PixelFormat_ARGB128, 1.0, sf,
                                                &PF_SamplingFloatSuite1::subpixel_sample_float);
}

// Float colour is not bounded: below 0, above 1 and -0 it is still summed as
// the definition has it.
TEST_F(SamplingDefinition, BilinearFloatBeyondTheRange) {
    bilinearMatchesItsDefinition<PF_PixelFloat>(host, PF_PixelFormat_ARGB128, 1.0, sf,
                                                &PF_SamplingFloatSuite1::subpixel_sample_float,
                                                Colours{-2.0, 3.0, 0.1});
}

// ---- area_sample against its definition

// The area sample as docs/host.md defines it, written plainly: along each
// axis the two linear weights for a radius up to a half, else each cell's
// part of the box [c - r, c + r] over 2r; both up to a half is the bilinear
// sample.
template <class P>
P definedArea(World& w, PF_Fixed x, PF_Fixed y, PF_Fixed rx, PF_Fixed ry, double max) {
    auto const radius = [](PF_Fixed r) { return std::fabs(static_cast<double>(r)); };
    if (radius(rx) <= 32768 && radius(ry) <= 32768) return definedBilinear<P>(w, x, y, max);
    auto const weights = [](PF_Fixed c, PF_Fixed r, long long& first) {
        std::vector<double> out;
        if (std::fabs(static_cast<double>(r)) <= 32768) {
            first = static_cast<long long>(c) >> 16;
            long long const f = c & 0xFFFF;
            return std::vector<double>{(65536 - f) / 65536.0, f / 65536.0};
        }
        double const lo = (static_cast<double>(c) - std::fabs(static_cast<double>(r))) / 65536.0;
        double const hi = (static_cast<double>(c) + std::fabs(static_cast<double>(r))) / 65536.0;
        first = static_cast<long long>(std::floor(lo + 0.5));
        for (long long i = first; i <= static_cast<long long>(std::ceil(hi - 0.5)); ++i) {
            double const cover =
                std::min(hi, static_cast<double>(i) + 0.5) - std::max(lo, static_cast<double>(i) - 0.5);
            out.push_back(cover > 0 ? cover / (hi - lo) : 0.0);
        }
        return out;
    };
    long long x0 = 0, y0 = 0;
    std::vector<double> const wx = weights(x, rx, x0), wy = weights(y, ry, y0);
    return weightedMean<P>(w, x0, y0, wx.data(), wx.size(), wy.data(), wy.size(), max);
}

// Random worlds as above, sampled with radii from none to several pixels on
// either axis (the wrap-back's thin boxes across many rows among them),
// around and beyond the edges: the suite answers the definition bit for bit.
template <class P, class Suite, class Fn>
void areaMatchesItsDefinition(Host& host, PF_PixelFormat format, double max, Suite const* suite, Fn fn) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    constexpr int WORLDS = 40;
    constexpr int POINTS = 400;
    for (int n = 0; n < WORLDS; ++n) {
        A_long const width = std::uniform_int_distribution<A_long>(1, 12)(random);
        A_long const height = std::uniform_int_distribution<A_long>(1, 12)(random);
        World w(host, width, height, format);
        fillRandomly<P>(w, random, max);
        PF_SampPB pb{};
        pb.src = w.get();
        for (int k = 0; k < POINTS; ++k) {
            auto const coordinate = [&](A_long size) -> PF_Fixed {
                double const roll = unit(random);
                double const v = -3.0 + (size + 5.0) * unit(random);
                if (roll < 0.2) return static_cast<PF_Fixed>(std::floor(v)) * 65536;
                if (roll < 0.3) return static_cast<PF_Fixed>(std::floor(v)) * 65536 + 32768;
                return static_cast<PF_Fixed>(std::floor(v * 65536.0));
            };
            auto const radius = [&]() -> PF_Fixed {
                double const roll = unit(random);
                if (roll < 0.1) return 6554;  // the wrap-back's 0.1
                if (roll < 0.2) return 32768 + std::uniform_int_distribution<int>(-1, 1)(random);
                if (roll < 0.3) return static_cast<PF_Fixed>(std::floor(unit(random) * 8)) * 32768;
                PF_Fixed const r = static_cast<PF_Fixed>(unit(random) * 6.0 * 65536.0);
                return roll < 0.35 ? -r : r;
            };
            PF_Fixed const x = coordinate(width), y = coordinate(height);
            pb.x_radius = radius();
            pb.y_radius = radius();
            P got{};
            ASSERT_EQ((suite->*fn)(nullptr, x, y, &pb, &got), PF_Err_NONE);
            P const want = definedArea<P>(w, x, y, pb.x_radius, pb.y_radius, max);
            ASSERT_TRUE(samePixel(got, want)) << "world " << n << " (" << width << "x" << height << ") at "
                                              << x << "," << y << " r " << pb.x_radius << "," << pb.y_radius;
        }
    }
}

TEST_F(SamplingDefinition, AreaEveryDepth) {
    areaMatchesItsDefinition<PF_Pixel>(host, PF_PixelFormat_ARGB32, 255.0, s8,
                                       &PF_Sampling8Suite1::area_sample);
    areaMatchesItsDefinition<PF_Pixel16>(host, PF_PixelFormat_ARGB64, 32768.0, s16,
                                         &PF_Sampling16Suite1::area_sample16);
    areaMatchesItsDefinition<PF_PixelFloat>(host, PF_PixelFormat_ARGB128, 1.0, sf,
                                            &PF_SamplingFloatSuite1::area_sample_float);
}

}  // namespace
