#include "LinearStretcher.h"
#include "LumoraParams.h"
#include "LumoraPlugin.h"
#include "Stretcher.h"

#include "lumora/color/blend.h"
#include "lumora/utility/iterate_generic.h"
#include "lumora/world/world.h"

#include <algorithm>
#include <memory>

using Lumora::Plugin::ParameterValue;
using WorldPtr = std::shared_ptr<Lumora::World>;

namespace Stretcher {

namespace {

constexpr double OPAQUE_ENOUGH = 0.999999;

A_long widthOf(WorldPtr const& w) { return w && w->world ? w->world->width : 0; }
A_long heightOf(WorldPtr const& w) { return w && w->world ? w->world->height : 0; }

PF_Err runLinear(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites,
                 ParameterValue const* values, bool skipCustomChannel, Lumora::Vector2<int> origin,
                 Lumora::Bpc bpc, WorldPtr const& input, WorldPtr const& stretch) {
    LinearStretcherParameters block;
    PF_Err err = setCommonParameters(pluginId, in_data, suites, values, skipCustomChannel, origin, block);
    if (err != PF_Err_NONE) return err;
    auto row = [values](int r) { return values[r - 1].value; };
    A_u_long const den = in_data->downsample_x.den != 0 ? in_data->downsample_x.den : 1;
    double const ds = static_cast<double>(in_data->downsample_x.num) / static_cast<double>(den);
    block.width = row(WIDTH).real * ds;
    block.infiniteWidth = row(INFINITE_WIDTH).boolean;
    block.edgeAngle = row(EDGE_ANGLE).real * DEG_TO_RAD;
    block.absoluteEdgeAngle = row(ABSOLUTE_EDGE_ANGLE).boolean;
    block.fixedEnd = row(FIXED_END).boolean;
    block.transitionSection = row(TRANSITION_SECTION).real * ds;
    block.linearDirection = row(LINEAR_DIRECTION).integer;

    std::unique_ptr<LinearStretcher> filter(
        generateLinearStretcher(in_data, suites, bpc, input->world, stretch->world, &block));
    Lumora::IterateRefcon<LinearStretcher> refcon{in_data, filter.get()};
    return suites.Iterate8Suite1()->iterate_generic(PF_Iterations_ONCE_PER_PROCESSOR, &refcon,
                                                    Lumora::iterate_generic_func<LinearStretcher>);
}

PF_Err composite(PF_InData* in_data, ParameterValue const* values, Lumora::Bpc bpc,
                 WorldPtr const& input, WorldPtr const& stretch, WorldPtr const& output) {
    auto row = [values](int r) { return values[r - 1].value; };
    double const u = 0.01 * row(STRETCH_OPACITY).real;
    double const v = 0.01 * row(SOURCE_OPACITY).real;
    Lumora::BlendingMode const mode = getBlendingMode(row(BLENDING_MODE).integer);
    Lumora::Color<float> const transparent{0, 0, 0, 0};
    auto whole = [](WorldPtr const& w) { return Lumora::Rect<int>{0, 0, widthOf(w), heightOf(w)}; };
    auto blendOnto = [&](WorldPtr const& src, Lumora::BlendingMode m, double opacity) {
        return Lumora::blend(in_data, src, output, bpc, whole(src), {0, 0}, m, opacity, false);
    };
    // The lower layer: copied when opaque enough, else blended onto a cleared output.
    auto lower = [&](WorldPtr const& src, double opacity) {
        if (opacity > OPAQUE_ENOUGH) return Lumora::copy(in_data, src, output);
        PF_Err err = Lumora::fill(in_data, output, transparent);
        if (err == PF_Err_NONE) err = blendOnto(src, Lumora::BLEND_NORMAL, opacity);
        return err;
    };

    PF_Err err = PF_Err_NONE;
    switch (row(COMPOSITE_SETTINGS).integer) {
    case 1:
        return Lumora::copy(in_data, stretch, output);
    case 2:
        err = lower(input, v);
        if (err == PF_Err_NONE) err = blendOnto(stretch, mode, u);
        return err;
    case 3:
        err = lower(stretch, u);
        if (err == PF_Err_NONE) err = blendOnto(input, mode, v);
        return err;
    case 4:
        return lower(stretch, u);
    default:
        return PF_Err_NONE;
    }
}

}  // namespace

}  // namespace Stretcher

PF_Err LuSmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data,
                     PF_SmartRenderExtra* extra, ParameterValue const* values,
                     bool skipCustomChannel) {
    using namespace Stretcher;
    AEGP_SuiteHandler suites(in_data->pica_basicP);

    WorldPtr input;
    WorldPtr output;
    Lumora::Bpc bpc = Lumora::BPC_8;
    bool ready = false;
    PF_Err err = prepareRenderWorlds(in_data, out_data, extra, suites, input, output, bpc, ready);
    if (err != PF_Err_NONE || !ready) return err;

    auto row = [values](int r) { return values[r - 1].value; };
    switch (row(SHAPE).integer) {
    case 2:
        // The radial shape renders the layer unchanged until it is built.
        return Lumora::copy(in_data, input, output);
    default:
        break;
    }

    WorldPtr stretch;
    err = Lumora::createWorld(in_data, out_data, suites, bpc, widthOf(input), heightOf(input), true,
                              stretch);
    if (err != PF_Err_NONE) return err;

    if (row(SHAPE).integer == 1) {
        Lumora::Vector2<int> const origin{output->world->origin_x, output->world->origin_y};
        err = runLinear(pluginId, in_data, suites, values, skipCustomChannel, origin, bpc, input,
                        stretch);
    }
    if (err == PF_Err_NONE) err = composite(in_data, values, bpc, input, stretch, output);
    return err;
}
