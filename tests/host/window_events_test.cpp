// The composition and layer windows: the conversion callbacks over the
// composition model, the values a custom UI sees and writes, and drags.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/probes.h"

#include "test_modules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace lumora::host;

namespace {

// Loads LuTestUI and runs its global setup, then resets the control block to its defaults. The
// reset comes after global setup, so every counter starts at zero and pluginId is cleared. The
// instance is made for a 200 x 100 layer.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        module = Module::load(host, lumora::test::modulePath("LuTestUI"));
        module->globalSetup();
        // control() needs the module already loaded, so it must come after Module::load.
        ctl = lumora::test::control("LuTestUI");
        *ctl = LuTestControl{};
        inst = std::make_unique<EffectInstance>(*module, LayerSpec{200, 100});
        ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    }

    EventResult clickAt(PF_WindowType w, A_long h, A_long v) {
        Click c;
        c.point = {h, v};
        return inst->click(w, c);
    }

    // Members are destroyed in reverse order: the instance first, then the module, then the host.
    Host host;
    std::unique_ptr<Module> module;
    std::unique_ptr<EffectInstance> inst;
    LuTestControl* ctl = nullptr;
};

// One 16.16 step of rounding per callback.
constexpr double kStep = 2.0 / 65536;

// Each click is checked against the host's own conversions, within one 16.16 rounding step per
// callback. The way back allows four steps for the four callbacks a composition window uses. A y
// scale of -0.5 flips the layer, and the downsampling cases must not move "Center".
TEST_F(WindowEvents, ClicksReachTheLayerThroughTheWindowAndTheComposition) {
    CompositionSpec comp;
    comp.width = 640;
    comp.height = 360;
    comp.layer.position = {320.5, 180};
    comp.layer.anchor = {100, 50};
    comp.layer.scale = {1.5, -0.5};
    comp.layer.rotation = 33;
    inst->setComposition(comp);
    inst->setView(PF_Window_COMP, WindowView{0.75, {12, -7}});
    inst->setView(PF_Window_LAYER, WindowView{2, {5, 5}});
    struct Case {
        PF_WindowType window;
        PF_RationalScale ds;
    };
    for (Case c : {Case{PF_Window_COMP, {1, 1}}, Case{PF_Window_LAYER, {1, 1}}, Case{PF_Window_COMP, {1, 3}},
                   Case{PF_Window_LAYER, {1, 2}}}) {
        inst->setDownsample(c.ds, c.ds);
        for (PF_Point pt : {PF_Point{0, 0}, PF_Point{250, 130}, PF_Point{-40, 500}}) {
            EventResult r = clickAt(c.window, pt.h, pt.v);
            ASSERT_EQ(r.err, PF_Err_NONE);
            EXPECT_EQ(ctl->convertErr, PF_Err_NONE);
            Point2 expected = frameToSource(inst->view(c.window), {double(pt.h), double(pt.v)});
            // compToLayer gives an optional, empty for a layer that cannot be inverted.
            if (c.window == PF_Window_COMP) expected = *compToLayer(comp.layer, expected);
            EXPECT_NEAR(fromFixed(ctl->layerPoint.x), expected.x, kStep) << c.window;
            EXPECT_NEAR(fromFixed(ctl->layerPoint.y), expected.y, kStep) << c.window;
            // And back: each conversion and its inverse.
            EXPECT_NEAR(fromFixed(ctl->backToFrame.x), pt.h, 4 * kStep) << c.window;
            EXPECT_NEAR(fromFixed(ctl->backToFrame.y), pt.v, 4 * kStep) << c.window;
            // Points in events are full-resolution layer pixels whatever the
            // downsampling: "Center" defaults to 50 %, 25 % of 200 x 100.
            EXPECT_EQ(ctl->sawCenterX, 100 * 65536);
            EXPECT_EQ(ctl->sawCenterY, 25 * 65536);
            EXPECT_EQ(ctl->sawChangeFlags, PF_ChangeFlag_NONE);
        }
    }
}

// An x scale of 0 flattens the layer, so composition to layer fails. The recorded point stays at
// the 30, 40 that frame to source gave under the default view.
TEST_F(WindowEvents, AFlattenedLayerHasNoWayBack) {
    CompositionSpec comp = inst->composition();
    comp.layer.scale = {0, 1};
    inst->setComposition(comp);
    EventResult r = clickAt(PF_Window_COMP, 30, 40);
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(ctl->convertErr, PF_Err_BAD_CALLBACK_PARAM);
    // The point stays where frame to source left it.
    EXPECT_EQ(ctl->layerPoint.x, 30 * 65536);
    EXPECT_EQ(ctl->layerPoint.y, 40 * 65536);
}

// NaN rotation, zero width and zooms of 0, -1, infinity or NaN are refused, and the effect window
// has no view or overlay. A refused view leaves zoom at 1.
TEST_F(WindowEvents, CompositionAndViewsAreChecked) {
    CompositionSpec bad = inst->composition();
    bad.layer.rotation = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(inst->setComposition(bad), HostError);
    bad = inst->composition();
    bad.width = 0;
    EXPECT_THROW(inst->setComposition(bad), HostError);
    for (double zoom : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
        EXPECT_THROW(inst->setView(PF_Window_COMP, WindowView{zoom, {}}), HostError) << zoom;
    }
    EXPECT_THROW(inst->setView(PF_Window_EFFECT, WindowView{}), HostError);
    EXPECT_THROW(inst->drawOverlay(PF_Window_EFFECT), HostError);
    EXPECT_EQ(inst->view(PF_Window_COMP).zoom, 1);  // nothing taken
    // At zoom 0.33, the 200 x 100 layer window becomes 66 x 33.
    inst->setView(PF_Window_LAYER, WindowView{0.33, {}});
    EXPECT_EQ(inst->windowSize(PF_Window_LAYER).h, 66);
    EXPECT_EQ(inst->windowSize(PF_Window_LAYER).v, 33);
    EXPECT_EQ(inst->windowSize(PF_Window_COMP).h, 200);
}

// Each click writes one value. The module is the UI variant, so every change gives exactly one UI
// update, and values out of range log "event_value_clamped". Worked cases: Amount 50 becomes its
// maximum 10, and Count -4 becomes 0.
TEST_F(WindowEvents, ValuesTheModuleMarksChangedAreTakenClampedToTheirRange) {
    struct Case {
        const char* what;
        int index;
        PF_ParamDefUnion value;
        bool clamped;
    };
    auto floatValue = [](double v) {
        PF_ParamDefUnion u{};
        u.fs_d.value = v;
        return u;
    };
    auto slider = [](A_long v) {
        PF_ParamDefUnion u{};
        u.sd.value = v;
        return u;
    };
    auto point = [](PF_Fixed x, PF_Fixed y) {
        PF_ParamDefUnion u{};
        u.td.x_value = x;
        u.td.y_value = y;
        return u;
    };
    Case const cases[] = {
        {"float in range", 4, floatValue(3.5), false},
        {"float above", 4, floatValue(50), true},
        {"slider below", 3, slider(-4), true},
        {"point", 6, point(-12 * 65536, 300 * 65536), false},
        {"point at the 16.16 limit", 6, point(INT32_MIN, INT32_MAX), true},
    };
    for (Case const& c : cases) {
        host.probes().log().clear();
        int const updates = ctl->uiUpdates;
        ctl->writeIndex = c.index;
        ctl->writeValue = c.value;
        EventResult r = clickAt(PF_Window_LAYER, 1, 1);
        EXPECT_EQ(r.err, PF_Err_NONE) << c.what;
        EXPECT_EQ(r.changed, std::vector<int>{c.index}) << c.what;
        EXPECT_EQ(host.probes().log().count("event_value_clamped"), c.clamped ? 1u : 0u) << c.what;
        EXPECT_EQ(ctl->uiUpdates, updates + 1) << c.what;  // a change: one UI update
    }
    // The last write to Amount was 50, taken as 10.
    PF_ParamDef const amount = inst->valueAt(4, inst->time());
    EXPECT_EQ(amount.u.fs_d.value, 10);  // its valid maximum
    EXPECT_EQ(inst->valueAt(3, inst->time()).u.sd.value, 0);
    // The store holds full-resolution pixels; checkouts scale them.
    inst->setDownsample({1, 2}, {1, 2});
    PF_ParamDef const center = inst->valueAt(6, inst->time());
    EXPECT_NEAR(fromFixed(center.u.td.x_value), -32767.99998 / 2, 1e-4);
    EXPECT_NEAR(fromFixed(center.u.td.y_value), 32767.99998 / 2, 1e-4);

    // Not a number is not taken; nothing written, nothing changed.
    ctl->writeValue = floatValue(std::nan(""));
    ctl->writeIndex = 4;
    EventResult r = clickAt(PF_Window_LAYER, 1, 1);
    EXPECT_EQ(inst->valueAt(4, inst->time()).u.fs_d.value, 10);
    EXPECT_EQ(host.probes().log().count("event_value_refused"), 1u);
    // With nothing written there is no change and no UI update.
    ctl->writeIndex = 0;
    int const updates = ctl->uiUpdates;
    r = clickAt(PF_Window_LAYER, 1, 1);
    EXPECT_TRUE(r.changed.empty());
    EXPECT_EQ(ctl->uiUpdates, updates);
}

// Keys sit at frame 0 (1) and frame 30 (5), and the time is frame 15, so the write adds a key of
// -2 at frame 15 and keeps the other two.
TEST_F(WindowEvents, AKeyedControlGetsAKeyAtTheCurrentTime) {
    inst->setFloat(4, 1, Time{0, 30});
    inst->setFloat(4, 5, Time{30, 30});
    inst->setTime(15, 1, 30);
    ctl->writeIndex = 4;
    ctl->writeValue.fs_d.value = -2;
    clickAt(PF_Window_COMP, 0, 0);
    EXPECT_EQ(inst->valueAt(4, Time{15, 30}).u.fs_d.value, -2);
    EXPECT_EQ(inst->valueAt(4, Time{30, 30}).u.fs_d.value, 5);  // the other keys stay
    EXPECT_EQ(inst->valueAt(4, Time{0, 30}).u.fs_d.value, 1);
}

// A drag needs a click whose handler asked for it. The drag then sees the click's 77 and last_time
// 0. The default views give a layer point of 5 for a drag to 5. The drag marked last sets
// last_time to 1, makes the count 2 and ends the drag, so another drag throws.
TEST_F(WindowEvents, ADragRunsFromTheClickThatAsksForItToItsLastEvent) {
    EXPECT_THROW(inst->drag({1, 1}), HostError);
    EventResult r = clickAt(PF_Window_COMP, 3, 4);
    EXPECT_FALSE(inst->dragging());  // the module did not ask
    ctl->askDrag = true;
    r = clickAt(PF_Window_COMP, 3, 4);
    EXPECT_TRUE(inst->dragging());
    r = inst->drag({5, 6});
    EXPECT_EQ(ctl->lastEvent, PF_Event_DRAG);
    EXPECT_EQ(ctl->lastWindow, PF_Window_COMP);
    EXPECT_EQ(ctl->sawRefcon, 77);
    EXPECT_EQ(ctl->sawLastTime, 0);
    EXPECT_EQ(ctl->layerPoint.x, 5 * 65536);
    r = inst->drag({7, 8}, PF_Mod_SHIFT_KEY, true);
    EXPECT_EQ(ctl->sawLastTime, 1);
    EXPECT_EQ(ctl->drags, 2);
    EXPECT_FALSE(inst->dragging());
    EXPECT_THROW(inst->drag({1, 1}), HostError);
}

}  // namespace
