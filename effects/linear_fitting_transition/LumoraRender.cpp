// The linear fitting transition's render: the two sources, the copies at the
// ends of the transition, then the filter straight into the output at 90
// degrees, or on both sources turned by the direction and turned back.
#include "LinearFittingTransition.h"
#include "LumoraParams.h"
#include "LumoraPlugin.h"

#include "linear_fitting_transition/Transition.h"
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

namespace FittingTransition {

namespace {

// Completions this close to 0 or 1 show one source alone.
constexpr double NOT_STARTED = 1e-6;
// Together with NOT_STARTED, this means a Completion of 0% or 100% becomes a plain copy of From or
// To, made before any setting is read or the filter is built.
constexpr double FINISHED = 0.999999;

// Percent controls are divided by 100, so Completion 50 gives 0.5. Block Height is scaled by `s`
// and rounded, with a floor of 1: 20 rows at a factor of 0.5 gives truncated(10.5) = 10. Order
// Noise stays in blocks and is not scaled.
void fillSettings(ParameterValue const* values, double s, LinearFittingTransitionParameters& p) {
    auto row = [values](int id) -> ParameterUnionValue const& { return values[slot(id)].value; };
    p.blockHeight = std::max(1, Lumora::truncated(row(BLOCK_HEIGHT).integer * s + 0.5));
    p.directionMode = row(DIRECTION_MODE).integer;
    p.directionSeed = row(DIRECTION_SEED).integer;
    p.start = row(START).real * 0.01;
    p.startNoise = row(START_NOISE).real * 0.01;
    p.startSeed = row(START_SEED).integer;
    p.completion = row(COMPLETION).real * 0.01;
    p.delay = row(DELAY).real * 0.01;
    p.order = row(ORDER).integer;
    p.orderNoise = row(ORDER_NOISE).real;
    p.orderSeed = row(ORDER_SEED).integer;
    p.easingType = row(EASING_TYPE).integer;
    p.easingMode = row(EASING_MODE).integer;
    p.channel = row(CHANNEL).integer;
    p.sampling = row(SAMPLING).integer;
    p.midColor = row(MID_COLOR).real * 0.01;
    p.transitionLength = row(TRANSITION_LENGTH).real * 0.01;
    p.limitMaximumLength = row(LIMIT_MAXIMUM_LENGTH).boolean;
}

// The filter holds a pointer to `settings`, so it lives only for this call. Lumora::iterate drives
// its filter(i, n).
PF_Err transition(PF_InData* in_data, AEGP_SuiteHandler& suites, Lumora::Bpc bpc, PF_LayerDef* from,
                  PF_LayerDef* output, LinearFittingTransitionParameters& settings) {
    LinearFittingTransition filter(in_data, suites, bpc, from, output, &settings);
    return Lumora::iterate(in_data, suites, filter);
}

}  // namespace

}  // namespace FittingTransition

// Steps run in this order: set up the worlds and sources, take the end-of-transition copies, fill
// the settings, then filter either directly or through turned worlds.
PF_Err LuSmartRender(int /*pluginId*/, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     ParameterValue const* values, bool /*skipCustomChannel*/) {
    using namespace FittingTransition;
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    TransitionWorlds worlds;
    bool ready = false;
    PF_Err err =
        prepareTransitionWorlds(in_data, out_data, extra, suites, values, values[slot(FROM)].value.integer,
                                values[slot(TO)].value.integer, worlds, ready);
    // If the worlds are not ready, the function returns the error unchanged, which may be
    // PF_Err_NONE, and draws nothing.
    if (err != PF_Err_NONE || !ready) return err;
    auto const& [input, output, from, to, bpc] = worlds;

    double const c = values[slot(COMPLETION)].value.real * 0.01;
    if (c < NOT_STARTED) return Lumora::copy(in_data, from, output);
    if (c > FINISHED) return Lumora::copy(in_data, to, output);

    LinearFittingTransitionParameters settings;
    fillSettings(values, Lumora::downsampleFactor(in_data->downsample_x), settings);
    // `to` is set apart from fillSettings because it is a world, not a control. The turned path
    // replaces it with the turned To.
    settings.to = to->world;

    double const D = Filter::directionRadians(in_data, values[slot(DIRECTION)].value.real);
    // When the direction runs along rows, the filter paints straight into the output with no extra
    // worlds.
    if (Filter::alongRows(D)) return transition(in_data, suites, bpc, from->world, output->world, settings);

    // Turned: the rows of the turned worlds run along the direction.
    double const H = D - Lumora::HALF_PI;
    Lumora::Rect<int> const size = Lumora::wholeRect(from);
    double const w = size.right;
    double const h = size.bottom;
    Filter::Turn const turn{w, h, H, Filter::turnedSize(in_data, w, h, H)};
    return Filter::renderTurned(
        in_data, out_data, suites, bpc, turn, {from, to}, false, Filter::TurnedResult::OWN_WORLD,
        [&](Filter::TurnedWorlds const& turned) {
            // `settings` is captured by reference. Because of that, this reassignment is what
            // points the filter at the turned To instead of the unturned one.
            settings.to = turned.sources[1]->world;
            return transition(in_data, suites, bpc, turned.sources[0]->world, turned.result->world, settings);
        },
        [&](WorldPtr const& result, Lumora::Matrix3 const& back) {
            // The turned result is turned back with `back` into the output world.
            return Filter::turnBackInFront(in_data, suites, result, back, output);
        });
}
