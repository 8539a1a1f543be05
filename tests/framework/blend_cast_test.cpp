/*
 * Checks blend_cast in both directions between BlendingMode and the host's integer transfer modes,
 * and how makeCompositeMode packs a mode and an opacity into a PF_CompositeMode. Both tables are
 * pinned entry by entry over their full ranges. Values just outside those ranges must give the
 * same answer as Normal, and a round trip must return every blending mode unchanged. Opacity is
 * checked for truncation and for clamping at both ends, including NaN and infinity.
 */
#include "lumora/color/blend.h"

#include <gtest/gtest.h>

#include <limits>

using namespace Lumora;

namespace {

TEST(BlendCast, BlendingModeToHostTransferMode) {
    // Blending mode m -> host transfer mode, for m = -1..31.
    int const expected[33] = {-1, 2,  3,  4,  5,  6,  7,  8,  9,  27, 28, 10, 11, 26, 25, 13, 14,
                              16, 22, 30, 24, 29, 23, 31, 32, 33, 34, 12, 15, 17, 18, 19, 20};
    // The loop starts at -1, so mode m is looked up at expected[m + 1].
    for (int m = -1; m <= 31; ++m) {
        EXPECT_EQ(blend_cast<int>(static_cast<BlendingMode>(m)), expected[m + 1]) << "mode " << m;
    }
    EXPECT_EQ(blend_cast<int>(BLEND_NORMAL), PF_Xfer_IN_FRONT);
    // Modes just past either end of the table must give the same transfer mode as BLEND_NORMAL.
    EXPECT_EQ(blend_cast<int>(static_cast<BlendingMode>(32)), PF_Xfer_IN_FRONT);
    EXPECT_EQ(blend_cast<int>(static_cast<BlendingMode>(-2)), PF_Xfer_IN_FRONT);
    // Being a static_assert, this also requires blend_cast to be usable in a constant expression.
    static_assert(blend_cast<int>(BLEND_HARD_MIX) == PF_Xfer_HARD_MIX);
}

TEST(BlendCast, HostTransferModeToBlendingMode) {
    // Host transfer mode x -> blending mode, for x = -1..34.
    int const expected[36] = {-1, 0,  0,  0,  1, 2,  3,  4,  5,  6,  7, 10, 11, 26, 14, 15, 27, 16,
                              28, 29, 30, 31, 0, 17, 21, 19, 13, 12, 8, 9,  20, 18, 22, 23, 24, 25};
    // Several transfer modes can map to one blending mode, so this direction does not have to be
    // one-to-one.
    for (int x = -1; x <= 34; ++x) {
        EXPECT_EQ(blend_cast<BlendingMode>(x), expected[x + 1]) << "transfer mode " << x;
    }
    EXPECT_EQ(blend_cast<BlendingMode>(35), BLEND_NORMAL);
    EXPECT_EQ(blend_cast<BlendingMode>(-2), BLEND_NORMAL);
    EXPECT_EQ(blend_cast<BlendingMode>(PF_Xfer_COPY), BLEND_NORMAL);
    EXPECT_EQ(blend_cast<BlendingMode>(PF_Xfer_BEHIND), BLEND_NORMAL);
    EXPECT_EQ(blend_cast<BlendingMode>(PF_Xfer_IN_FRONT), BLEND_NORMAL);
    EXPECT_EQ(blend_cast<BlendingMode>(PF_Xfer_ADDITIVE_PREMUL), BLEND_NORMAL);
}

TEST(BlendCast, TablesAreInverseOverTheBlendingModes) {
    for (int m = -1; m <= 31; ++m) {
        auto const mode = static_cast<BlendingMode>(m);
        // Only the blending-mode side has to survive a round trip, because host modes that
        // collapse onto one blending mode could not.
        EXPECT_EQ(blend_cast<BlendingMode>(blend_cast<int>(mode)), mode) << "mode " << m;
    }
}

TEST(CompositeMode, OpacityWords) {
    struct Case {
        double opacity;
        int opacity8;
        int opacity16;
    };
    Case const cases[] = {
        {0.5, 127, 16384},
        {1.0, 255, 32768},
        {0.0, 0, 0},
        {0.25, 63, 8192},
        {0.999, 254, 32735},
        // Out of range opacity is clamped, not wrapped: 1.004 would make the
        // 8-bit word 256 -> 0, and a negative one a large value.
        {1.004, 255, 32768},
        {3.0, 255, 32768},
        {-0.5, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 0},
        {std::numeric_limits<double>::infinity(), 255, 32768},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.opacity);
        PF_CompositeMode const m = makeCompositeMode(BLEND_SCREEN, c.opacity, true);
        // Both words truncate after scaling, by 255 for the 8-bit word and by 32768 for the 16-bit
        // word: 0.999 gives 254.745 and 32735.232, which are stored as 254 and 32735.
        EXPECT_EQ(m.opacity, c.opacity8);
        EXPECT_EQ(m.opacitySu, c.opacity16);
        EXPECT_EQ(m.xfer, PF_Xfer_SCREEN);
        EXPECT_EQ(m.rand_seed, 0);
        // rgb_only follows the last argument: it is 1 for true here and 0 for false below.
        EXPECT_EQ(m.rgb_only, 1);
    }
    EXPECT_EQ(makeCompositeMode(BLEND_NONE, 1.0, false).xfer, PF_Xfer_NONE);
    EXPECT_EQ(makeCompositeMode(BLEND_NORMAL, 1.0, false).rgb_only, 0);
}

}  // namespace
