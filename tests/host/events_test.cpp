// Custom-UI events the host sends, and the Drawbot suites recording what a
// draw event draws.
#include "lumora_host/instance.h"
#include "lumora_host/module.h"
#include "lumora_host/probes.h"

#include "test_module_control.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

using namespace lumora::host;

namespace {

// Test modules are built as shared objects in the directory the build passes in
// LUMORA_TEST_HOST_MODULE_DIR.
std::string modulePath(const std::string& name) {
    return std::string(LUMORA_TEST_HOST_MODULE_DIR) + "/" + name + ".so";
}

// With RTLD_NOLOAD, dlopen finds the module only if it is already loaded, so this answers nullptr
// before Module::load. dlclose then drops only the reference this dlopen added, and the returned
// block stays usable while the module stays loaded.
LuTestControl* control() {
    void* dl = dlopen(modulePath("LuTestOk").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (dl == nullptr) return nullptr;
    auto fn = reinterpret_cast<LuTestControl* (*)()>(dlsym(dl, "LuTestControlBlock"));
    dlclose(dl);
    return fn ? fn() : nullptr;
}

class EventTest : public ::testing::Test {
protected:
    // Order matters here. The module is loaded before control() can find it, the control block is
    // reset so counters and flags start fresh for each test, and paramsSetup runs before any event
    // is sent.
    void SetUp() override {
        module = Module::load(host, modulePath("LuTestOk"));
        module->globalSetup();
        ctl = control();
        *ctl = LuTestControl{};
        inst = std::make_unique<EffectInstance>(*module, LayerSpec{200, 100, AEGP_ObjectType_AV});
        ASSERT_EQ(inst->paramsSetup(), PF_Err_NONE);
    }
    // The instance goes before the module it uses; only then can the counts show that no handle or
    // suite acquisition outlived them.
    void TearDown() override {
        inst.reset();
        module.reset();
        EXPECT_EQ(host.probes().liveHandles(), 0);
        EXPECT_EQ(host.probes().liveAcquisitions(), 0);
    }

    Host host;
    std::unique_ptr<Module> module;
    std::unique_ptr<EffectInstance> inst;
    // Points into the loaded module's memory, so it is usable only while module stays loaded.
    LuTestControl* ctl = nullptr;
};

// Rows are 20 high and 300 wide: row n spans top 20*(n-1) to 20*n, so row 3 runs from 40 to 60.
TEST_F(EventTest, EffectControlRowsAreStackedFromTheTop) {
    EXPECT_EQ(EffectInstance::controlFrame(1).top, 0);
    PF_Rect const third = EffectInstance::controlFrame(3);
    EXPECT_EQ(third.top, 40);
    EXPECT_EQ(third.bottom, 60);
    EXPECT_EQ(third.left, 0);
    EXPECT_EQ(third.right, 300);

    // (150,45) lies inside row 3, and the frame sent with the click is that row's rectangle.
    EventResult const r = inst->clickControl(3, Click{{150, 45}});
    EXPECT_EQ(r.err, PF_Err_NONE);
    EXPECT_EQ(ctl->lastEvent, PF_Event_DO_CLICK);
    EXPECT_EQ(ctl->lastWindow, PF_Window_EFFECT);
    EXPECT_EQ(ctl->lastIndex, 3);
    EXPECT_EQ(ctl->lastFrame.bottom, 60);
    EXPECT_EQ(r.extra.u.do_click.screen_point.h, 150);

    inst->adjustCursor(2, {10, 30});
    EXPECT_EQ(ctl->lastEvent, PF_Event_ADJUST_CURSOR);
    PF_EventExtra any{};
    any.e_type = PF_Event_IDLE;
    inst->sendEvent(PF_Window_LAYER, any);
    EXPECT_EQ(ctl->lastWindow, PF_Window_LAYER);
    // Three events reached the module: the click, the cursor adjustment and the idle event.
    EXPECT_EQ(ctl->events, 3);
}

TEST_F(EventTest, ADrawEventRecordsEverythingDrawn) {
    EventResult const r = inst->drawControl(8);
    ASSERT_EQ(r.err, PF_Err_NONE);
    EXPECT_TRUE(r.extra.evt_out_flags & PF_EO_HANDLED_EVENT);
    Drawing const& d = r.drawing;
    // Four objects were created, and all of them were released by the end of the event.
    ASSERT_EQ(d.objects.size(), 4u);
    EXPECT_EQ(d.liveObjects(), 0);
    DrawObject const& pen = d.objects[0];
    EXPECT_EQ(pen.kind, DrawObject::Kind::Pen);
    EXPECT_EQ(pen.size, 2.0f);
    EXPECT_EQ(pen.color.red, 1.0f);
    DrawObject const& path = d.objects[3];
    EXPECT_EQ(path.segments, "MLCRZ");
    EXPECT_EQ(path.points, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 4, 5}));

    std::vector<DrawOp::Kind> kinds;
    for (DrawOp const& op : d.ops) kinds.push_back(op.kind);
    EXPECT_EQ(kinds, (std::vector<DrawOp::Kind>{DrawOp::Kind::AntiAlias, DrawOp::Kind::PushState,
                                                DrawOp::Kind::PaintRect, DrawOp::Kind::FillPath,
                                                DrawOp::Kind::StrokePath, DrawOp::Kind::DrawString,
                                                DrawOp::Kind::PopState, DrawOp::Kind::Flush}));
    EXPECT_EQ(d.ops[0].value, kDRAWBOT_AntiAliasPolicy_High);
    EXPECT_EQ(d.ops[3].value, kDRAWBOT_FillType_Winding);
    // Ops name objects by their position plus one: object 1 is objects[0], the pen, and object 4
    // is objects[3], the path.
    EXPECT_EQ(d.ops[4].object, 1);        // the pen
    EXPECT_EQ(d.ops[4].secondObject, 4);  // the path

    auto const texts = d.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, u"Hi");
    EXPECT_EQ(texts[0].color.alpha, 0.5f);
    EXPECT_EQ(texts[0].fontSize, 12.0f);
    EXPECT_EQ(texts[0].origin.x, 3.0f);
    EXPECT_EQ(texts[0].alignment, kDRAWBOT_TextAlignment_Center);
    EXPECT_EQ(texts[0].truncation, kDRAWBOT_TextTruncation_EndEllipsis);
    EXPECT_EQ(texts[0].truncationWidth, 50.0f);
}

// The module keeps its surface and path references; once drawControl returns, the suites reject
// them.
TEST_F(EventTest, ReferencesAreOnlyGoodDuringTheirEvent) {
    ASSERT_EQ(inst->drawControl(8).err, PF_Err_NONE);
    auto const* surface =
        static_cast<const DRAWBOT_SurfaceSuite1*>(host.probes().findSuite(kDRAWBOT_SurfaceSuite, 1));
    auto const* path = static_cast<const DRAWBOT_PathSuite1*>(host.probes().findSuite(kDRAWBOT_PathSuite, 1));
    EXPECT_EQ(surface->Flush(ctl->keptSurface), PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(path->LineTo(ctl->keptPath, 1, 1), PF_Err_BAD_CALLBACK_PARAM);

    // Outside a draw event there is no drawing reference; the module's error
    // comes back.
    auto const* ui =
        static_cast<const PF_EffectCustomUISuite1*>(host.probes().findSuite(kPFEffectCustomUISuite, 1));
    DRAWBOT_DrawRef ref = nullptr;
    PF_Context context{};
    PF_Context* pointer = &context;
    // No draw event is in progress here, so the host gives no drawing reference.
    EXPECT_EQ(ui->PF_GetDrawingReference(&pointer, &ref), PF_Err_BAD_CALLBACK_PARAM);
    // The fault makes the next PF_GetDrawingReference call answer PF_Err_OUT_OF_MEMORY inside the
    // draw event.
    host.probes().faults().fail("PF_GetDrawingReference", 1, PF_Err_OUT_OF_MEMORY);
    EXPECT_EQ(inst->drawControl(8).err, PF_Err_OUT_OF_MEMORY);
}

// leakPen makes the module skip releasing its pen. The drawing still records the pen, and
// liveObjects counts it.
TEST_F(EventTest, ObjectsNotReleasedAreTheModulesLeak) {
    ctl->leakPen = true;
    EventResult const r = inst->drawControl(8);
    EXPECT_EQ(r.drawing.liveObjects(), 1);
    EXPECT_EQ(r.drawing.objects[0].kind, DrawObject::Kind::Pen);
    EXPECT_FALSE(r.drawing.objects[0].released);
}

}  // namespace
