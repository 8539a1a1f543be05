// What the stretch and smear handles share to draw and to follow the mouse:
// one draw event's Drawbot set-up with its five pens, open polylines and
// circles in layer pixels converted to the window, the hit radius, the mouse
// in layer pixels, the drag record, and the event dispatch by Shape.
#pragma once

#include "AEFX_DrawbotHelper.h"
#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectUI.h"
#include "handles/Geometry.h"
#include "lumora/custom_ui/frame_func.h"

#include <deque>
#include <vector>

namespace UI {

using FrameFunc = Lumora::FrameFunc;

// Drawbot pens of the overlays: the theme's foreground colour at full, half
// and a fifth of its alpha, red and green.
enum class Pen { A, B, C, RED, GREEN };
inline constexpr int PEN_COUNT = 5;
inline constexpr float PEN_WIDTH = 2.5f;
inline constexpr float FAINT_PEN_WIDTH = 2.0f;  // pen C
inline constexpr float HALF_ALPHA = 0.5f;       // pen B
inline constexpr float FAINT_ALPHA = 0.2f;      // pen C

// The distance from a Bezier quarter circle's ends to their control points,
// per unit of radius: 4 (sqrt 2 - 1) / 3.
inline constexpr double CIRCLE_KAPPA = 4.0 * 0.41421356237309515 / 3.0;
// A handle is hit within this many window pixels.
inline constexpr double HIT_PIXELS = 5.0;

// One open polyline through `points` (layer pixels) stroked with `pen`.
// Once a path call fails no further point is added and nothing is stroked;
// the path is released whatever happened. Answers the first error.
PF_Err DrawLine(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_EventExtra* extra, DRAWBOT_Suites& drawbot,
                DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier, DRAWBOT_PenRef pen,
                std::vector<Vec> const& points);
// A circle as four cubic Bezier quarters, closed on its first point.
PF_Err DrawCircle(PF_InData* in_data, AEGP_SuiteHandler& suites, PF_EventExtra* extra,
                  DRAWBOT_Suites& drawbot, DRAWBOT_SurfaceRef surface, DRAWBOT_SupplierRef supplier,
                  DRAWBOT_PenRef pen, Vec centre, double radius);

// Layer pixels per window pixel along the window's x axis: the distance
// between the window points (0, 0) and (1, 0) after `convert`.
double calculateScale(PF_InData* in_data, PF_EventExtra* extra, FrameFunc convert);

// One draw event's drawing. The constructor acquires the Drawbot suites,
// takes the event's drawing reference, its surface and supplier, the theme
// colour and the pens; every later step is skipped once one has failed.
// Without a drawing reference nothing is drawn and nothing fails.
class Canvas {
public:
    Canvas(PF_InData* in_data, PF_OutData* out_data, PF_EventExtra* extra);
    ~Canvas();
    Canvas(Canvas const&) = delete;
    Canvas& operator=(Canvas const&) = delete;

    void line(Pen pen, std::vector<Vec> const& points);
    void circle(Pen pen, Vec centre, double radius);
    // Releases the pens and the suites; answers the first error (a release
    // error only when nothing failed before).
    PF_Err finish();

private:
    void setUp();
    bool drawing() const { return err_ == PF_Err_NONE && surface_ != nullptr; }

    PF_InData* in_;
    PF_OutData* out_;
    PF_EventExtra* extra_;
    AEGP_SuiteHandler suites_;
    DRAWBOT_Suites drawbot_{};
    bool acquired_ = false;
    bool finished_ = false;
    PF_Err err_ = PF_Err_NONE;
    DRAWBOT_SurfaceRef surface_ = nullptr;
    DRAWBOT_SupplierRef supplier_ = nullptr;
    std::deque<DrawbotObject> pens_;  // in Pen order
};

// The mouse of a click or drag event in layer pixels: the screen point
// through `convert`, read from its 16.16 result.
Vec mouseInLayer(PF_InData* in_data, PF_EventExtra* extra, FrameFunc convert);

// The drag record in the click's reference words: [0] the handle id, [1]
// and [2] the last mouse position (16.16 layer pixels), [3] 0.
void startDrag(PF_EventExtra* extra, int id, Vec mouse);
int dragId(PF_EventExtra const* extra);
Vec lastMouse(PF_EventExtra const* extra);
// After every drag event: the mouse becomes the last position; the last
// event of the drag clears the id and the send-drag flag.
void endDragEvent(PF_EventExtra* extra, Vec mouse);

// A shape's overlay: draws it, hit-tests a click (true on a hit, with the
// drag started), follows a drag.
struct ShapeUI {
    PF_Err (*draw)(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, PF_EventExtra*);
    bool (*click)(PF_InData*, PF_OutData*, PF_ParamDef**, FrameFunc, PF_EventExtra*);
    bool (*drag)(PF_InData*, PF_OutData*, PF_ParamDef**, FrameFunc, PF_EventExtra*);
};

// The window an event happens in (PF_Window_NONE without a context).
PF_WindowType windowOf(PF_EventExtra const* extra);
// The mouse converter of a window: LayerFrame2Layer in a layer window,
// CompFrame2Layer in a composition window, none elsewhere.
FrameFunc converterFor(PF_WindowType window);

// The overlay of `shape` (null: that Shape has none).
using ShapeChoice = ShapeUI const* (*)(PF_ParamDef** params);

// Event dispatch of both effects' handles: draw, click (one whose send-drag
// flag is already set is a drag), drag; the effect controls and other
// events are left alone, and so is an event without its record or values.
PF_Err DoDraw(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, PF_EventExtra*, ShapeUI const* shape);
PF_Err DoClick(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, PF_EventExtra*, ShapeUI const* shape);
PF_Err DoDrag(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, PF_EventExtra*, ShapeUI const* shape);
PF_Err dispatchEvent(PF_InData*, PF_OutData*, PF_ParamDef**, PF_LayerDef*, PF_EventExtra*, ShapeChoice shape);

// Writing dragged values: clamped to the control's valid range (NaN leaves
// the value as it is) and marked changed.
void writeFloat(PF_ParamDef* def, double value);
void writeSlider(PF_ParamDef* def, double value);  // rounded half up, as int(v + 0.5)
void writeAngle(PF_ParamDef* def, PF_Fixed value);
void writePoint(PF_ParamDef* def, Vec value);

}  // namespace UI
