// Frame ranges, frame rates, frame-number patterns and keys as the command
// line reads them.
#include "sequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumora::render;

namespace {

// Both ends count, so "3-12" holds 12 - 3 + 1 = 10 frames and "0-0" one; each bad string must
// throw UsageError (a missing end, a negative first frame, a last frame before the first, a last
// frame of ten million, a third part), and the streamed text names the input that failed.
TEST(FrameRange, FirstToLast) {
    FrameRange const r = parseFrameRange("3-12");
    EXPECT_EQ(r.first, 3);
    EXPECT_EQ(r.last, 12);
    EXPECT_EQ(r.count(), 10);
    EXPECT_EQ(parseFrameRange("0-0").count(), 1);
    for (char const* bad : {"", "5", "5-", "-5", "-1-3", "7-3", "1-x", "0-10000000", "1-2-3"}) {
        EXPECT_THROW(parseFrameRange(bad), UsageError) << bad;
    }
}

TEST(FrameRate, WholeAndFractionalRates) {
    struct Case {
        char const* text;
        unsigned long scale;
        long step;
    };
    // Whole rates keep a step of 1; a decimal rate is held in thousandths, so "29.97" becomes
    // 29970 over 1000 and "23.976" 23976 over 1000.
    for (Case c : {Case{"30", 30, 1}, Case{"24", 24, 1}, Case{"29.97", 29970, 1000},
                   Case{"23.976", 23976, 1000}, Case{"1000", 1000, 1}}) {
        FrameRate const r = parseFrameRate(c.text);
        EXPECT_EQ(r.scale, c.scale) << c.text;
        EXPECT_EQ(r.step, c.step) << c.text;
    }
    // Zero and negative rates are refused, "1001" fails where "1000" passes, and "29.9701" has a
    // fourth decimal, which thousandths cannot hold.
    for (char const* bad : {"0", "-24", "1001", "29.9701", "nan", "fast"}) {
        EXPECT_THROW(parseFrameRate(bad), UsageError) << bad;
    }
}

// A rate below a thousandth has more than three decimals, however close to a
// whole number of thousandths it is: the host's time scale would be 0.
// (Found by the command-line values fuzz target.)
TEST(FrameRate, BelowAThousandthIsRefused) {
    // The least accepted rate: one thousandth becomes scale 1 over step 1000.
    FrameRate const least = parseFrameRate("0.001");
    EXPECT_EQ(least.scale, 1u);
    EXPECT_EQ(least.step, 1000);
    // A point, a hundred zeros and a 6: a value far below a thousandth, written with far more
    // decimals than the other refused strings.
    std::string const found = "." + std::string(100, '0') + "6";
    for (std::string const& bad : {std::string("1e-9"), std::string("0.0000001"), found}) {
        EXPECT_THROW(parseFrameRate(bad), UsageError) << bad;
    }
}

TEST(FramePattern, TheLastRunOfHashesInTheFileName) {
    struct Case {
        char const* pattern;
        long long frame;
        char const* name;
    };
    // Only the last run of hashes in the file name is replaced, zero-padded to its width but never
    // cut ("##" takes 12345 whole); hashes in a folder name stay, and a name without any comes
    // back unchanged.
    for (Case c : {Case{"out.####.png", 7, "out.0007.png"}, Case{"out.#.png", 12, "out.12.png"},
                   Case{"out.##.png", 12345, "out.12345.png"}, Case{"a#/b##c#.exr", 3, "a#/b##c3.exr"},
                   Case{"dir#1/still.png", 3, "dir#1/still.png"}, Case{"still.png", 3, "still.png"}}) {
        EXPECT_EQ(FramePattern(c.pattern).frame(c.frame), c.name) << c.pattern;
    }
    EXPECT_TRUE(FramePattern("x.#.png").isPattern());
    EXPECT_FALSE(FramePattern("x/y#/z.png").isPattern());
    // A second argument of false turns pattern reading off, so even a name with a hash is written
    // as given.
    EXPECT_FALSE(FramePattern("x.#.png", false).isPattern());
    EXPECT_EQ(FramePattern("x.#.png", false).frame(4), "x.#.png");
}

TEST(Keys, ValuesAtTimes) {
    KeySpec const k = parseKeys("Completion=0@0,100@2.5");
    EXPECT_EQ(k.control, "Completion");
    ASSERT_EQ(k.keys.size(), 2u);
    EXPECT_EQ(k.keys[0].value, "0");
    EXPECT_EQ(k.keys[0].seconds, 0);
    EXPECT_EQ(k.keys[1].value, "100");
    EXPECT_EQ(k.keys[1].seconds, 2.5);
    // Points and colours hold commas of their own.
    KeySpec const p = parseKeys("Center=10,20@0,30.5,40@1,#ff0000@2");
    ASSERT_EQ(p.keys.size(), 3u);
    EXPECT_EQ(p.keys[0].value, "10,20");
    EXPECT_EQ(p.keys[1].value, "30.5,40");
    EXPECT_EQ(p.keys[2].value, "#ff0000");
    EXPECT_EQ(parseKeys("Mode=Alternate 2@-1").keys[0].seconds, -1);

    for (char const* bad :
         {"Completion", "Completion=50", "Completion=50@", "Completion=50@soon", "Completion=@1",
          "Completion=0@1,100@1", "Completion=0@0,", "Completion=0@3000", "Completion=0@nan"}) {
        EXPECT_THROW(parseKeys(bad), UsageError) << bad;
    }
}

}  // namespace
