/*
 * Converts points between layer, composition and frame coordinates through the event's callbacks.
 * The PF_FixedPoint functions convert in place: Source2FramePoint adds the layer-to-comp step only
 * in a composition window, and Frame2SourcePoint undoes the steps in reverse order. The PF_Point
 * functions pass integer points through a caller-supplied 16.16 scratch point, which still holds
 * the converted fixed value afterwards.
 */
#include "lumora/custom_ui/frame_func.h"

#include "lumora/custom_ui/fixed_point.h"

namespace Lumora {

namespace {

// The window type is read through the event's context handle, so contextH must be valid for every
// function here.
bool inCompWindow(PF_EventExtra const* extra) { return (*extra->contextH)->w_type == PF_Window_COMP; }

PF_Err layerToComp(PF_InData* in_data, PF_EventExtra* extra, PF_FixedPoint* p) {
    return extra->cbs.layer_to_comp(extra->cbs.refcon, extra->contextH, in_data->current_time,
                                    static_cast<A_long>(in_data->time_scale), p);
}

PF_Err compToLayer(PF_InData* in_data, PF_EventExtra* extra, PF_FixedPoint* p) {
    return extra->cbs.comp_to_layer(extra->cbs.refcon, extra->contextH, in_data->current_time,
                                    static_cast<A_long>(in_data->time_scale), p);
}

PF_Err sourceToFrame(PF_EventExtra* extra, PF_FixedPoint* p) {
    return extra->cbs.source_to_frame(extra->cbs.refcon, extra->contextH, p);
}

PF_Err frameToSource(PF_EventExtra* extra, PF_FixedPoint* p) {
    return extra->cbs.frame_to_source(extra->cbs.refcon, extra->contextH, p);
}

// Loads the scratch point with `in` in 16.16, runs `convert` on it and
// stores its whole part in `out`.
template <class Convert>
void integerConversion(PF_Point const* in, PF_Point* out, PF_FixedPoint* scratch, Convert convert) {
    scratch->x = fixedFromInt(in->h);
    scratch->y = fixedFromInt(in->v);
    convert(scratch);
    out->h = intFromFixed(scratch->x);
    out->v = intFromFixed(scratch->y);
}

}  // namespace

PF_Err Source2FramePoint(PF_InData* in_data, PF_EventExtra* extra, PF_FixedPoint* point) {
    // Layer to comp must come before source to frame; Frame2SourcePoint reverses both the steps
    // and their order.
    if (inCompWindow(extra)) layerToComp(in_data, extra, point);
    return sourceToFrame(extra, point);
}

PF_Err Frame2SourcePoint(PF_InData* in_data, PF_EventExtra* extra, PF_FixedPoint* point) {
    PF_Err const err = frameToSource(extra, point);
    // Outside a composition window only the frame step applies, and its error is what is returned.
    if (!inCompWindow(extra)) return err;
    return compToLayer(in_data, extra, point);
}

void Layer2CompFrame(PF_InData* in_data, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                     PF_FixedPoint* scratch) {
    // Unlike Source2FramePoint, this always applies the layer-to-comp step, whatever window the
    // event came from.
    integerConversion(in, out, scratch, [&](PF_FixedPoint* p) {
        layerToComp(in_data, extra, p);
        sourceToFrame(extra, p);
    });
}

void LayerFrame2Layer(PF_InData* /*in_data*/, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                      PF_FixedPoint* scratch) {
    integerConversion(in, out, scratch, [&](PF_FixedPoint* p) { frameToSource(extra, p); });
}

void Layer2LayerFrame(PF_InData* /*in_data*/, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                      PF_FixedPoint* scratch) {
    integerConversion(in, out, scratch, [&](PF_FixedPoint* p) { sourceToFrame(extra, p); });
}

void CompFrame2Layer(PF_InData* in_data, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                     PF_FixedPoint* scratch) {
    // The exact inverse of Layer2CompFrame: frame to source first, then comp to layer.
    integerConversion(in, out, scratch, [&](PF_FixedPoint* p) {
        frameToSource(extra, p);
        compToLayer(in_data, extra, p);
    });
}

}  // namespace Lumora
