// The stretch transition's render: the two sources, the copies at the ends
// of the transition, then the band filter over the whole output.
#include "LumoraParams.h"
#include "LumoraPlugin.h"
#include "StretchTransition.h"

#include "linear_fitting_transition/Transition.h"
#include "lumora/color/blend.h"
#include "lumora/effect/render.h"
#include "lumora/utility/iterate_generic.h"
#include "lumora/utility/math.h"
#include "lumora/world/world.h"

#include <memory>

using Lumora::Plugin::ParameterUnionValue;
using Lumora::Plugin::ParameterValue;
using WorldPtr = std::shared_ptr<Lumora::World>;

namespace StretchTransitionEffect {

namespace {

// Completions and widths this close to 0 or 1 count as 0 or 1.
constexpr double NOT_STARTED = 1e-6;
constexpr double FINISHED = 0.999999;
// Width is a fraction here, so a Width below 0.0001% counts as no band.
constexpr double NO_WIDTH = 1e-6;

void fillSettings(ParameterValue const* values, double s, StretchTransitionParameters& p) {
    // Reads by host id through slot(), since the ids skip 3 and 9 and are not array positions.
    auto row = [values](int id) -> ParameterUnionValue const& { return values[slot(id)].value; };
    double const blockHeight = row(BLOCK_HEIGHT).real * s;
    p.blockHeight = blockHeight >= 1 ? blockHeight : 1;
    p.center = row(CENTER).real * 0.01;
    p.width = row(WIDTH).real * 0.01;
    p.completion = row(COMPLETION).real * 0.01;
    p.delay = row(DELAY).real * 0.01;
    p.order = row(ORDER).integer;
    p.orderNoise = row(ORDER_NOISE).real;
    p.orderSeed = row(ORDER_SEED).integer;
    p.easingType = row(EASING_TYPE).integer;
    p.easingMode = row(EASING_MODE).integer;
    p.direction = row(DIRECTION).real * Lumora::DEG_TO_RAD;
    p.directionMode = row(DIRECTION_MODE).integer;
    p.directionSeed = row(DIRECTION_SEED).integer;
    p.wrap = wrapFromPopup(row(WRAP).integer);
}

}  // namespace

}  // namespace StretchTransitionEffect

PF_Err LuSmartRender(int /*pluginId*/, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     ParameterValue const* values, bool /*skipCustomChannel*/) {
    using namespace StretchTransitionEffect;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    TransitionWorlds worlds;
    bool ready = false;
    PF_Err err =
        prepareTransitionWorlds(in_data, out_data, extra, suites, values, values[slot(FROM)].value.integer,
                                values[slot(TO)].value.integer, worlds, ready);
    // A failed or unready preparation ends the render with its error, which is PF_Err_NONE when it
    // is only unready.
    if (err != PF_Err_NONE || !ready) return err;
    auto const& [input, output, from, to, bpc] = worlds;

    StretchTransitionParameters settings;
    fillSettings(values, Lumora::downsampleFactor(in_data->downsample_x), settings);
    // fillSettings leaves To unset, and the filter reads To through settings.
    settings.to = to->world;

    if (settings.width < NO_WIDTH || settings.completion < NOT_STARTED)
        return Lumora::copy(in_data, from, output);
    // At Center 50% and Width 100%, 0.5 - 0.5 <= 0 and 0.5 + 0.5 >= 1, so the band covers the
    // frame. At Width 80% it does not, and even a finished transition keeps From outside the band.
    bool const coversFrame =
        settings.center - settings.width / 2 <= 0 && settings.center + settings.width / 2 >= 1;
    if (coversFrame && settings.completion > FINISHED) return Lumora::copy(in_data, to, output);

    // The filter keeps a pointer to settings, which lives until iterate returns.
    StretchTransition filter(in_data, suites, bpc, from->world, output->world, &settings);
    return Lumora::iterate(in_data, suites, filter);
}
