// The smear effect's render: the layer turned so that the direction runs
// along rows ("Linear") or unwrapped into polar rows ("Radial"), smeared row
// by row, turned or wrapped back and composited with the source.
#include "LumoraParams.h"
#include "LumoraPlugin.h"
#include "Polar.h"
#include "Vorla.h"

#include "lumora/color/blend.h"
#include "lumora/custom_data/color_expression_data.h"
#include "lumora/effect/render.h"
#include "lumora/filter/area_bands.h"
#include "lumora/matrix/matrix3.h"
#include "lumora/utility/iterate_generic.h"
#include "lumora/utility/math.h"
#include "lumora/world/world.h"
#include "stretch/BlendingModes.h"
#include "stretch/PixelFunctions.h"
#include "vorla/Rotate.h"
#include "vorla/TurnedRender.h"

#include <algorithm>
#include <cmath>

using Lumora::Plugin::ParameterUnionValue;
using Lumora::Plugin::ParameterValue;
using WorldPtr = std::shared_ptr<Lumora::World>;

namespace Filter {

namespace {

struct Render {
    int pluginId;
    PF_InData* in_data;
    PF_OutData* out_data;
    AEGP_SuiteHandler& suites;
    ParameterValue const* values;
    WorldPtr input;
    WorldPtr output;
    Lumora::Bpc bpc;
    bool skipCustomChannel;

    ParameterUnionValue const& row(int r) const { return values[r - 1].value; }
    double dsx() const { return Lumora::downsampleFactor(in_data->downsample_x); }
};

// A length in intermediate-world pixels: (int)(v + 0.5), defined for any v.
std::int32_t pixels(double v) {
    double const r = v + 0.5;
    if (!(r > INT32_MIN)) return INT32_MIN;
    if (r >= INT32_MAX) return INT32_MAX;
    return static_cast<std::int32_t>(r);
}

std::int32_t clampTo(std::int32_t v, std::int32_t hi) { return std::clamp(v, 0, hi); }

// The source as the lower layer of the composite.
PF_Err sourceBelow(Render const& r, double opacity) {
    return Lumora::compositeLower(r.in_data, r.input, r.output, r.bpc, opacity);
}

PF_Err transformBack(Render const& r, WorldPtr const& turned, Lumora::Matrix3 const& F, PF_TransferMode xfer,
                     double opacity) {
    return Filter::transformBack(r.in_data, r.suites, turned->world, F, xfer, opacity, r.output->world);
}

bool isHlsMode(std::int32_t mode) { return mode == COLOR_MODE_HLS || mode == COLOR_MODE_HLS_2; }
float fraction(double percent) { return static_cast<float>(percent / 100.0); }

// Everything of the smear's block but the row information.
PF_Err fillParameters(Render const& r, std::int32_t amount, VorlaParameters& p) {
    p.amount = amount;
    p.infinite = r.row(INFINITE_VORLA).boolean;
    p.type = r.row(TYPE).integer;
    p.overThreshold = r.row(OVER_THRESHOLD).boolean;
    p.channel = r.row(CHANNEL).integer;
    p.threshold = static_cast<float>(r.row(THRESHOLD).real * 0.01);
    auto const& ref = r.row(REFERENCE_COLOR).color;
    p.referenceColor = {1.0f, ref.red, ref.green, ref.blue};
    p.colorMode = r.row(COLOR_MODE).integer;
    Stretcher::fillColorRecords(r.values,
                                {START_OPACITY, END_OPACITY, START_COLOR, MID_COLOR, END_COLOR, START_HUE,
                                 START_LIGHTNESS, START_SATURATION, END_HUE, END_LIGHTNESS, END_SATURATION},
                                isHlsMode(p.colorMode), fraction, p.startColor, p.midColor, p.endColor);
    p.blendPower = static_cast<float>(r.row(BLEND_POWER).real);
    p.blendWithOriginal = fraction(r.row(BLEND_WITH_ORIGINAL).real);

    // "Custom": the expression the user typed into "Custom Channel"; a text
    // that is not an expression smears by "Luminance".
    PF_Err err = PF_Err_NONE;
    if (p.channel == Stretcher::CHANNEL_CUSTOM) {
        bool parsed = false;
        if (!r.skipCustomChannel) {
            err = Lumora::ColorExpressionData::LoadExpression(r.pluginId, r.in_data, r.suites, CUSTOM_CHANNEL,
                                                              p.expression, parsed);
        }
        if (err == PF_Err_NONE && !parsed) p.channel = Stretcher::CHANNEL_LUMINANCE;
    }
    return err;
}

// No smear: the source alone ("Vorla Only": nothing).
PF_Err renderUnsmeared(Render const& r) {
    if (r.row(COMPOSITE_SETTINGS).integer == COMPOSITE_VORLA_ONLY) {
        return Lumora::fill(r.in_data, r.output, Lumora::Color<float>{0, 0, 0, 0});
    }
    return sourceBelow(r, r.row(SOURCE_OPACITY).real / 100.0);
}

// The rows of the turned layer the smear takes, and how strongly: every row,
// or the band of "Width" around "Center" from "Center" on.
RowInfoFunction smearRows(Render const& r, double dsx, std::int32_t rw, Lumora::Matrix3 const& back) {
    if (r.row(WHOLE_AREA).boolean) return [](int) { return RowInfo{0, -1, 1.0f}; };
    Lumora::Vector2<double> const center{r.row(CENTER).point.x - r.output->world->origin_x,
                                         r.row(CENTER).point.y - r.output->world->origin_y};
    Lumora::Vector2<double> const turnedCenter = turnedPosition(back, center);
    std::int32_t const start = clampTo(pixels(turnedCenter.x), rw);
    std::int32_t const end = r.row(INFINITE_LENGTH).boolean
                                 ? rw
                                 : clampTo(pixels(start + pixels(r.row(LENGTH).integer * dsx)), rw);
    float const yc = static_cast<float>(turnedCenter.y);
    float const half = static_cast<float>(dsx * r.row(WIDTH).real) * 0.5f;
    float const soft = (static_cast<float>(r.row(SOFTNESS).real * -0.01) + 1.0f) * half;
    return [start, end, yc, half, soft](int y) {
        float const b = std::fabs(static_cast<float>(y) - yc);
        float const w = half - b;
        float weight = w < 0.0f ? 0.0f : std::min(w, 1.0f);
        if (weight > 0.0f && b > soft) weight *= 1.0f - (b - soft) / (half - soft);
        return RowInfo{start, end, weight};
    };
}

// The smear along the rows of the turned layer, in place, over `rows` only:
// every other row is empty already, as the turned world was made.
PF_Err smearTurned(Render const& r, std::int32_t amount, RowInfoFunction const& rowInfo,
                   Lumora::Rect<int> const& rows, TurnedWorlds const& turned) {
    VorlaParameters parameters;
    parameters.rowInfoFunction = rowInfo;
    PF_Err const err = fillParameters(r, amount, parameters);
    if (err != PF_Err_NONE) return err;

    Vorla smear(r.in_data, r.suites, r.bpc, turned.result->world, nullptr, &parameters);
    return Lumora::Filter::iterateArea(r.in_data, r.suites, smear, rows);
}

// The smeared turned layer turned back and composited with the source.
PF_Err compositeTurned(Render const& r, WorldPtr const& turned, Lumora::Matrix3 const& F) {
    double const o = r.row(VORLA_OPACITY).real / 100.0;
    double const sourceOpacity = r.row(SOURCE_OPACITY).real / 100.0;
    Lumora::BlendingMode const m = Stretcher::getBlendingMode(r.row(BLENDING_MODE).integer);
    Lumora::Color<float> const transparent{0, 0, 0, 0};
    PF_Err err = PF_Err_NONE;
    switch (r.row(COMPOSITE_SETTINGS).integer) {
        case COMPOSITE_ON_SOURCE:
            err = sourceBelow(r, sourceOpacity);
            if (err == PF_Err_NONE) err = transformBack(r, turned, F, Lumora::blend_cast<int>(m), o);
            return err;
        case COMPOSITE_BEHIND_SOURCE:
            err = Lumora::fill(r.in_data, r.output, transparent);
            if (err == PF_Err_NONE) err = transformBack(r, turned, F, PF_Xfer_IN_FRONT, o);
            if (err == PF_Err_NONE) {
                err = Lumora::blend(r.in_data, r.input, r.output, r.bpc, Lumora::wholeRect(r.input), {0, 0},
                                    m, sourceOpacity, false);
            }
            return err;
        case COMPOSITE_VORLA_ONLY:
            err = Lumora::fill(r.in_data, r.output, transparent);
            if (err == PF_Err_NONE) err = transformBack(r, turned, F, PF_Xfer_IN_FRONT, o);
            return err;
        default:
            // A value the popup cannot hold (a damaged project): the source, so
            // that no frame is reported done while left as the host handed it over.
            return Lumora::copy(r.in_data, r.input, r.output);
    }
}

PF_Err renderLinear(Render& r) {
    double const dsx = r.dsx();
    std::int32_t const amount = pixels(r.row(VORLA).integer * dsx);
    if (!r.row(INFINITE_VORLA).boolean && amount <= 0) return renderUnsmeared(r);

    PF_ANSICallbacks const& ansi = r.in_data->utils->ansi;
    double const a = (r.row(DIRECTION).real - 90.0) * Lumora::DEG_TO_RAD;
    double const iw = r.input->world->width;
    double const ih = r.input->world->height;
    double const c = ansi.fabs(ansi.cos(a));
    double const s = ansi.fabs(ansi.sin(a));
    // The smear turns into a world one pixel wider and taller than the
    // fitting effects do (1.0 added before the rounding + 0.5, where
    // turnedSize adds only the 0.5): the turned layer keeps half a pixel of
    // room on every side, and at right angles both passes sample half way
    // between pixels. Every smear along a direction is made at this size; the
    // fitting effects turn into the bounding box itself, so at right angles
    // their runs come back pixel for pixel. Neither changes: the other size
    // would move every turned render of that effect by half a pixel.
    std::int32_t const rw = pixels(iw * c + ih * s + 1.0);
    std::int32_t const rh = pixels(iw * s + ih * c + 1.0);

    Turn const turn{iw, ih, a, {rw, rh}};
    // The smear empties every row outside its band and reads only its span:
    // the layer is turned into that part alone, the rest of the turned world
    // stays as made, cleared.
    RowInfoFunction rowInfo;
    SmearedArea area;
    auto const smearedPart = [&](Lumora::Matrix3 const& back) {
        rowInfo = smearRows(r, dsx, rw, back);
        area = smearedArea(rowInfo, rw, rh);
        return area.read;
    };
    return renderTurned(
        r.in_data, r.out_data, r.suites, r.bpc, turn, {r.input}, smearedPart, TurnedResult::IN_PLACE,
        [&](TurnedWorlds const& turned) { return smearTurned(r, amount, rowInfo, area.rows, turned); },
        [&r](WorldPtr const& smeared, Lumora::Matrix3 const& F) { return compositeTurned(r, smeared, F); });
}

// The layer unwrapped into polar rows around "Center", smeared along the
// rays, wrapped back and composited with the source.
PF_Err renderRadial(Render& r) {
    double const dsx = r.dsx();
    std::int32_t const amount = pixels(r.row(VORLA).integer * dsx);
    if (!r.row(INFINITE_VORLA).boolean && amount <= 0) return renderUnsmeared(r);

    Lumora::Rect<int> const layer = Lumora::wholeRect(r.input);
    Lumora::Vector2<double> const center{r.row(CENTER).point.x - r.output->world->origin_x,
                                         r.row(CENTER).point.y - r.output->world->origin_y};
    PolarParameters polar =
        createPolarParameters(layer, center, r.row(RADIAL_DIRECTION).integer == RADIAL_DIRECTION_INWARD);
    PolarSize const size = polarWorldSize(polar, layer);
    // Nothing to unwrap (a layer of one pixel, a centre that is not a
    // number): nothing is smeared.
    if (size.width < 1 || size.height < 1) return renderUnsmeared(r);
    std::int32_t const pw = size.width;
    std::int32_t const ph = size.height;

    WorldPtr unwrapped;
    PF_Err err = Lumora::createWorld(r.in_data, r.out_data, r.suites, r.bpc, pw, ph, false, unwrapped);
    if (err != PF_Err_NONE) return err;
    {
        Polar unwrap(r.in_data, r.suites, r.bpc, r.input->world, unwrapped->world, &polar);
        err = Lumora::iterate(r.in_data, r.suites, unwrap);
    }
    if (err != PF_Err_NONE) return err;

    VorlaParameters parameters;
    if (r.row(WHOLE_AREA).boolean) {
        parameters.rowInfoFunction = [](int) { return RowInfo{0, -1, 1.0f}; };
    } else {
        // Columns count pixels of radius from the first column's radius
        // (minRadius, or maxRadius inward).
        double const columns = size.columnsPerPixel;
        double const r0 = r.row(START_RADIUS).real * dsx;
        double const fromFirst = polar.inward ? polar.maxRadius - r0 : r0 - polar.minRadius;
        std::int32_t const start = clampTo(pixels(fromFirst * columns), pw);
        std::int32_t const end =
            r.row(INFINITE_LENGTH).boolean
                ? pw
                : clampTo(pixels(start + pixels(dsx * r.row(LENGTH).integer * columns)), pw);
        parameters.rowInfoFunction =
            sectorRows(polar, ph, start, end, r.row(DIRECTION).real, r.row(CENTRAL_ANGLE).real,
                       r.row(SOFTNESS).real, r.in_data->utils->ansi.fmod);
    }
    err = fillParameters(r, pixels(amount * size.columnsPerPixel), parameters);
    if (err != PF_Err_NONE) return err;
    {
        Vorla smear(r.in_data, r.suites, r.bpc, unwrapped->world, nullptr, &parameters);
        err = Lumora::iterate(r.in_data, r.suites, smear);
    }
    if (err != PF_Err_NONE) return err;

    WorldPtr back;
    Lumora::Rect<int> const frame = Lumora::wholeRect(r.output);
    err = Lumora::createWorld(r.in_data, r.out_data, r.suites, r.bpc, frame.right, frame.bottom, false, back);
    if (err != PF_Err_NONE) return err;
    {
        PolarBack wrapBack(r.in_data, r.suites, r.bpc, unwrapped->world, back->world, &polar);
        err = Lumora::iterate(r.in_data, r.suites, wrapBack);
    }
    if (err != PF_Err_NONE) return err;

    double const o = r.row(VORLA_OPACITY).real / 100.0;
    double const sourceOpacity = r.row(SOURCE_OPACITY).real / 100.0;
    Lumora::BlendingMode const m = Stretcher::getBlendingMode(r.row(BLENDING_MODE).integer);
    Lumora::Color<float> const transparent{0, 0, 0, 0};
    auto const blendOnto = [&r](WorldPtr const& src, Lumora::BlendingMode mode, double opacity) {
        return Lumora::blend(r.in_data, src, r.output, r.bpc, Lumora::wholeRect(src), {0, 0}, mode, opacity,
                             false);
    };
    switch (r.row(COMPOSITE_SETTINGS).integer) {
        case COMPOSITE_ON_SOURCE:
            err = sourceBelow(r, sourceOpacity);
            if (err == PF_Err_NONE) err = blendOnto(back, m, o);
            return err;
        case COMPOSITE_BEHIND_SOURCE:
            err = Lumora::fill(r.in_data, r.output, transparent);
            if (err == PF_Err_NONE) err = blendOnto(back, Lumora::BLEND_NORMAL, o);
            if (err == PF_Err_NONE) err = blendOnto(r.input, m, sourceOpacity);
            return err;
        case COMPOSITE_VORLA_ONLY:
            err = Lumora::fill(r.in_data, r.output, transparent);
            if (err == PF_Err_NONE) err = blendOnto(back, Lumora::BLEND_NORMAL, o);
            return err;
        default:
            // A value the popup cannot hold (a damaged project): the source, so
            // that no frame is reported done while left as the host handed it over.
            return Lumora::copy(r.in_data, r.input, r.output);
    }
}

}  // namespace

}  // namespace Filter

PF_Err LuSmartRender(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra,
                     ParameterValue const* values, bool skipCustomChannel) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);
    Filter::Render r{pluginId, in_data, out_data, suites, values, {}, {}, Lumora::BPC_8, skipCustomChannel};
    bool ready = false;
    PF_Err err =
        Lumora::prepareRenderWorlds(in_data, out_data, extra, suites, r.input, r.output, r.bpc, ready);
    if (err != PF_Err_NONE || !ready) return err;

    switch (r.row(Filter::SHAPE).integer) {
        case Filter::SHAPE_LINEAR: return Filter::renderLinear(r);
        case Filter::SHAPE_RADIAL: return Filter::renderRadial(r);
        default:
            // A value the popup cannot hold renders the layer unchanged, so that
            // no frame is reported done while left as the host handed it over.
            return Lumora::copy(in_data, r.input, r.output);
    }
}
