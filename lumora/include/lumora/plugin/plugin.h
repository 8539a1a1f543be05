// Parameter tables: every effect describes its controls as one static table of
// ParameterDef rows. Parameter setup turns rows into host parameters with the
// add functions below; smart pre-render reads every row's value back with
// checkoutParams.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Lumora::Plugin {

struct Point2 {
    double x;
    double y;
};

struct Rgb {
    float red;
    float green;
    float blue;
};

struct Triple {
    double v[3];
};

// The value of one parameter at one time, 24 bytes.
union ParameterUnionValue {
    bool boolean;
    std::int32_t integer;
    double real;
    Point2 point;
    Rgb color;
    Triple triple;
    std::uint8_t bytes[24];

    constexpr ParameterUnionValue() : bytes{} {}
    static constexpr ParameterUnionValue Bool(bool v) {
        ParameterUnionValue u;
        u.boolean = v;
        return u;
    }
    static constexpr ParameterUnionValue Int(std::int32_t v) {
        ParameterUnionValue u;
        u.integer = v;
        return u;
    }
    static constexpr ParameterUnionValue Real(double v) {
        ParameterUnionValue u;
        u.real = v;
        return u;
    }
    static constexpr ParameterUnionValue Point(double x, double y) {
        ParameterUnionValue u;
        u.point = {x, y};
        return u;
    }
    static constexpr ParameterUnionValue Color(float r, float g, float b) {
        ParameterUnionValue u;
        u.color = {r, g, b};
        return u;
    }
};
static_assert(sizeof(ParameterUnionValue) == 24);

// How a row's value is read back.
enum Kind : std::int32_t {
    KIND_CUSTOM = -1,  // custom data (colour expression): not read back
    KIND_LAYER = 0,    // layer: not read back
    KIND_INT = 1,
    KIND_BOOL = 2,
    KIND_POPUP = 3,  // integer: popup or integer slider
    KIND_DOUBLE = 4,
    KIND_ANGLE = 5,   // degrees
    KIND_POINT = 6,   // layer pixels
    KIND_TRIPLE = 7,  // three doubles
    KIND_COLOR = 8,   // channels 0..1
};

constexpr int PARAM_NAME_SIZE = 32;

// One table row.
struct ParameterDef {
    char name[PARAM_NAME_SIZE];
    std::int32_t kind;
    std::int32_t id;  // host parameter index (0 is the input layer)
    ParameterUnionValue defaultValue;
    ParameterUnionValue validMin;
    ParameterUnionValue validMax;  // popups: the number of items
    ParameterUnionValue sliderMin;
    ParameterUnionValue sliderMax;

    constexpr ParameterDef() : name{}, kind(0), id(0) {}

    // Rows are written with a literal name: a name longer than 31 characters
    // does not compile, so every stored name is NUL-terminated.
    template <std::size_t N>
    constexpr ParameterDef(const char (&text)[N], std::int32_t kind_, std::int32_t id_,
                           ParameterUnionValue def = {}, ParameterUnionValue vmin = {},
                           ParameterUnionValue vmax = {}, ParameterUnionValue smin = {},
                           ParameterUnionValue smax = {})
        : name{},
          kind(kind_),
          id(id_),
          defaultValue(def),
          validMin(vmin),
          validMax(vmax),
          sliderMin(smin),
          sliderMax(smax) {
        static_assert(N >= 1 && N <= PARAM_NAME_SIZE, "parameter name longer than 31 characters");
        for (std::size_t i = 0; i < N; ++i) name[i] = text[i];
    }
};
static_assert(sizeof(ParameterDef) == 160);

// Element r - 1 of the array handed to a render function belongs to row r.
struct ParameterValue {
    std::int32_t id;
    std::int32_t kind;
    ParameterUnionValue value;
};
static_assert(sizeof(ParameterValue) == 32);
static_assert(offsetof(ParameterValue, value) == 8);

// The render function every module exports through LuPluginInfo. `values`
// holds exactly `paramCount` entries, entry r - 1 for table row r.
using SmartRenderFunc = PF_Err (*)(int pluginId, PF_InData* in_data, PF_OutData* out_data,
                                   PF_SmartRenderExtra* extra, ParameterValue const* values,
                                   bool skipCustomChannel);

// Add functions. The caller clears `def` (and may set def.flags) before each
// call; each ends with the host's add_param at index -1 and returns its answer.
PF_Err addTopic(PF_InData* in_data, PF_ParamDef& def, int id, char const* name);
PF_Err addTopicEnd(PF_InData* in_data, PF_ParamDef& def, int id);
PF_Err addLayer(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row);
PF_Err addSlider(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row);
PF_Err addAngle(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row);
PF_Err addCheckbox(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, char const* label);
PF_Err addColor(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row);
PF_Err addPoint(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, bool restrict_bounds);
PF_Err addPopup(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, char const* items);
PF_Err addFloat(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, int precision);
PF_Err addPercent(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, int precision);
PF_Err addPath(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row);

// Reads the current value of every row with a value kind (1..8) into out[i];
// other rows keep what the caller put there. Stops at the first failing
// checkout and returns its error.
PF_Err checkoutParams(PF_InData* in_data, ParameterDef const* table, int count, ParameterUnionValue* out);

// Conversions shared by the add functions, defined for NaN and huge values.
// Degrees (or any value) to 16.16 by truncation, saturated to int32; NaN -> 0.
std::int32_t toFixedTruncated(double v);
// A whole number shifted into 16.16: trunc(v) * 65536, saturated; NaN -> 0.
std::int32_t wholeToFixed(double v);

// ---- compile-time checks of a table ----------------------------------------

constexpr bool nameTerminated(ParameterDef const& row) {
    for (char c : row.name) {
        if (c == '\0') return true;
    }
    return false;
}

// Rows are added at index -1 (appended), so their ids must increase in table order.
template <std::size_t N>
constexpr bool idsInAddOrder(ParameterDef const (&table)[N]) {
    for (std::size_t i = 1; i < N; ++i) {
        if (table[i].id <= table[i - 1].id) return false;
    }
    return N == 0 || table[0].id >= 1;
}

// The table position (0-based) of the row with host parameter index `id`, -1
// when no row has it. Values handed to a render are in table order, which
// differs from the host indices where groups take indices of their own.
template <std::size_t N>
constexpr int rowIndexOf(ParameterDef const (&table)[N], std::int32_t id) {
    for (std::size_t i = 0; i < N; ++i) {
        if (table[i].id == id) return static_cast<int>(i);
    }
    return -1;
}

template <std::size_t N>
constexpr bool namesTerminated(ParameterDef const (&table)[N]) {
    for (auto const& row : table) {
        if (!nameTerminated(row)) return false;
    }
    return true;
}

// Number of items in a popup text ("a|b|c" has 3).
constexpr int popupItemCount(std::string_view items) {
    int count = 1;
    for (char c : items) {
        if (c == '|') ++count;
    }
    return count;
}

}  // namespace Lumora::Plugin

// The data record every module exports.
struct LuPluginInfoRecord {
    Lumora::Plugin::ParameterDef const* paramDefs;
    std::int64_t paramCount;
    void* reserved0;
    void* reserved1;
    Lumora::Plugin::SmartRenderFunc smartRender;
};
static_assert(offsetof(LuPluginInfoRecord, paramCount) == 8);
static_assert(offsetof(LuPluginInfoRecord, smartRender) == 32);

#define LUMORA_EXPORT __attribute__((visibility("default")))
