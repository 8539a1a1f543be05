/*
 * Builds the effect's parameter list from table rows and reads values back. Each add function
 * fills the type-specific part of the caller's PF_ParamDef, then add sets the type, name and row
 * id and hands the def to the host, so controls appear in call order. checkoutParams walks the
 * same table, checks out each supported row at the current time and converts the host value into
 * that row's ParameterUnionValue slot. Angles and points travel as 16.16 fixed values, and
 * saturate clamps out-of-range doubles instead of letting the cast overflow.
 */
#include "lumora/plugin/plugin.h"

#include "lumora/color/color.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace Lumora::Plugin {

namespace {

// Converts to int32 with clamping. NaN gives 0, values at or beyond either limit give that limit,
// and the rest truncate toward zero: 3.9 gives 3 and -3.9 gives -3.
std::int32_t saturate(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (v <= lo) return std::numeric_limits<std::int32_t>::min();
    if (v >= hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

void copyName(PF_InData* in_data, PF_ParamDef& def, char const* name) {
    // Table names are checked at compile time to fit the 32-byte field.
    in_data->utils->ansi.strcpy(def.name, name);
}

// Shared tail of every table-driven add. The type, name and id are set after the caller has filled
// the union, and the def is passed to add_param with index -1.
PF_Err add(PF_InData* in_data, PF_ParamDef& def, PF_ParamType type, ParameterDef const& row) {
    def.param_type = type;
    copyName(in_data, def, row.name);
    def.uu.id = row.id;
    return in_data->inter.add_param(in_data->effect_ref, -1, &def);
}

PF_Err addFloatSlider(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, int precision,
                      PF_ValueDisplayFlags display) {
    auto& fs = def.u.fs_d;
    fs.valid_min = static_cast<float>(row.validMin.real);
    fs.valid_max = static_cast<float>(row.validMax.real);
    fs.slider_min = static_cast<float>(row.sliderMin.real);
    fs.slider_max = static_cast<float>(row.sliderMax.real);
    // value keeps the full double default, while dephault is narrowed to float.
    fs.value = row.defaultValue.real;
    fs.dephault = static_cast<float>(row.defaultValue.real);
    fs.precision = static_cast<A_short>(precision);
    fs.display_flags = display;
    fs.curve_tolerance = 0.0f;
    return add(in_data, def, PF_Param_FLOAT_SLIDER, row);
}

}  // namespace

// Scales to 16.16 fixed point and keeps the fraction: 1.5 gives 98304 and 90.25 gives 5914624.
std::int32_t toFixedTruncated(double v) { return saturate(v * 65536.0); }

// Drops the fraction before scaling, so 2.7 gives 131072 and -2.7 gives -131072; NaN gives 0.
std::int32_t wholeToFixed(double v) {
    if (std::isnan(v)) return 0;
    return saturate(std::trunc(v) * 65536.0);
}

// Opens a topic, which is closed by the matching addTopicEnd call; controls added between the two
// fall inside it.
PF_Err addTopic(PF_InData* in_data, PF_ParamDef& def, int id, char const* name) {
    def.param_type = PF_Param_GROUP_START;
    copyName(in_data, def, name);
    def.uu.id = id;
    return in_data->inter.add_param(in_data->effect_ref, -1, &def);
}

PF_Err addTopicEnd(PF_InData* in_data, PF_ParamDef& def, int id) {
    def.param_type = PF_Param_GROUP_END;
    def.uu.id = id;
    return in_data->inter.add_param(in_data->effect_ref, -1, &def);
}

PF_Err addLayer(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row) {
    def.u.ld.dephault = row.defaultValue.integer;
    return add(in_data, def, PF_Param_LAYER, row);
}

PF_Err addSlider(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row) {
    auto& sd = def.u.sd;
    sd.value_str[0] = '\0';
    sd.value_desc[0] = '\0';
    sd.valid_min = row.validMin.integer;
    sd.valid_max = row.validMax.integer;
    sd.slider_min = row.sliderMin.integer;
    sd.slider_max = row.sliderMax.integer;
    sd.value = sd.dephault = row.defaultValue.integer;
    return add(in_data, def, PF_Param_SLIDER, row);
}

PF_Err addAngle(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row) {
    def.u.ad.value = def.u.ad.dephault = toFixedTruncated(row.defaultValue.real);
    return add(in_data, def, PF_Param_ANGLE, row);
}

PF_Err addCheckbox(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, char const* label) {
    def.u.bd.u.nameptr = label;
    // Stored as 1 or 0, never any other non-zero value.
    def.u.bd.value = def.u.bd.dephault = row.defaultValue.boolean ? 1 : 0;
    return add(in_data, def, PF_Param_CHECKBOX, row);
}

PF_Err addColor(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row) {
    auto const& c = row.defaultValue.color;
    // PF_Pixel's first member is alpha, fixed at 255; the row's colour channels go through
    // toChannel8 into red, green and blue.
    PF_Pixel pixel{255, toChannel8(c.red), toChannel8(c.green), toChannel8(c.blue)};
    def.u.cd.value = pixel;
    def.u.cd.dephault = pixel;
    return add(in_data, def, PF_Param_COLOR, row);
}

PF_Err addPoint(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, bool restrict_bounds) {
    auto& td = def.u.td;
    td.restrict_bounds = restrict_bounds ? 1 : 0;
    td.x_value = td.x_dephault = wholeToFixed(row.defaultValue.point.x);
    td.y_value = td.y_dephault = wholeToFixed(row.defaultValue.point.y);
    return add(in_data, def, PF_Param_POINT, row);
}

PF_Err addPopup(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, char const* items) {
    auto& pd = def.u.pd;
    // Only the low 16 bits of validMax and of the default survive the cast to A_short; validMax
    // serves as the number of choices.
    pd.num_choices = static_cast<A_short>(row.validMax.integer & 0xFFFF);
    pd.dephault = static_cast<A_short>(row.defaultValue.integer & 0xFFFF);
    pd.value = pd.dephault;
    pd.u.namesptr = items;
    return add(in_data, def, PF_Param_POPUP, row);
}

PF_Err addFloat(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, int precision) {
    return addFloatSlider(in_data, def, row, precision, PF_ValueDisplayFlag_NONE);
}

PF_Err addPercent(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row, int precision) {
    return addFloatSlider(in_data, def, row, precision, PF_ValueDisplayFlag_PERCENT);
}

PF_Err addPath(PF_InData* in_data, PF_ParamDef& def, ParameterDef const& row) {
    def.u.path_d.dephault = row.defaultValue.integer;
    return add(in_data, def, PF_Param_PATH, row);
}

// Fills out[i] for each row i whose kind lies between KIND_INT and KIND_COLOR, and leaves other
// slots as they were. After the first failed checkout every later row is skipped, and that error
// is returned.
PF_Err checkoutParams(PF_InData* in_data, ParameterDef const* table, int count, ParameterUnionValue* out) {
    PF_Err err = PF_Err_NONE;
    for (int i = 0; i < count; ++i) {
        ParameterDef const& row = table[i];
        if (row.kind < KIND_INT || row.kind > KIND_COLOR) continue;
        // Skips the remaining rows without checking out more params, so entries after a failure
        // keep their earlier contents.
        if (err != PF_Err_NONE) continue;

        PF_ParamDef def;
        std::memset(&def, 0, sizeof(def));
        err = in_data->inter.checkout_param(in_data->effect_ref, row.id, in_data->current_time,
                                            in_data->time_step, in_data->time_scale, &def);
        // A failed checkout has nothing to check in, so it moves straight on.
        if (err != PF_Err_NONE) continue;

        ParameterUnionValue& value = out[i];
        switch (row.kind) {
            case KIND_INT:
            case KIND_POPUP:
                // Slider, popup, checkbox and angle all keep their value as the
                // int32 at the start of the union.
                value.integer = def.u.sd.value;
                break;
            case KIND_BOOL: value.boolean = def.u.bd.value != 0; break;
            case KIND_DOUBLE: value.real = def.u.fs_d.value; break;
            // 16.16 fixed back to a double: 5898240 gives 90.0.
            case KIND_ANGLE: value.real = def.u.ad.value / 65536.0; break;
            // Both coordinates come back from 16.16 fixed, so 131072 gives 2.0.
            case KIND_POINT: value.point = {def.u.td.x_value / 65536.0, def.u.td.y_value / 65536.0}; break;
            // Copies the first sizeof(value.bytes) bytes of the union as they are.
            case KIND_TRIPLE: std::memcpy(value.bytes, &def.u, sizeof(value.bytes)); break;
            case KIND_COLOR:
                // 8-bit channels become 0..1 floats, for example 255 gives 1.0 and 51 gives 0.2;
                // alpha is not read.
                value.color = {def.u.cd.value.red / 255.0f, def.u.cd.value.green / 255.0f,
                               def.u.cd.value.blue / 255.0f};
                break;
            default: break;
        }
        in_data->inter.checkin_param(in_data->effect_ref, &def);
    }
    return err;
}

}  // namespace Lumora::Plugin
