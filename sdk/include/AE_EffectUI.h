/*
 * Custom UI: the events an effect with PF_OutFlag_CUSTOM_UI receives for the
 * windows it registered with register_ui (composition, layer, effect
 * controls), and the suite that hands out a draw event's Drawbot reference.
 */
#ifndef LUMORA_SDK_AE_EFFECT_UI_H
#define LUMORA_SDK_AE_EFFECT_UI_H

#include "AE_Effect.h"
#include "DrawbotSuite.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef A_long PF_WindowType;
enum { PF_Window_NONE = -1, PF_Window_COMP = 0, PF_Window_LAYER = 1, PF_Window_EFFECT = 2 };

/* The window an event happens in; the host owns it. */
typedef struct PF_Context {
    A_u_long magic;
    PF_WindowType w_type;
    A_long reserved[4];
} PF_Context;
typedef PF_Context** PF_ContextH;

typedef A_long PF_EventType;
enum {
    PF_Event_NEW_CONTEXT = 0,
    PF_Event_ACTIVATE = 1,
    PF_Event_DO_CLICK = 2,
    PF_Event_DRAG = 3,
    PF_Event_DRAW = 4,
    PF_Event_DEACTIVATE = 5,
    PF_Event_CLOSE_CONTEXT = 6,
    PF_Event_IDLE = 7,
    PF_Event_ADJUST_CURSOR = 8,
    PF_Event_KEYDOWN = 9,
    PF_Event_MOUSE_EXITED = 10
};

typedef A_long PF_Modifiers;
#define PF_Mod_NONE 0
#define PF_Mod_CMD_CTRL_KEY 0x100
#define PF_Mod_SHIFT_KEY 0x200
#define PF_Mod_CAPS_LOCK_KEY 0x400
#define PF_Mod_OPT_ALT_KEY 0x800

/* The host's cursors, by number. */
typedef A_long PF_CursorType;
enum { PF_Cursor_NONE = 0, PF_Cursor_CUSTOM = 1, PF_Cursor_ARROW = 2, PF_Cursor_HAND = 14 };

/* Where in an effect-controls row an event happens. */
typedef A_long PF_EffectArea;
enum { PF_EA_NONE = 0, PF_EA_PARAM_TITLE = 1, PF_EA_CONTROL = 2 };

typedef A_long PF_EventInFlags;
#define PF_EI_NONE 0
#define PF_EI_DONT_DRAW 1

typedef A_long PF_EventOutFlags;
#define PF_EO_NONE 0
#define PF_EO_HANDLED_EVENT 1
#define PF_EO_ALWAYS_UPDATE 2
#define PF_EO_NEVER_UPDATE 4
#define PF_EO_UPDATE_NOW 8

/* A click, and the drag events that follow it while send_drag is set. The
 * four reference words are the effect's to keep state in from the click to
 * the last drag event. */
typedef struct PF_DoClickEventInfo {
    A_u_long when;
    PF_Point screen_point;
    A_long num_clicks;
    PF_Modifiers modifiers;
    intptr_t continue_refcon[4];
    PF_Boolean send_drag;
    PF_Boolean last_time;
    A_short reserved;
} PF_DoClickEventInfo;
typedef PF_DoClickEventInfo PF_DragEventInfo;

typedef struct PF_DrawEventInfo {
    PF_Rect update_rect;
    A_long depth;
} PF_DrawEventInfo;

typedef struct PF_AdjustCursorEventInfo {
    PF_Point screen_point;
    PF_Modifiers modifiers;
    PF_CursorType set_cursor; /* the effect sets it; PF_Cursor_NONE leaves the host's */
} PF_AdjustCursorEventInfo;

typedef union PF_EventUnion {
    PF_DoClickEventInfo do_click;
    PF_DragEventInfo drag;
    PF_DrawEventInfo draw;
    PF_AdjustCursorEventInfo adjust_cursor;
} PF_EventUnion;

/* The parameter row of the effect controls an event is about. */
typedef struct PF_EffectWindowInfo {
    PF_ParamIndex index;
    PF_EffectArea area;
    PF_Rect current_frame; /* the row's rectangle in the window */
    PF_Rect param_title_frame;
    A_long horiz_offset;
} PF_EffectWindowInfo;

/* Coordinate conversions of the window an event happens in; each converts
 * the point in place. */
typedef struct PF_EventCallbacks {
    void* refcon;
    PF_Err (*layer_to_comp)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                            PF_FixedPoint* pt);
    PF_Err (*comp_to_layer)(void* refcon, PF_ContextH context, A_long curr_time, A_long time_scale,
                            PF_FixedPoint* pt);
    PF_Err (*source_to_frame)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
    PF_Err (*frame_to_source)(void* refcon, PF_ContextH context, PF_FixedPoint* pt);
} PF_EventCallbacks;

struct PF_EventExtra {
    PF_ContextH contextH;
    PF_EventType e_type;
    PF_EventUnion u;
    PF_EffectWindowInfo effect_win;
    PF_EventCallbacks cbs;
    PF_EventInFlags evt_in_flags;
    PF_EventOutFlags evt_out_flags;
};

#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFEffectCustomUISuiteVersion1 1

typedef struct PF_EffectCustomUISuite1 {
    /* The Drawbot reference of a draw event's context; only valid during
     * that event. */
    PF_Err (*PF_GetDrawingReference)(const PF_ContextH effect_contextH, DRAWBOT_DrawRef* referenceP0);
} PF_EffectCustomUISuite1;

#define kPFEffectCustomUIOverlayThemeSuite "PF Effect Custom UI Overlay Theme Suite"
#define kPFEffectCustomUIOverlayThemeSuiteVersion1 1

typedef struct PF_EffectCustomUIOverlayThemeSuite1 {
    /* The colour the host draws its own overlays in; handles use it. */
    PF_Err (*PF_GetPreferredForegroundColor)(DRAWBOT_ColorRGBA* foreground_colorP);
} PF_EffectCustomUIOverlayThemeSuite1;

#ifdef __cplusplus
}
#endif

#endif
