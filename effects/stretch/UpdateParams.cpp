// The stretch effect's parameter-UI rules: controls that do not apply to the
// current "Shape", "Type" or "Color Mode" are hidden, controls that apply but
// do nothing now are greyed out.
#include "LumoraParams.h"
#include "LumoraPlugin.h"

#include "lumora/plugin/default.h"
#include "lumora/plugin/param_ui.h"

namespace Stretcher {

namespace {

using Lumora::Plugin::ParamUIUpdate;

// How many colours each "Color Mode" blends between.
int colorStops(std::int32_t mode) {
    // Two-stop modes blend start and end, three-stop modes also mid; TINT, FILL, HLS and unknown
    // modes use the start alone.
    switch (mode) {
        case COLOR_RULE_TINT_2:
        case COLOR_RULE_FILL_2:
        case COLOR_RULE_HLS_2: return 2;
        case COLOR_RULE_TINT_3:
        case COLOR_RULE_FILL_3: return 3;
        default: return 1;
    }
}

// A checkbox counts as on for any non-zero value; choice returns the popup's 1-based item.
bool on(PF_ParamDef* const params[], int index) { return params[index]->u.bd.value != 0; }
std::int32_t choice(PF_ParamDef* const params[], int index) { return params[index]->u.pd.value; }

// "Type" with "Displacement": which of the type's own controls show, and
// whether displacement applies.
void typeRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    bool const d = on(params, DISPLACEMENT);
    // The streams are taken for every type before the switch, so an unknown type that returns
    // early has taken them too.
    for (int i : {CUT_OFF_DISPLACEMENT, TRANSITION_LIMIT, SCROLL}) ui.takeStream(i);
    std::int32_t const type = choice(params, TYPE);
    switch (type) {
        case TYPE_NORMAL:
            ui.enable(DISPLACEMENT, true);
            ui.enable(CUT_OFF_DISPLACEMENT, d);
            break;
        // "Mirror" has no control of its own, so only Displacement is enabled.
        case TYPE_MIRROR: ui.enable(DISPLACEMENT, true); break;
        case TYPE_TRANSITION:
            ui.enable(DISPLACEMENT, true);
            ui.enable(TRANSITION_LIMIT, d);
            break;
        case TYPE_ELASTIC:
        // Elastic and Scroll never displace, so Displacement is greyed out for them.
        case TYPE_SCROLL: ui.enable(DISPLACEMENT, false); break;
        // An unknown type changes no visibility and leaves "Apply to Displacement" as it was.
        default: return;
    }
    ui.show(CUT_OFF_DISPLACEMENT, type == TYPE_NORMAL);
    ui.show(TRANSITION_LIMIT, type == TYPE_TRANSITION);
    ui.show(SCROLL, type == TYPE_SCROLL);
    // Enabled only for types numbered at or below TYPE_TRANSITION, and only with Displacement on.
    ui.enable(APPLY_TO_DISPLACEMENT, type <= TYPE_TRANSITION && d);
}

// "Color Mode": the colour controls or the hue, lightness and saturation
// controls, and of those the ones its stops use. "Elastic" colours nothing.
void colorRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    std::int32_t const mode = choice(params, COLOR_MODE);
    int const stops = colorStops(mode);
    bool const elastic = choice(params, TYPE) == TYPE_ELASTIC;
    // Takes every index from START_COLOR to END_SATURATION, so the colour rows must be numbered
    // contiguously.
    for (int i = START_COLOR; i <= END_SATURATION; ++i) ui.takeStream(i);
    if (mode == COLOR_RULE_HLS || mode == COLOR_RULE_HLS_2) {
        ui.hide(START_COLOR, true);
        for (int i : {START_HUE, START_LIGHTNESS, START_SATURATION}) ui.show(i, true);
        ui.hide(MID_COLOR, true);
        ui.hide(END_COLOR, true);
        for (int i : {END_HUE, END_LIGHTNESS, END_SATURATION}) ui.show(i, true);
        // With Elastic, the end controls and blend power are greyed out whatever the mode's stop
        // count.
        if (elastic) {
            for (int i : {END_HUE, END_LIGHTNESS, END_SATURATION, END_OPACITY, BLEND_POWER})
                ui.disable(i, true);
        } else {
            // Example: HLS (1 stop) greys out the end hue, lightness and saturation; HLS_2 (2
            // stops) enables them.
            for (int i : {END_HUE, END_LIGHTNESS, END_SATURATION}) ui.enable(i, stops >= 2);
            ui.enable(END_OPACITY, true);
            ui.enable(BLEND_POWER, stops >= 2);
        }
    } else {
        ui.show(START_COLOR, true);
        for (int i : {START_HUE, START_LIGHTNESS, START_SATURATION}) ui.hide(i, true);
        ui.show(MID_COLOR, true);
        ui.show(END_COLOR, true);
        for (int i : {END_HUE, END_LIGHTNESS, END_SATURATION}) ui.hide(i, true);
        if (elastic) {
            for (int i : {MID_COLOR, END_COLOR, END_OPACITY, BLEND_POWER}) ui.disable(i, true);
        } else {
            // Example: TINT_2 greys out Mid Color and enables End Color; TINT_3 enables both.
            ui.enable(MID_COLOR, stops >= 3);
            ui.enable(END_COLOR, stops >= 2);
            ui.enable(END_OPACITY, true);
            ui.enable(BLEND_POWER, stops >= 2);
        }
    }
}

// "Shape": the linear or the radial controls.
void shapeRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    std::int32_t const shape = choice(params, SHAPE);
    // Length applies to both shapes.
    ui.enable(LENGTH, !on(params, INFINITE_LENGTH));
    if (shape == SHAPE_LINEAR) {
        // The linear-only enabled states are set only for the linear shape; for the radial shape
        // these controls are hidden.
        ui.enable(TRANSITION_SECTION, on(params, FIXED_END));
        ui.enable(WIDTH, !on(params, INFINITE_WIDTH));
    }
    for (int i : {WIDTH, INFINITE_WIDTH, EDGE_ANGLE, ABSOLUTE_EDGE_ANGLE, FIXED_END, TRANSITION_SECTION,
                  LINEAR_DIRECTION}) {
        ui.takeStream(i);
        // An unknown shape takes the streams but leaves their visibility unchanged.
        if (shape == SHAPE_LINEAR || shape == SHAPE_RADIAL) ui.show(i, shape == SHAPE_LINEAR);
    }
    for (int i : {START_RADIUS, CENTRAL_ANGLE}) {
        ui.takeStream(i);
        if (shape == SHAPE_LINEAR || shape == SHAPE_RADIAL) ui.show(i, shape == SHAPE_RADIAL);
    }
}

void channelRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    std::int32_t const c = choice(params, CHANNEL);
    // The same three measures that ChannelMeasure computes from the reference colour.
    ui.enable(REFERENCE_COLOR, c == CHANNEL_HUE || c == CHANNEL_DISTANCE_RGB || c == CHANNEL_DISTANCE_HSB);
    ui.enable(CUSTOM_CHANNEL, c == CHANNEL_CUSTOM);
}

void compositeRules(ParamUIUpdate& ui, PF_ParamDef* const params[]) {
    std::int32_t const m = choice(params, COMPOSITE_SETTINGS);
    // Blending Mode is set before the range check, so even an out-of-range composite value greys
    // it out.
    ui.enable(BLENDING_MODE, m == COMPOSITE_ON_SOURCE || m == COMPOSITE_BEHIND_SOURCE);
    // Out-of-range composite values leave both opacity controls as they were.
    if (m < COMPOSITE_NORMAL || m > COMPOSITE_STRETCH_ONLY) return;
    ui.enable(SOURCE_OPACITY, m == COMPOSITE_ON_SOURCE || m == COMPOSITE_BEHIND_SOURCE);
    // Stretch opacity applies to every composite except "Normal".
    ui.enable(STRETCH_OPACITY, m != COMPOSITE_NORMAL);
}

}  // namespace

PF_Err UpdateParams(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                    PF_LayerDef* /*output*/) {
    // The streams are taken with the plug-in id of the global data.
    std::int32_t pluginId = 0;
    // Without the plug-in id no stream can be taken.
    if (!Lumora::Default::readPluginId(in_data, &pluginId)) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    PF_Err err = PF_Err_NONE;
    {
        // The list names every control whose enabled state the rule functions below set.
        ParamUIUpdate ui(
            in_data, suites, params,
            {DISPLACEMENT, TRANSITION_LIMIT, LENGTH, WIDTH, TRANSITION_SECTION, MID_COLOR, END_COLOR, END_HUE,
             END_LIGHTNESS, END_SATURATION, END_OPACITY, BLEND_POWER, APPLY_TO_DISPLACEMENT, REFERENCE_COLOR,
             CUSTOM_CHANNEL, CUT_OFF_DISPLACEMENT, SOURCE_OPACITY, STRETCH_OPACITY, BLENDING_MODE});
        ui.takeEffect(pluginId);
        typeRules(ui, params);
        colorRules(ui, params);
        shapeRules(ui, params);
        channelRules(ui, params);
        compositeRules(ui, params);
        // The error is read inside the block, while `ui` is still alive.
        err = ui.error();
    }
    // The UI refresh is requested even when an update failed.
    out_data->out_flags |= PF_OutFlag_REFRESH_UI;
    return err;
}

}  // namespace Stretcher
