// --set CONTROL=VALUE: control lookup and value parsing against definitions.
#include "controls.h"

#include "lumora_host/host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

using namespace lumora::render;

namespace {

// Zero-initialises the definition and copies at most one less than the field size, so the zeroed
// last byte stays a terminator and a long name is cut, not overrun.
PF_ParamDef def(const char* name, PF_ParamType type) {
    PF_ParamDef d{};
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.param_type = type;
    return d;
}

// Items come as one `|`-separated string. `num_choices` may be set below the item count, to test
// that items beyond it are refused. The default is choice 1.
PF_ParamDef popup(const char* name, const char* items, int n) {
    PF_ParamDef d = def(name, PF_Param_POPUP);
    d.u.pd.u.namesptr = items;
    d.u.pd.num_choices = static_cast<A_short>(n);
    d.u.pd.dephault = 1;
    return d;
}

PF_ParamDef floatSlider(const char* name, float lo, float hi) {
    PF_ParamDef d = def(name, PF_Param_FLOAT_SLIDER);
    d.u.fs_d.valid_min = lo;
    d.u.fs_d.valid_max = hi;
    return d;
}

PF_ParamDef slider(const char* name, A_long lo, A_long hi) {
    PF_ParamDef d = def(name, PF_Param_SLIDER);
    d.u.sd.valid_min = lo;
    d.u.sd.valid_max = hi;
    return d;
}

// The limits are stored as fixed point through `toFixed`; the messages tested below still show
// them as decimals such as `0..360`.
PF_ParamDef angle(const char* name, double lo, double hi) {
    PF_ParamDef d = def(name, PF_Param_ANGLE);
    d.u.ad.valid_min = lumora::host::toFixed(lo);
    d.u.ad.valid_max = lumora::host::toFixed(hi);
    return d;
}

// Item 3 of each list is the separator `(-`, so the valid choices are 1, 2 and 4, and 3 is never
// one.
const char* const kTypes = "Normal|Mirror|(-|Transition";
const char* const kModes = "Normal|(-|Darken|Saturation";

// One accepted text and the value fields expected from it; fields a control type does not use are
// expected to stay 0.
struct Accepted {
    PF_ParamDef def;
    const char* text;
    long long integer;
    double x, y;
    // Brace order is alpha, red, green, blue; only red, green and blue are compared, and alpha
    // must always come out 255.
    PF_Pixel color;
};

class AcceptedValue : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedValue, Parses) {
    const Accepted& c = GetParam();
    ControlValue v = parseValue(c.def, c.text);
    // The parsed value's `kind` must echo the definition's `param_type`.
    EXPECT_EQ(v.kind, c.def.param_type);
    EXPECT_EQ(v.integer, c.integer);
    EXPECT_DOUBLE_EQ(v.x, c.x);
    EXPECT_DOUBLE_EQ(v.y, c.y);
    if (c.def.param_type == PF_Param_COLOR) {
        EXPECT_EQ(v.color.alpha, 255);
        EXPECT_EQ(v.color.red, c.color.red);
        EXPECT_EQ(v.color.green, c.color.green);
        EXPECT_EQ(v.color.blue, c.color.blue);
    }
}

// Popups take an item's exact text or its 1-based number, so Mirror is 2 and Transition is 4.
// Checkboxes take on, off, true, false, 1 or 0 in any case. Float controls allow surrounding
// spaces and exponents. Colours take `#RRGGBB` in either case, 0..255 integers, or 0..1 fractions,
// where 0.5 gives 128, the same as `0x80`. An angle without limits accepts -45.5.
INSTANTIATE_TEST_SUITE_P(
    Controls, AcceptedValue,
    testing::Values(Accepted{popup("Type", kTypes, 4), "Mirror", 2, 0, 0, {}},
                    Accepted{popup("Type", kTypes, 4), "Transition", 4, 0, 0, {}},
                    Accepted{popup("Type", kTypes, 4), "4", 4, 0, 0, {}},
                    Accepted{popup("Mode", kModes, 4), "Saturation", 4, 0, 0, {}},
                    Accepted{def("Flag", PF_Param_CHECKBOX), "on", 1, 0, 0, {}},
                    Accepted{def("Flag", PF_Param_CHECKBOX), "TRUE", 1, 0, 0, {}},
                    Accepted{def("Flag", PF_Param_CHECKBOX), "1", 1, 0, 0, {}},
                    Accepted{def("Flag", PF_Param_CHECKBOX), "Off", 0, 0, 0, {}},
                    Accepted{def("Flag", PF_Param_CHECKBOX), "false", 0, 0, 0, {}},
                    Accepted{def("Flag", PF_Param_CHECKBOX), "0", 0, 0, 0, {}},
                    Accepted{slider("Count", -5, 10), "-5", -5, 0, 0, {}},
                    Accepted{slider("Count", -5, 10), "+10", 10, 0, 0, {}},
                    Accepted{floatSlider("Length", 0, 60000), "300", 0, 300, 0, {}},
                    Accepted{floatSlider("Length", 0, 60000), " 12.5 ", 0, 12.5, 0, {}},
                    Accepted{floatSlider("Length", 0, 60000), "6e4", 0, 60000, 0, {}},
                    // the limit is a float; the decimal text of that float is the limit
                    Accepted{
                        floatSlider("Power", 0.001f, 100), "0.001", 0, static_cast<double>(0.001f), 0, {}},
                    Accepted{def("Direction", PF_Param_ANGLE), "-45.5", 0, -45.5, 0, {}},
                    Accepted{angle("Hue", 0, 360), "360", 0, 360, 0, {}},
                    Accepted{def("Center", PF_Param_POINT), "10,-20.5", 0, 10, -20.5, {}},
                    Accepted{def("Center", PF_Param_POINT), " 320 , 180 ", 0, 320, 180, {}},
                    Accepted{def("Tint", PF_Param_COLOR), "#FF8001", 0, 0, 0, {255, 255, 128, 1}},
                    Accepted{def("Tint", PF_Param_COLOR), "#ff8001", 0, 0, 0, {255, 255, 128, 1}},
                    Accepted{def("Tint", PF_Param_COLOR), "255,128,0", 0, 0, 0, {255, 255, 128, 0}},
                    Accepted{def("Tint", PF_Param_COLOR), "1,0.5,0", 0, 0, 0, {255, 255, 128, 0}},
                    Accepted{def("Tint", PF_Param_COLOR), "1.0,1,1", 0, 0, 0, {255, 255, 255, 255}}));

// A text that `parseValue` must reject with a `UsageError` naming the control and containing each
// listed part.
struct Refused {
    PF_ParamDef def;
    const char* text;
    std::vector<const char*> message;  // parts the message must contain
};

class RefusedValue : public testing::TestWithParam<Refused> {};

// A text that parses fails the test; any other exception type escapes the try and fails it as
// well.
TEST_P(RefusedValue, SaysWhatIsAllowed) {
    const Refused& c = GetParam();
    try {
        parseValue(c.def, c.text);
        FAIL() << "accepted " << c.text;
    } catch (const UsageError& e) {
        std::string m = e.what();
        // Every refusal message must carry the control's name.
        EXPECT_NE(m.find(c.def.name), std::string::npos) << m;
        for (const char* part : c.message)
            EXPECT_NE(m.find(part), std::string::npos) << m << "\nlacks " << part;
    }
}

// Each refusal names what would have been accepted. Popups list their numbered items, omitting the
// separator. Number controls give the valid range, and an angle without limits shows
// `-32767..32767`. Points show `x,y`, and a bad colour shows all three accepted forms. Popup text
// is case-sensitive, unlike checkbox words. Text that is not wholly a finite number, such as
// `12px`, empty, `nan` or `1e999`, gets the same range message as an out-of-range number.
INSTANTIATE_TEST_SUITE_P(
    Controls, RefusedValue,
    testing::Values(
        Refused{popup("Type", kTypes, 4), "mirror", {"1=\"Normal\"", "2=\"Mirror\"", "4=\"Transition\""}},
        Refused{popup("Type", kTypes, 4), "(-", {"\"Mirror\""}},
        Refused{popup("Type", kTypes, 4), "3", {"\"Transition\""}},  // the separator's number
        Refused{popup("Type", kTypes, 4), "0", {"\"Normal\""}},
        Refused{popup("Type", kTypes, 4), "5", {"\"Normal\""}},
        Refused{popup("Type", kTypes, 2), "Transition", {"2=\"Mirror\""}},  // beyond num_choices
        Refused{def("Flag", PF_Param_CHECKBOX), "yes", {"on, off, true, false, 1 or 0"}},
        Refused{slider("Count", -5, 10), "11", {"-5..10"}},
        Refused{slider("Count", -5, 10), "2.5", {"-5..10"}},
        Refused{floatSlider("Length", 0, 60000), "-1", {"0..60000"}},
        Refused{floatSlider("Length", 0, 60000), "60000.5", {"0..60000"}},
        Refused{floatSlider("Power", 0.001f, 100), "0.0009", {"0.001..100"}},
        Refused{floatSlider("Length", 0, 60000), "nan", {"0..60000"}},
        Refused{floatSlider("Length", 0, 60000), "inf", {"0..60000"}},
        Refused{floatSlider("Length", 0, 60000), "1e999", {"0..60000"}},
        Refused{floatSlider("Length", 0, 60000), "12px", {"0..60000"}},
        Refused{floatSlider("Length", 0, 60000), "", {"0..60000"}},
        Refused{angle("Hue", 0, 360), "-1", {"0..360"}},
        Refused{def("Direction", PF_Param_ANGLE), "40000", {"-32767..32767"}},
        Refused{def("Center", PF_Param_POINT), "10", {"x,y"}},
        Refused{def("Center", PF_Param_POINT), "1,2,3", {"x,y"}},
        Refused{def("Center", PF_Param_POINT), "1e9,0", {"x,y"}},
        Refused{def("Tint", PF_Param_COLOR), "#FF80", {"#RRGGBB", "0..255", "0..1"}},
        Refused{def("Tint", PF_Param_COLOR), "#GG0000", {"#RRGGBB"}},
        Refused{def("Tint", PF_Param_COLOR), "256,0,0", {"0..255"}},
        Refused{def("Tint", PF_Param_COLOR), "1.5,0,0", {"0..1"}},
        Refused{def("Tint", PF_Param_COLOR), "1,2", {"r,g,b"}},
        Refused{def("Custom", PF_Param_ARBITRARY_DATA), "x", {"cannot be set"}}));

// Numbers are 1-based positions in `defs`. A control literally named 2 takes precedence over
// position 2, so "2" finds the third control, which "3" also finds by position.
TEST(FindControl, ByExactNameThenIndex) {
    ControlList defs{popup("Type", kTypes, 4), floatSlider("Length", 0, 10), floatSlider("2", 0, 1)};
    EXPECT_EQ(findControl(defs, "Type"), 1);
    EXPECT_EQ(findControl(defs, "Length"), 2);
    EXPECT_EQ(findControl(defs, "2"), 3);  // a name wins over an index
    EXPECT_EQ(findControl(defs, "1"), 1);
    EXPECT_EQ(findControl(defs, "3"), 3);
}

// Names match exactly, so case and plural variants fail, as do positions outside 1..size. Each
// error lists every control as number and quoted name.
TEST(FindControl, UnknownListsEveryControl) {
    ControlList defs{popup("Type", kTypes, 4), floatSlider("Length", 0, 10)};
    for (const char* bad : {"length", "Lengths", "0", "3", "", "-1"}) {
        try {
            findControl(defs, bad);
            FAIL() << "found " << bad;
        } catch (const UsageError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find("1 \"Type\""), std::string::npos) << m;
            EXPECT_NE(m.find("2 \"Length\""), std::string::npos) << m;
        }
    }
}

// Sentences end where they end; the input layer ([0] in `params`) is named
// for what it is, with the options that set layers.
TEST(FindControl, SaysWhatTheInputLayerIs) {
    // A name close to a real one gets a did-you-mean hint (Lenght for Length). Position 0 and the
    // name Layer are explained as the input layer and point to `-i` and `--layer`.
    ControlList defs{popup("Type", kTypes, 4), floatSlider("Length", 0, 10)};
    struct Case {
        const char* given;
        std::vector<const char*> parts;
    };
    for (const Case& c :
         {Case{"99", {"unknown control \"99\". The controls are"}},
          Case{"Lenght", {"unknown control \"Lenght\"; did you mean \"Length\"? The controls are"}},
          Case{"Layer", {"\"Layer\" is the input layer", "-i IN", "--layer CONTROL=FILE", "1 \"Type\""}},
          Case{"0", {"\"0\" is the input layer", "-i IN", "--layer CONTROL=FILE", "2 \"Length\""}}}) {
        try {
            findControl(defs, c.given);
            FAIL() << "found " << c.given;
        } catch (const UsageError& e) {
            std::string const m = e.what();
            for (const char* part : c.parts)
                EXPECT_NE(m.find(part), std::string::npos) << m << "\nlacks " << part;
        }
    }
}

// Only the first `=` splits, so values may themselves contain `=`. An empty value is allowed, but
// a missing `=` or an empty control name throws.
TEST(SplitAssignment, AtTheFirstEquals) {
    Assignment a = splitAssignment("Expr=a=b");
    EXPECT_EQ(a.control, "Expr");
    EXPECT_EQ(a.value, "a=b");
    EXPECT_EQ(splitAssignment("Length=").value, "");
    EXPECT_THROW(splitAssignment("Length"), UsageError);
    EXPECT_THROW(splitAssignment("=3"), UsageError);
}

// A trailing `|` gives an empty last item, and null gives no items. Only an item equal to `(-` is
// a separator, not one that merely contains it.
TEST(PopupItems, SplitsAndKeepsEmptyLastItem) {
    EXPECT_EQ(popupItems("A|B|(-|C"), (std::vector<std::string>{"A", "B", "(-", "C"}));
    EXPECT_EQ(popupItems("A|"), (std::vector<std::string>{"A", ""}));
    EXPECT_TRUE(popupItems(nullptr).empty());
    EXPECT_TRUE(isSeparator("(-"));
    EXPECT_FALSE(isSeparator("A(-"));
}

}  // namespace
