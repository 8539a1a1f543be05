// State the host tests share with the test module (read through
// LuTestControlBlock()).
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectUI.h"

struct LuTestControl {
    // set by tests
    PF_Err preRenderFail = 0;  // pre-render answers this after setting its data
    bool leakArbitrary = false;
    // seen by the module
    int deleteCalls = 0;
    int setdowns = 0;
    int caughtBadAlloc = 0;
    int arbCalls[16] = {};
    A_long pluginId = 0;
    PF_Err checkoutErr = 0;
    PF_CheckoutResult checkout{};
    bool sawPreRenderData = false;
    PF_Fixed pointX = 0, pointY = 0;
    PF_Err badIdErr = 0;
    bool badIdUntouched = false;
    // parameter-UI updates (the LuTestUI variant): each UI-update command
    // counts, sees the "Mode" popup and, with uiIndex set, sends that
    // parameter's definition with uiFlags (and param_type uiType unless -1)
    // through PF_UpdateParamUI; it answers uiAnswer. With uiDuringRender the
    // smart render tries the same and keeps the result in renderUIErr.
    int uiUpdates = 0;
    A_long uiSawMode = 0;
    int uiIndex = 0;
    PF_ParamUIFlags uiFlags = 0;
    PF_ParamType uiType = -1;
    PF_Err uiErr = 0;
    PF_Err uiAnswer = 0;
    bool uiDuringRender = false;
    PF_Err renderUIErr = 0;
    // clicks and drags in the composition and layer windows: the screen
    // point converted to the layer (frame to source, then composition to
    // layer in a composition window) with the last callback's error, the
    // "Center" value and the change flags of "Amount" as the event got them,
    // and the layer point back to the window (source to frame, through the
    // composition first in a composition window).
    // With writeIndex set, a click or drag writes writeValue into that
    // parameter and marks it changed; with askDrag a click asks for drags
    // (reference word 0 = 77); a drag counts and keeps word 0 and last_time.
    PF_FixedPoint layerPoint{};
    PF_Err convertErr = 0;
    PF_FixedPoint backToFrame{};  // layerPoint converted back to the window
    PF_Fixed sawCenterX = 0, sawCenterY = 0;
    A_long sawChangeFlags = -1;
    int writeIndex = 0;
    PF_ParamDefUnion writeValue{};
    bool askDrag = false;
    int drags = 0;
    intptr_t sawRefcon = 0;
    PF_Boolean sawLastTime = 0;
    // worlds the smart render got: {origin_x, origin_y, width, height}
    A_long inPlace[4] = {};
    A_long outPlace[4] = {};
    // custom-UI events: the last one seen; a draw event draws one of each
    // Drawbot thing (a pen left unreleased when leakPen)
    bool leakPen = false;
    int events = 0;
    PF_EventType lastEvent = -1;
    PF_WindowType lastWindow = PF_Window_NONE;
    PF_ParamIndex lastIndex = 0;
    PF_Rect lastFrame{};
    PF_Err drawErr = 0;
    DRAWBOT_SurfaceRef keptSurface = nullptr;  // a reference kept past its event
    DRAWBOT_PathRef keptPath = nullptr;
};
