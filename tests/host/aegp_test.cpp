// The AEGP suites over an instance of the test module: effect references,
// parameter streams and their flags, the effect's own group, the layer's
// streams and memory handles.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/text.h"
#include "lumora_host/probes.h"

#include "test_module_control.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace lumora::host;

namespace {

// Builds the full path of a built test module from its bare name, joining the build-configured
// directory with the name and appending ".so".
std::string modulePath(const std::string& name) {
    return std::string(LUMORA_TEST_HOST_MODULE_DIR) + "/" + name + ".so";
}

// With RTLD_NOLOAD, dlopen returns a handle only if the library is already loaded, so this finds
// LuTestOk only after Module::load in SetUp and returns nullptr before. The successful dlopen
// raises the library's reference count, and the dlclose only balances it, so the library stays
// mapped and the returned control block is still usable.
LuTestControl* control() {
    void* dl = dlopen(modulePath("LuTestOk").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) return nullptr;
    auto fn = reinterpret_cast<LuTestControl* (*)()>(dlsym(dl, "LuTestControlBlock"));
    dlclose(dl);
    return fn ? fn() : nullptr;
}

// The test module's parameters.
enum { MODE = 1, ENABLE, COUNT, AMOUNT, ANGLE, CENTER, TINT, DATA };

// Every test starts with the module loaded and globally set up, its control block reset, one
// instance whose parameters are set up, the suites looked up, and one AEGP effect reference for
// that instance. TearDown then checks that every handle, effect reference, stream reference and
// stream value handed out was given back, so each test must dispose whatever it opens.
class AegpTest : public ::testing::Test {
protected:
    // The order matters: control() can find the module only once Module::load has run. The control
    // block is zeroed before the instance exists, so call counters such as arbCalls count only
    // this test's calls.
    void SetUp() override {
        module = Module::load(host, modulePath("LuTestOk"));
        module->globalSetup();
        ctl = control();
        *ctl = LuTestControl{};
        // The 200 by 100 layer is the size that CENTER's percent default is scaled against (x 100
        // of 200, y 25 of 100) and that the layer's fixed streams report.
        inst = std::make_unique<EffectInstance>(*module, LayerSpec{200, 100, AEGP_ObjectType_AV});
        ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
        pfi = suite<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, 1);
        effects = suite<AEGP_EffectSuite3>(kAEGPEffectSuite, 3);
        streams = suite<AEGP_StreamSuite9>(kAEGPStreamSuite, 9);
        dynamic = suite<AEGP_DynamicStreamSuite5>(kAEGPDynamicStreamSuite, 5);
        memory = suite<AEGP_MemorySuite1>(kAEGPMemorySuite, 1);
        // The effect reference obtained here belongs to the fixture, and TearDown disposes it.
        ASSERT_EQ(pfi->AEGP_GetNewEffectForEffect(1, inst->probes().effectRef(), &effect), PF_Err_NONE);
    }
    // Disposal runs from the effect reference to the instance and then the module. Only after that
    // can the probes show zero live objects.
    void TearDown() override {
        if (effect != nullptr) {
            EXPECT_EQ(effects->AEGP_DisposeEffect(effect), PF_Err_NONE);
        }
        inst.reset();
        module.reset();
        EXPECT_EQ(host.probes().liveHandles(), 0);
        EXPECT_EQ(host.probes().liveEffectRefs(), 0);
        EXPECT_EQ(host.probes().liveStreamRefs(), 0);
        EXPECT_EQ(host.probes().liveStreamValues(), 0);
    }
    // A missing suite is reported through EXPECT_NE without stopping the test, and the null result
    // is still returned.
    template <class S>
    const S* suite(const char* name, int version) {
        auto const* s = static_cast<const S*>(host.probes().findSuite(name, version));
        EXPECT_NE(s, nullptr) << name << " " << version;
        return s;
    }
    // Parameter indexes start at 1 (MODE), because index 0 is refused. The caller owns the
    // returned reference and must dispose it.
    AEGP_StreamRefH stream(int index) {
        AEGP_StreamRefH s = nullptr;
        EXPECT_EQ(streams->AEGP_GetNewEffectStreamByIndex(1, effect, index, &s), PF_Err_NONE);
        return s;
    }
    // The default time {0, 30} is zero at a scale of 30. The value is copied out of the union
    // before its stream value is disposed. Disposing an arbitrary value runs the module's dispose
    // function, so this helper only suits plain values.
    AEGP_StreamVal2 read(int index, A_Time t = {0, 30}) {
        AEGP_StreamRefH s = stream(index);
        AEGP_StreamValue2 v{};
        EXPECT_EQ(streams->AEGP_GetNewStreamValue(1, s, AEGP_LTimeMode_LayerTime, &t, false, &v),
                  PF_Err_NONE);
        EXPECT_EQ(v.streamH, s);
        AEGP_StreamVal2 const val = v.val;
        EXPECT_EQ(streams->AEGP_DisposeStreamValue(&v), PF_Err_NONE);
        EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
        return val;
    }
    // The error is returned instead of checked, so tests can see a refused write. The stream is
    // disposed either way.
    PF_Err write(int index, AEGP_StreamVal2 const& val) {
        AEGP_StreamRefH s = stream(index);
        AEGP_StreamValue2 v{s, val};
        PF_Err const err = streams->AEGP_SetStreamValue(1, s, &v);
        EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
        return err;
    }
    // The stream name arrives as a memory handle of UTF-16 units that includes its terminator, and
    // its size is in bytes. For example, 14 bytes for "Amount" give 7 units. The handle is freed
    // while still locked, so freeing a locked handle is exercised too. Then the trailing zero is
    // checked and dropped.
    std::u16string name(AEGP_StreamRefH s) {
        AEGP_MemHandle h = nullptr;
        EXPECT_EQ(streams->AEGP_GetStreamName(1, s, false, &h), PF_Err_NONE);
        void* units = nullptr;
        AEGP_MemSize size = 0;
        EXPECT_EQ(memory->AEGP_GetMemHandleSize(h, &size), PF_Err_NONE);
        EXPECT_EQ(memory->AEGP_LockMemHandle(h, &units), PF_Err_NONE);
        std::u16string text(static_cast<const char16_t*>(units), size / 2);
        EXPECT_EQ(memory->AEGP_FreeMemHandle(h), PF_Err_NONE);  // still locked
        EXPECT_EQ(text.back(), 0) << "terminated";
        text.pop_back();
        return text;
    }

    // Members are destroyed in reverse order, so host, declared first, outlives the module and
    // instance that use it.
    Host host;
    std::unique_ptr<Module> module;
    std::unique_ptr<EffectInstance> inst;
    // Points into the loaded module's memory and is only meaningful while the module stays loaded.
    LuTestControl* ctl = nullptr;
    const AEGP_PFInterfaceSuite1* pfi = nullptr;
    const AEGP_EffectSuite3* effects = nullptr;
    const AEGP_StreamSuite9* streams = nullptr;
    const AEGP_DynamicStreamSuite5* dynamic = nullptr;
    const AEGP_MemorySuite1* memory = nullptr;
    AEGP_EffectRefH effect = nullptr;
};

// The defaults read through streams must equal what a render's checkout would give, converted to
// stream units: doubles for the scalar parameters and 0 to 1 channels for the colour.
TEST_F(AegpTest, StreamsReadWhatARenderChecksOut) {
    EXPECT_EQ(read(MODE).one_d, 1.0);
    EXPECT_EQ(read(ENABLE).one_d, 1.0);
    EXPECT_EQ(read(COUNT).one_d, 10.0);
    EXPECT_EQ(read(AMOUNT).one_d, 0.5);
    EXPECT_EQ(read(ANGLE).one_d, 45.0);
    // A point in full-resolution layer pixels, from its default percent.
    EXPECT_EQ(read(CENTER).two_d.x, 100.0);
    EXPECT_EQ(read(CENTER).two_d.y, 25.0);
    AEGP_ColorVal const c = read(TINT).color;
    EXPECT_EQ(c.alphaF, 1.0);
    // Colour channels are the 8-bit default over 255.
    EXPECT_EQ(c.redF, 10 / 255.0);
    EXPECT_EQ(c.blueF, 30 / 255.0);

    // Written through a stream, read back by a checkout at any time.
    AEGP_StreamVal2 v{};
    // The slider isn't keyed, so a value written through its stream is what a checkout returns at
    // any time, here at 90/30, which is 3 seconds.
    v.one_d = 42;
    EXPECT_EQ(write(COUNT, v), PF_Err_NONE);
    EXPECT_EQ(inst->valueAt(COUNT, {90, 30}).u.sd.value, 42);
    v.one_d = 3;
    EXPECT_EQ(write(MODE, v), PF_Err_NONE);
    EXPECT_EQ(inst->valueAt(MODE, {0, 30}).u.pd.value, 3);
    v.two_d = {40, 60};
    EXPECT_EQ(write(CENTER, v), PF_Err_NONE);
    // The checked-out point is 16.16 fixed, so x 40 becomes 40 * 65536.
    EXPECT_EQ(inst->valueAt(CENTER, {0, 30}).u.td.x_value, 40 * 65536);
    // The colour order is alpha, red, green, blue. Green 0.5 gives 0.5 * 255 = 127.5, which the
    // checkout stores as 128.
    v.color = {1, 1, 0.5, 0};
    EXPECT_EQ(write(TINT, v), PF_Err_NONE);
    EXPECT_EQ(inst->valueAt(TINT, {0, 30}).u.cd.value.green, 128);

    // Outside the parameter's range: refused, the value kept.
    v.one_d = 101;
    // COUNT refuses 101, and MODE accepted 3 above but refuses 4. A refused write leaves the
    // earlier 42 in place.
    EXPECT_EQ(write(COUNT, v), PF_Err_BAD_CALLBACK_PARAM);
    v.one_d = 4;
    EXPECT_EQ(write(MODE, v), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(inst->valueAt(COUNT, {0, 30}).u.sd.value, 42);
}

// The stream starts with no keys and so doesn't vary over time. Keys of 1 at 0 s and 3 at 2 s
// (60/30) make it time-varying, and 1 s reads 2, halfway between them. After setTime(30), a write
// at 1 s keys 7 there, so 1.5 s lies halfway between 7 and 3, giving 5.
TEST_F(AegpTest, KeyedStreamsVaryAndAreWrittenAtTheCurrentTime) {
    AEGP_StreamRefH s = stream(AMOUNT);
    // Starting at 1 proves that the call wrote the false answer.
    A_Boolean varies = 1;
    EXPECT_EQ(streams->AEGP_IsStreamTimevarying(s, &varies), PF_Err_NONE);
    EXPECT_FALSE(varies);
    inst->setFloat(AMOUNT, 1.0, Time{0, 30});
    inst->setFloat(AMOUNT, 3.0, Time{60, 30});
    EXPECT_EQ(streams->AEGP_IsStreamTimevarying(s, &varies), PF_Err_NONE);
    EXPECT_TRUE(varies);
    EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
    EXPECT_EQ(read(AMOUNT, {30, 30}).one_d, 2.0);

    inst->setTime(30);
    AEGP_StreamVal2 v{};
    v.one_d = 7;
    EXPECT_EQ(write(AMOUNT, v), PF_Err_NONE);
    EXPECT_EQ(read(AMOUNT, {30, 30}).one_d, 7.0);
    EXPECT_EQ(read(AMOUNT, {0, 30}).one_d, 1.0);  // the other keys stay
    EXPECT_EQ(read(AMOUNT, {45, 30}).one_d, 5.0);
}

// Reading an arbitrary parameter makes the module copy its value exactly once, giving a handle
// distinct from the one the definition holds. Disposing the stream value calls the module's
// dispose function once and clears streamH. The call-count baselines are taken first because setup
// may already have called these functions.
TEST_F(AegpTest, ArbitraryValuesAreTheModulesCopiesGivenBack) {
    AEGP_StreamRefH s = stream(DATA);
    AEGP_StreamValue2 v{};
    A_Time const t{0, 30};
    int const copies = ctl->arbCalls[PF_Arbitrary_COPY_FUNC];
    ASSERT_EQ(streams->AEGP_GetNewStreamValue(1, s, AEGP_LTimeMode_CompTime, &t, false, &v), PF_Err_NONE);
    EXPECT_EQ(ctl->arbCalls[PF_Arbitrary_COPY_FUNC], copies + 1);
    ASSERT_NE(v.val.arbH, nullptr);
    EXPECT_NE(v.val.arbH, inst->definition(DATA).u.arb_d.value);  // a copy, not the value held
    EXPECT_EQ(host.probes().liveStreamValues(), 1);
    // The stream may go before its value.
    EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
    int const disposals = ctl->arbCalls[PF_Arbitrary_DISPOSE_FUNC];
    EXPECT_EQ(streams->AEGP_DisposeStreamValue(&v), PF_Err_NONE);
    EXPECT_EQ(ctl->arbCalls[PF_Arbitrary_DISPOSE_FUNC], disposals + 1);
    EXPECT_EQ(v.streamH, nullptr);
    EXPECT_EQ(host.probes().liveStreamValues(), 0);
}

// Index 0 and index 9 (one past DATA, which is 8) are both out of range, and the output stays
// null. A local variable's address stands for a reference the host never issued, which it refuses
// both as an effect and as a stream. A time scale of 0 is refused, and so is a second disposal of
// the same stream.
TEST_F(AegpTest, StreamsRefuseWhatTheyCannotBe) {
    AEGP_StreamRefH s = nullptr;
    EXPECT_EQ(streams->AEGP_GetNewEffectStreamByIndex(1, effect, 0, &s), PF_Err_INVALID_INDEX);
    EXPECT_EQ(streams->AEGP_GetNewEffectStreamByIndex(1, effect, 9, &s), PF_Err_INVALID_INDEX);
    EXPECT_EQ(s, nullptr);
    auto const bogus = reinterpret_cast<AEGP_EffectRefH>(&s);
    EXPECT_EQ(streams->AEGP_GetNewEffectStreamByIndex(1, bogus, 1, &s), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(streams->AEGP_DisposeStream(reinterpret_cast<AEGP_StreamRefH>(&s)), PF_Err_BAD_CALLBACK_PARAM);
    AEGP_StreamValue2 v{};
    A_Time const zeroScale{0, 0};
    s = stream(COUNT);
    EXPECT_EQ(streams->AEGP_GetNewStreamValue(1, s, AEGP_LTimeMode_LayerTime, &zeroScale, false, &v),
              PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
    EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_BAD_CALLBACK_PARAM);  // given back already
}

TEST_F(AegpTest, HiddenAndDisabledAreTheHostsToSee) {
    AEGP_StreamRefH s = stream(COUNT);
    // Starting at -1 proves that the call wrote the 0.
    AEGP_DynStreamFlags flags = -1;
    EXPECT_EQ(dynamic->AEGP_GetDynamicStreamFlags(s, &flags), PF_Err_NONE);
    EXPECT_EQ(flags, 0);
    // The arguments after the flag are the undoable flag and then the value to set. Hiding goes
    // through to the instance's UI state, and PF_PUI_DISABLED set there directly shows up as the
    // DISABLED dynamic flag.
    EXPECT_EQ(dynamic->AEGP_SetDynamicStreamFlag(s, AEGP_DynStreamFlag_HIDDEN, false, true), PF_Err_NONE);
    EXPECT_TRUE(inst->ui(COUNT).hidden);
    inst->ui(COUNT).flags |= PF_PUI_DISABLED;
    EXPECT_EQ(dynamic->AEGP_GetDynamicStreamFlags(s, &flags), PF_Err_NONE);
    EXPECT_EQ(flags, AEGP_DynStreamFlag_HIDDEN | AEGP_DynStreamFlag_DISABLED);
    // A checkout shows the UI flags too.
    EXPECT_TRUE(inst->valueAt(COUNT, {0, 30}).ui_flags & PF_PUI_DISABLED);
    EXPECT_EQ(dynamic->AEGP_SetDynamicStreamFlag(s, AEGP_DynStreamFlag_HIDDEN, false, false), PF_Err_NONE);
    EXPECT_FALSE(inst->ui(COUNT).hidden);
    // Only hiding is set through flags.
    EXPECT_EQ(dynamic->AEGP_SetDynamicStreamFlag(s, AEGP_DynStreamFlag_DISABLED, false, true),
              PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
}

// A parameter stream's parent is the effect's own group, named after the module and sitting at
// index 0. A parameter's index in that parent is its parameter index, for AMOUNT 4. Only the group
// can be renamed, and the new name reaches the instance. The group reports only the active-eyeball
// flag and has no parent of its own.
TEST_F(AegpTest, TheEffectsGroupIsTheParentOfItsParameters) {
    AEGP_StreamRefH s = stream(AMOUNT);
    EXPECT_EQ(name(s), u"Amount");
    A_long index = 0;
    EXPECT_EQ(dynamic->AEGP_GetStreamIndexInParent(s, &index), PF_Err_NONE);
    EXPECT_EQ(index, AMOUNT);
    AEGP_StreamRefH group = nullptr;
    ASSERT_EQ(dynamic->AEGP_GetNewParentStreamRef(1, s, &group), PF_Err_NONE);
    EXPECT_EQ(name(group), u"LuTestOk");
    EXPECT_EQ(dynamic->AEGP_GetStreamIndexInParent(group, &index), PF_Err_NONE);
    EXPECT_EQ(index, 0);
    A_UTF16Char const renamed[] = {'T', 'w', 'o', 0};
    EXPECT_EQ(dynamic->AEGP_SetStreamName(group, renamed), PF_Err_NONE);
    EXPECT_EQ(inst->probes().effectName(), u"Two");
    EXPECT_EQ(dynamic->AEGP_SetStreamName(s, renamed), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    AEGP_DynStreamFlags flags = 0;
    EXPECT_EQ(dynamic->AEGP_GetDynamicStreamFlags(group, &flags), PF_Err_NONE);
    EXPECT_EQ(flags, AEGP_DynStreamFlag_ACTIVE_EYEBALL);
    AEGP_StreamRefH above = nullptr;
    EXPECT_EQ(dynamic->AEGP_GetNewParentStreamRef(1, group, &above), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(streams->AEGP_DisposeStream(group), PF_Err_NONE);
    EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
}

// The layer's streams report fixed values: anchor point and position at the centre of the 200 by
// 100 layer, scale at 100 percent, rotation at 0 and opacity at 100. Writing back even the value
// just read is refused. Rotation and opacity are one-dimensional, so only their first column is
// checked. A stream identifier of 99 is refused.
TEST_F(AegpTest, TheLayersStreamsAreFixed) {
    AEGP_LayerH layer = nullptr;
    ASSERT_EQ(pfi->AEGP_GetEffectLayer(inst->probes().effectRef(), &layer), PF_Err_NONE);
    struct Case {
        AEGP_LayerStream which;
        const char16_t* name;
        double a;
        double b;
    } const cases[] = {
        {AEGP_LayerStream_ANCHORPOINT, u"Anchor Point", 100, 50},
        {AEGP_LayerStream_POSITION, u"Position", 100, 50},
        {AEGP_LayerStream_SCALE, u"Scale", 100, 100},
        {AEGP_LayerStream_ROTATION, u"Rotation", 0, 0},
        {AEGP_LayerStream_OPACITY, u"Opacity", 100, 0},
    };
    A_Time const t{0, 30};
    for (Case const& c : cases) {
        AEGP_StreamRefH s = nullptr;
        ASSERT_EQ(streams->AEGP_GetNewLayerStream(1, layer, c.which, &s), PF_Err_NONE);
        EXPECT_EQ(name(s), c.name);
        AEGP_StreamValue2 v{};
        ASSERT_EQ(streams->AEGP_GetNewStreamValue(1, s, AEGP_LTimeMode_LayerTime, &t, false, &v),
                  PF_Err_NONE);
        if (c.which == AEGP_LayerStream_OPACITY || c.which == AEGP_LayerStream_ROTATION) {
            EXPECT_EQ(v.val.one_d, c.a);
        } else {
            EXPECT_EQ(v.val.two_d.x, c.a);
            EXPECT_EQ(v.val.two_d.y, c.b);
        }
        EXPECT_EQ(streams->AEGP_SetStreamValue(1, s, &v), PF_Err_UNRECOGNIZED_PARAM_TYPE);
        EXPECT_EQ(streams->AEGP_DisposeStreamValue(&v), PF_Err_NONE);
        EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
    }
    AEGP_StreamRefH s = nullptr;
    EXPECT_EQ(streams->AEGP_GetNewLayerStream(1, layer, 99, &s), PF_Err_BAD_CALLBACK_PARAM);
}

// The layer holds exactly this one effect. Index 1 is out of range, and applying another effect is
// refused and leaves the output null. Reordering is accepted only to index 0. SetEffectFlags takes
// a mask and then the values, so a mask of ACTIVE and AUDIO_TOO with values of AUDIO_TOO clears
// ACTIVE and sets AUDIO_TOO. The reference named first is separate from the fixture's, so
// disposing it twice doesn't affect TearDown.
TEST_F(AegpTest, OneEffectOnTheLayer) {
    AEGP_LayerH layer = nullptr;
    ASSERT_EQ(pfi->AEGP_GetEffectLayer(inst->probes().effectRef(), &layer), PF_Err_NONE);
    A_long count = 0;
    EXPECT_EQ(effects->AEGP_GetLayerNumEffects(layer, &count), PF_Err_NONE);
    EXPECT_EQ(count, 1);
    AEGP_EffectRefH first = nullptr;
    ASSERT_EQ(effects->AEGP_GetLayerEffectByIndex(1, layer, 0, &first), PF_Err_NONE);
    AEGP_EffectRefH none = nullptr;
    EXPECT_EQ(effects->AEGP_GetLayerEffectByIndex(1, layer, 1, &none), PF_Err_INVALID_INDEX);
    AEGP_InstalledEffectKey key = 0;
    AEGP_InstalledEffectKey again = 0;
    EXPECT_EQ(effects->AEGP_GetInstalledKeyFromLayerEffect(first, &key), PF_Err_NONE);
    EXPECT_EQ(effects->AEGP_GetInstalledKeyFromLayerEffect(effect, &again), PF_Err_NONE);
    EXPECT_GT(key, 0);
    EXPECT_EQ(key, again);
    EXPECT_EQ(effects->AEGP_ApplyEffect(1, layer, key, &none), PF_Err_UNRECOGNIZED_PARAM_TYPE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(effects->AEGP_ReorderEffect(first, 0), PF_Err_NONE);
    EXPECT_EQ(effects->AEGP_ReorderEffect(first, 1), PF_Err_INVALID_INDEX);

    AEGP_EffectFlags flags = 0;
    EXPECT_EQ(effects->AEGP_GetEffectFlags(first, &flags), PF_Err_NONE);
    EXPECT_EQ(flags, AEGP_EffectFlags_ACTIVE);
    EXPECT_EQ(effects->AEGP_SetEffectFlags(first, AEGP_EffectFlags_ACTIVE | AEGP_EffectFlags_AUDIO_TOO,
                                           AEGP_EffectFlags_AUDIO_TOO),
              PF_Err_NONE);
    EXPECT_EQ(inst->probes().effectFlags(), AEGP_EffectFlags_AUDIO_TOO);
    EXPECT_EQ(effects->AEGP_DisposeEffect(first), PF_Err_NONE);
    EXPECT_EQ(effects->AEGP_DisposeEffect(first), PF_Err_BAD_CALLBACK_PARAM);
}

// After the instance is gone, calls through its stream or effect reference are refused, but the
// references still count as live. Disposing them still succeeds, which TearDown relies on for the
// fixture's effect.
TEST_F(AegpTest, ReferencesOutliveTheirInstanceButLeadNowhere) {
    AEGP_StreamRefH s = stream(COUNT);
    inst.reset();
    AEGP_StreamValue2 v{};
    A_Time const t{0, 30};
    EXPECT_EQ(streams->AEGP_GetNewStreamValue(1, s, AEGP_LTimeMode_LayerTime, &t, false, &v),
              PF_Err_BAD_CALLBACK_PARAM);
    AEGP_EffectFlags flags = 0;
    EXPECT_EQ(effects->AEGP_GetEffectFlags(effect, &flags), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(host.probes().liveStreamRefs(), 1);  // still the module's to give back
    EXPECT_EQ(streams->AEGP_DisposeStream(s), PF_Err_NONE);
}

// The clear flag zero-fills all 16 bytes, so the last one reads 0. After the handle is freed, both
// a second free and a lock are refused, and the refused lock resets p to null even though it held
// the earlier address.
TEST_F(AegpTest, MemoryHandles) {
    AEGP_MemHandle h = nullptr;
    ASSERT_EQ(memory->AEGP_NewMemHandle(1, "test", 16, AEGP_MemFlag_CLEAR, &h), PF_Err_NONE);
    AEGP_MemSize size = 0;
    EXPECT_EQ(memory->AEGP_GetMemHandleSize(h, &size), PF_Err_NONE);
    EXPECT_EQ(size, 16u);
    void* p = nullptr;
    ASSERT_EQ(memory->AEGP_LockMemHandle(h, &p), PF_Err_NONE);
    EXPECT_EQ(static_cast<char*>(p)[15], 0);
    EXPECT_EQ(memory->AEGP_UnlockMemHandle(h), PF_Err_NONE);
    EXPECT_EQ(memory->AEGP_FreeMemHandle(h), PF_Err_NONE);
    EXPECT_EQ(memory->AEGP_FreeMemHandle(h), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(memory->AEGP_LockMemHandle(h, &p), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(p, nullptr);
}

}  // namespace
