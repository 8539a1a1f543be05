// Whole frames of the stretch effect rendered through the host.
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "stretch/LumoraParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace lumora::host;

namespace {

// Every layer the fixture builds is 96 by 64, so its centre column is x = 48, which the stretch
// tests treat as the start line.
constexpr int W = 96;
constexpr int H = 64;

using namespace Stretcher;

// Only the specialisations below are defined, one per pixel depth. Each one gives the same
// pattern, so a single expected value can be rebuilt at any depth.
template <class Pixel>
Pixel picture(int x, int y);
template <>
PF_Pixel picture<PF_Pixel>(int x, int y) {
    // PF_Pixel is alpha, red, green, blue: the top 8 rows are transparent and the rest opaque, red
    // = x·2, green = y·3 and blue = (x·y) mod 256, each cut to a byte. For example, (60, 30) gives
    // red 120, green 90 and blue 1800 − 7·256 = 8.
    return {static_cast<A_u_char>(y < 8 ? 0 : 255), static_cast<A_u_char>(x * 2),
            static_cast<A_u_char>(y * 3), static_cast<A_u_char>((x * y) % 256)};
}
template <>
PF_Pixel16 picture<PF_Pixel16>(int x, int y) {
    // The 16-bit pattern scales each 8-bit channel by 128, so 255 becomes 32640 rather than the
    // 16-bit maximum. Tests stay exact because expected values come from this same function.
    PF_Pixel const p = picture<PF_Pixel>(x, y);
    return {static_cast<A_u_short>(p.alpha * 128), static_cast<A_u_short>(p.red * 128),
            static_cast<A_u_short>(p.green * 128), static_cast<A_u_short>(p.blue * 128)};
}
template <>
PF_PixelFloat picture<PF_PixelFloat>(int x, int y) {
    // The float pattern divides each 8-bit channel by 255, so opaque rows have alpha 1.0 and the
    // top rows 0.0.
    PF_Pixel const p = picture<PF_Pixel>(x, y);
    return {p.alpha / 255.0f, p.red / 255.0f, p.green / 255.0f, p.blue / 255.0f};
}

// Each test builds fresh instances of the "LumoraStretch" module on the host that HostTest
// provides.
class StretchRender : public lumora::test::HostTest {
public:
    // The module is looked up by name before each test. instance() and the tests that build their
    // own instances dereference this pointer.
    void SetUp() override { module = &HostTest::module("LumoraStretch"); }

    // Builds a W×H AV layer instance and runs parameter setup. A failed setup is reported through
    // EXPECT, yet the instance is still returned. LENGTH is set to 30 so every test that doesn't
    // override it stretches over the same 30 pixels.
    std::unique_ptr<EffectInstance> instance() {
        auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{W, H, AEGP_ObjectType_AV});
        EXPECT_EQ(inst->paramsSetup(), PF_Err_NONE);
        inst->setFloat(LENGTH, 30);
        return inst;
    }

    // Pixel must be the struct that matches format, because input(format) makes the input world at
    // that depth and each pixel is written as a Pixel.
    template <class Pixel>
    void fillInput(EffectInstance& inst, PF_PixelFormat format) {
        World& in = inst.input(format);
        for (int y = 0; y < in.get()->height; ++y)
            for (int x = 0; x < in.get()->width; ++x) *in.pixel<Pixel>(x, y) = picture<Pixel>(x, y);
    }

    // The rendered output's bytes, row by row, without padding.
    template <class Pixel>
    std::vector<unsigned char> outputBytes(EffectInstance& inst) {
        // Only width·sizeof(Pixel) bytes are taken from the start of each row. The rowbytes
        // padding, which is not part of the image, therefore never enters a comparison.
        World& out = inst.output();
        std::vector<unsigned char> bytes;
        for (int y = 0; y < out.get()->height; ++y) {
            auto const* row = reinterpret_cast<unsigned char const*>(out.pixel<Pixel>(0, y));
            bytes.insert(bytes.end(), row, row + sizeof(Pixel) * out.get()->width);
        }
        return bytes;
    }

    // Set in SetUp. It stays null until then.
    Module* module = nullptr;
};

// For every shape, each TYPE from 1 to 5 and both DISPLACEMENT settings, the same frame is
// rendered once on 1 thread and once on 8, and the bytes must match exactly. The format must be
// the one that matches Pixel.
template <class Pixel>
void sameForOneAndEightThreads(StretchRender& t, Host& host, PF_PixelFormat format) {
    for (int shape : {SHAPE_LINEAR, SHAPE_RADIAL}) {
        for (int type = 1; type <= 5; ++type) {
            for (bool displacement : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "shape " << shape << " type " << type << " displacement " << displacement);
                std::vector<unsigned char> first;
                for (int threads : {1, 8}) {
                    // The thread count is a setting of the shared host, so it is changed before
                    // this pass builds and renders its instance.
                    host.setThreads(threads);
                    auto inst = t.instance();
                    inst->setPopup(SHAPE, shape);
                    inst->setFloat(START_RADIUS, 10);  // a ring from 10 to 40 pixels around the middle
                    inst->setPopup(TYPE, type);
                    inst->setCheckbox(DISPLACEMENT, displacement);
                    t.fillInput<Pixel>(*inst, format);
                    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
                    auto bytes = t.outputBytes<Pixel>(*inst);
                    // The 1-thread pass stores its bytes. The 8-thread pass is compared against
                    // them.
                    if (first.empty()) {
                        first = bytes;
                    } else {
                        EXPECT_EQ(bytes, first);
                    }
                }
            }
        }
    }
}

// Runs the thread comparison at all three depths, each with the pixel struct that matches its
// format.
TEST_F(StretchRender, SameFrameForOneAndEightThreadsAtEveryDepth) {
    sameForOneAndEightThreads<PF_Pixel>(*this, host, PF_PixelFormat_ARGB32);
    sameForOneAndEightThreads<PF_Pixel16>(*this, host, PF_PixelFormat_ARGB64);
    sameForOneAndEightThreads<PF_PixelFloat>(*this, host, PF_PixelFormat_ARGB128);
}

TEST_F(StretchRender, EveryDepthDrawsTheSameStretch) {
    // The start line is the centre column: right of it, within the length,
    // every pixel shows its row's start-line pixel.
    for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
        auto inst = instance();
        // Only the branch that matches format runs, so the input is filled at the depth being
        // tested.
        if (format == PF_PixelFormat_ARGB32) fillInput<PF_Pixel>(*inst, format);
        if (format == PF_PixelFormat_ARGB64) fillInput<PF_Pixel16>(*inst, format);
        if (format == PF_PixelFormat_ARGB128) fillInput<PF_PixelFloat>(*inst, format);
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        World& out = inst->output();
        // Rows start at 8, where the pattern becomes opaque, and step by 7 (8, 15, …, 57). Column
        // 60 is 12 pixels right of the start line at 48, which is inside the length of 30.
        for (int y = 8; y < H; y += 7) {
            if (format == PF_PixelFormat_ARGB32) {
                // Only red and blue are checked at 8 bits, because green (y·3) is the same at x =
                // 60 and x = 48 and would pass anyway. For example, at y = 15 the expected values
                // are red 96 and blue 720 mod 256 = 208.
                PF_Pixel const p = *out.pixel<PF_Pixel>(60, y);
                PF_Pixel const want = picture<PF_Pixel>(48, y);
                EXPECT_EQ(p.red, want.red);
                EXPECT_EQ(p.blue, want.blue);
            } else if (format == PF_PixelFormat_ARGB64) {
                PF_Pixel16 const p = *out.pixel<PF_Pixel16>(60, y);
                EXPECT_EQ(p.red, picture<PF_Pixel16>(48, y).red);
            } else {
                PF_PixelFloat const p = *out.pixel<PF_PixelFloat>(60, y);
                // EXPECT_FLOAT_EQ allows a few ULPs of difference, unlike the exact integer checks
                // at 8 and 16 bits.
                EXPECT_FLOAT_EQ(p.red, picture<PF_PixelFloat>(48, y).red);
            }
        }
    }
}

// Checks the sequence of copy, fill and transfer_rect calls that each composite setting makes
// during one render. All other logged host calls are ignored.
TEST_F(StretchRender, CompositeSteps) {
    struct Case {
        char const* what;
        int composite;
        double source, stretch;
        std::vector<std::string> calls;
    };
    // The two On Source rows whose source opacity is just under 100 pin the point where the module
    // stops treating the source as opaque. At 99.99995 it still copies and then transfers once. At
    // 99.9999 it fills and then transfers twice.
    Case const cases[] = {
        {"Normal ignores the opacities", 1, 0, 0, {"copy"}},
        {"On Source, opaque source", 2, 100, 100, {"copy", "transfer_rect"}},
        {"On Source, source just above the limit", 2, 99.99995, 100, {"copy", "transfer_rect"}},
        {"On Source, source at the limit", 2, 99.9999, 100, {"fill", "transfer_rect", "transfer_rect"}},
        {"Behind Source", 3, 100, 100, {"copy", "transfer_rect"}},
        {"Stretch Only at half", 4, 100, 50, {"fill", "transfer_rect"}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto inst = instance();
        inst->setPopup(COMPOSITE_SETTINGS, c.composite);
        inst->setFloat(SOURCE_OPACITY, c.source);
        inst->setFloat(STRETCH_OPACITY, c.stretch);
        fillInput<PF_Pixel>(*inst, PF_PixelFormat_ARGB32);
        // The log is cleared after setup and filling, so only the calls made by the render are
        // compared.
        host.probes().log().clear();
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        std::vector<std::string> calls;
        for (auto const& call : host.probes().log().calls()) {
            if (call.name == "copy" || call.name == "fill" || call.name == "transfer_rect") {
                calls.push_back(call.name);
            }
        }
        EXPECT_EQ(calls, c.calls);
    }
}

// Stretch Only draws no source, so (10, 30), which lies left of the start line at 48, stays
// transparent. At (60, 30), 50 % of 255 is 127.5, and the expected 127 pins that the fraction is
// dropped.
TEST_F(StretchRender, StretchOnlyAtHalfOpacityIsHalfTransparent) {
    auto inst = instance();
    inst->setPopup(COMPOSITE_SETTINGS, COMPOSITE_STRETCH_ONLY);
    inst->setFloat(STRETCH_OPACITY, 50);
    fillInput<PF_Pixel>(*inst, PF_PixelFormat_ARGB32);
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    World& out = inst->output();
    EXPECT_EQ(out.pixel<PF_Pixel>(10, 30)->alpha, 0);    // behind the start line: nothing
    EXPECT_EQ(out.pixel<PF_Pixel>(60, 30)->alpha, 127);  // the stretch at opacity 127/255
}

// With On Source and BLENDING_MODE item 4, the transfer mode handed to the host must be multiply.
TEST_F(StretchRender, BlendingModeReachesTheHost) {
    auto inst = instance();
    inst->setPopup(COMPOSITE_SETTINGS, COMPOSITE_ON_SOURCE);
    inst->setPopup(BLENDING_MODE, 4);  // "Multiply"
    fillInput<PF_Pixel>(*inst, PF_PixelFormat_ARGB32);
    host.probes().log().clear();
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    bool multiplied = false;
    for (auto const& call : host.probes().log().calls()) {
        // Each transfer_rect overwrites the flag, so only the last one counts. args.at(3) throws
        // if a call logged fewer than four arguments.
        if (call.name == "transfer_rect") multiplied = call.args.at(3) == PF_Xfer_MULTIPLY;
    }
    EXPECT_TRUE(multiplied);
}

// The first abort poll returns PF_Interrupt_CANCEL. The render must pass that code back and must
// never reach the copy that starts the composite.
TEST_F(StretchRender, AbortStopsBeforeTheComposite) {
    auto inst = instance();
    fillInput<PF_Pixel>(*inst, PF_PixelFormat_ARGB32);
    host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
    host.probes().log().clear();
    EXPECT_EQ(inst->renderFrame().err, PF_Interrupt_CANCEL);
    EXPECT_EQ(host.probes().log().count("copy"), 0u);
    // The fault is cleared after the checks so it cannot fire in a later render.
    host.probes().faults().clear();
}

// A good frame is rendered first, so that whatever a successful render keeps alive is part of the
// baseline. A render whose iterate suite is hidden must then fail and leave no more handles or
// worlds than that, and no acquisitions at all.
TEST_F(StretchRender, MissingSuiteInTheRenderGivesEverythingBack) {
    auto inst = instance();
    fillInput<PF_Pixel>(*inst, PF_PixelFormat_ARGB32);
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    long const handles = host.probes().liveHandles();
    long const worlds = host.probes().liveWorlds();
    host.probes().hideSuite("PF Iterate8 Suite", 1);
    EXPECT_EQ(inst->renderFrame().err, PF_Err_BAD_CALLBACK_PARAM);
    // The suite is restored before the counts are read.
    host.probes().restoreSuite("PF Iterate8 Suite", 1);
    // What a good frame leaves is all that remains.
    EXPECT_EQ(host.probes().liveHandles(), handles);
    EXPECT_EQ(host.probes().liveWorlds(), worlds);
    EXPECT_EQ(host.probes().liveAcquisitions(), 0);
}

// A 100×100 layer is rendered into a 140×120 world with origin (−20, −10). Layer pixel (0, 0) must
// land at (20, 10) and (99, 99) at (119, 109). Output pixels outside that square, such as (0, 0)
// and (125, 115), must be transparent.
TEST_F(StretchRender, InputIsPlacedWhereItLiesInTheOutput) {
    auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{100, 100, AEGP_ObjectType_AV});
    ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    inst->setPopup(SHAPE,
                   SHAPE_RADIAL);  // the default start circle holds the whole layer: only the placement shows
    fillInput<PF_Pixel>(*inst, PF_PixelFormat_ARGB32);
    // Every other request field is zero, and only the rect is set to the whole layer.
    PF_RenderRequest req;
    std::memset(&req, 0, sizeof(req));
    req.rect = {0, 0, 100, 100};
    PreRenderResult pre;
    // preRender runs before smartRender, as in a real smart render.
    ASSERT_EQ(inst->preRender(req, pre), PF_Err_NONE);
    World out(host, 140, 120, PF_PixelFormat_ARGB32);
    out.get()->origin_x = -20;
    out.get()->origin_y = -10;
    ASSERT_EQ(inst->smartRender(inst->input().get(), out.get()), PF_Err_NONE);
    EXPECT_EQ(out.pixel<PF_Pixel>(0, 0)->alpha, 0);
    PF_Pixel const corner = *out.pixel<PF_Pixel>(20, 10);
    PF_Pixel const want = picture<PF_Pixel>(0, 0);
    EXPECT_EQ(corner.red, want.red);
    EXPECT_EQ(corner.green, want.green);
    PF_Pixel const far = *out.pixel<PF_Pixel>(119, 109);
    EXPECT_EQ(far.red, picture<PF_Pixel>(99, 99).red);
    EXPECT_EQ(out.pixel<PF_Pixel>(125, 115)->alpha, 0);
}

}  // namespace
