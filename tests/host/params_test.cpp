// The parameter store on its own: one type per kind, values over time, the
// checkout definitions and the refusals. Instances driven through a module
// are in module_test.cpp.
#include "lumora_host/params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace lumora::host;

namespace {

// Builds a zeroed definition of one type. The name is cut to one byte short of the field, so the
// zeroed last byte keeps it terminated.
PF_ParamDef def(PF_ParamType type, const char* name = "P") {
    PF_ParamDef d{};
    d.param_type = type;
    std::strncpy(d.name, name, sizeof d.name - 1);
    return d;
}

// Returns the HostError text, or "no HostError" when nothing is thrown, so a missing refusal shows
// up as a string mismatch.
std::string message(const std::function<void()>& f) {
    try {
        f();
    } catch (const HostError& e) {
        return e.what();
    }
    return "no HostError";
}

TEST(ParamStore, EveryKindHasItsTypeAndItsName) {
    struct Case {
        PF_ParamType type;
        const char* kind;
    } cases[] = {
        {PF_Param_SLIDER, "slider"},
        {PF_Param_POPUP, "popup"},
        {PF_Param_CHECKBOX, "checkbox"},
        {PF_Param_FLOAT_SLIDER, "float slider"},
        {PF_Param_ANGLE, "angle"},
        {PF_Param_POINT, "point"},
        {PF_Param_COLOR, "colour"},
        {PF_Param_LAYER, "layer"},
        {PF_Param_ARBITRARY_DATA, "arbitrary data"},
        {PF_Param_GROUP_START, "group start"},
        {PF_Param_GROUP_END, "group end"},
        {PF_Param_FIX_SLIDER, "fixed slider"},
        {PF_Param_PATH, "other"},
    };
    ParamStore store;
    for (const Case& c : cases) {
        Param& p = store.add(def(c.type));
        EXPECT_EQ(p.type(), c.type);
        EXPECT_STREQ(p.kindName(), c.kind);
    }
    EXPECT_EQ(store.size(), 13);
    // The layer is the eighth case added. find gives null when the index holds a different kind,
    // such as the slider at 1.
    EXPECT_NE(store.find<LayerParam>(8), nullptr);
    EXPECT_EQ(store.find<LayerParam>(1), nullptr);
}

TEST(ParamStore, KindsWithoutAValueCheckOutAsTheirDefinition) {
    ParamStore store;
    for (PF_ParamType t : {PF_Param_LAYER, PF_Param_GROUP_START, PF_Param_GROUP_END, PF_Param_FIX_SLIDER}) {
        PF_ParamDef d = def(t, "Group");
        d.uu.id = 40 + t;
        d.flags = PF_ParamFlag_COLLAPSE_TWIRLY;
        d.u.sd.value = 7;  // whatever the module left in the union stays
        // Indices start at 1, so the definition about to be added gets size() + 1.
        int index = store.size() + 1;
        store.add(d);
        PF_ParamDef out = store.at(index).checkout(Time{15, 30}, ParamContext{100, 50});
        // The checkout is byte for byte the definition, whatever the time or the layer size.
        EXPECT_EQ(std::memcmp(&out, &d, sizeof d), 0) << t;
    }
}

TEST(ParamStore, RefusesOtherIndicesKindsAndTimesNamingTheParameter) {
    ParamStore store;
    store.add(def(PF_Param_POPUP, "Mode"));
    PF_ParamDef fixed = def(PF_Param_SLIDER, "Fixed");
    fixed.flags = PF_ParamFlag_CANNOT_TIME_VARY;
    fixed.u.sd.valid_max = 10;
    store.add(fixed);
    // With two parameters the valid indices are 1..2, so both 0 and 3 are refused.
    EXPECT_EQ(message([&] { store.at(3); }), "parameter index 3 is outside 1..2");
    EXPECT_EQ(message([&] { store.at(0); }), "parameter index 0 is outside 1..2");
    EXPECT_EQ(message([&] { store.as<SliderParam>(1); }), "parameter 1 (\"Mode\") is a popup, not a slider");
    EXPECT_EQ(message([&] {
                  store.as<SliderParam>(2).set(3, Time{1, 30});
              }),
              "parameter \"Fixed\" cannot vary over time");
    EXPECT_EQ(message([&] {
                  store.as<SliderParam>(2).set(3, Time{1, 0});
              }),
              "keyframe time scale must not be 0");
    // The slider's minimum stayed zeroed, so its range is 0..10 and 10 itself is accepted.
    EXPECT_EQ(message([&] { store.as<SliderParam>(2).set(11); }),
              "value 11 for \"Fixed\" is outside its valid range 0..10");
    store.as<SliderParam>(2).set(10);
    EXPECT_EQ(store.as<SliderParam>(2).get(0), 10);
}

TEST(ParamStore, CheckboxesHoldFloatsAndPointsInterpolate) {
    ParamStore store;
    CheckboxParam& box = static_cast<CheckboxParam&>(store.add(def(PF_Param_CHECKBOX)));
    PF_ParamDef f = def(PF_Param_FLOAT_SLIDER);
    f.u.fs_d.valid_min = -10;
    f.u.fs_d.valid_max = 10;
    FloatSliderParam& amount = static_cast<FloatSliderParam&>(store.add(f));
    PointParam& point = static_cast<PointParam&>(store.add(def(PF_Param_POINT)));
    // Keys at 0 s and 2 s. The checkbox holds true until its second key, while the float and the
    // point interpolate.
    box.set(true, Time{0, 1});
    box.set(false, Time{2, 1});
    amount.set(-1, Time{0, 1});
    amount.set(3, Time{2, 1});
    point.set(PointValue{0, 10}, Time{0, 1});
    point.set(PointValue{20, 30}, Time{2, 1});
    ParamContext half{200, 100, {1, 2}, {1, 2}};
    struct Case {
        A_long seconds;
        A_long box;
        double amount;
        PF_Fixed x, y;  // at half resolution
    } cases[] = {
        {-1, 1, -1, 0, 5 * 65536}, {1, 1, 1, 5 * 65536, 10 * 65536}, {3, 0, 3, 10 * 65536, 15 * 65536}};
    for (const Case& c : cases) {
        EXPECT_EQ(store.at(1).checkout(Time{c.seconds, 1}, half).u.bd.value, c.box) << c.seconds;
        EXPECT_EQ(store.at(2).checkout(Time{c.seconds, 1}, half).u.fs_d.value, c.amount) << c.seconds;
        PF_ParamDef p = store.at(3).checkout(Time{c.seconds, 1}, half);
        EXPECT_EQ(p.u.td.x_value, c.x) << c.seconds;
        EXPECT_EQ(p.u.td.y_value, c.y) << c.seconds;
    }
}

TEST(ParamStore, UIFlagsStartFromTheDefinitionAndReachTheCheckout) {
    ParamStore store;
    PF_ParamDef d = def(PF_Param_GROUP_START);
    d.ui_flags = PF_PUI_DISABLED;
    Param& p = store.add(d);
    // The UI state starts from the definition's ui_flags.
    EXPECT_EQ(p.ui().flags, PF_PUI_DISABLED);
    EXPECT_FALSE(p.ui().hidden);
    p.ui().flags = PF_PUI_NO_ECW_UI;
    // A change to the UI state reaches the checkout but not the stored definition.
    EXPECT_EQ(p.checkout(Time{}, ParamContext{}).ui_flags, PF_PUI_NO_ECW_UI);
    EXPECT_EQ(p.definition().ui_flags, PF_PUI_DISABLED);
}

TEST(ParamStore, EachKindReadsAndWritesItsOwnStreamAndEventValues) {
    PF_ParamDef slider = def(PF_Param_SLIDER);
    slider.u.sd.valid_max = 10;
    PF_ParamDef popup = def(PF_Param_POPUP);
    popup.u.pd.num_choices = 3;
    PF_ParamDef angle = def(PF_Param_ANGLE);
    angle.u.ad.valid_min = 0;
    // The slider range is 0..10, the popup has 3 choices, and the angle runs from 0 to 90 degrees
    // in 16.16 fixed.
    angle.u.ad.valid_max = 90 << 16;
    ParamStore store;
    for (const PF_ParamDef& d : {slider, popup, angle, def(PF_Param_COLOR), def(PF_Param_POINT)})
        store.add(d);
    ParamContext const layer{200, 100};
    auto stream = [&](int index) {
        AEGP_StreamVal2 v{};
        EXPECT_TRUE(store.at(index).streamValue(0, layer, v)) << index;
        return v;
    };
    // Stream values in user units, rounded where the kind holds integers.
    AEGP_StreamVal2 in{};
    in.one_d = 6.6;
    EXPECT_TRUE(store.at(1).setStreamValue(in, std::nullopt));
    // 6.6 becomes 7 and 2.4 becomes 2, because the slider and the popup hold integers. The angle
    // keeps 45.5.
    EXPECT_EQ(stream(1).one_d, 7);
    in.one_d = 2.4;
    EXPECT_TRUE(store.at(2).setStreamValue(in, std::nullopt));
    EXPECT_EQ(stream(2).one_d, 2);
    in.one_d = 45.5;
    EXPECT_TRUE(store.at(3).setStreamValue(in, std::nullopt));
    EXPECT_EQ(stream(3).one_d, 45.5);
    // The fields are alpha, red, green, blue. Red 0.5 is stored as 127.5, which becomes 128 and
    // reads back as 128/255, and blue 2.0 is clamped to 1.0.
    in.color = {1.0, 0.5, 0.0, 2.0};
    EXPECT_TRUE(store.at(4).setStreamValue(in, std::nullopt));
    EXPECT_EQ(stream(4).color.redF, 128 / 255.0);
    EXPECT_EQ(stream(4).color.blueF, 1.0);
    EXPECT_EQ(stream(5).two_d.x, 0);  // the default, percent of the layer
    in.one_d = 11;
    // A slider value outside 0..10 is refused, not clamped like the colour.
    EXPECT_THROW(store.at(1).setStreamValue(in, std::nullopt), HostError);

    // A value a custom UI wrote: taken, clamped to the range, or refused.
    struct Case {
        int index;
        A_long written;
        Param::EventTake take;
        double streamed;
    } cases[] = {
        {1, 4, Param::EventTake::Taken, 4},
        {1, 40, Param::EventTake::Clamped, 10},
        {2, 0, Param::EventTake::Clamped, 1},
        {3, 30 << 16, Param::EventTake::Taken, 30},
        {3, -(5 << 16), Param::EventTake::Clamped, 0},
    };
    for (const Case& c : cases) {
        PF_ParamDef d = store.at(c.index).checkout(Time{}, layer);
        if (c.index == 1) d.u.sd.value = c.written;
        if (c.index == 2) d.u.pd.value = c.written;
        if (c.index == 3) d.u.ad.value = c.written;
        EXPECT_EQ(store.at(c.index).takeEventValue(d, std::nullopt), c.take) << c.index << " " << c.written;
        EXPECT_EQ(stream(c.index).one_d, c.streamed) << c.index << " " << c.written;
    }

    // Kinds the host keeps no stream value for.
    for (PF_ParamType t : {PF_Param_LAYER, PF_Param_ARBITRARY_DATA, PF_Param_GROUP_START, PF_Param_PATH}) {
        Param& p = store.add(def(t));
        AEGP_StreamVal2 v{};
        EXPECT_FALSE(p.streamValue(0, layer, v)) << t;
        EXPECT_FALSE(p.setStreamValue(v, std::nullopt)) << t;
        EXPECT_EQ(p.takeEventValue(p.checkout(Time{}, layer), std::nullopt), Param::EventTake::Refused) << t;
    }
}

TEST(ParamStore, ArbitraryValuesHoldAndGiveBackWhatTheyReplace) {
    // Gives distinct non-null handle values that are compared and never dereferenced.
    auto handle = [](std::uintptr_t n) { return reinterpret_cast<PF_ArbitraryH>(n * 16); };
    PF_ParamDef d = def(PF_Param_ARBITRARY_DATA);
    d.u.arb_d.dephault = handle(1);
    d.u.arb_d.value = handle(9);  // the module's value slot is not the host's
    ParamStore store;
    store.add(d);
    ArbitraryParam& a = store.as<ArbitraryParam>(1);
    // The value slot in the added definition is ignored, so there is no value until one is set.
    EXPECT_EQ(a.get(0), nullptr);
    EXPECT_EQ(a.definition().u.arb_d.value, nullptr);
    EXPECT_TRUE(a.set(handle(2)).empty());
    EXPECT_EQ(a.definition().u.arb_d.value, handle(2));
    // The first key replaces the static value 2, which is handed back to the caller.
    EXPECT_EQ(a.set(handle(3), Time{0, 1}), std::vector<PF_ArbitraryH>{handle(2)});
    EXPECT_TRUE(a.set(handle(4), Time{2, 1}).empty());
    EXPECT_EQ(a.get(1.5), handle(3));  // held between keys
    EXPECT_EQ(a.checkout(Time{3, 1}, ParamContext{}).u.arb_d.value, handle(4));
    // held lists the key values in time order, then the default.
    EXPECT_EQ(a.held(), (std::vector<PF_ArbitraryH>{handle(3), handle(4), handle(1)}));
    a.drop(handle(3));
    a.drop(handle(1));
    // drop blanks the dropped entries in place, so the list keeps its length.
    EXPECT_EQ(a.held(), (std::vector<PF_ArbitraryH>{nullptr, handle(4), nullptr}));
    // A static set clears the keys and hands back only the values still held. Handle 3 was
    // dropped, so only 4 comes back.
    EXPECT_EQ(a.set(handle(5)), std::vector<PF_ArbitraryH>{handle(4)});
}

}  // namespace
