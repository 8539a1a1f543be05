// The stretch effect's render: the input placed in the output's frame, the
// stretch drawn into a cleared world by the shape's stretcher, then composited
// with the source.
#include "LinearStretcher.h"
#include "LumoraParams.h"
#include "LumoraPlugin.h"
#include "RadialStretcher.h"
#include "Stretcher.h"

#include "lumora/color/blend.h"
#include "lumora/effect/render.h"
#include "lumora/utility/iterate_generic.h"
#include "lumora/utility/math.h"
#include "lumora/world/world.h"

#include <memory>

using Lumora::Plugin::ParameterValue;
using WorldPtr = std::shared_ptr<Lumora::World>;

namespace Stretcher {

namespace {

// Fills a linear parameter block from the common settings and then the linear-only rows, builds
// the stretcher for its type, and iterates it, writing into the stretch world.
PF_Err runLinear(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, ParameterValue const* values,
                 bool skipCustomChannel, Lumora::Vector2<int> origin, Lumora::Bpc bpc, WorldPtr const& input,
                 WorldPtr const& stretch) {
    LinearStretcherParameters block;
    PF_Err err = setCommonParameters(pluginId, in_data, suites, values, skipCustomChannel, origin, block);
    // A failure in the common settings returns before any linear row is read.
    if (err != PF_Err_NONE) return err;
    // Parameter indices start at 1, so row(WIDTH) reads values[WIDTH - 1].
    auto row = [values](int r) { return values[r - 1].value; };
    // Width and Transition Section are pixel lengths and are scaled by the downsample factor;
    // angles, flags and direction are not.
    double const ds = Lumora::downsampleFactor(in_data->downsample_x);
    block.width = row(WIDTH).real * ds;
    block.infiniteWidth = row(INFINITE_WIDTH).boolean;
    // Edge Angle is entered in degrees; the stretcher works in radians.
    block.edgeAngle = row(EDGE_ANGLE).real * Lumora::DEG_TO_RAD;
    block.absoluteEdgeAngle = row(ABSOLUTE_EDGE_ANGLE).boolean;
    block.fixedEnd = row(FIXED_END).boolean;
    block.transitionSection = row(TRANSITION_SECTION).real * ds;
    block.linearDirection = row(LINEAR_DIRECTION).integer;

    // The stretcher is deleted when runLinear returns. It is declared after the block, so it is
    // destroyed before the block it points to.
    std::unique_ptr<LinearStretcher> filter(
        generateLinearStretcher(in_data, suites, bpc, input->world, stretch->world, &block));
    return Lumora::iterate(in_data, suites, *filter);
}

PF_Err runRadial(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, ParameterValue const* values,
                 bool skipCustomChannel, Lumora::Vector2<int> origin, Lumora::Bpc bpc, WorldPtr const& input,
                 WorldPtr const& stretch) {
    RadialStretcherParameters block;
    PF_Err err = setCommonParameters(pluginId, in_data, suites, values, skipCustomChannel, origin, block);
    if (err != PF_Err_NONE) return err;
    auto row = [values](int r) { return values[r - 1].value; };
    // Central Angle arrives as a percentage: 50 becomes 0.5, a half-circle sector, and 100 becomes
    // 1, the whole circle.
    block.startRadius = row(START_RADIUS).real * Lumora::downsampleFactor(in_data->downsample_x);
    block.centralAngle = row(CENTRAL_ANGLE).real * 0.01;

    // The stretcher is declared after the block, so it dies first; the radial types read the block
    // during iteration.
    std::unique_ptr<RadialStretcher> filter(
        generateRadialStretcher(in_data, suites, bpc, input->world, stretch->world, &block));
    return Lumora::iterate(in_data, suites, *filter);
}

// Fills the output from the source and stretch worlds according to Composite Settings.
PF_Err composite(PF_InData* in_data, ParameterValue const* values, Lumora::Bpc bpc, WorldPtr const& input,
                 WorldPtr const& stretch, WorldPtr const& output) {
    auto row = [values](int r) { return values[r - 1].value; };
    // Both opacities arrive as percentages: 100 becomes 1.0 and 40 becomes 0.4.
    double const u = 0.01 * row(STRETCH_OPACITY).real;
    double const v = 0.01 * row(SOURCE_OPACITY).real;
    Lumora::BlendingMode const mode = getBlendingMode(row(BLENDING_MODE).integer);
    // Blends the whole of src at offset (0,0) onto the output with the chosen mode and opacity.
    auto blendOnto = [&](WorldPtr const& src, double opacity) {
        return Lumora::blend(in_data, src, output, bpc, Lumora::wholeRect(src), {0, 0}, mode, opacity, false);
    };

    PF_Err err = PF_Err_NONE;
    // Normal copies the stretch world alone. On Source lays down the source, then blends the
    // stretch over it; Behind Source does the reverse. A two-step case stops at its first error,
    // and an unknown setting leaves the output as it is.
    switch (row(COMPOSITE_SETTINGS).integer) {
        case COMPOSITE_NORMAL: return Lumora::copy(in_data, stretch, output);
        case COMPOSITE_ON_SOURCE:
            err = Lumora::compositeLower(in_data, input, output, bpc, v);
            if (err == PF_Err_NONE) err = blendOnto(stretch, u);
            return err;
        case COMPOSITE_BEHIND_SOURCE:
            err = Lumora::compositeLower(in_data, stretch, output, bpc, u);
            if (err == PF_Err_NONE) err = blendOnto(input, v);
            return err;
        case COMPOSITE_STRETCH_ONLY: return Lumora::compositeLower(in_data, stretch, output, bpc, u);
        default: return PF_Err_NONE;
    }
}

}  // namespace

}  // namespace Stretcher

// Prepares the input and output worlds, makes a stretch world the size of the input, runs the
// shape's stretcher into it, and composites the result.
PF_Err LuSmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     ParameterValue const* values, bool skipCustomChannel) {
    using namespace Stretcher;
    AEGP_SuiteHandler suites(in_data->pica_basicP);

    WorldPtr input;
    WorldPtr output;
    Lumora::Bpc bpc = Lumora::BPC_8;
    bool ready = false;
    PF_Err err = Lumora::prepareRenderWorlds(in_data, out_data, extra, suites, input, output, bpc, ready);
    // When the worlds are not ready but no error occurred, this returns PF_Err_NONE with nothing
    // rendered.
    if (err != PF_Err_NONE || !ready) return err;

    auto row = [values](int r) { return values[r - 1].value; };
    WorldPtr stretch;
    Lumora::Rect<int> const size = Lumora::wholeRect(input);
    // The stretch world takes the input's extent (right, bottom), so the stretchers write in input
    // coordinates.
    err = Lumora::createWorld(in_data, out_data, suites, bpc, size.right, size.bottom, true, stretch);
    if (err != PF_Err_NONE) return err;

    // The output world's origin is handed to setCommonParameters for each shape.
    Lumora::Vector2<int> const origin{output->world->origin_x, output->world->origin_y};
    switch (row(SHAPE).integer) {
        case SHAPE_LINEAR:
            err =
                runLinear(pluginId, in_data, suites, values, skipCustomChannel, origin, bpc, input, stretch);
            break;
        case SHAPE_RADIAL:
            err =
                runRadial(pluginId, in_data, suites, values, skipCustomChannel, origin, bpc, input, stretch);
            break;
        default: break;  // no stretcher: the composite of a cleared stretch world
    }
    // Compositing runs for every shape, including an unknown one, and is skipped only after an
    // error.
    if (err == PF_Err_NONE) err = composite(in_data, values, bpc, input, stretch, output);
    return err;
}
