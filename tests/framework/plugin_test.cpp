/*
 * Tests the plugin parameter helpers against FakeHost. The add functions fill a PF_ParamDef for
 * each control kind and hand it to the host's add_param. The double-to-16.16 conversions are
 * checked, including saturation and NaN. checkoutParams reads host-held values into
 * ParameterUnionValue rows. The table checks are compile-time predicates. FakeHost records each
 * added def, the add indices, the checkouts, the checkin count and the checkout times, and it can
 * be told to fail a named call with a chosen error.
 */
#include "lumora/color/color.h"
#include "lumora/plugin/plugin.h"
#include "support/fake_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Lumora::Plugin;
using lumora::test::FakeHost;
using V = ParameterUnionValue;

namespace {

// Zeroes the whole def, padding included, so fields an add function leaves alone read 0 and a
// memcmp of two defs compares only what was written; the flags are applied afterwards.
PF_ParamDef cleared(A_long flags = 0) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof(def));
    def.flags = flags;
    return def;
}

}  // namespace

// The sizes and offsets are pinned at compile time, so any change to the parameter structs fails
// the build here. The 24-byte union is enough for the three doubles of a triple.
TEST(ParameterLayout, SizesAndOffsets) {
    static_assert(sizeof(ParameterUnionValue) == 24);
    static_assert(sizeof(ParameterValue) == 32);
    static_assert(sizeof(ParameterDef) == 160);
    static_assert(offsetof(ParameterDef, kind) == 32);
    static_assert(offsetof(ParameterDef, id) == 36);
    static_assert(offsetof(ParameterDef, defaultValue) == 40);
    static_assert(offsetof(ParameterDef, sliderMax) == 136);
    // The integer controls keep their value at the start of the union.
    static_assert(offsetof(PF_ParamDefUnion, sd) + offsetof(PF_SliderDef, value) == 0);
    static_assert(offsetof(PF_PopupDef, value) == 0);
    static_assert(offsetof(PF_CheckBoxDef, value) == 0);
    static_assert(offsetof(PF_AngleDef, value) == 0);
    static_assert(offsetof(PF_FloatSliderDef, value) == 0);
    SUCCEED();
}

TEST(AddFunctions, ValuesOfEachControl) {
    FakeHost host;
    PF_ParamDef def = cleared();

    // 90 * 65536 = 5898240; the value and the default are both set from the row's default.
    ASSERT_EQ(addAngle(&host.in_data, def, {"Direction", 5, 7, V::Real(90)}), PF_Err_NONE);
    EXPECT_EQ(def.param_type, PF_Param_ANGLE);
    EXPECT_EQ(def.u.ad.value, 5898240);
    EXPECT_EQ(def.u.ad.dephault, 5898240);

    def = cleared();
    // 50 * 65536 = 3276800 on each axis; the last argument sets restrict_bounds, 0 here and 1
    // below.
    addPoint(&host.in_data, def, {"Center", 6, 6, V::Point(50, 50)}, false);
    EXPECT_EQ(def.param_type, PF_Param_POINT);
    EXPECT_EQ(def.u.td.x_value, 3276800);
    EXPECT_EQ(def.u.td.y_value, 3276800);
    EXPECT_EQ(def.u.td.x_dephault, 3276800);
    EXPECT_EQ(def.u.td.y_dephault, 3276800);
    EXPECT_EQ(def.u.td.restrict_bounds, 0);
    def = cleared();
    addPoint(&host.in_data, def, {"Center", 6, 6, V::Point(-1.7, 2.9)}, true);
    EXPECT_EQ(def.u.td.restrict_bounds, 1);
    EXPECT_EQ(def.u.td.x_value, -65536);  // truncated toward zero, then shifted
    // 2.9 truncates to 2, and 2 * 65536 = 131072.
    EXPECT_EQ(def.u.td.y_value, 131072);

    def = cleared();
    static char const items[] = "A|B|C|D|E";
    // The five items separated by '|' give num_choices 5. namesptr is compared by pointer, so the
    // host keeps the caller's string itself, which is why it is static.
    addPopup(&host.in_data, def, {"Type", 3, 1, V::Int(1), V::Int(1), V::Int(5)}, items);
    EXPECT_EQ(def.param_type, PF_Param_POPUP);
    EXPECT_EQ(def.u.pd.num_choices, 5);
    EXPECT_EQ(def.u.pd.dephault, 1);
    EXPECT_EQ(def.u.pd.value, 1);
    EXPECT_EQ(def.u.pd.u.namesptr, items);

    def = cleared();
    static char const label[] = "";
    // The label pointer is likewise stored as given, not copied.
    addCheckbox(&host.in_data, def, {"Grow Bounds", 2, 45, V::Bool(true)}, label);
    EXPECT_EQ(def.param_type, PF_Param_CHECKBOX);
    EXPECT_EQ(def.u.bd.value, 1);
    EXPECT_EQ(def.u.bd.dephault, 1);
    EXPECT_EQ(def.u.bd.u.nameptr, label);

    def = cleared();
    // The row's values are the default, the valid range and then the slider range, in that order:
    // 4, -2..90, 0..10; value_str is left empty.
    addSlider(&host.in_data, def, {"Count", 1, 3, V::Int(4), V::Int(-2), V::Int(90), V::Int(0), V::Int(10)});
    EXPECT_EQ(def.param_type, PF_Param_SLIDER);
    EXPECT_EQ(def.u.sd.value, 4);
    EXPECT_EQ(def.u.sd.dephault, 4);
    EXPECT_EQ(def.u.sd.valid_min, -2);
    EXPECT_EQ(def.u.sd.valid_max, 90);
    EXPECT_EQ(def.u.sd.slider_min, 0);
    EXPECT_EQ(def.u.sd.slider_max, 10);
    EXPECT_STREQ(def.u.sd.value_str, "");

    def = cleared();
    addLayer(&host.in_data, def, {"Layer 1", 0, 4, V::Int(-1)});
    EXPECT_EQ(def.param_type, PF_Param_LAYER);
    EXPECT_EQ(def.u.ld.dephault, -1);

    def = cleared();
    addPath(&host.in_data, def, {"Path", 1, 5, V::Int(3)});
    EXPECT_EQ(def.param_type, PF_Param_PATH);
    EXPECT_EQ(def.u.path_d.dephault, 3);
}

// Each channel is scaled by 255 and clamped: 0.5 gives 127.5, stored as 128; 1.5 clamps to 255 and
// -0.2 to 0; NaN gives 0, +inf 255 and -inf 0. Alpha is 255 in every case.
TEST(AddFunctions, ColorChannels) {
    struct Case {
        float r, g, b;
        PF_Pixel expected;
    };
    Case const cases[] = {
        {0.5f, 0.5f, 0.5f, {255, 128, 128, 128}},
        {1, 0, 0, {255, 255, 0, 0}},
        {1.5f, -0.2f, 0, {255, 255, 0, 0}},
        {std::nanf(""),
         std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity(),
         {255, 0, 255, 0}},
    };
    FakeHost host;
    for (auto const& c : cases) {
        PF_ParamDef def = cleared();
        addColor(&host.in_data, def, {"Start Color", 8, 20, V::Color(c.r, c.g, c.b)});
        EXPECT_EQ(def.param_type, PF_Param_COLOR);
        for (PF_Pixel const& p : {def.u.cd.value, def.u.cd.dephault}) {
            EXPECT_EQ(p.alpha, c.expected.alpha);
            EXPECT_EQ(p.red, c.expected.red);
            EXPECT_EQ(p.green, c.expected.green);
            EXPECT_EQ(p.blue, c.expected.blue);
        }
    }
}

// The same row goes to both functions. Once the percent display flag is cleared, the two defs
// match byte for byte, which relies on cleared() zeroing the padding. The flags set beforehand
// survive the call.
TEST(AddFunctions, FloatAndPercentDifferOnlyByDisplayFlag) {
    FakeHost host;
    ParameterDef const row{"Start Lightness", 4,          22,          V::Real(100), V::Real(0),
                           V::Real(10000),    V::Real(0), V::Real(200)};
    PF_ParamDef f = cleared(PF_ParamFlag_COLLAPSE_TWIRLY);
    PF_ParamDef p = cleared(PF_ParamFlag_COLLAPSE_TWIRLY);
    addFloat(&host.in_data, f, row, 2);
    addPercent(&host.in_data, p, row, 2);
    EXPECT_EQ(f.u.fs_d.display_flags, 0);
    EXPECT_EQ(p.u.fs_d.display_flags, PF_ValueDisplayFlag_PERCENT);
    p.u.fs_d.display_flags = 0;
    EXPECT_EQ(std::memcmp(&f, &p, sizeof(f)), 0);

    EXPECT_EQ(f.param_type, PF_Param_FLOAT_SLIDER);
    EXPECT_EQ(f.u.fs_d.value, 100.0);
    EXPECT_EQ(f.u.fs_d.dephault, 100.0f);
    EXPECT_EQ(f.u.fs_d.valid_max, 10000.0f);
    EXPECT_EQ(f.u.fs_d.slider_max, 200.0f);
    EXPECT_EQ(f.u.fs_d.precision, 2);
    EXPECT_EQ(f.u.fs_d.curve_tolerance, 0.0f);
    EXPECT_EQ(f.flags, PF_ParamFlag_COLLAPSE_TWIRLY);
}

// add_param is made to answer 1234. addFloat returns that error, yet the def was still handed
// over, with index -1 to append it.
TEST(AddFunctions, EveryAddAppendsWithNameIdAndHostAnswer) {
    FakeHost host;
    host.faults.fail("add_param", 0, 1234);
    ParameterDef const row{"Some Name", 4, 9, V::Real(1), V::Real(0), V::Real(2), V::Real(0), V::Real(2)};
    PF_ParamDef def = cleared(PF_ParamFlag_COLLAPSE_TWIRLY);
    EXPECT_EQ(addFloat(&host.in_data, def, row, 1), 1234);
    ASSERT_EQ(host.added.size(), 1u);
    EXPECT_EQ(host.addIndices[0], -1);
    EXPECT_STREQ(host.added[0].name, "Some Name");
    EXPECT_EQ(host.added[0].uu.id, 9);
    EXPECT_EQ(host.added[0].flags, PF_ParamFlag_COLLAPSE_TWIRLY);

    host.faults.clear();
    def = cleared();
    // A topic start carries the given name and id; its end has an empty name and its own id.
    EXPECT_EQ(addTopic(&host.in_data, def, 3, "Layers"), PF_Err_NONE);
    def = cleared();
    EXPECT_EQ(addTopicEnd(&host.in_data, def, 9), PF_Err_NONE);
    ASSERT_EQ(host.added.size(), 3u);
    EXPECT_EQ(host.added[1].param_type, PF_Param_GROUP_START);
    EXPECT_STREQ(host.added[1].name, "Layers");
    EXPECT_EQ(host.added[1].uu.id, 3);
    EXPECT_EQ(host.added[2].param_type, PF_Param_GROUP_END);
    EXPECT_STREQ(host.added[2].name, "");
    EXPECT_EQ(host.added[2].uu.id, 9);
}

// -0.5 * 65536 = -32768 exactly. 1e12 and -inf saturate, NaN gives 0. wholeToFixed(40000)
// saturates, while -32768 * 65536 is exactly INT32_MIN, so no clamping happens there.
TEST(Conversions, DefinedForNanAndHugeValues) {
    double const inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(toFixedTruncated(90.0), 5898240);
    EXPECT_EQ(toFixedTruncated(-0.5), -32768);
    EXPECT_EQ(toFixedTruncated(std::nan("")), 0);
    EXPECT_EQ(toFixedTruncated(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(toFixedTruncated(-inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(wholeToFixed(40000), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(wholeToFixed(-32768), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(wholeToFixed(std::nan("")), 0);
    EXPECT_EQ(Lumora::toChannel8(std::nanf("")), 0);
}

namespace {

// A table with one row of every kind, ids 1..10.
constexpr ParameterDef kTable[] = {
    {"Custom", -1, 1}, {"Layer", 0, 2}, {"Int", 1, 3},   {"Bool", 2, 4},   {"Popup", 3, 5},
    {"Double", 4, 6},  {"Angle", 5, 7}, {"Point", 6, 8}, {"Triple", 7, 9}, {"Color", 8, 10},
};
// 10 rows.
constexpr int kRows = static_cast<int>(std::size(kTable));

// Stores values only at the host indices matching ids 3 through 10, so the custom and layer rows
// have none. The point is x 3276800 / 65536 = 50 and y -98304 / 65536 = -1.5. PF_Pixel is alpha,
// red, green, blue, so the color has red 255 (1.0), green 128 (128 / 255 ≈ 0.50196) and blue 0.
void storeValues(FakeHost& host) {
    PF_ParamDef def;
    std::memset(&def, 0, sizeof(def));
    def.u.sd.value = -42;
    host.values[3] = def;
    std::memset(&def, 0, sizeof(def));
    def.u.bd.value = 7;
    host.values[4] = def;
    std::memset(&def, 0, sizeof(def));
    def.u.pd.value = 3;
    host.values[5] = def;
    std::memset(&def, 0, sizeof(def));
    def.u.fs_d.value = 99.9999;
    host.values[6] = def;
    std::memset(&def, 0, sizeof(def));
    def.u.ad.value = 5898240;
    host.values[7] = def;
    std::memset(&def, 0, sizeof(def));
    def.u.td.x_value = 3276800;
    def.u.td.y_value = -98304;
    host.values[8] = def;
    std::memset(&def, 0, sizeof(def));
    double const triple[3] = {0.1, -2.5, 1e300};
    // The three doubles are copied to the start of the union, where the triple is read back.
    std::memcpy(&def.u, triple, sizeof(triple));
    host.values[9] = def;
    std::memset(&def, 0, sizeof(def));
    def.u.cd.value = {17, 255, 128, 0};
    host.values[10] = def;
}

// Every byte is 0xAB, so a row that checkoutParams never wrote can be told apart from any value it
// writes.
ParameterUnionValue sentinel() {
    ParameterUnionValue v;
    std::memset(v.bytes, 0xAB, sizeof(v.bytes));
    return v;
}

bool isSentinel(ParameterUnionValue const& v) {
    ParameterUnionValue const s = sentinel();
    return std::memcmp(v.bytes, s.bytes, sizeof(v.bytes)) == 0;
}

}  // namespace

// Rows of kind -1 and 0 are skipped and not checked out. Every other row is checked out by its id
// at in_data's current_time and checked in once. The stored 7 reads as true.
TEST(CheckoutParams, ConvertsEveryKindAndSkipsCustomAndLayer) {
    FakeHost host;
    storeValues(host);
    ParameterUnionValue out[kRows];
    for (auto& v : out) v = sentinel();

    ASSERT_EQ(checkoutParams(&host.in_data, kTable, kRows, out), PF_Err_NONE);
    EXPECT_TRUE(isSentinel(out[0]));
    EXPECT_TRUE(isSentinel(out[1]));
    EXPECT_EQ(out[2].integer, -42);
    EXPECT_TRUE(out[3].boolean);
    EXPECT_EQ(out[4].integer, 3);
    EXPECT_EQ(out[5].real, 99.9999);
    EXPECT_EQ(out[6].real, 90.0);
    EXPECT_EQ(out[7].point.x, 50.0);
    EXPECT_EQ(out[7].point.y, -1.5);
    EXPECT_EQ(out[8].triple.v[0], 0.1);
    EXPECT_EQ(out[8].triple.v[1], -2.5);
    EXPECT_EQ(out[8].triple.v[2], 1e300);
    EXPECT_FLOAT_EQ(out[9].color.red, 1.0f);
    EXPECT_NEAR(out[9].color.green, 0.50196f, 1e-5);
    EXPECT_EQ(out[9].color.blue, 0.0f);

    std::vector<PF_ParamIndex> const expected{3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(host.checkouts, expected);
    EXPECT_EQ(host.checkins, 8);
    for (A_long t : host.checkoutTimes) EXPECT_EQ(t, host.in_data.current_time);
}

// Rows read before the failure keep their values, and no later row is written. Only the successful
// checkouts are checked in.
TEST(CheckoutParams, FirstFailureStopsReading) {
    FakeHost host;
    storeValues(host);
    host.faults.fail("checkout_param", 3, 777);  // the popup row
    ParameterUnionValue out[kRows];
    for (auto& v : out) v = sentinel();

    EXPECT_EQ(checkoutParams(&host.in_data, kTable, kRows, out), 777);
    EXPECT_EQ(out[2].integer, -42);
    EXPECT_TRUE(out[3].boolean);
    for (int i = 4; i < kRows; ++i) EXPECT_TRUE(isSentinel(out[i])) << i;
    EXPECT_EQ(host.checkouts.size(), 3u);
    EXPECT_EQ(host.checkins, 2);  // every successful checkout, not the failed one
}

// Counts of 0 and below both return success without touching the host or the output.
TEST(CheckoutParams, EmptyOrNegativeCountMakesNoCalls) {
    FakeHost host;
    ParameterUnionValue out[1];
    EXPECT_EQ(checkoutParams(&host.in_data, kTable, 0, out), PF_Err_NONE);
    EXPECT_EQ(checkoutParams(&host.in_data, kTable, -3, out), PF_Err_NONE);
    EXPECT_TRUE(host.checkouts.empty());
}

// Ids must be nonzero and rise in add order, with gaps allowed (1, 2, 5). popupItemCount counts
// the items split by '|', so "(-" counts as an item.
TEST(TableChecks, CatchBadTables) {
    constexpr ParameterDef good[] = {{"A", 4, 1}, {"B", 4, 2}, {"C", 4, 5}};
    constexpr ParameterDef unordered[] = {{"A", 4, 2}, {"B", 4, 1}};
    constexpr ParameterDef zeroId[] = {{"A", 4, 0}};
    static_assert(idsInAddOrder(good));
    static_assert(!idsInAddOrder(unordered));
    static_assert(!idsInAddOrder(zeroId));
    static_assert(namesTerminated(good));
    static_assert(popupItemCount("a|b|(-|c") == 4);
    static_assert(popupItemCount("single") == 1);
    // A name of 31 characters still fits with its terminator.
    constexpr ParameterDef longest{"1234567890123456789012345678901", 4, 1};
    static_assert(nameTerminated(longest));
    SUCCEED();
}
