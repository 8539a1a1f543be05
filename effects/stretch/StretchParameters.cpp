#include "LumoraParams.h"
#include "Stretcher.h"

#include <iterator>

namespace Stretcher {

using Lumora::Color;
using Lumora::Plugin::ParameterUnionValue;
using Lumora::Plugin::ParameterValue;

namespace {

bool isHlsMode(std::int32_t mode) { return mode == 7 || mode == 8; }

float fraction(double percent) { return static_cast<float>(percent * 0.01); }

Lumora::Wrap wrapOf(std::int32_t item) {
    switch (item) {
    case 2: return Lumora::WRAP_EDGE;
    case 3: return Lumora::WRAP_REPEAT;
    case 4: return Lumora::WRAP_MIRROR;
    default: return Lumora::WRAP_NONE;
    }
}

}  // namespace

PF_Err setCommonParameters(int /*pluginId*/, PF_InData* in_data, AEGP_SuiteHandler& /*suites*/,
                           ParameterValue const* values, bool skipCustomChannel,
                           Lumora::Vector2<int> const& origin, StrecherParameters& out) {
    auto row = [values](int r) -> ParameterUnionValue const& { return values[r - 1].value; };
    A_u_long const den = in_data->downsample_x.den != 0 ? in_data->downsample_x.den : 1;
    double const ds = static_cast<double>(in_data->downsample_x.num) / static_cast<double>(den);

    out.type = row(TYPE).integer;
    out.displacement = row(DISPLACEMENT).boolean;
    out.cutOffDisplacement = row(CUT_OFF_DISPLACEMENT).boolean;
    out.transitionLimit = row(TRANSITION_LIMIT).real * ds;
    out.scroll = row(SCROLL).real * ds;
    out.center = {row(CENTER).point.x - origin.x, row(CENTER).point.y - origin.y};
    out.direction = row(DIRECTION).real * DEG_TO_RAD;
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
    out.referenceColor = {1.0f, ref.red, ref.green, ref.blue};

    PF_Err err = PF_Err_NONE;
    if (out.channel == 12) {
        // The expression text is read from the "Custom Channel" parameter
        // once that parameter can be read at render time; until then, and
        // whenever the text cannot be used, the channel reads as "Luminance".
        (void)skipCustomChannel;
        out.channel = 1;
    }

    out.threshold = fraction(row(THRESHOLD).real);
    out.thresholdSoftness = fraction(row(THRESHOLD_SOFTNESS).real);
    out.wrap = wrapOf(row(WRAP).integer);
    std::int32_t const composite = row(COMPOSITE_SETTINGS).integer;
    out.separateComposite = composite == 2 || composite == 3 || composite == 4;
    return err;
}

}  // namespace Stretcher

namespace Stretcher {

Lumora::BlendingMode getBlendingMode(int item) {
    // "Blending Mode" popup items; a separator maps like the item after it.
    static constexpr Lumora::BlendingMode modes[] = {
        Lumora::BlendingMode(0),  Lumora::BlendingMode(10), Lumora::BlendingMode(10),
        Lumora::BlendingMode(3),  Lumora::BlendingMode(18), Lumora::BlendingMode(9),
        Lumora::BlendingMode(19), Lumora::BlendingMode(2),  Lumora::BlendingMode(2),
        Lumora::BlendingMode(11), Lumora::BlendingMode(4),  Lumora::BlendingMode(20),
        Lumora::BlendingMode(8),  Lumora::BlendingMode(21), Lumora::BlendingMode(5),
        Lumora::BlendingMode(5),  Lumora::BlendingMode(6),  Lumora::BlendingMode(7),
        Lumora::BlendingMode(22), Lumora::BlendingMode(23), Lumora::BlendingMode(24),
        Lumora::BlendingMode(25), Lumora::BlendingMode(12), Lumora::BlendingMode(12),
        Lumora::BlendingMode(26), Lumora::BlendingMode(13), Lumora::BlendingMode(14),
        Lumora::BlendingMode(14), Lumora::BlendingMode(15), Lumora::BlendingMode(27),
        Lumora::BlendingMode(16),
    };
    static_assert(std::size(modes) == 31);
    if (item < 2 || item > 31) return Lumora::BlendingMode(0);
    return modes[item - 1];
}

}  // namespace Stretcher
