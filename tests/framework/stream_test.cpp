// Parameter streams and effect handles of the framework, on the stretch
// module's parameters in our host.
#include "lumora/stream/effect_handle.h"
#include "lumora/stream/stream.h"
#include "lumora_host/instance.h"
#include "stretch/LumoraParams.h"
#include "support/host_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace lumora::host;
using Lumora::EffectHandle;
using Lumora::Stream;
using Lumora::StreamBase;
using Lumora::UTF16String;

namespace {

// The plugin id passed to every suite call in these tests.
constexpr int PLUGIN_ID = 1;

class Streams : public lumora::test::HostTest {
protected:
    // The log is cleared last, so the counts a test takes include only its own calls and not those
    // made while the effect handle was set up.
    void SetUp() override {
        inst = instance("LumoraStretch", {64, 48});
        in = inst->probes().makeInData();
        handler = std::make_unique<AEGP_SuiteHandler>(in.pica_basicP);
        effect = std::make_unique<EffectHandle>(PLUGIN_ID, &in, *handler);
        ASSERT_EQ(effect->init(), PF_Err_NONE);
        host.probes().log().clear();
    }
    void release() override {
        // The effect handle was built over *handler, so it goes first, then the handler, then the
        // instance.
        effect.reset();
        handler.reset();
        inst.reset();
    }
    std::size_t calls(char const* name) { return host.probes().log().count(name); }

    std::unique_ptr<EffectInstance> inst;
    PF_InData in{};
    std::unique_ptr<AEGP_SuiteHandler> handler;
    std::unique_ptr<EffectHandle> effect;
};

// show and hide read the flag first and set it only when it differs, so one set covers the show,
// hide, hide sequence. Each call without a reference gets and disposes its own effect reference:
// four of each.
TEST_F(Streams, HideAndShowChangeOnlyWhatIsNotSoAlready) {
    StreamBase s(PLUGIN_ID, &in, *handler);
    ASSERT_EQ(s.init(effect->effect(), Stretcher::WIDTH), PF_Err_NONE);
    EXPECT_EQ(s.show(), PF_Err_NONE);  // visible already
    EXPECT_EQ(calls("AEGP_SetDynamicStreamFlag"), 0u);
    EXPECT_EQ(s.hide(), PF_Err_NONE);
    EXPECT_TRUE(inst->ui(Stretcher::WIDTH).hidden);
    EXPECT_EQ(s.hide(), PF_Err_NONE);  // hidden already
    EXPECT_EQ(calls("AEGP_SetDynamicStreamFlag"), 1u);
    EXPECT_EQ(s.show(), PF_Err_NONE);
    EXPECT_FALSE(inst->ui(Stretcher::WIDTH).hidden);
    // Each takes the effect's own reference and gives it back.
    EXPECT_EQ(calls("AEGP_GetNewEffectForEffect"), 4u);
    EXPECT_EQ(calls("AEGP_DisposeEffect"), 4u);
    // The overloads with a reference are the flag step alone.
    EXPECT_EQ(s.hide(effect->effect()), PF_Err_NONE);
    EXPECT_TRUE(inst->ui(Stretcher::WIDTH).hidden);
    EXPECT_EQ(calls("AEGP_GetNewEffectForEffect"), 4u);
}

// When the reference cannot be had, the error comes back with no flag read or set and nothing to
// dispose. When the flag read fails, its 7 is returned and the reference is still disposed. A
// StreamBase never initialised answers PF_Err_BAD_CALLBACK_PARAM.
TEST_F(Streams, HideWithoutTheEffectsReferenceTouchesNoFlag) {
    StreamBase s(PLUGIN_ID, &in, *handler);
    ASSERT_EQ(s.init(effect->effect(), Stretcher::WIDTH), PF_Err_NONE);
    host.probes().faults().fail("AEGP_GetNewEffectForEffect", 1, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(s.hide(), PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(calls("AEGP_GetDynamicStreamFlags"), 0u);
    EXPECT_EQ(calls("AEGP_SetDynamicStreamFlag"), 0u);
    EXPECT_EQ(calls("AEGP_DisposeEffect"), 0u);
    EXPECT_FALSE(inst->ui(Stretcher::WIDTH).hidden);
    // A flag error is answered and the reference still given back.
    host.probes().faults().fail("AEGP_GetDynamicStreamFlags", 1, 7);
    EXPECT_EQ(s.hide(), 7);
    EXPECT_EQ(calls("AEGP_DisposeEffect"), 1u);
    // Without a stream nothing is hidden.
    StreamBase none(PLUGIN_ID, &in, *handler);
    EXPECT_EQ(none.hide(effect->effect()), PF_Err_BAD_CALLBACK_PARAM);
}

// Destroying a StreamBase that was never initialised makes no host calls. Disposing an empty
// EffectHandle, or disposing one twice, succeeds without a call, so only the fixture's reference
// is disposed.
TEST_F(Streams, NothingHeldNothingCalled) {
    { StreamBase s(PLUGIN_ID, &in, *handler); }
    EXPECT_TRUE(host.probes().log().calls().empty());
    EffectHandle e(PLUGIN_ID, &in, *handler);
    EXPECT_EQ(e.dispose(), PF_Err_NONE);
    EXPECT_EQ(effect->dispose(), PF_Err_NONE);
    EXPECT_EQ(effect->dispose(), PF_Err_NONE);  // a second time too
    EXPECT_EQ(calls("AEGP_DisposeEffect"), 1u);
}

// The double is truncated toward zero and then tested for nonzero: 0.7 and -0.7 read false, while
// -1.0 and 2.5 read true.
TEST_F(Streams, BooleansTruncateTowardZero) {
    struct Case {
        double value;
        bool read;
    } const cases[] = {{0.7, false}, {1.0, true}, {-1.0, true}, {-0.7, false}, {0.0, false}, {2.5, true}};
    for (Case const& c : cases) {
        inst->setFloat(Stretcher::SCROLL, c.value);
        bool b = !c.read;
        EXPECT_EQ(Lumora::getEffectValue<bool>(PLUGIN_ID, &in, *handler, effect->effect(), Stretcher::SCROLL,
                                               A_Time{0, 30}, AEGP_LTimeMode_LayerTime, false, &b),
                  PF_Err_NONE);
        EXPECT_EQ(b, c.read) << c.value;
    }
}

// A stream suite whose values are one number the test chooses (what our
// host's controls never hold: NaN, or beyond any integer).
double g_number = 0;
// A copy of the host's stream suite with one entry replaced. It is global because the suite's
// functions take no user data.
AEGP_StreamSuite9 g_numbers{};
// Answers every stream with g_number and no error.
A_Err numberValue(AEGP_PluginID, AEGP_StreamRefH stream, AEGP_LTimeMode, const A_Time*, A_Boolean,
                  AEGP_StreamValue2* value) {
    value->streamH = stream;
    value->val.one_d = g_number;
    return PF_Err_NONE;
}

// NaN reads false, while 1e300, -1e300 and infinity read true. 4294967296.5, which is 2^32 + 0.5,
// reads true, so the value is not wrapped into 32 bits before the test. A new handler is made
// after the suite is registered, and that handler is the one passed to each read.
TEST_F(Streams, BooleansOfNoNumberOrBeyondAnyIntegerAreDefined) {
    auto const* real = static_cast<AEGP_StreamSuite9 const*>(host.probes().findSuite(kAEGPStreamSuite, 9));
    g_numbers = *real;
    g_numbers.AEGP_GetNewStreamValue = numberValue;
    host.probes().registerSuite(kAEGPStreamSuite, 9, &g_numbers);
    AEGP_SuiteHandler suites(in.pica_basicP);
    struct Case {
        double value;
        bool read;
    } const cases[] = {{std::numeric_limits<double>::quiet_NaN(), false},
                       {1e300, true},
                       {-1e300, true},
                       {std::numeric_limits<double>::infinity(), true},
                       {4294967296.5, true}};
    for (Case const& c : cases) {
        g_number = c.value;
        bool b = !c.read;
        EXPECT_EQ(Lumora::getEffectValue<bool>(PLUGIN_ID, &in, suites, effect->effect(), Stretcher::SCROLL,
                                               A_Time{0, 30}, AEGP_LTimeMode_LayerTime, false, &b),
                  PF_Err_NONE);
        EXPECT_EQ(b, c.read) << c.value;
    }
    // Puts the host's own suite back for later tests.
    host.probes().registerSuite(kAEGPStreamSuite, 9, real);
}

// The stream is not time-varying, so the first read asks that once and fetches one value. Every
// later read, at any time, returns the kept 250, even after setValue writes 400 to the host.
TEST_F(Streams, AConstantStreamIsReadOnceAtTheCurrentTime) {
    inst->setFloat(Stretcher::LENGTH, 250);
    Stream<double> s(PLUGIN_ID, &in, *handler);
    ASSERT_EQ(s.init(effect->effect(), Stretcher::LENGTH), PF_Err_NONE);
    double v = 0;
    for (A_long t : {0, 90, -30}) {
        EXPECT_EQ(s.getValue(A_Time{t, 30}, AEGP_LTimeMode_CompTime, true, &v), PF_Err_NONE);
        EXPECT_EQ(v, 250.0);
    }
    EXPECT_EQ(calls("AEGP_GetNewStreamValue"), 1u);
    EXPECT_EQ(calls("AEGP_IsStreamTimevarying"), 1u);
    // A write leaves what this object read.
    EXPECT_EQ(s.setValue(A_Time{0, 30}, AEGP_LTimeMode_LayerTime, 400.0), PF_Err_NONE);
    EXPECT_EQ(s.getValue(A_Time{0, 30}, AEGP_LTimeMode_LayerTime, false, &v), PF_Err_NONE);
    EXPECT_EQ(v, 250.0);
    EXPECT_EQ(inst->valueAt(Stretcher::LENGTH, {0, 30}).u.fs_d.value, 400.0);
}

// Keys of 100 at frame 0 and 300 at frame 60 interpolate to 200 at frame 30.
TEST_F(Streams, AKeyedStreamIsReadAtTheTimeAskedFor) {
    inst->setFloat(Stretcher::LENGTH, 100, Time{0, 30});
    inst->setFloat(Stretcher::LENGTH, 300, Time{60, 30});
    double v = 0;
    EXPECT_EQ(Lumora::getEffectValue<double>(PLUGIN_ID, &in, *handler, effect->effect(), Stretcher::LENGTH,
                                             A_Time{30, 30}, AEGP_LTimeMode_LayerTime, false, &v),
              PF_Err_NONE);
    EXPECT_EQ(v, 200.0);
    AEGP_TwoDVal p{};
    inst->setPoint(Stretcher::CENTER, 10, 20);
    EXPECT_EQ(
        Lumora::getEffectValue<AEGP_TwoDVal>(PLUGIN_ID, &in, *handler, effect->effect(), Stretcher::CENTER,
                                             A_Time{0, 30}, AEGP_LTimeMode_LayerTime, false, &p),
        PF_Err_NONE);
    EXPECT_EQ(p.x, 10.0);
    EXPECT_EQ(p.y, 20.0);
    AEGP_ColorVal c{};
    // AEGP_ColorVal is alpha, red, green, blue, so {1, 0, 1, 0} sets green to 1 and red to 0.
    EXPECT_EQ(Lumora::setEffectValue<AEGP_ColorVal>(PLUGIN_ID, &in, *handler, effect->effect(),
                                                    Stretcher::START_COLOR, A_Time{0, 30},
                                                    AEGP_LTimeMode_LayerTime, AEGP_ColorVal{1, 0, 1, 0}),
              PF_Err_NONE);
    EXPECT_EQ(Lumora::getEffectValue<AEGP_ColorVal>(PLUGIN_ID, &in, *handler, effect->effect(),
                                                    Stretcher::START_COLOR, A_Time{0, 30},
                                                    AEGP_LTimeMode_LayerTime, false, &c),
              PF_Err_NONE);
    EXPECT_EQ(c.redF, 0.0);
    EXPECT_EQ(c.greenF, 1.0);
}

// A failed read returns the host's error, zeroes the output and still disposes the stream. A
// parameter index past the effect's parameters gives PF_Err_INVALID_INDEX.
TEST_F(Streams, AFailedReadIsZeroAndTheStreamStillGoesBack) {
    host.probes().faults().fail("AEGP_GetNewStreamValue", 1, 9);
    double v = 5;
    EXPECT_EQ(Lumora::getEffectValue<double>(PLUGIN_ID, &in, *handler, effect->effect(), Stretcher::LENGTH,
                                             A_Time{0, 30}, AEGP_LTimeMode_LayerTime, false, &v),
              9);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(calls("AEGP_DisposeStream"), 1u);
    EXPECT_EQ(Lumora::getEffectValue<double>(PLUGIN_ID, &in, *handler, effect->effect(), 99, A_Time{0, 30},
                                             AEGP_LTimeMode_LayerTime, false, &v),
              PF_Err_INVALID_INDEX);
}

TEST_F(Streams, LayerStreams) {
    AEGP_LayerH layer = nullptr;
    ASSERT_EQ(handler->PFInterfaceSuite1()->AEGP_GetEffectLayer(in.effect_ref, &layer), PF_Err_NONE);
    AEGP_TwoDVal p{};
    EXPECT_EQ(Lumora::getLayerStreamValue<AEGP_TwoDVal>(PLUGIN_ID, &in, *handler, layer,
                                                        AEGP_LayerStream_ANCHORPOINT, A_Time{0, 30},
                                                        AEGP_LTimeMode_LayerTime, false, &p),
              PF_Err_NONE);
    // The anchor point's x is half the 64-pixel width.
    EXPECT_EQ(p.x, 32.0);
    // This host refuses to set opacity as a double and answers PF_Err_UNRECOGNIZED_PARAM_TYPE.
    EXPECT_EQ(Lumora::setLayerStreamValue<double>(PLUGIN_ID, &in, *handler, layer, AEGP_LayerStream_OPACITY,
                                                  A_Time{0, 30}, AEGP_LTimeMode_LayerTime, 50.0),
              PF_Err_UNRECOGNIZED_PARAM_TYPE);
}

// A failed name read returns the error and leaves the name empty. The only effect on the layer has
// index 0. setEffectFlags(ACTIVE, 0) clears that bit, so the flags become 0.
TEST_F(Streams, TheEffectsNameIndexKeyAndFlags) {
    UTF16String name;
    EXPECT_EQ(effect->getName(&name), PF_Err_NONE);
    EXPECT_EQ(name, (UTF16String{'L', 'u', 'm', 'o', 'r', 'a', 'S', 't', 'r', 'e', 't', 'c', 'h'}));
    EXPECT_EQ(effect->setName(UTF16String{'S', 't'}), PF_Err_NONE);
    EXPECT_EQ(inst->probes().effectName(), u"St");
    // The name ends at its first zero unit.
    inst->probes().setEffectName(std::u16string(u"Ab\0cd", 5));
    EXPECT_EQ(effect->getName(&name), PF_Err_NONE);
    EXPECT_EQ(name, (UTF16String{'A', 'b'}));
    host.probes().faults().fail("AEGP_GetStreamName", 1, 3);
    EXPECT_EQ(effect->getName(&name), 3);
    EXPECT_TRUE(name.empty());

    int index = -1;
    EXPECT_EQ(effect->getIndex(&index), PF_Err_NONE);
    EXPECT_EQ(index, 0);
    int key = 0;
    EXPECT_EQ(effect->getKey(&key), PF_Err_NONE);
    EXPECT_GT(key, 0);
    int flags = 0;
    EXPECT_EQ(effect->getEffectFlags(&flags), PF_Err_NONE);
    EXPECT_EQ(flags, AEGP_EffectFlags_ACTIVE);
    EXPECT_EQ(effect->setEffectFlags(AEGP_EffectFlags_ACTIVE, 0), PF_Err_NONE);
    EXPECT_EQ(inst->probes().effectFlags(), 0);
    EXPECT_EQ(effect->reorder(0), PF_Err_NONE);

    // One effect on a layer: applying another is refused and nothing held.
    EffectHandle other(PLUGIN_ID, &in, *handler);
    EXPECT_EQ(other.apply(key), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(other.effect(), nullptr);
    AEGP_LayerH layer = nullptr;
    ASSERT_EQ(handler->PFInterfaceSuite1()->AEGP_GetEffectLayer(in.effect_ref, &layer), PF_Err_NONE);
    // Takes the effect at index 0 of the layer.
    EXPECT_EQ(other.init(layer, 0), PF_Err_NONE);
    EXPECT_NE(other.effect(), nullptr);
    // Taking another reference gives the held one back.
    EXPECT_EQ(other.init(), PF_Err_NONE);
    // Two references are live: the fixture's and the one other holds now.
    EXPECT_EQ(host.probes().liveEffectRefs(), 2);
}

}  // namespace
