// The smear effect's parameter-UI rules: controls that have no effect now
// are greyed out, controls of the other shape or of the other family of
// colour modes are hidden.
#include "LumoraParams.h"
#include "LumoraPlugin.h"

#include "lumora/plugin/default.h"
#include "lumora/plugin/param_ui.h"

namespace Filter {

namespace {

using Lumora::Plugin::ParamUIUpdate;

// How many colours each "Color Mode" blends between.
int colorCount(std::int32_t mode) {
    // Unknown mode values fall to the default and count as one colour, like the single-colour
    // modes.
    switch (mode) {
        case COLOR_MODE_TINT_2:
        case COLOR_MODE_FILL_2:
        case COLOR_MODE_DUOTONE:
        case COLOR_MODE_HLS_2: return 2;
        case COLOR_MODE_TINT_3:
        case COLOR_MODE_FILL_3:
        case COLOR_MODE_TRITONE: return 3;
        default: return 1;
    }
}

// A checkbox is on for any nonzero value; choice reads a popup's current entry.
bool on(PF_ParamDef* const params[], int index) { return params[index]->u.bd.value != 0; }
std::int32_t choice(PF_ParamDef* const params[], int index) { return params[index]->u.pd.value; }

// "Shape" with "Whole Area": the linear band or the radial rings.
void shapeRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    bool const whole = on(params, WHOLE_AREA);
    // Streams of the controls this function hides or shows are taken here and released at its end,
    // with the visibility changes in between.
    for (int i : {WIDTH, RADIAL_DIRECTION, START_RADIUS, CENTRAL_ANGLE}) ui.takeStream(i);
    // Length is greyed out when the smear is infinite or covers the whole area; Infinite Length
    // only in the latter case.
    ui.disable(LENGTH, on(params, INFINITE_LENGTH) || whole);
    ui.disable(INFINITE_LENGTH, whole);
    std::int32_t const shape = choice(params, SHAPE);
    // Radial shows its own controls and hides Width; Linear does the reverse, and any other shape
    // value leaves visibility as it was.
    if (shape == SHAPE_RADIAL) {
        ui.enable(CENTER, true);
        for (int i : {DIRECTION, START_RADIUS, CENTRAL_ANGLE, SOFTNESS}) ui.disable(i, whole);
        ui.hide(WIDTH, true);
        for (int i : {RADIAL_DIRECTION, START_RADIUS, CENTRAL_ANGLE}) ui.show(i, true);
    } else if (shape == SHAPE_LINEAR) {
        ui.disable(CENTER, whole);
        ui.enable(DIRECTION, true);
        ui.disable(WIDTH, whole);
        ui.disable(SOFTNESS, whole);
        ui.show(WIDTH, true);
        for (int i : {RADIAL_DIRECTION, START_RADIUS, CENTRAL_ANGLE}) ui.hide(i, true);
    }
    ui.releaseStreams();
}

void channelRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    using namespace Stretcher;
    std::int32_t const c = choice(params, CHANNEL);
    // Only the hue and the two distance channels read a reference colour.
    ui.enable(REFERENCE_COLOR, c == CHANNEL_HUE || c == CHANNEL_DISTANCE_RGB || c == CHANNEL_DISTANCE_HSB);
    ui.enable(CUSTOM_CHANNEL, c == CHANNEL_CUSTOM);
}

// "Color Mode": the colour controls or the hue, lightness and saturation
// controls, the ones its colours use, and the ramp's power.
void colorRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    std::int32_t const mode = choice(params, COLOR_MODE);
    int const n = colorCount(mode);
    // The HLS modes swap the colour controls for hue, lightness and saturation ones.
    bool const hls = mode == COLOR_MODE_HLS || mode == COLOR_MODE_HLS_2;
    for (int i = START_COLOR; i <= END_SATURATION; ++i) ui.takeStream(i);
    ui.show(START_COLOR, !hls);
    for (int i : {START_HUE, START_LIGHTNESS, START_SATURATION}) ui.show(i, hls);
    ui.show(MID_COLOR, !hls);
    ui.show(END_COLOR, !hls);
    for (int i : {END_HUE, END_LIGHTNESS, END_SATURATION}) ui.show(i, hls);
    // Example: HLS has one colour, so its end controls are greyed out, while HLS 2 enables them;
    // Tint 2 enables End Color but not Mid Color, Tint 3 enables both.
    if (hls) {
        for (int i : {END_HUE, END_LIGHTNESS, END_SATURATION}) ui.enable(i, n > 1);
    } else {
        ui.enable(MID_COLOR, n > 2);
        ui.enable(END_COLOR, n > 1);
    }
    // Blend power applies to the tint, fill and two-colour HLS modes only.
    ui.enable(BLEND_POWER, mode == COLOR_MODE_TINT_2 || mode == COLOR_MODE_TINT_3 ||
                               mode == COLOR_MODE_FILL_2 || mode == COLOR_MODE_FILL_3 ||
                               mode == COLOR_MODE_HLS_2);
    ui.releaseStreams();
}

void compositeRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    std::int32_t const m = choice(params, COMPOSITE_SETTINGS);
    // Any value outside the known range leaves the composite controls untouched.
    if (m < COMPOSITE_ON_SOURCE || m > COMPOSITE_VORLA_ONLY) return;
    // Vorla Only greys out the source opacity and blending mode; every other setting enables them.
    bool const both = m != COMPOSITE_VORLA_ONLY;
    ui.enable(SOURCE_OPACITY, both);
    ui.enable(VORLA_OPACITY, true);
    ui.enable(BLENDING_MODE, both);
}

}  // namespace

PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* /*output*/) {
    std::int32_t pluginId = 0;
    // Without the plugin id no control is touched.
    if (!Lumora::Default::readPluginId(in_data, &pluginId)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    PF_Err err = PF_Err_NONE;
    {
        ParamUIUpdate ui(in_data, suites, params,
                         {VORLA,          CENTER,       DIRECTION,      LENGTH,        INFINITE_LENGTH,
                          WIDTH,          START_RADIUS, CENTRAL_ANGLE,  SOFTNESS,      REFERENCE_COLOR,
                          CUSTOM_CHANNEL, MID_COLOR,    END_COLOR,      END_HUE,       END_LIGHTNESS,
                          END_SATURATION, BLEND_POWER,  SOURCE_OPACITY, VORLA_OPACITY, BLENDING_MODE});
        ui.takeEffect(pluginId);
        ui.disable(VORLA, on(params, INFINITE_VORLA));
        shapeRules(ui, params);
        channelRules(ui, params);
        colorRules(ui, params);
        compositeRules(ui, params);
        // The error is read while ui is still alive, before the block closes.
        err = ui.error();
    }
    // Refresh is requested even when an update failed.
    out_data->out_flags |= PF_OutFlag_REFRESH_UI;
    return err;
}

}  // namespace Filter
