// Points between the effect's layer and the window a custom-UI event happens
// in, through the conversion callbacks the event carries. In a composition
// window the layer is placed in its composition first; in a layer window the
// window shows the layer itself.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectUI.h"

namespace Lumora {

// The type of the integer conversions: `in` converted into `out` (window or
// layer pixels, rounded towards minus infinity), the precise 16.16 result in
// `scratch`. `in` and `out` may be one object. Callback errors are not
// reported.
using FrameFunc = void (*)(PF_InData* in_data, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                           PF_FixedPoint* scratch);

// A layer point to the window, in place: in a composition window through the
// composition first (that error is not kept). Answers the last callback's
// error.
PF_Err Source2FramePoint(PF_InData* in_data, PF_EventExtra* extra, PF_FixedPoint* point);
// A window point to the layer, in place: in a composition window back through
// the composition after. Answers the last callback's error.
PF_Err Frame2SourcePoint(PF_InData* in_data, PF_EventExtra* extra, PF_FixedPoint* point);

// Whatever the window: layer to composition, then to the window.
void Layer2CompFrame(PF_InData* in_data, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                     PF_FixedPoint* scratch);
// A layer window's point to the layer.
void LayerFrame2Layer(PF_InData* in_data, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                      PF_FixedPoint* scratch);
// A layer point to the layer window.
void Layer2LayerFrame(PF_InData* in_data, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                      PF_FixedPoint* scratch);
// A composition window's point to the composition, then to the layer.
void CompFrame2Layer(PF_InData* in_data, PF_EventExtra* extra, PF_Point const* in, PF_Point* out,
                     PF_FixedPoint* scratch);

}  // namespace Lumora
