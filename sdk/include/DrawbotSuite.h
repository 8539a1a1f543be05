/*
 * Drawbot: the host's drawing interface for custom UI. A drawing reference
 * (from the custom UI suite, valid for one draw event) leads to a supplier,
 * which makes pens, brushes, fonts and paths, and a surface, which draws
 * with them. Objects made by the supplier are given back with ReleaseObject.
 */
#ifndef LUMORA_SDK_DRAWBOT_SUITE_H
#define LUMORA_SDK_DRAWBOT_SUITE_H

#include "AE_Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Drawbot error codes share the PF_Err numbering, so a Drawbot result can be returned straight
   through as a PF_Err, as DrawbotObject::release does with PF_Err_NONE. */
typedef A_long DRAWBOT_Err; /* PF_Err values */
typedef A_u_short DRAWBOT_UTF16Char;
typedef A_Boolean DRAWBOT_Boolean;

/* Each reference kind is a pointer to its own incomplete struct, so a draw reference, supplier and
   surface cannot be passed for one another without a cast. */
typedef struct _DRAWBOT_DrawRefOpaque* DRAWBOT_DrawRef;
typedef struct _DRAWBOT_SupplierOpaque* DRAWBOT_SupplierRef;
typedef struct _DRAWBOT_SurfaceOpaque* DRAWBOT_SurfaceRef;
/* Every object the supplier makes is an object reference. */
typedef struct _DRAWBOT_ObjectOpaque* DRAWBOT_ObjectRef;
/* Pens, brushes, fonts and paths are all the same type, so the compiler will not catch a pen
   passed where a brush is wanted; in exchange, ReleaseObject and DrawbotObject take any of them. */
typedef DRAWBOT_ObjectRef DRAWBOT_PenRef;
typedef DRAWBOT_ObjectRef DRAWBOT_BrushRef;
typedef DRAWBOT_ObjectRef DRAWBOT_FontRef;
typedef DRAWBOT_ObjectRef DRAWBOT_PathRef;

typedef struct DRAWBOT_ColorRGBA {
    float red, green, blue, alpha; /* 0..1 */
} DRAWBOT_ColorRGBA;

typedef struct DRAWBOT_PointF32 {
    float x, y;
} DRAWBOT_PointF32;

/* Width and height are extents rather than far edges: left 10, top 5, width 20, height 8 covers x
   10..30 and y 5..13. */
typedef struct DRAWBOT_RectF32 {
    float left, top, width, height;
} DRAWBOT_RectF32;

/* Places the string drawn by DrawString relative to its origin point. */
typedef A_long DRAWBOT_TextAlignment;
enum { kDRAWBOT_TextAlignment_Left = 0, kDRAWBOT_TextAlignment_Center = 1, kDRAWBOT_TextAlignment_Right = 2 };

/* How a string wider than its truncation width is shortened. */
typedef A_long DRAWBOT_TextTruncation;
enum {
    kDRAWBOT_TextTruncation_None = 0,
    kDRAWBOT_TextTruncation_EndEllipsis = 1,
    kDRAWBOT_TextTruncation_PathEllipsis = 2
};

/* Applied to a surface through SetAntiAliasPolicy. */
typedef A_long DRAWBOT_AntiAliasPolicy;
enum {
    kDRAWBOT_AntiAliasPolicy_None = 0,
    kDRAWBOT_AntiAliasPolicy_Medium = 1,
    kDRAWBOT_AntiAliasPolicy_High = 2
};

/* FillPath's rule for overlapping subpaths: a rectangle added inside another in the same path is
   left as a hole under even-odd, while winding fills it when both run the same direction. */
typedef A_long DRAWBOT_FillType;
enum { kDRAWBOT_FillType_EvenOdd = 0, kDRAWBOT_FillType_Winding = 1 };

/* Each suite's quoted name goes with its version number in the basic suite's AcquireSuite and
   ReleaseSuite. */
#define kDRAWBOT_DrawSuite "DRAWBOT Draw Suite"
#define kDRAWBOT_DrawSuite_Version1 1

/* Both calls start from the drawing reference of the current draw event. */
typedef struct DRAWBOT_DrawbotSuite1 {
    DRAWBOT_Err (*GetSupplier)(DRAWBOT_DrawRef drawRef, DRAWBOT_SupplierRef* supplierP);
    DRAWBOT_Err (*GetSurface)(DRAWBOT_DrawRef drawRef, DRAWBOT_SurfaceRef* surfaceP);
} DRAWBOT_DrawbotSuite1;

#define kDRAWBOT_SupplierSuite "DRAWBOT Supplier Suite"
#define kDRAWBOT_SupplierSuite_Version1 1

/* Every New call hands back an object the caller owns until it passes it to ReleaseObject. */
typedef struct DRAWBOT_SupplierSuite1 {
    DRAWBOT_Err (*NewPen)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color, float size,
                          DRAWBOT_PenRef* penP);
    DRAWBOT_Err (*NewBrush)(DRAWBOT_SupplierRef supplier, const DRAWBOT_ColorRGBA* color,
                            DRAWBOT_BrushRef* brushP);
    DRAWBOT_Err (*SupportsText)(DRAWBOT_SupplierRef supplier, DRAWBOT_Boolean* supportsTextP);
    /* The value can be passed straight to NewDefaultFont as its size. */
    DRAWBOT_Err (*GetDefaultFontSize)(DRAWBOT_SupplierRef supplier, float* sizeP);
    DRAWBOT_Err (*NewDefaultFont)(DRAWBOT_SupplierRef supplier, float size, DRAWBOT_FontRef* fontP);
    DRAWBOT_Err (*NewPath)(DRAWBOT_SupplierRef supplier, DRAWBOT_PathRef* pathP);
    /* Takes any object the supplier made; each object is given back exactly once. */
    DRAWBOT_Err (*ReleaseObject)(DRAWBOT_ObjectRef object);
} DRAWBOT_SupplierSuite1;

#define kDRAWBOT_SurfaceSuite "DRAWBOT Surface Suite"
#define kDRAWBOT_SurfaceSuite_Version1 1

typedef struct DRAWBOT_SurfaceSuite1 {
    /* Push and pop calls pair up, so state changes made between them are undone at the pop. */
    DRAWBOT_Err (*PushStateStack)(DRAWBOT_SurfaceRef surface);
    DRAWBOT_Err (*PopStateStack)(DRAWBOT_SurfaceRef surface);
    DRAWBOT_Err (*PaintRect)(DRAWBOT_SurfaceRef surface, const DRAWBOT_ColorRGBA* color,
                             const DRAWBOT_RectF32* rect);
    DRAWBOT_Err (*FillPath)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_PathRef path,
                            DRAWBOT_FillType fillType);
    DRAWBOT_Err (*StrokePath)(DRAWBOT_SurfaceRef surface, DRAWBOT_PenRef pen, DRAWBOT_PathRef path);
    /* Draws `string` (NUL-terminated UTF-16) with its baseline starting at
     * origin, aligned and shortened to truncationWidth as asked. */
    DRAWBOT_Err (*DrawString)(DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush, DRAWBOT_FontRef font,
                              const DRAWBOT_UTF16Char* string, const DRAWBOT_PointF32* originP,
                              DRAWBOT_TextAlignment alignment, DRAWBOT_TextTruncation truncation,
                              float truncationWidth);
    DRAWBOT_Err (*SetAntiAliasPolicy)(DRAWBOT_SurfaceRef surface, DRAWBOT_AntiAliasPolicy policy);
    DRAWBOT_Err (*Flush)(DRAWBOT_SurfaceRef surface);
} DRAWBOT_SurfaceSuite1;

#define kDRAWBOT_PathSuite "DRAWBOT Path Suite"
#define kDRAWBOT_PathSuite_Version1 1

/* Works on a path from NewPath; BezierTo draws a cubic curve with (x1, y1) and (x2, y2) as control
   points, ending at (x3, y3). */
typedef struct DRAWBOT_PathSuite1 {
    DRAWBOT_Err (*MoveTo)(DRAWBOT_PathRef path, float x, float y);
    DRAWBOT_Err (*LineTo)(DRAWBOT_PathRef path, float x, float y);
    DRAWBOT_Err (*BezierTo)(DRAWBOT_PathRef path, float x1, float y1, float x2, float y2, float x3, float y3);
    DRAWBOT_Err (*AddRect)(DRAWBOT_PathRef path, const DRAWBOT_RectF32* rect);
    DRAWBOT_Err (*Close)(DRAWBOT_PathRef path);
} DRAWBOT_PathSuite1;

#ifdef __cplusplus
}
#endif

#endif
