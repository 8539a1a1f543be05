// The smear module driven through our host.
#include "lumora_host/host.h"
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "support/host_fixture.h"
#include "vorla/LumoraParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

using namespace lumora::host;

namespace {

// Every instance() layer is 80×60, and its centre (40, 30) is the radial tests' default centre.
constexpr int W = 80;
constexpr int H = 60;

using namespace Filter;

// The pattern is opaque, with red = 3x and green = 4y, both below 256 for x < 80 and y < 60. Blue
// is a checkerboard of 8-pixel squares, 0 or 255. For example, (10, 3) gives red 30, green 12, and
// blue 255 because 10/8 + 3/8 = 1 is odd.
PF_Pixel picture(int x, int y) {
    return {255, static_cast<A_u_char>(x * 3), static_cast<A_u_char>(y * 4),
            static_cast<A_u_char>(((x / 8 + y / 8) % 2) * 255)};
}

class VorlaModule : public lumora::test::HostTest {
public:
    // The module is looked up by name before each test, and every instance in this file is built
    // from it.
    void SetUp() override { module = &HostTest::module("LumoraVorla"); }

    // Builds a W×H layer, runs parameter setup, and writes picture() at the requested depth.
    // 16-bit channels are scaled by 128, and float channels are divided by 255.
    std::unique_ptr<EffectInstance> instance(PF_PixelFormat format = PF_PixelFormat_ARGB32) {
        auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{W, H, AEGP_ObjectType_AV});
        EXPECT_EQ(inst->paramsSetup(), PF_Err_NONE);
        World& in = inst->input(format);
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                PF_Pixel const p = picture(x, y);
                if (format == PF_PixelFormat_ARGB32) {
                    *in.pixel<PF_Pixel>(x, y) = p;
                } else if (format == PF_PixelFormat_ARGB64) {
                    *in.pixel<PF_Pixel16>(x, y) = {
                        static_cast<A_u_short>(p.alpha * 128), static_cast<A_u_short>(p.red * 128),
                        static_cast<A_u_short>(p.green * 128), static_cast<A_u_short>(p.blue * 128)};
                } else {
                    *in.pixel<PF_PixelFloat>(x, y) = {p.alpha / 255.0f, p.red / 255.0f, p.green / 255.0f,
                                                      p.blue / 255.0f};
                }
            }
        }
        return inst;
    }

    Module* module = nullptr;
};

// Checks the registration, the 39-entry table, the arbitrary-data custom channel with its text
// default, the VORLA slider range, the ten colour modes and the single custom UI registration.
TEST_F(VorlaModule, IdentifiesItselfAndAddsItsControls) {
    EXPECT_EQ(module->properties().name, "LumoraVorla");
    EXPECT_EQ(module->properties().outFlags, 0x06008000u);
    EXPECT_EQ(module->about(), "LumoraVorla, v1.0.0\rCopyright 2016 Lumora");
    auto inst = std::make_unique<EffectInstance>(*module);
    ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    EXPECT_EQ(module->lastOut().num_params, 39);
    ASSERT_EQ(inst->paramCount(), 39);
    PF_ParamDef const& custom = inst->definition(CUSTOM_CHANNEL);
    EXPECT_EQ(custom.param_type, PF_Param_ARBITRARY_DATA);
    EXPECT_EQ(custom.u.arb_d.id, 17);
    ASSERT_NE(custom.u.arb_d.dephault, nullptr);
    // The default is a handle, and its data holds the channel expression as NUL-terminated text.
    EXPECT_STREQ(static_cast<char const*>(*custom.u.arb_d.dephault), "a * r * s");
    EXPECT_EQ(inst->definition(VORLA).param_type, PF_Param_SLIDER);
    EXPECT_EQ(inst->definition(VORLA).u.sd.valid_max, 50000);
    EXPECT_EQ(inst->definition(COLOR_MODE).u.pd.num_choices, 10);
    ASSERT_EQ(inst->probes().customUI().size(), 1u);
    EXPECT_EQ(inst->probes().customUI()[0].events, 7);
}

// The 17th add_param call fails with 4242. Setup must return that code after exactly 17 adds.
TEST_F(VorlaModule, ParameterSetupFailureAtTheCustomChannel) {
    EffectInstance inst(*module);
    host.probes().faults().fail("add_param", 17, 4242);
    EXPECT_EQ(inst.paramsSetup(), 4242);
    EXPECT_EQ(host.probes().log().count("add_param"), 17u);
    host.probes().faults().clear();
}

// Pre-render data is a host handle of 912 bytes. With default parameters the rendered frame must
// match the input on every fifth pixel, comparing all four bytes.
TEST_F(VorlaModule, NewEffectShowsTheSourceUnchanged) {
    auto inst = instance();
    PF_RenderRequest req{};
    req.rect = {0, 0, W, H};
    PreRenderResult pre;
    ASSERT_EQ(inst->preRender(req, pre), PF_Err_NONE);
    EXPECT_EQ(host.probes().handleSize(static_cast<PF_Handle>(pre.output.pre_render_data)), 912u);
    auto frame = inst->renderFrame();
    ASSERT_EQ(frame.err, PF_Err_NONE);
    for (int y = 0; y < H; y += 5)
        for (int x = 0; x < W; x += 5)
            ASSERT_EQ(
                std::memcmp(inst->output().pixel<PF_Pixel>(x, y), inst->input().pixel<PF_Pixel>(x, y), 4), 0);
}

// With Vorla Only, a zero smear length or a zero band width must leave nothing to draw. The
// sampled pixels, every 7th in each direction, must be fully transparent.
TEST_F(VorlaModule, NothingToSmearOrNoBand) {
    struct Case {
        char const* what;
        int vorla;
        double width;
    };
    for (Case c : {Case{"no smear length", 0, 200}, Case{"a band of width 0", 30, 0}}) {
        SCOPED_TRACE(c.what);
        auto inst = instance();
        inst->setSlider(VORLA, c.vorla);
        inst->setFloat(WIDTH, c.width);
        inst->setPopup(COMPOSITE_SETTINGS, COMPOSITE_VORLA_ONLY);
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        for (int y = 0; y < H; y += 7)
            for (int x = 0; x < W; x += 7) EXPECT_EQ(inst->output().pixel<PF_Pixel>(x, y)->alpha, 0);
    }
}

// For each depth, shape and TYPE from 1 to 7, the frame rendered on 1 thread must match the one
// rendered on 8, byte for byte.
TEST_F(VorlaModule, EveryModeRendersTheSameForOneAndEightThreads) {
    for (PF_PixelFormat format : {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128}) {
        for (int shape : {SHAPE_LINEAR, SHAPE_RADIAL}) {
            for (int type = 1; type <= 7; ++type) {
                SCOPED_TRACE(testing::Message()
                             << "format " << format << " shape " << shape << " type " << type);
                std::vector<unsigned char> first;
                for (int threads : {1, 8}) {
                    host.setThreads(threads);
                    auto inst = instance(format);
                    inst->setPopup(SHAPE, shape);
                    inst->setPopup(TYPE, type);
                    inst->setSlider(VORLA, 25);
                    inst->setAngle(DIRECTION, 120);
                    inst->setCheckbox(WHOLE_AREA, true);
                    inst->setFloat(THRESHOLD, 40);
                    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
                    World& out = inst->output();
                    std::vector<unsigned char> bytes;
                    for (int y = 0; y < out.get()->height; ++y) {
                        // Rows are found through data plus y·rowbytes, and only width·px bytes are
                        // kept from each, so padding never enters the comparison.
                        auto const* row = reinterpret_cast<unsigned char const*>(out.get()->data) +
                                          static_cast<std::ptrdiff_t>(y) * out.get()->rowbytes;
                        std::size_t const px = format == PF_PixelFormat_ARGB32   ? 4
                                               : format == PF_PixelFormat_ARGB64 ? 8
                                                                                 : 16;
                        bytes.insert(bytes.end(), row, row + px * out.get()->width);
                    }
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

// With the first abort poll cancelled, neither shape may reach a transform, a transfer or a copy.
TEST_F(VorlaModule, AbortEndsTheRender) {
    for (int shape : {SHAPE_LINEAR, SHAPE_RADIAL}) {
        SCOPED_TRACE(shape);
        auto inst = instance();
        inst->setPopup(SHAPE, shape);
        inst->setSlider(VORLA, 25);
        host.probes().faults().fail("abort", 1, PF_Interrupt_CANCEL);
        host.probes().log().clear();
        EXPECT_EQ(inst->renderFrame().err, PF_Interrupt_CANCEL);
        EXPECT_EQ(host.probes().log().count("transform_world"), 0u);
        EXPECT_EQ(host.probes().log().count("transfer_rect"), 0u);
        EXPECT_EQ(host.probes().log().count("copy"), 0u);
        host.probes().faults().clear();
    }
}

// The radial shape: a white ring around the centre on black. Smeared outward
// from a start circle inside the ring, everything beyond the ring turns white
// and nothing inside it; inward, the other way round; from a start circle
// beyond the ring, the ring is not reached. A start circle beyond the whole
// layer smears nothing outward and everything inward. The same holds for a
// centre on an edge, off the layer (where only the rays through the layer are
// unwrapped, from the layer's nearest point) and in a downsampled render
// (centre, start radius and ring in layer pixels). Only rays whose ring point
// lies on the layer are checked.
TEST_F(VorlaModule, RadialSmearsAlongTheRaysFromTheStartCircle) {
    // Rings closer than this to a pixel's radius, and pixels this close to the centre, are not
    // checked.
    constexpr double MARGIN = 4;  // pixels kept clear of the ring and the centre
    struct Case {
        char const* what;
        int direction;
        double startRadius;
        bool whiteInside, whiteOutside;
        // The centre is given in layer pixels. The default is the layer's middle.
        double cx = W / 2.0, cy = H / 2.0;  // layer pixels
        double ring = 20;                   // layer pixels
        // A divisor for both axes, so 2 renders at half size.
        A_u_long downsample = 1;
    };
    // The two expectations are the alpha inside and outside the ring after the smear. For example,
    // outward from 10 with the ring at 20, alpha must be 0 below r = 16 and 1 beyond r = 24.
    Case const cases[] = {
        {"outward from 10", RADIAL_DIRECTION_OUTWARD, 10, false, true},
        {"outward from 26", RADIAL_DIRECTION_OUTWARD, 26, false, false},
        {"inward from 30", RADIAL_DIRECTION_INWARD, 30, true, false},
        {"inward from 14", RADIAL_DIRECTION_INWARD, 14, false, false},
        {"outward from beyond the layer", RADIAL_DIRECTION_OUTWARD, 500, false, false},
        {"inward from beyond the layer", RADIAL_DIRECTION_INWARD, 500, true, false},
        {"centre on the left edge, outward", RADIAL_DIRECTION_OUTWARD, 10, false, true, 0, H / 2.0},
        {"centre on a corner, inward", RADIAL_DIRECTION_INWARD, 30, true, false, W - 1.0, H - 1.0, 25},
        {"centre left of the layer, outward from before it", RADIAL_DIRECTION_OUTWARD, 5, false, true, -15,
         H / 2.0, 30},
        {"centre below right of the layer, inward", RADIAL_DIRECTION_INWARD, 45, true, false, W + 10.0,
         H + 10.0, 32},
        {"centre above the layer, outward", RADIAL_DIRECTION_OUTWARD, 12, false, true, W / 2.0, -10, 24},
        {"downsampled by 2, outward", RADIAL_DIRECTION_OUTWARD, 10, false, true, W / 2.0, H / 2.0, 30, 2},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{W, H, AEGP_ObjectType_AV});
        ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
        // The render scale is 1/downsample on both axes, so the input world shrinks by that
        // factor.
        inst->setDownsample({1, c.downsample}, {1, c.downsample});
        World& in = inst->input(PF_PixelFormat_ARGB128);
        // The size is read back from the input world because downsampling makes it smaller than
        // W×H.
        int const w = in.get()->width, h = in.get()->height;
        // In render pixels.
        double const cx = c.cx / c.downsample, cy = c.cy / c.downsample, ring = c.ring / c.downsample;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Pixels within 1.5 of the ring radius are white, and all others black. Alpha is 1
                // everywhere.
                float const v = std::fabs(std::hypot(x - cx, y - cy) - ring) < 1.5 ? 1.0f : 0.0f;
                *in.pixel<PF_PixelFloat>(x, y) = {1, v, v, v};
            }
        }
        inst->setPopup(SHAPE, SHAPE_RADIAL);
        // The centre is set in layer pixels. The module is expected to scale it itself.
        inst->setPoint(CENTER, c.cx, c.cy);
        inst->setPopup(RADIAL_DIRECTION, c.direction);
        inst->setFloat(START_RADIUS, c.startRadius);
        inst->setCheckbox(INFINITE_VORLA, true);
        inst->setFloat(THRESHOLD, 50);
        // Vorla Only leaves the source out, so the output alpha shows the smear alone.
        inst->setPopup(COMPOSITE_SETTINGS, COMPOSITE_VORLA_ONLY);
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        World& out = inst->output();
        ASSERT_EQ(out.get()->width, w);
        int checked = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double const r = std::hypot(x - cx, y - cy);
                // Near the centre a pixel's ray has almost no direction, and q below would divide
                // by a tiny r.
                if (r < MARGIN) continue;
                // q is the point where the pixel's ray crosses the ring. Rays whose crossing lies
                // within 2 pixels of an edge, or off the layer, are skipped.
                double const qx = cx + (x - cx) * ring / r, qy = cy + (y - cy) * ring / r;
                if (qx < 2 || qx > w - 3 || qy < 2 || qy > h - 3) continue;
                float const a = out.pixel<PF_PixelFloat>(x, y)->alpha;
                // The band ring ± MARGIN is skipped, because the ring's own soft edge is there.
                if (r < ring - MARGIN) {
                    EXPECT_NEAR(a, c.whiteInside ? 1 : 0, 0.02) << x << "," << y;
                    ++checked;
                } else if (r > ring + MARGIN) {
                    EXPECT_NEAR(a, c.whiteOutside ? 1 : 0, 0.02) << x << "," << y;
                    ++checked;
                }
            }
        }
        // More than 100 pixels must be checked, so a case cannot pass by skipping almost
        // everything.
        EXPECT_GT(checked, 100);
    }
}

// The radial path's sector and length: a white ring of radius 10 around the
// middle, smeared outward from radius 5. Only the rays within half the
// central angle of "Direction" (90 degrees is +x, 180 straight down) are
// smeared, out to the start radius plus "Length" unless "Infinite Length" is
// on; "Whole Area" smears every ray the whole way.
TEST_F(VorlaModule, RadialSectorAndLengthBoundTheSmear) {
    // The ring sits at radius 10, the smear starts at 5, and pixels within 4 of the ring are
    // skipped.
    constexpr double RING = 10, START = 5, MARGIN = 4;
    constexpr double ANGLE_MARGIN = 0.15;  // radians kept clear of the sector's rim
    struct Case {
        char const* what;
        double direction, centralAngle;  // degrees, percent
        bool infiniteLength;
        double length;
        bool wholeArea;
    };
    Case const cases[] = {
        {"right half", 90, 50, true, 0, false},
        {"a quarter around straight down, length 20", 180, 25, false, 20, false},
        {"a fifth around 300 degrees, length 15", 300, 20, false, 15, false},
        {"whole area", 0, 10, false, 15, true},
    };
    // The centre is left at its default, which the test takes to be the layer's middle.
    double const cx = W / 2.0, cy = H / 2.0;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto inst = instance(PF_PixelFormat_ARGB128);
        World& in = inst->input();
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                float const v = std::fabs(std::hypot(x - cx, y - cy) - RING) < 1.5 ? 1.0f : 0.0f;
                *in.pixel<PF_PixelFloat>(x, y) = {1, v, v, v};
            }
        }
        inst->setPopup(SHAPE, SHAPE_RADIAL);
        inst->setFloat(START_RADIUS, START);
        inst->setAngle(DIRECTION, c.direction);
        inst->setFloat(CENTRAL_ANGLE, c.centralAngle);
        inst->setCheckbox(INFINITE_LENGTH, c.infiniteLength);
        inst->setSlider(LENGTH, static_cast<A_long>(c.length));
        inst->setCheckbox(WHOLE_AREA, c.wholeArea);
        inst->setCheckbox(INFINITE_VORLA, true);
        inst->setFloat(THRESHOLD, 50);
        inst->setPopup(COMPOSITE_SETTINGS, COMPOSITE_VORLA_ONLY);
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        World& out = inst->output();
        // Direction 90 gives an axis of 0 rad, +x. Direction 180 gives π/2, which is straight down
        // with y growing downward.
        double const axis = c.direction * M_PI / 180 - M_PI / 2;
        // half is the sector's half angle. 50 % gives π/2, a half circle around the axis, and 25 %
        // gives π/4, a quarter.
        double const half = c.centralAngle / 100 * M_PI;
        // Without Whole Area or Infinite Length the smear ends at START + length. For example, 5 +
        // 20 = 25.
        double const end = c.wholeArea || c.infiniteLength ? 1e9 : START + c.length;
        int white = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                double const r = std::hypot(x - cx, y - cy);
                // The ring and everything inside it are skipped. Only the smear beyond it is
                // judged.
                if (r < RING + MARGIN) continue;
                // The angle between the pixel's ray and the axis, 0..pi.
                double const g = std::fabs(std::remainder(std::atan2(y - cy, x - cx) - axis, 2 * M_PI));
                // Pixels within ANGLE_MARGIN of the rim, or within 2 pixels of end, are in neither
                // set and are not checked.
                bool const inSector = c.wholeArea || g < half - ANGLE_MARGIN;
                bool const outOfSector = !c.wholeArea && g > half + ANGLE_MARGIN;
                float const a = out.pixel<PF_PixelFloat>(x, y)->alpha;
                if (inSector && r < end - 2) {
                    EXPECT_NEAR(a, 1, 0.02) << x << "," << y;
                    ++white;
                } else if (outOfSector || r > end + 2) {
                    EXPECT_NEAR(a, 0, 0.02) << x << "," << y;
                }
            }
        }
        // More than 20 pixels must have been checked white, so each case really drew a smear.
        EXPECT_GT(white, 20);
    }
}

// The radial path composites its wrapped-back world with the framework's
// blend, whose opacity is truncated: "Vorla Opacity" 50 over an opaque smear
// gives alpha 127 (the linear path's world transform rounds to 128).
TEST_F(VorlaModule, RadialVorlaOpacityIsTruncatedByTheBlend) {
    // With threshold 0 and Whole Area, the smear is opaque everywhere. Pixels more than 5 from the
    // edges must all have alpha 127.
    auto inst = instance();
    inst->setPopup(SHAPE, SHAPE_RADIAL);
    inst->setSlider(VORLA, 20);
    inst->setCheckbox(WHOLE_AREA, true);
    inst->setFloat(THRESHOLD, 0);
    inst->setPopup(COMPOSITE_SETTINGS, COMPOSITE_VORLA_ONLY);
    inst->setFloat(VORLA_OPACITY, 50);
    ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
    for (int y = 5; y < H - 5; y += 7)
        for (int x = 5; x < W - 5; x += 7)
            EXPECT_EQ(inst->output().pixel<PF_Pixel>(x, y)->alpha, 127) << x << "," << y;
}

// Nothing to unwrap: a one-pixel layer shows its source. Host errors of the
// unwrap and of the wrap-back end the render before the composite.
TEST_F(VorlaModule, RadialRenderFailuresAndNothingToUnwrap) {
    {
        // A 1×1 layer has nothing to unwrap. Its single pixel must come back with red 1 and blue
        // 3, as in the source.
        auto inst = std::make_unique<EffectInstance>(*module, LayerSpec{1, 1, AEGP_ObjectType_AV});
        ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
        *inst->input(PF_PixelFormat_ARGB32).pixel<PF_Pixel>(0, 0) = {255, 1, 2, 3};
        inst->setPopup(SHAPE, SHAPE_RADIAL);
        inst->setSlider(VORLA, 30);
        inst->setCheckbox(WHOLE_AREA, true);
        inst->setFloat(THRESHOLD, 0);
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        PF_Pixel const p = *inst->output().pixel<PF_Pixel>(0, 0);
        EXPECT_EQ(p.red, 1);
        EXPECT_EQ(p.blue, 3);
    }
    // A host call to fail, and which call of that name in the render fails.
    struct Failure {
        char const* call;
        int nth;
    };
    // The polar world, the back world, a sample of the unwrap, of the wrap-back.
    for (Failure const f : {Failure{"new_world", 1}, Failure{"new_world", 2}, Failure{"subpixel_sample", 3},
                            Failure{"area_sample", 3}}) {
        SCOPED_TRACE(testing::Message() << f.call << " " << f.nth);
        auto inst = instance();
        inst->setPopup(SHAPE, SHAPE_RADIAL);
        inst->setSlider(VORLA, 25);
        // A good frame is rendered first so that the worlds it keeps are in the baseline. The
        // failing render must return PF_Err_OUT_OF_MEMORY, transfer nothing, and leave no extra
        // world alive.
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        long const worlds = host.probes().liveWorlds();
        host.probes().faults().fail(f.call, f.nth, PF_Err_OUT_OF_MEMORY);
        host.probes().log().clear();
        EXPECT_EQ(inst->renderFrame().err, PF_Err_OUT_OF_MEMORY);
        host.probes().faults().clear();
        EXPECT_EQ(host.probes().log().count("transfer_rect"), 0u);
        EXPECT_EQ(host.probes().liveWorlds(), worlds);
    }
}

}  // namespace

namespace {

// Records the order of composite calls with their transfer modes. For transform_world the mode is
// argument 2, for transfer_rect argument 3, and −9 marks copy and fill, which carry none.
TEST_F(VorlaModule, CompositeSteps) {
    struct Case {
        char const* what;
        int composite;
        int blendingMode;                                      // popup item
        std::vector<std::pair<std::string, long long>> calls;  // name, transfer mode (-9: not checked)
        int shape = SHAPE_LINEAR;
    };
    // Composite items 1 to 3 are On Source, Behind Source and Vorla Only. The linear shape
    // composites the smear with transform_world, and the radial one with transfer_rect.
    Case const cases[] = {
        {"On Source, Multiply", 1, 4, {{"copy", -9}, {"transform_world", PF_Xfer_MULTIPLY}}},
        {"Behind Source",
         2,
         4,
         {{"fill", -9}, {"transform_world", PF_Xfer_IN_FRONT}, {"transfer_rect", PF_Xfer_MULTIPLY}}},
        {"Vorla Only", 3, 4, {{"fill", -9}, {"transform_world", PF_Xfer_IN_FRONT}}},
        {"radial: On Source, Multiply",
         1,
         4,
         {{"copy", -9}, {"transfer_rect", PF_Xfer_MULTIPLY}},
         SHAPE_RADIAL},
        {"radial: Behind Source",
         2,
         4,
         {{"fill", -9}, {"transfer_rect", PF_Xfer_IN_FRONT}, {"transfer_rect", PF_Xfer_MULTIPLY}},
         SHAPE_RADIAL},
        {"radial: Vorla Only", 3, 4, {{"fill", -9}, {"transfer_rect", PF_Xfer_IN_FRONT}}, SHAPE_RADIAL},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto inst = instance();
        inst->setPopup(SHAPE, c.shape);
        inst->setSlider(VORLA, 20);
        inst->setPopup(COMPOSITE_SETTINGS, c.composite);
        inst->setPopup(BLENDING_MODE, c.blendingMode);
        host.probes().log().clear();
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        std::vector<std::pair<std::string, long long>> calls;
        for (auto const& call : host.probes().log().calls()) {
            if (call.name == "copy" || call.name == "fill") calls.emplace_back(call.name, -9);
            if (call.name == "transform_world") calls.emplace_back(call.name, call.args.at(2));
            if (call.name == "transfer_rect") calls.emplace_back(call.name, call.args.at(3));
        }
        EXPECT_EQ(calls, c.calls);
    }
}

}  // namespace

namespace {

// Reads every pixel as PF_PixelFloat, so it is meant only for ARGB128 worlds. It returns true at
// the first NaN in any channel.
bool anyNaN(World& out) {
    for (int y = 0; y < out.get()->height; ++y) {
        for (int x = 0; x < out.get()->width; ++x) {
            PF_PixelFloat const& p = *out.pixel<PF_PixelFloat>(x, y);
            if (std::isnan(p.alpha) || std::isnan(p.red) || std::isnan(p.green) || std::isnan(p.blue))
                return true;
        }
    }
    return false;
}

// An infinite channel in a float layer is passed over like a NaN sample: no
// selection mode, colour mode or composite turns it into NaN pixels.
TEST_F(VorlaModule, InfiniteInputMakesNoNaN) {
    // Two float input pixels get infinite channels: (30, 20) in red, green and blue, and (50, 40)
    // in green only, as −infinity.
    float const inf = std::numeric_limits<float>::infinity();
    for (int type = 1; type <= 7; ++type) {
        for (int colorMode = 1; colorMode <= 10; ++colorMode) {
            for (int composite = 1; composite <= 3; ++composite) {
                SCOPED_TRACE(testing::Message() << "type " << type << " colour mode " << colorMode
                                                << " composite " << composite);
                auto inst = instance(PF_PixelFormat_ARGB128);
                World& in = inst->input(PF_PixelFormat_ARGB128);
                *in.pixel<PF_PixelFloat>(30, 20) = {1.0f, inf, inf, inf};
                *in.pixel<PF_PixelFloat>(50, 40) = {1.0f, 0.5f, -inf, 0.25f};
                inst->setPopup(TYPE, type);
                inst->setPopup(COLOR_MODE, colorMode);
                inst->setPopup(COMPOSITE_SETTINGS, composite);
                inst->setSlider(VORLA, 40);
                inst->setAngle(DIRECTION, 60);
                inst->setCheckbox(WHOLE_AREA, true);
                inst->setFloat(THRESHOLD, 0);
                inst->setFloat(SOURCE_OPACITY, 50);
                ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
                EXPECT_FALSE(anyNaN(inst->output()));
            }
        }
    }
}

// The second field of /proc/self/statm is the count of resident pages, which is multiplied by the
// page size. If the file cannot be read, both fields stay 0 and the result is 0.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// A thousand frames whose turned world changes size with the direction: the
// host keeps no more world memory than twice the largest world in use, and
// (outside the sanitizer builds, whose allocators hold freed memory back)
// the process does not grow.
TEST_F(VorlaModule, FramesOfChangingDirectionsKeepMemoryBounded) {
    // Logging is turned off so that 1000 frames of host calls don't pile up in the log and count
    // as growth.
    host.probes().log().setEnabled(false);
    auto inst = instance(PF_PixelFormat_ARGB128);
    inst->setCheckbox(WHOLE_AREA, true);
    inst->setFloat(THRESHOLD, 30);
    std::size_t const layerBytes =
        static_cast<std::size_t>(inst->input(PF_PixelFormat_ARGB128).get()->rowbytes) * H;
    std::size_t const largestTurned = layerBytes * 3;  // the turned layer's bounding box, rows padded
    std::size_t after100 = 0;
    for (int frame = 1; frame <= 1000; ++frame) {
        // The direction moves by 37 degrees each frame, so the turned world's size keeps changing.
        // For example, frame 10 is at 370 mod 360 = 10 degrees.
        inst->setAngle(DIRECTION, (frame * 37) % 360);
        // The smear length cycles through 5 to 54.
        inst->setSlider(VORLA, 5 + frame % 50);
        ASSERT_EQ(inst->renderFrame().err, PF_Err_NONE);
        // Checked after every frame. The host's cache of worlds may never exceed twice the largest
        // turned world.
        ASSERT_LE(host.probes().cachedWorldBytes(), 2 * largestTurned) << frame;
        // Resident memory is sampled at frame 100, once the caches have settled, and serves as the
        // baseline.
        if (frame == 100) after100 = residentBytes();
    }
    RecordProperty("rss_after_100_frames", std::to_string(after100));
    RecordProperty("rss_after_1000_frames", std::to_string(residentBytes()));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // After 1000 frames, resident memory may be at most 10 % above the frame-100 figure.
    EXPECT_LE(residentBytes(), after100 + after100 / 10);
#endif
}

}  // namespace
