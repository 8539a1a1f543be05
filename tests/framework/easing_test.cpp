// The seeded random stream, the block orders and the easing curves of the
// transitions.
#include "lumora/easing/easing.h"
#include "lumora/easing/order.h"
#include "lumora/random/xorshift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

using namespace Lumora;

namespace {

// Seed 0 must give this fixed initial state and these first four outputs. uniform is checked
// against next() divided by 2^32 - 1.
TEST(XorShift128, SeedZeroIsMarsagliasReferenceStream) {
    XorShift128 g(0);
    EXPECT_EQ(g.x, 123456789u);
    EXPECT_EQ(g.y, 362436069u);
    EXPECT_EQ(g.z, 521288629u);
    EXPECT_EQ(g.w, 88675123u);
    std::vector<std::uint32_t> got;
    for (int i = 0; i < 4; ++i) got.push_back(g.next());
    EXPECT_EQ(got, (std::vector<std::uint32_t>{3701687786u, 458299110u, 2500872618u, 3633119408u}));
    XorShift128 u(0);
    EXPECT_NEAR(u.uniform(), 3701687786.0 / 4294967295.0, 1e-15);
    // Other seeds give other streams, the same every time.
    XorShift128 a(7), b(7), c(8);
    // Equal seeds give equal streams, and different seeds give different first values.
    EXPECT_EQ(a.next(), b.next());
    EXPECT_NE(XorShift128(7).next(), c.next());
}

// shuffled returns the permutation shuffleIndices makes of 0..n-1 for a seed; the random block
// order is checked against the same permutation.
std::vector<int> shuffled(int n, int seed) {
    std::vector<int> t(static_cast<std::size_t>(n));
    std::iota(t.begin(), t.end(), 0);
    XorShift128 g(seed);
    shuffleIndices(t.data(), n, g);
    return t;
}

TEST(XorShift128, ShuffleIndices) {
    // Fixed expected permutations lock in both the shuffle and the stream, so a change to either
    // alters them. A negative seed such as -1 is accepted.
    EXPECT_EQ(shuffled(8, 0), (std::vector<int>{2, 7, 4, 0, 3, 1, 5, 6}));
    EXPECT_EQ(shuffled(4, 0), (std::vector<int>{1, 3, 2, 0}));
    EXPECT_EQ(shuffled(8, -1), (std::vector<int>{1, 2, 3, 6, 0, 7, 4, 5}));
}

std::vector<double> values(LinearOrder const& order) {
    std::vector<double> v;
    // Samples order.value at every block index 0..count-1.
    for (int x = 0; x < order.count; ++x) v.push_back(order.value(x));
    return v;
}

TEST(BlockOrder, DelayOrderAndCompletion) {
    // With completion 0.5 and delay 1 over four blocks, the first two blocks read 1 and the last
    // two read 0; reverse mirrors this.
    EXPECT_EQ(values(*makeLinearOrder(0, 0.5, 1.0, 4)), (std::vector<double>{1, 1, 0, 0}));
    auto inverse = makeLinearOrder(0, 0.5, 1.0, 4);
    inverse->reverse = true;
    EXPECT_EQ(values(*inverse), (std::vector<double>{0, 0, 1, 1}));
    for (double c : {0.0, 1.0, -0.5, 1.5}) {
        double const clamped = c < 0 ? 0 : c > 1 ? 1 : c;
        // Completions 0 and 1 give every block that value whatever the delay or order, and -0.5
        // and 1.5 clamp to 0 and 1.
        EXPECT_EQ(values(*makeLinearOrder(0, c, 0.7, 5)), std::vector<double>(5, clamped)) << c;
        EXPECT_EQ(values(*makeRandomOrder(0, c, 0.7, 5, 3)), std::vector<double>(5, clamped)) << c;
    }
    // Delay 0: every block at the completion, whatever the order.
    EXPECT_EQ(values(*makeRandomOrder(0, 0.3, 0.0, 6, 9)), std::vector<double>(6, 0.3));
    // A random order of one block keeps it; blocks of a random order take
    // the places of the seeded permutation.
    EXPECT_EQ(values(*makeRandomOrder(0, 0.5, 1.0, 1, 5)), std::vector<double>{0.5});
    // Block x of a random order takes the linear order's value at place shuffled(4, 0)[x].
    auto random = makeRandomOrder(0, 0.5, 1.0, 4, 0);
    std::vector<double> expected;
    for (int p : shuffled(4, 0)) expected.push_back(makeLinearOrder(0, 0.5, 1.0, 4)->value(p));
    EXPECT_EQ(values(*random), expected);
    // The wrap modes the orders know.
    EXPECT_DOUBLE_EQ(makeLinearOrder(1, 1.25, 0, 1)->completion, 0.25);
    EXPECT_DOUBLE_EQ(makeLinearOrder(1, -0.25, 0, 1)->completion, 0.75);
    EXPECT_DOUBLE_EQ(makeLinearOrder(2, 1.25, 0, 1)->completion, 0.75);
}

TEST(BlockOrder, NothingUndefinedAtTheEdges) {
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN completion or delay gives 0 instead of NaN. A count of 0, a NaN index and index 99
    // answer the completion 0.5.
    EXPECT_EQ(makeLinearOrder(0, nan, 1, 4)->value(2), 0.0);
    EXPECT_EQ(makeLinearOrder(0, 0.5, nan, 4)->value(2), 0.0);
    EXPECT_EQ(makeLinearOrder(0, 0.5, 1, 0)->value(0), 0.5);  // no blocks
    EXPECT_EQ(makeRandomOrder(0, 0.5, 1, 0, 1)->value(0), 0.5);
    EXPECT_EQ(makeRandomOrder(0, 0.5, 0, 3, 1)->value(nan), 0.5);
    EXPECT_EQ(makeRandomOrder(0, 0.5, 0, 3, 1)->value(99), 0.5);
}

TEST(Easing, ValuesAtSamplePoints) {
    struct Case {
        char const* what;
        double got;
        double want;
    };
    // Each curve is sampled where its value is exact: quad in at 0.5 is 0.25 and expo in at 0.5 is
    // 2^-5. Back and elastic overshoot outside 0..1, and that overshoot is kept.
    Case const cases[] = {
        {"easeIn(0.5, Quad)", easeIn(0.5, EASING_QUAD), 0.25},
        {"easeOut(0.5, Quad)", easeOut(0.5, EASING_QUAD), 0.75},
        {"easeInOut(0.25, Cubic)", easeInOut(0.25, EASING_CUBIC), 0.0625},
        {"easeIn(0.5, Expo)", easeIn(0.5, EASING_EXPO), 0.03125},
        {"easeOut(0.5, Expo)", easeOut(0.5, EASING_EXPO), 0.96875},
        {"bounceOut(0.5)", bounceOut(0.5), 0.765625},
        {"bounceOut(0.2)", bounceOut(0.2), 0.3025},
        {"bounceOut(1)", bounceOut(1), 1},
        {"easeInOut(0.5, Sine)", easeInOut(0.5, EASING_SINE), 0.5},
        {"easeIn(0.5, Back): below 0, not clamped", easeIn(0.5, EASING_BACK), -0.0876975},
        {"easeInOut(0.5, Quad): the second branch", easeInOut(0.5, EASING_QUAD), 0.5},
        {"easeInOut(0.25, Bounce)", easeInOut(0.25, EASING_BOUNCE), 0.1171875},
        {"easeInOut(0.75, Bounce)", easeInOut(0.75, EASING_BOUNCE), 0.8828125},
        {"easeInOut(0.25, Back)", easeInOut(0.25, EASING_BACK), -0.09968184375},
        {"easeIn(0.5, Elastic)", easeIn(0.5, EASING_ELASTIC), -0.015625},
        {"easeOut(0.5, Elastic)", easeOut(0.5, EASING_ELASTIC), 1.015625},
        {"easeInOut(0.25, Elastic)", easeInOut(0.25, EASING_ELASTIC), 0.0119694444},
        {"easeIn(0.25, Circ)", easeIn(0.25, EASING_CIRC), 0.0317541634},
        {"easeIn(0.25, Sine)", easeIn(0.25, EASING_SINE), 0.0761204675},
        {"easeInOut(0.25, Expo)", easeInOut(0.25, EASING_EXPO), 0.015625},
        {"easeIn(0.5, Quart)", easeIn(0.5, EASING_QUART), 0.0625},
        {"easeOut(0.5, Quint)", easeOut(0.5, EASING_QUINT), 0.96875},
        {"easeInOut(0.75, Circ)", easeInOut(0.75, EASING_CIRC), 0.9330127019},
    };
    // The 1e-9 tolerance allows for rounding in pow, sin and sqrt.
    for (Case const& c : cases) EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
}

TEST(Easing, EndsAndLinear) {
    // For types 0 to 11 and all three modes, inputs at or below 0 give 0 and inputs at or above 1
    // give 1. Types 0 and 11 are also the identity in between.
    for (int type = 0; type <= 11; ++type) {
        for (auto ease : {easeIn, easeOut, easeInOut}) {
            EXPECT_EQ(ease(0, type), 0) << type;
            EXPECT_EQ(ease(-0.5, type), 0) << type;
            EXPECT_EQ(ease(1, type), 1) << type;
            EXPECT_EQ(ease(1.5, type), 1) << type;
            if (type == 0 || type == 11) {
                EXPECT_EQ(ease(0.3, type), 0.3) << type;
            }
        }
    }
    // Popup 1 is linear, 2 quad and 9 bounce, while 0, 10 and -1 fall back to linear.
    EXPECT_EQ(easingTypeFromPopup(1), EASING_LINEAR);
    EXPECT_EQ(easingTypeFromPopup(2), EASING_QUAD);
    EXPECT_EQ(easingTypeFromPopup(9), EASING_BOUNCE);
    for (int popup : {0, 10, -1}) EXPECT_EQ(easingTypeFromPopup(popup), EASING_LINEAR);
}

TEST(Easing, ProgressFunctions) {
    // Order "Inverse", easing "Quad" "In" over four blocks at completion 0.5
    // with delay 1: blocks 2 and 3 done, 0 and 1 not started.
    auto progress = makeProgressFunction<double>(0.5, 1.0, ORDER_INVERSE, 0, 2, EASING_MODE_IN, 4);
    // Under the inverse order, block 0 has not started and block 3 is done.
    EXPECT_EQ(progress(0), 0);
    EXPECT_EQ(progress(3), 1);
    // Delay 0.5: block 1 of 3 halfway; eased by each mode.
    auto in = makeProgressFunction<int>(0.5, 0.5, ORDER_NORMAL, 0, 2, EASING_MODE_IN, 3);
    auto out = makeProgressFunction<int>(0.5, 0.5, ORDER_NORMAL, 0, 2, EASING_MODE_OUT, 3);
    auto inOut = makeProgressFunction<int>(0.5, 0.5, ORDER_NORMAL, 0, 2, EASING_MODE_IN_OUT, 3);
    EXPECT_DOUBLE_EQ(in(1), 0.25);
    EXPECT_DOUBLE_EQ(out(1), 0.75);
    EXPECT_DOUBLE_EQ(inOut(1), 0.5);
    // "Random" uses the seeded permutation.
    auto random = makeProgressFunction<double>(0.5, 1.0, ORDER_RANDOM, 0, 1, EASING_MODE_IN_OUT, 4);
    auto order = makeRandomOrder(0, 0.5, 1.0, 4, 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(random(x), order->value(x));
}

}  // namespace
