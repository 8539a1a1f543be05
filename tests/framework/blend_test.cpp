// copy, fill and blend through our host's utility callbacks.
#include "lumora/color/blend.h"

#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Lumora;

namespace {

// Fixture that makes worlds through the host's createWorld and keeps each one in worlds, so every
// world made during a test stays alive until release() drops them.
class HostComposite : public lumora::test::HostTest {
protected:
    // Each test gets fresh PF_InData, which is passed by address to every host call below.
    void SetUp() override { in = inData({40, 30}); }
    void release() override { worlds.clear(); }

    std::shared_ptr<World> make(Bpc bpc, int w, int h) {
        std::shared_ptr<World> out;
        // The tests below rely on a new world reading as all-zero pixels, as CopyRectangles checks
        // outside the copied area.
        EXPECT_EQ(createWorld(&in, &out_data, suites(), bpc, w, h, true, out), PF_Err_NONE);
        worlds.push_back(out);
        return out;
    }

    PF_InData in{};
    PF_OutData out_data{};
    std::vector<std::shared_ptr<World>> worlds;
};

template <class Pixel>
Pixel& at(std::shared_ptr<World> const& w, int x, int y) {
    // Rows are stepped in bytes by rowbytes, which can be larger than width times pixel size,
    // before pixel x is indexed. Pixel must match the world's depth.
    return reinterpret_cast<Pixel*>(reinterpret_cast<char*>(w->world->data) + y * w->world->rowbytes)[x];
}

// Pixel (x, y) of a pattern world holds {255, x, y, 9}.
std::shared_ptr<World> pattern(std::shared_ptr<World> w) {
    for (int y = 0; y < w->world->height; ++y) {
        for (int x = 0; x < w->world->width; ++x) {
            // Coordinates are narrowed to A_u_char, so the pattern is only exact for worlds
            // smaller than 256 pixels each way.
            at<PF_Pixel>(w, x, y) = PF_Pixel{255, static_cast<A_u_char>(x), static_cast<A_u_char>(y), 9};
        }
    }
    return w;
}

bool same(PF_Pixel a, PF_Pixel b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST_F(HostComposite, CopyWholeWorlds) {
    auto src = pattern(make(BPC_8, 4, 3));
    auto dst = make(BPC_8, 4, 3);
    EXPECT_EQ(copy(&in, src, dst), PF_Err_NONE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(same(at<PF_Pixel>(dst, x, y), at<PF_Pixel>(src, x, y)));
    }
    auto raw = make(BPC_8, 4, 3);
    // The raw overload takes the PF_EffectWorld pointers directly, and corner (3, 2) must carry
    // the pattern value {255, 3, 2, 9}.
    EXPECT_EQ(copy(&in, src->world, raw->world), PF_Err_NONE);
    EXPECT_TRUE(same(at<PF_Pixel>(raw, 3, 2), PF_Pixel{255, 3, 2, 9}));
}

TEST_F(HostComposite, CopyRectangles) {
    auto src = pattern(make(BPC_8, 4, 3));
    // Both overloads, the shared-pointer one and the raw-world one, must place the rectangle the
    // same way.
    for (bool wrapped : {true, false}) {
        auto dst = make(BPC_8, 4, 3);
        Rect<int> const from{1, 0, 3, 2};
        Rect<int> const to{0, 1, 2, 3};
        PF_Err const err =
            wrapped ? copy(&in, src, dst, from, to) : copy(&in, src->world, dst->world, from, to);
        EXPECT_EQ(err, PF_Err_NONE);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 4; ++x) {
                // Source columns 1..2 and rows 0..1 land at columns 0..1 and rows 1..2. For
                // example, destination (0, 1) gets source (1, 0) = {255, 1, 0, 9}, and every other
                // pixel stays zero.
                bool const inside = x < 2 && y >= 1;
                PF_Pixel const expected =
                    inside ? PF_Pixel{255, static_cast<A_u_char>(x + 1), static_cast<A_u_char>(y - 1), 9}
                           : PF_Pixel{0, 0, 0, 0};
                EXPECT_TRUE(same(at<PF_Pixel>(dst, x, y), expected)) << x << "," << y;
            }
        }
    }
}

TEST_F(HostComposite, CopyPassesTheHostsAnswerOn) {
    auto src = make(BPC_8, 2, 2);
    auto deep = make(BPC_16, 2, 2);
    EXPECT_EQ(copy(&in, src, deep), PF_Err_BAD_CALLBACK_PARAM);  // the host copies within one format
    // A null destination is refused with the same error.
    EXPECT_EQ(copy(&in, src, std::shared_ptr<World>()), PF_Err_BAD_CALLBACK_PARAM);
    // From here the host's copy fails with 1234, and copy must return that code unchanged.
    host.probes().faults().fail("copy", 1, 1234);
    EXPECT_EQ(copy(&in, src, src), 1234);
}

TEST_F(HostComposite, FillConvertsTheColourToAnEightBitPixel) {
    auto w = make(BPC_8, 3, 3);
    // Each channel is scaled to 0..255 with rounding and clamping: 0.5 gives 128, -0.1 gives 0 and
    // 2.0 gives 255. makeCompositeMode, by contrast, truncates 0.5 to 127.
    EXPECT_EQ(fill(&in, w, Color<float>{0.5f, 1.0f, -0.1f, 2.0f}), PF_Err_NONE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_TRUE(same(at<PF_Pixel>(w, x, y), PF_Pixel{128, 255, 0, 255}));
    }
    // Only the rectangle's cells, x from 1 in row 1, are refilled, and 0.2 and 0.4 become 51 and
    // 102.
    EXPECT_EQ(fill(&in, w, Rect<int>{1, 1, 3, 2}, Color<float>{1.0f, 0.0f, 0.2f, 0.4f}), PF_Err_NONE);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            bool const inside = x >= 1 && y == 1;
            PF_Pixel const expected = inside ? PF_Pixel{255, 0, 51, 102} : PF_Pixel{128, 255, 0, 255};
            EXPECT_TRUE(same(at<PF_Pixel>(w, x, y), expected)) << x << "," << y;
        }
    }
}

TEST_F(HostComposite, FillReachesEveryDepth) {
    auto f = make(BPC_FLOAT, 2, 2);
    EXPECT_EQ(fill(&in, f, Color<float>{1.0f, 0.0f, 1.0f, 0.0f}), PF_Err_NONE);
    // At float depth a channel of 1.0 reads back as exactly 1.0.
    EXPECT_EQ(at<PF_PixelFloat>(f, 1, 1).alpha, 1.0f);
    EXPECT_EQ(at<PF_PixelFloat>(f, 1, 1).green, 1.0f);
    auto d = make(BPC_16, 2, 2);
    EXPECT_EQ(fill(&in, d, Color<float>{1.0f, 0.0f, 0.0f, 0.0f}), PF_Err_NONE);
    // At 16 bits a full channel is 32768, the same scale as the 16-bit opacity word.
    EXPECT_EQ(at<PF_Pixel16>(d, 0, 1).alpha, 32768);
    // The injected failure code 55 must come back from fill.
    host.probes().faults().fail("fill", 1, 55);
    EXPECT_EQ(fill(&in, d, Color<float>{}), 55);
}

std::vector<long long> transferArgs(lumora::host::Host& host) {
    // Walks the probe log from the newest call backwards, so the most recent transfer_rect wins.
    // It returns that call's first six arguments, or an empty vector when no such call was logged.
    auto const calls = host.probes().log().calls();
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        if (it->name == "transfer_rect") return {it->args.begin(), it->args.begin() + 6};
    }
    return {};
}

TEST_F(HostComposite, BlendCallsTheHostTransfer) {
    auto src = make(BPC_8, 4, 4);
    auto dst = make(BPC_8, 4, 4);
    EXPECT_EQ(blend(&in, src, dst, BPC_8, BLEND_MULTIPLY), PF_Err_NONE);
    // quality HI, straight alpha, whole frame, the mode, landing at (0, 0)
    EXPECT_EQ(transferArgs(host), (std::vector<long long>{1, 1, 0, PF_Xfer_MULTIPLY, 0, 0}));
    EXPECT_EQ(
        blend(&in, src, dst, BPC_8, Rect<int>{0, 0, 2, 2}, Vector2<int>(1, 2), BLEND_DIFFERENCE, 0.5, true),
        PF_Err_NONE);
    // The rectangle form keeps the same first three arguments, sends DIFFERENCE2 for
    // BLEND_DIFFERENCE and lands at the given offset (1, 2).
    EXPECT_EQ(transferArgs(host), (std::vector<long long>{1, 1, 0, PF_Xfer_DIFFERENCE2, 1, 2}));

    // With transfer_rect failing, both blend overloads must return the host's 517.
    host.probes().faults().fail("transfer_rect", 0, 517);
    EXPECT_EQ(blend(&in, src, dst, BPC_8, BLEND_MULTIPLY), 517);
    EXPECT_EQ(blend(&in, src, dst, BPC_8, Rect<int>{0, 0, 2, 2}, Vector2<int>(1, 1), BLEND_ADD, 0.5, true),
              517);
}

// An opaque source laid over a destination in "Normal" mode.
TEST_F(HostComposite, NormalBlendAtFullAndZeroOpacity) {
    struct Case {
        double opacity;
        // Whether the covered destination pixel ends up as the source's red.
        bool replaced;
    };
    Case const cases[] = {
        {1.0, true},
        {0.0, false},
        {-0.5, false},
        // Just above 1 must stay full: as a wrapped 8-bit word it would be 0.
        {1.004, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.opacity);
        auto src = make(BPC_8, 3, 3);
        auto dst = make(BPC_8, 3, 3);
        // An opaque red source over an opaque blue destination. Color takes alpha first, as the
        // expected PF_Pixel values show.
        ASSERT_EQ(fill(&in, src, Color<float>{1.0f, 1.0f, 0.0f, 0.0f}), PF_Err_NONE);
        ASSERT_EQ(fill(&in, dst, Color<float>{1.0f, 0.0f, 0.0f, 1.0f}), PF_Err_NONE);
        // The 3 by 3 source lands at (1, 1), so it only reaches destination cells whose x and y
        // are 1 or 2.
        EXPECT_EQ(blend(&in, src, dst, BPC_8, Rect<int>{0, 0, 3, 3}, Vector2<int>(1, 1), BLEND_NORMAL,
                        c.opacity, false),
                  PF_Err_NONE);
        PF_Pixel const red{255, 255, 0, 0};
        PF_Pixel const blue{255, 0, 0, 255};
        EXPECT_TRUE(same(at<PF_Pixel>(dst, 0, 0), blue));  // outside the landing area
        // Zero and negative opacity leave the pixel blue, while 1.0 and 1.004 replace it with red.
        EXPECT_TRUE(same(at<PF_Pixel>(dst, 2, 2), c.replaced ? red : blue));
    }
    // The short form lays the whole source at full opacity.
    auto src = make(BPC_FLOAT, 2, 2);
    auto dst = make(BPC_FLOAT, 2, 2);
    fill(&in, src, Color<float>{1.0f, 0.0f, 1.0f, 0.0f});
    // The short form takes no rectangle, offset or opacity.
    EXPECT_EQ(blend(&in, src, dst, BPC_FLOAT, BLEND_NORMAL), PF_Err_NONE);
    EXPECT_EQ(at<PF_PixelFloat>(dst, 1, 1).green, 1.0f);
    EXPECT_EQ(at<PF_PixelFloat>(dst, 1, 1).alpha, 1.0f);
}

}  // namespace
