// The linear fitting effect's render: the settings from the controls, then
// the fitting straight into the output at 90 degrees, or through worlds
// turned by the direction and turned back into the output.
#include "LinearFitting.h"
#include "LumoraParams.h"
#include "LumoraPlugin.h"

#include "lumora/color/blend.h"
#include "lumora/effect/render.h"
#include "lumora/utility/iterate_generic.h"
#include "lumora/utility/math.h"
#include "lumora/world/world.h"
#include "vorla/Rotate.h"
#include "vorla/TurnedRender.h"

#include <algorithm>
#include <memory>

using Lumora::Plugin::ParameterUnionValue;
using Lumora::Plugin::ParameterValue;
using WorldPtr = std::shared_ptr<Lumora::World>;

namespace Fitting {

using Lumora::truncated;

namespace {

// The output, or turned result, is filled with this before fitting. Pixels that no run paints,
// such as gaps, then stay transparent black.
constexpr Lumora::Color<float> TRANSPARENT_BLACK{0, 0, 0, 0};

// A length in render pixels: (int)(v * s + 0.5).
int pixels(double v, double s) { return truncated(v * s + 0.5); }

// A gap in render pixels: raised to 1 when the control asks for any gap.
int gapPixels(int v, double s) { return v > 0 ? std::max(1, pixels(v, s)) : pixels(v, s); }

// This converts controls to the filter's units. Pixel lengths are scaled by s, percentages become
// fractions and angles become turns. For example, with s = 0.5, a Block Height of 20 gives
// truncated(20 * 0.5 + 0.5) = 10.
void fillSettings(ParameterValue const* values, double s, LinearFittingParameters& p) {
    // row(r) reads values[r - 1] because values starts at the first control. ParamIndex, by
    // contrast, counts the input layer as 0.
    auto row = [values](int r) -> ParameterUnionValue const& { return values[r - 1].value; };
    // Strips keep at least one row when scaling rounds down. A Block Height of 1 with s = 0.25
    // gives truncated(0.75) = 0, which is raised to 1.
    p.blockHeight = std::max(1, pixels(row(BLOCK_HEIGHT).integer, s));
    p.directionMode = row(DIRECTION_MODE).integer;
    p.directionSeed = row(DIRECTION_SEED).integer;
    p.start = row(START).real * 0.01;
    p.startNoise = row(START_NOISE).real * 0.01;
    p.startSeed = row(START_SEED).integer;
    p.offset = row(OFFSET).real / 360.0;
    // A gap the control sets above 0 stays at least one pixel after scaling, while a gap of 0
    // stays 0.
    p.verticalGap = gapPixels(row(VERTICAL_GAP).integer, s);
    p.horizontalGap = gapPixels(row(HORIZONTAL_GAP).integer, s);
    p.minimumLength = std::max(1, pixels(row(MINIMUM_LENGTH).integer, s));
    p.maximumLength = row(MAXIMUM_LENGTH).real * 0.01;
    p.span = row(SPAN).real;
    p.channel = row(CHANNEL).integer;
    p.sampling = row(SAMPLING).integer;
    // Threshold in percent becomes the colour tests' tolerance. 90 gives 0.1, 100 gives 0, and 0
    // gives 1.
    p.tolerance = 1.0f - static_cast<float>(row(THRESHOLD).real) * 0.01f;
    int const edge = row(EDGE_THICKNESS).integer;
    // This follows the gap rule: a nonzero thickness never scales to 0, and 0 keeps edges off.
    p.edgeThickness = edge > 0 ? std::max(1, pixels(edge, s)) : edge;
    p.edgeMode = row(EDGE_MODE).integer;
    p.edgeHue = static_cast<float>(row(EDGE_HUE).real);
    p.edgeLightness = static_cast<float>(row(EDGE_LIGHTNESS).real) * 0.01f;
    p.edgeSaturation = static_cast<float>(row(EDGE_SATURATION).real) * 0.01f;
    auto const& c = row(EDGE_COLOR).color;
    // The first component is fixed at 1, followed by the control's red, green and blue. This
    // matches the struct default {1, 1, 1, 1}.
    p.edgeColor = {1.0f, c.red, c.green, c.blue};
    p.swapColors = row(SWAP_COLORS).boolean;
}

// This builds the filter over the given worlds and lets Lumora::iterate call filter(i, n). The
// settings are read through a pointer, so they must stay alive for the whole call.
PF_Err fit(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* input,
           PF_LayerDef* output, LinearFittingParameters& settings) {
    LinearFitting fitting(in_data, suites, bpc, input, output, &settings);
    return Lumora::iterate(in_data, suites, fitting);
}

}  // namespace

PF_Err getFittingMapWorld(PF_InData* in_data, PF_OutData* out_data, AEGP_SuiteHandler& suites,
                          Lumora::Bpc bpc, int index, Lumora::Rect<int> const& rect, WorldPtr& out) {
    WorldPtr layer;
    A_Time const now{in_data->current_time, in_data->time_scale};
    PF_Err err = Lumora::getParameterWorld(in_data, suites, index, now, layer);
    if (err != PF_Err_NONE) return err;
    // With no layer picked, or one without pixels, this returns no error and leaves `out` as it
    // was. The caller then falls back to the input.
    if (!layer || layer->world == nullptr || layer->world->data == nullptr) return PF_Err_NONE;
    // The colour tests read the map as pixels of the render's depth.
    constexpr auto UNKNOWN = static_cast<Lumora::Bpc>(-1);
    Lumora::Bpc depth = UNKNOWN;
    err = Lumora::getBpc(in_data, out_data, layer->world, &depth);
    if (err != PF_Err_NONE) return err;
    // A map at another depth is refused with an error instead of being converted.
    if (depth != bpc) return PF_Err_BAD_CALLBACK_PARAM;
    Lumora::Rect<int> const whole = Lumora::wholeRect(layer);
    // A same-size layer is shared as is, with no copy.
    if (rect == whole) {
        out = layer;
        return PF_Err_NONE;
    }
    // A map of another size is stretched to the rectangle.
    WorldPtr scaled;
    // Clamping to 0 keeps a reversed rectangle from asking for a negative size.
    err = Lumora::createWorld(in_data, out_data, suites, bpc, std::max(0, rect.width()),
                              std::max(0, rect.height()), false, scaled);
    if (err == PF_Err_NONE) err = Lumora::copy(in_data, layer, scaled, whole, rect);
    // `out` changes only when both the creation and the copy succeed.
    if (err == PF_Err_NONE) out = scaled;
    return err;
}

}  // namespace Fitting

PF_Err LuSmartRender(int /*pluginId*/, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     ParameterValue const* values, bool /*skipCustomChannel*/) {
    using namespace Fitting;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    WorldPtr input;
    WorldPtr output;
    Lumora::Bpc bpc = Lumora::BPC_8;
    bool ready = false;
    PF_Err err =
        Lumora::prepareRenderWorldsForLayer(in_data, out_data, extra, suites, input, output, bpc, ready);
    // When the worlds are not ready and there is no error, the render returns PF_Err_NONE and
    // draws nothing.
    if (err != PF_Err_NONE || !ready) return err;

    // The map is sized to this rectangle so the filter can address input, map and output with the
    // input's size.
    Lumora::Rect<int> const size = Lumora::wholeRect(input);
    WorldPtr map;
    err = getFittingMapWorld(in_data, out_data, suites, bpc, FITTING_MAP, size, map);
    if (err != PF_Err_NONE) return err;

    LinearFittingParameters settings;
    fillSettings(values, Lumora::downsampleFactor(in_data->downsample_x), settings);
    // Without a map layer, the colour tests read the input itself.
    settings.map = map ? map->world : input->world;

    double const D = Filter::directionRadians(in_data, values[DIRECTION - 1].value.real);
    // When the direction runs along the rows, the filter writes straight into the output and no
    // turn is needed.
    if (Filter::alongRows(D)) {
        err = Lumora::fill(in_data, output, TRANSPARENT_BLACK);
        if (err == PF_Err_NONE) err = fit(in_data, suites, bpc, input->world, output->world, settings);
        return err;
    }

    // Turned: the rows of the turned worlds run along the direction.
    double const H = D - Lumora::HALF_PI;
    double const w = size.right;
    double const h = size.bottom;
    Filter::Turn const turn{w, h, H, Filter::turnedSize(in_data, w, h, H)};
    return Filter::renderTurned(
        in_data, out_data, suites, bpc, turn, {input, map}, false, Filter::TurnedResult::OWN_WORLD,
        [&](Filter::TurnedWorlds const& turned) {
            WorldPtr const& turnedInput = turned.sources[0];
            WorldPtr const& turnedMap = turned.sources[1];
            // The map is re-pointed to the turned map, or the turned input. The unturned map no
            // longer lines up with the turned worlds.
            settings.map = turnedMap ? turnedMap->world : turnedInput->world;
            PF_Err const e = Lumora::fill(in_data, turned.result, TRANSPARENT_BLACK);
            if (e != PF_Err_NONE) return e;
            return fit(in_data, suites, bpc, turnedInput->world, turned.result->world, settings);
        },
        [&](WorldPtr const& fitted, Lumora::Matrix3 const& back) {
            // The fitted world is turned back with the inverse transform and placed over the
            // output.
            return Filter::turnBackInFront(in_data, suites, fitted, back, output);
        });
}
