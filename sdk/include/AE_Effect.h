/*
 * Effect plug-in interface of the compositing host: basic types, the command
 * protocol, in/out data, parameter definitions and pixel worlds.
 *
 * These are Lumora's own declarations of the interface the host offers. Host
 * (our lumora_host library) and effect modules are built from this one header,
 * so the layouts below are the contract between the two.
 */
#ifndef LUMORA_SDK_AE_EFFECT_H
#define LUMORA_SDK_AE_EFFECT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- basic types ------------------------------------------------------- */

typedef int32_t A_long;
typedef uint32_t A_u_long;
typedef int16_t A_short;
typedef uint16_t A_u_short;
typedef char A_char;
typedef uint8_t A_u_char;
typedef uint8_t A_Boolean;
typedef int64_t A_longlong;
typedef uint64_t A_u_longlong;
typedef double A_FpLong;
typedef float A_FpShort;
typedef A_long A_Err;

typedef A_long PF_Err;
typedef A_long PF_Cmd;
typedef A_long PF_Fixed; /* 16.16 fixed point */
typedef A_u_char PF_Boolean;
typedef double PF_FpLong;
typedef float PF_FpShort;
typedef A_long PF_ParamIndex;
typedef A_long PF_ParamValue;

#define PF_Fixed_ONE 65536

typedef struct A_Time {
    A_long value;
    A_u_long scale;
} A_Time;

/* Opaque reference to one applied effect; the host hands it to every call. */
typedef struct _PF_PrivateEffectRef* PF_ProgPtr;

/* A host handle: a pointer to the host's master pointer of the block. Lock a
 * handle to get a stable address of its block. */
typedef void** PF_Handle;
typedef PF_Handle PF_ArbitraryH;

/* ---- errors ------------------------------------------------------------ */

enum {
    PF_Err_NONE = 0,
    PF_Err_OUT_OF_MEMORY = 4,
    PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
    PF_Err_INVALID_INDEX = 513,
    PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
    PF_Err_INVALID_CALLBACK = 515,
    PF_Err_BAD_CALLBACK_PARAM = 516,
    PF_Interrupt_CANCEL = 517,
    PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518
};

/* ---- commands ---------------------------------------------------------- */

enum {
    PF_Cmd_ABOUT = 0,
    PF_Cmd_GLOBAL_SETUP = 1,
    PF_Cmd_UNUSED_0 = 2,
    PF_Cmd_GLOBAL_SETDOWN = 3,
    PF_Cmd_PARAMS_SETUP = 4,
    PF_Cmd_SEQUENCE_SETUP = 5,
    PF_Cmd_SEQUENCE_RESETUP = 6,
    PF_Cmd_SEQUENCE_FLATTEN = 7,
    PF_Cmd_SEQUENCE_SETDOWN = 8,
    PF_Cmd_DO_DIALOG = 9,
    PF_Cmd_FRAME_SETUP = 10,
    PF_Cmd_RENDER = 11,
    PF_Cmd_FRAME_SETDOWN = 12,
    PF_Cmd_USER_CHANGED_PARAM = 13,
    PF_Cmd_UPDATE_PARAMS_UI = 14,
    PF_Cmd_EVENT = 15,
    PF_Cmd_GET_EXTERNAL_DEPENDENCIES = 16,
    PF_Cmd_COMPLETELY_GENERAL = 17,
    PF_Cmd_QUERY_DYNAMIC_FLAGS = 18,
    PF_Cmd_AUDIO_RENDER = 19,
    PF_Cmd_AUDIO_SETUP = 20,
    PF_Cmd_AUDIO_SETDOWN = 21,
    PF_Cmd_ARBITRARY_CALLBACK = 22,
    PF_Cmd_SMART_PRE_RENDER = 23,
    PF_Cmd_SMART_RENDER = 24
};

/* ---- out flags ----------------------------------------------------------- */

typedef A_long PF_OutFlags;
typedef A_long PF_OutFlags2;

#define PF_OutFlag_NONE 0
#define PF_OutFlag_DISPLAY_ERROR_MESSAGE (1L << 9)
#define PF_OutFlag_CUSTOM_UI (1L << 15)
#define PF_OutFlag_REFRESH_UI (1L << 17)
#define PF_OutFlag_DEEP_COLOR_AWARE (1L << 25)
#define PF_OutFlag_SEND_UPDATE_PARAMS_UI (1L << 26)

#define PF_OutFlag2_NONE 0
#define PF_OutFlag2_SUPPORTS_SMART_RENDER (1L << 10)
#define PF_OutFlag2_FLOAT_COLOR_AWARE (1L << 12)

/* ---- geometry and pixels ----------------------------------------------- */

typedef struct PF_Rect {
    A_long left, top, right, bottom; /* right and bottom exclusive */
} PF_Rect;
typedef PF_Rect PF_LRect;
typedef PF_Rect PF_UnionableRect;

typedef struct PF_Point {
    A_long h, v;
} PF_Point;

typedef struct PF_FixedPoint {
    PF_Fixed x, y;
} PF_FixedPoint;

typedef struct PF_RationalScale {
    A_long num;
    A_u_long den;
} PF_RationalScale;

typedef struct PF_FloatMatrix {
    PF_FpLong mat[3][3];
} PF_FloatMatrix;

/* Every pixel type stores its channels as alpha, red, green, blue. Host
 * 16-bit white is 32768; float white is 1.0 and float colour may exceed it. */
typedef struct PF_Pixel {
    A_u_char alpha, red, green, blue;
} PF_Pixel;
typedef PF_Pixel PF_Pixel8;
typedef PF_Pixel PF_UnionablePixel;

typedef struct PF_Pixel16 {
    A_u_short alpha, red, green, blue;
} PF_Pixel16;

typedef struct PF_PixelFloat {
    PF_FpShort alpha, red, green, blue;
} PF_PixelFloat;
typedef PF_PixelFloat PF_Pixel32;

#define PF_MAX_CHAN8 255
#define PF_MAX_CHAN16 32768

typedef PF_Pixel* PF_PixelPtr;

typedef A_long PF_PixelFormat;
enum {
    PF_PixelFormat_ARGB32 = 0x38626761,  /* 'agb8' */
    PF_PixelFormat_ARGB64 = 0x36316761,  /* 'ag16' */
    PF_PixelFormat_ARGB128 = 0x32336761, /* 'ag32' */
    PF_PixelFormat_INVALID = 0x444c4142  /* 'BALD' */
};

typedef A_long PF_WorldFlags;
#define PF_WorldFlag_DEEP 1L
#define PF_WorldFlag_WRITEABLE 2L

/* A pixel buffer. `data` points at the top-left pixel, rows are `rowbytes`
 * apart (never assume width times pixel size). `origin_x/y` place the world
 * in the layer's coordinate frame. `reserved0` belongs to the host. */
typedef struct PF_LayerDef {
    void* reserved0;
    void* reserved1;
    PF_WorldFlags world_flags;
    PF_PixelPtr data;
    A_long rowbytes;
    A_long width;
    A_long height;
    PF_UnionableRect extent_hint;
    void* platform_ref;
    A_long reserved_long1;
    void* reserved_long4;
    PF_RationalScale pix_aspect_ratio;
    void* reserved_long2;
    A_long origin_x;
    A_long origin_y;
    A_long reserved_long3;
    A_long dephault; /* layer parameter default: PF_LayerDefault_* */
} PF_LayerDef;
typedef PF_LayerDef PF_EffectWorld;

#define PF_LayerDefault_MYSELF (-1)
#define PF_LayerDefault_NONE 0

/* ---- parameters ---------------------------------------------------------- */

typedef A_long PF_ParamType;
enum {
    PF_Param_RESERVED = -1,
    PF_Param_LAYER = 0,
    PF_Param_SLIDER = 1,
    PF_Param_FIX_SLIDER = 2,
    PF_Param_ANGLE = 3,
    PF_Param_CHECKBOX = 4,
    PF_Param_COLOR = 5,
    PF_Param_POINT = 6,
    PF_Param_POPUP = 7,
    PF_Param_CUSTOM = 8,
    PF_Param_NO_DATA = 9,
    PF_Param_FLOAT_SLIDER = 10,
    PF_Param_ARBITRARY_DATA = 11,
    PF_Param_PATH = 12,
    PF_Param_GROUP_START = 13,
    PF_Param_GROUP_END = 14
};

typedef A_long PF_ParamFlags;
#define PF_ParamFlag_RESERVED1 (1L << 0)
#define PF_ParamFlag_CANNOT_TIME_VARY (1L << 1)
#define PF_ParamFlag_CANNOT_INTERP (1L << 2)
#define PF_ParamFlag_COLLAPSE_TWIRLY (1L << 5)
#define PF_ParamFlag_SUPERVISE (1L << 6)

typedef A_long PF_ParamUIFlags;
#define PF_PUI_NONE 0
#define PF_PUI_TOPIC (1L << 0)
#define PF_PUI_CONTROL (1L << 1)
#define PF_PUI_STD_CONTROL_ONLY (1L << 2)
#define PF_PUI_NO_ECW_UI (1L << 3)
#define PF_PUI_ECW_SEPARATOR (1L << 4)
#define PF_PUI_DISABLED (1L << 5)

typedef A_short PF_ValueDisplayFlags;
#define PF_ValueDisplayFlag_NONE 0
#define PF_ValueDisplayFlag_PERCENT 1
#define PF_ValueDisplayFlag_PIXEL 2

#define PF_MAX_EFFECT_PARAM_NAME_LEN 31
#define PF_MAX_PARAM_VALUE_LEN 31
#define PF_MAX_PARAM_DESCRIPTION_LEN 31
#define PF_MAX_EFFECT_MSG_LEN 255
#define PF_MAX_EFFECT_NAME_LEN 31

/* The value of every integer-valued control (slider, angle, checkbox, popup)
 * is the int32 at offset 0 of the parameter union: code that reads "the
 * value" of such a control may read it without knowing the control type. */

typedef struct PF_SliderDef {
    PF_ParamValue value;
    A_char value_str[PF_MAX_PARAM_VALUE_LEN + 1];
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    PF_ParamValue valid_min, valid_max;
    PF_ParamValue slider_min, slider_max;
    PF_ParamValue dephault;
} PF_SliderDef;

typedef struct PF_AngleDef {
    PF_Fixed value; /* degrees, 16.16 */
    PF_Fixed dephault;
    PF_Fixed valid_min, valid_max;
} PF_AngleDef;

typedef struct PF_CheckBoxDef {
    PF_ParamValue value;
    PF_ParamValue dephault;
    A_char reserved;
    A_char reserved1;
    A_short reserved2;
    union {
        const A_char* nameptr;
    } u;
} PF_CheckBoxDef;

typedef struct PF_ColorDef {
    PF_UnionablePixel value;
    PF_UnionablePixel dephault;
} PF_ColorDef;

typedef struct PF_PointDef {
    PF_Fixed x_value; /* layer pixels, 16.16 */
    PF_Fixed y_value;
    A_char reserved[3];
    PF_Boolean restrict_bounds;
    PF_Fixed x_dephault; /* percent of the layer size, 16.16 */
    PF_Fixed y_dephault;
} PF_PointDef;

typedef struct PF_PopupDef {
    PF_ParamValue value; /* 1-based */
    A_short num_choices;
    A_short dephault;
    union {
        const A_char* namesptr; /* items joined by '|'; "(-" is a separator */
    } u;
} PF_PopupDef;

typedef struct PF_FloatSliderDef {
    PF_FpLong value;
    PF_FpLong phase;
    A_char value_desc[PF_MAX_PARAM_DESCRIPTION_LEN + 1];
    PF_FpShort valid_min, valid_max;
    PF_FpShort slider_min, slider_max;
    PF_FpShort dephault;
    A_short precision;
    PF_ValueDisplayFlags display_flags;
    A_long fs_flags;
    PF_FpShort curve_tolerance;
    PF_Boolean useExponent;
    A_char reserved[3];
    PF_FpShort exponent;
} PF_FloatSliderDef;

typedef struct PF_ArbitraryDef {
    A_short id;
    A_short pad;
    PF_ArbitraryH dephault;
    PF_ArbitraryH value;
    void* refconPV;
} PF_ArbitraryDef;

typedef A_long PF_PathID;
typedef struct PF_PathDef {
    PF_PathID path_id;
    A_long reserved0;
    A_long dephault;
} PF_PathDef;

typedef union PF_ParamDefUnion {
    PF_LayerDef ld;
    PF_SliderDef sd;
    PF_AngleDef ad;
    PF_CheckBoxDef bd;
    PF_ColorDef cd;
    PF_PointDef td;
    PF_PopupDef pd;
    PF_FloatSliderDef fs_d;
    PF_ArbitraryDef arb_d;
    PF_PathDef path_d;
} PF_ParamDefUnion;

/* In the parameters of a custom-UI event uu holds change flags, not the id:
 * the effect sets PF_ChangeFlag_CHANGED_VALUE on every value it wrote, and the
 * host takes those values. */
typedef A_long PF_ChangeFlags;
#define PF_ChangeFlag_NONE 0
#define PF_ChangeFlag_CHANGED_VALUE (1L << 0)

typedef struct PF_ParamDef {
    union {
        A_long id; /* the parameter's stable id */
        A_long change_flags;
    } uu;
    PF_ParamUIFlags ui_flags;
    A_short ui_width;
    A_short ui_height;
    PF_ParamType param_type;
    A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
    PF_ParamFlags flags;
    A_long unused;
    PF_ParamDefUnion u;
} PF_ParamDef;
typedef PF_ParamDef* PF_ParamDefPtr;
typedef PF_ParamDef** PF_ParamList;

/* ---- custom UI registration ---------------------------------------------- */

typedef A_long PF_CustomEventFlags;
#define PF_CustomEFlag_NONE 0
#define PF_CustomEFlag_COMP (1L << 0)
#define PF_CustomEFlag_LAYER (1L << 1)
#define PF_CustomEFlag_EFFECT (1L << 2)
#define PF_CustomEFlag_PREVIEW (1L << 3)

typedef struct PF_CustomUIInfo {
    A_long reserved;
    PF_CustomEventFlags events;
    A_long comp_ui_width, comp_ui_height, comp_ui_alignment;
    A_long layer_ui_width, layer_ui_height, layer_ui_alignment;
    A_long preview_ui_width, preview_ui_height, preview_ui_alignment;
} PF_CustomUIInfo;

/* ---- compositing ----------------------------------------------------------- */

typedef A_long PF_TransferMode;
enum {
    PF_Xfer_NONE = -1,
    PF_Xfer_COPY = 0,
    PF_Xfer_BEHIND = 1,
    PF_Xfer_IN_FRONT = 2,
    PF_Xfer_DISSOLVE = 3,
    PF_Xfer_ADD = 4,
    PF_Xfer_MULTIPLY = 5,
    PF_Xfer_SCREEN = 6,
    PF_Xfer_OVERLAY = 7,
    PF_Xfer_SOFT_LIGHT = 8,
    PF_Xfer_HARD_LIGHT = 9,
    PF_Xfer_DARKEN = 10,
    PF_Xfer_LIGHTEN = 11,
    PF_Xfer_DIFFERENCE = 12,
    PF_Xfer_HUE = 13,
    PF_Xfer_SATURATION = 14,
    PF_Xfer_COLOR = 15,
    PF_Xfer_LUMINOSITY = 16,
    PF_Xfer_MULTIPLY_ALPHA = 17,
    PF_Xfer_MULTIPLY_ALPHA_LUMA = 18,
    PF_Xfer_MULTIPLY_NOT_ALPHA = 19,
    PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA = 20,
    PF_Xfer_ADDITIVE_PREMUL = 21,
    PF_Xfer_ALPHA_ADD = 22,
    PF_Xfer_COLOR_DODGE = 23,
    PF_Xfer_COLOR_BURN = 24,
    PF_Xfer_EXCLUSION = 25,
    PF_Xfer_DIFFERENCE2 = 26,
    PF_Xfer_COLOR_DODGE2 = 27,
    PF_Xfer_COLOR_BURN2 = 28,
    PF_Xfer_LINEAR_DODGE = 29,
    PF_Xfer_LINEAR_BURN = 30,
    PF_Xfer_LINEAR_LIGHT = 31,
    PF_Xfer_VIVID_LIGHT = 32,
    PF_Xfer_PIN_LIGHT = 33,
    PF_Xfer_HARD_MIX = 34,
    PF_Xfer_NUM_MODES = 35
};

typedef struct PF_CompositeMode {
    PF_TransferMode xfer;
    A_long rand_seed; /* dissolve only */
    A_u_char opacity; /* 0..255 */
    PF_Boolean rgb_only;
    A_u_short opacitySu; /* 0..32768, used for 16-bit and float worlds */
} PF_CompositeMode;

typedef struct PF_MaskWorld {
    PF_EffectWorld mask;
    PF_Point offset;
    A_long what_is_mask;
} PF_MaskWorld;

typedef A_long PF_Quality;
#define PF_Quality_DRAWING_AUDIO (-1)
#define PF_Quality_LO 0
#define PF_Quality_HI 1

typedef A_long PF_ModeFlags;
#define PF_MF_Alpha_PREMUL 0
#define PF_MF_Alpha_STRAIGHT 1

typedef A_long PF_Field;
#define PF_Field_FRAME 0
#define PF_Field_UPPER 1
#define PF_Field_LOWER 2

/* ---- callbacks ------------------------------------------------------------- */

/* Forward declarations of the per-command extra records. */
typedef struct PF_EventExtra PF_EventExtra;
typedef struct PF_ArbParamsExtra PF_ArbParamsExtra;
typedef struct PF_PreRenderExtra PF_PreRenderExtra;
typedef struct PF_SmartRenderExtra PF_SmartRenderExtra;
struct SPBasicSuite;

typedef struct PF_InteractCallbacks {
    PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_ParamDef* param);
    PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
    PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
    PF_Err (*abort)(PF_ProgPtr effect_ref);
    PF_Err (*progress)(PF_ProgPtr effect_ref, A_long current, A_long total);
    PF_Err (*register_ui)(PF_ProgPtr effect_ref, PF_CustomUIInfo* cust_info);
} PF_InteractCallbacks;

/* Standard C maths and text helpers offered by the host. The host's sprintf
 * and strcpy are bounded: see the host documentation. */
typedef struct PF_ANSICallbacks {
    A_FpLong (*atan)(A_FpLong);
    A_FpLong (*atan2)(A_FpLong y, A_FpLong x);
    A_FpLong (*ceil)(A_FpLong);
    A_FpLong (*cos)(A_FpLong);
    A_FpLong (*exp)(A_FpLong);
    A_FpLong (*fabs)(A_FpLong);
    A_FpLong (*floor)(A_FpLong);
    A_FpLong (*fmod)(A_FpLong x, A_FpLong y);
    A_FpLong (*hypot)(A_FpLong x, A_FpLong y);
    A_FpLong (*log)(A_FpLong);
    A_FpLong (*log10)(A_FpLong);
    A_FpLong (*pow)(A_FpLong x, A_FpLong y);
    A_FpLong (*sin)(A_FpLong);
    A_FpLong (*sqrt)(A_FpLong);
    A_FpLong (*tan)(A_FpLong);
    int (*sprintf)(A_char* buffer, const A_char* format, ...);
    A_char* (*strcpy)(A_char* dest, const A_char* src);
    A_FpLong (*asin)(A_FpLong);
    A_FpLong (*acos)(A_FpLong);
} PF_ANSICallbacks;

typedef struct PF_UtilCallbacks {
    PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r,
                   PF_Rect* dst_r);
    PF_Err (*fill)(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
                   PF_EffectWorld* world);
    PF_Err (*transfer_rect)(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags m_flags, PF_Field field,
                            const PF_Rect* src_rec, const PF_EffectWorld* src_world,
                            const PF_CompositeMode* comp_mode, const PF_MaskWorld* mask_world0, A_long dest_x,
                            A_long dest_y, PF_EffectWorld* dst_world);
    PF_Handle (*host_new_handle)(A_u_longlong size);
    void* (*host_lock_handle)(PF_Handle h);
    void (*host_unlock_handle)(PF_Handle h);
    void (*host_dispose_handle)(PF_Handle h);
    A_u_longlong (*host_get_handle_size)(PF_Handle h);
    PF_Err (*host_resize_handle)(A_u_longlong new_size, PF_Handle* h);
    PF_ANSICallbacks ansi;
} PF_UtilCallbacks;

/* ---- in and out data ---------------------------------------------------- */

typedef A_long PF_InFlags;

typedef struct PF_SpecVersion {
    A_short major;
    A_short minor;
} PF_SpecVersion;

typedef struct PF_InData {
    PF_InteractCallbacks inter;
    PF_UtilCallbacks* utils;
    PF_ProgPtr effect_ref;
    PF_Quality quality;
    PF_SpecVersion version;
    A_long serial_num;
    A_long appl_id;
    A_long num_params;
    A_long reserved;
    A_long what_cpu;
    A_long what_fpu;
    A_long current_time; /* in time_scale units */
    A_long time_step;
    A_long total_time;
    A_long local_time_step;
    A_u_long time_scale;
    PF_Field field;
    PF_Fixed shutter_angle;
    A_long width; /* layer size at full resolution */
    A_long height;
    PF_Rect extent_hint;
    A_long output_origin_x;
    A_long output_origin_y;
    PF_RationalScale downsample_x;
    PF_RationalScale downsample_y;
    PF_RationalScale pixel_aspect_ratio;
    PF_InFlags in_flags;
    PF_Handle global_data;
    PF_Handle sequence_data;
    PF_Handle frame_data;
    A_long start_sampL;
    A_long dur_sampL;
    A_long total_sampL;
    struct SPBasicSuite* pica_basicP;
    A_long pre_effect_source_origin_x;
    A_long pre_effect_source_origin_y;
    PF_Fixed shutter_phase;
} PF_InData;

typedef struct PF_OutData {
    A_u_long my_version;
    A_char name[PF_MAX_EFFECT_NAME_LEN + 1];
    PF_Handle global_data;
    A_long num_params;
    PF_Handle sequence_data;
    A_long flat_sdata_size;
    PF_Handle frame_data;
    A_long width;
    A_long height;
    PF_Point origin;
    PF_OutFlags out_flags;
    A_char return_msg[PF_MAX_EFFECT_MSG_LEN + 1];
    A_long start_sampL;
    A_long dur_sampL;
    A_long dest_snd;
    PF_OutFlags2 out_flags2;
} PF_OutData;

/* The one function every effect module exports. */
typedef PF_Err (*PF_EffectEntryFunc)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                                     PF_ParamDef* params[], PF_LayerDef* output, void* extra);

#ifdef __cplusplus
}
#endif

#endif
