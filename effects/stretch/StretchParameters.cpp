/*
 * Fills the common StrecherParameters block from render-time parameter values. Distances are
 * scaled by the horizontal downsample factor, the direction is turned from degrees into radians,
 * percentages become fractions and "Center" is made relative to the given origin. The colour
 * records come from fillColorRecords, in the HLS layout when the colour mode is one of the two HLS
 * modes. A "Custom" channel loads its expression and falls back to "Luminance" when the text does
 * not parse; a loading error is returned.
 */
#include "LumoraParams.h"
#include "Stretcher.h"

#include "lumora/custom_data/color_expression_data.h"
#include "lumora/effect/render.h"
#include "lumora/utility/math.h"

namespace Stretcher {

using Lumora::Color;
using Lumora::Plugin::ParameterUnionValue;
using Lumora::Plugin::ParameterValue;

namespace {

// Both HLS modes read hue, lightness and saturation records instead of colours.
bool isHlsMode(std::int32_t mode) { return mode == COLOR_RULE_HLS || mode == COLOR_RULE_HLS_2; }

// Percent to fraction: 50 gives 0.5, 150 gives 1.5 (no clamping).
float fraction(double percent) { return static_cast<float>(percent * 0.01); }

Lumora::Wrap wrapOf(std::int32_t item) {
    switch (item) {
        case WRAP_ITEM_EDGE: return Lumora::WRAP_EDGE;
        case WRAP_ITEM_REPEAT: return Lumora::WRAP_REPEAT;
        case WRAP_ITEM_MIRROR: return Lumora::WRAP_MIRROR;
        // Any unlisted "Wrap" item means no wrapping.
        default: return Lumora::WRAP_NONE;
    }
}

}  // namespace

PF_Err setCommonParameters(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites,
                           ParameterValue const* values, bool skipCustomChannel,
                           Lumora::Vector2<int> const& origin, StrecherParameters& out) {
    // Parameter rows are numbered from 1 while `values` starts at 0, so row r is values[r - 1].
    auto row = [values](int r) -> ParameterUnionValue const& { return values[r - 1].value; };
    // Only the x factor is read; it scales every distance, vertical ones included.
    double const ds = Lumora::downsampleFactor(in_data->downsample_x);

    out.type = row(TYPE).integer;
    out.displacement = row(DISPLACEMENT).boolean;
    out.cutOffDisplacement = row(CUT_OFF_DISPLACEMENT).boolean;
    out.transitionLimit = row(TRANSITION_LIMIT).real * ds;
    out.scroll = row(SCROLL).real * ds;
    // Example: a point at (300,200) with origin (100,50) gives (200,150).
    out.center = {row(CENTER).point.x - origin.x, row(CENTER).point.y - origin.y};
    out.direction = row(DIRECTION).real * Lumora::DEG_TO_RAD;
    out.infiniteLength = row(INFINITE_LENGTH).boolean;
    out.length = row(LENGTH).real * ds;
    out.colorMode = row(COLOR_MODE).integer;

    fillColorRecords(values,
                     {START_OPACITY, END_OPACITY, START_COLOR, MID_COLOR, END_COLOR, START_HUE,
                      START_LIGHTNESS, START_SATURATION, END_HUE, END_LIGHTNESS, END_SATURATION},
                     isHlsMode(out.colorMode), fraction, out.startColor, out.midColor, out.endColor);
    out.blendPower = static_cast<float>(row(BLEND_POWER).real);
    out.blendWithOriginal = fraction(row(BLEND_WITH_ORIGINAL).real);
    out.applyToDisplacement = row(APPLY_TO_DISPLACEMENT).boolean;
    out.channel = row(CHANNEL).integer;
    auto const& ref = row(REFERENCE_COLOR).color;
    // The reference colour's alpha is always 1, whatever the control holds.
    out.referenceColor = {1.0f, ref.red, ref.green, ref.blue};

    PF_Err err = PF_Err_NONE;
    if (out.channel == CHANNEL_CUSTOM) {
        // The expression the user typed into "Custom Channel"; a text that is
        // not an expression measures by "Luminance".
        bool parsed = false;
        // When the custom channel is skipped, `parsed` stays false and the channel becomes
        // "Luminance".
        if (!skipCustomChannel) {
            err = Lumora::ColorExpressionData::LoadExpression(pluginId, in_data, suites, CUSTOM_CHANNEL,
                                                              out.expression, parsed);
        }
        // On a loading error the channel stays CHANNEL_CUSTOM and the error is returned.
        if (err == PF_Err_NONE && !parsed) out.channel = CHANNEL_LUMINANCE;
    }

    out.threshold = fraction(row(THRESHOLD).real);
    out.thresholdSoftness = fraction(row(THRESHOLD_SOFTNESS).real);
    out.wrap = wrapOf(row(WRAP).integer);
    std::int32_t const composite = row(COMPOSITE_SETTINGS).integer;
    // "On source", "behind source" and "stretch only" composite separately; "Normal" and any other
    // value do not.
    out.separateComposite = composite == COMPOSITE_ON_SOURCE || composite == COMPOSITE_BEHIND_SOURCE ||
                            composite == COMPOSITE_STRETCH_ONLY;
    return err;
}

}  // namespace Stretcher
