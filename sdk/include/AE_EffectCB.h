/*
 * Per-command extra records: smart pre-render, smart render and the
 * arbitrary-data callbacks.
 */
#ifndef LUMORA_SDK_AE_EFFECT_CB_H
#define LUMORA_SDK_AE_EFFECT_CB_H

#include "AE_Effect.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- smart pre-render and smart render ---------------------------------- */

typedef A_long PF_ChannelMask;
/* Each bit selects one channel, so masks combine by OR: alpha and red together are 0x1 | 0x2 =
   0x3, and all four give 0xF. */
#define PF_ChannelMask_ALPHA 0x1
#define PF_ChannelMask_RED 0x2
#define PF_ChannelMask_GREEN 0x4
#define PF_ChannelMask_BLUE 0x8
#define PF_ChannelMask_ARGB 0xF

/* The same layout describes the area the host wants from the effect (output_request of both render
   inputs) and the area the effect asks of an input layer in checkout_layer. */
typedef struct PF_RenderRequest {
    PF_LRect rect; /* the area wanted, in layer pixels at the current downsampling */
    PF_Field field;
    PF_ChannelMask channel_mask;
    PF_Boolean preserve_rgb_of_zero_alpha;
    A_char unused[3];
    A_long reserved[4];
} PF_RenderRequest;

/* Filled by checkout_layer; result_rect is what this request will get, and max_result_rect bounds
   any request. */
typedef struct PF_CheckoutResult {
    PF_LRect result_rect;     /* what the checked-out layer will actually cover */
    PF_LRect max_result_rect; /* what it could cover for any request */
    PF_RationalScale par;
    A_long solid;
    PF_Boolean reservedB[3];
    A_long ref_width;
    A_long ref_height;
    A_long reserved[6];
} PF_CheckoutResult;

typedef A_short PF_RenderOutputFlags;
#define PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS 0x1
#define PF_RenderOutputFlag_GPU_RENDER_POSSIBLE 0x2

/* Has the same type as the delete_pre_render_data_func field of PF_PreRenderOutput, and takes the
   block stored next to it in pre_render_data. */
typedef void (*PF_DeletePreRenderDataFunc)(void* pre_render_data);

typedef struct PF_PreRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    const void* gpu_data;
    A_long what_gpu;
    A_u_long device_index;
} PF_PreRenderInput;

/* pre_render_data set here has the same pointer type as the pre_render_data field of
   PF_SmartRenderInput, the field through which the smart render command receives it. */
typedef struct PF_PreRenderOutput {
    PF_LRect result_rect;
    PF_LRect max_result_rect;
    PF_Boolean solid;
    PF_Boolean reserved;
    PF_RenderOutputFlags flags;
    void* pre_render_data;
    PF_DeletePreRenderDataFunc delete_pre_render_data_func;
} PF_PreRenderOutput;

typedef struct PF_PreRenderCallbacks {
    /* checkout_idL is a key the effect chooses; smart render fetches the pixels with
       checkout_layer_pixels under the same id, so ids must match across the two commands. */
    PF_Err (*checkout_layer)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long checkout_idL,
                             const PF_RenderRequest* req, A_long what_time, A_long time_step,
                             A_u_long time_scale, PF_CheckoutResult* checkout_result);
} PF_PreRenderCallbacks;

/* Groups the request (input), the effect's answer (output) and the layer checkout callback for the
   pre-render command. */
struct PF_PreRenderExtra {
    PF_PreRenderInput* input;
    PF_PreRenderOutput* output;
    PF_PreRenderCallbacks* cb;
};

typedef struct PF_SmartRenderInput {
    PF_RenderRequest output_request;
    A_short bitdepth;
    void* pre_render_data;
    const void* gpu_data;
    A_long what_gpu;
    A_u_long device_index;
} PF_SmartRenderInput;

typedef struct PF_SmartRenderCallbacks {
    /* Takes a checkout_idL given to checkout_layer earlier; checkin_layer_pixels hands that id's
       pixels back. */
    PF_Err (*checkout_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL, PF_EffectWorld** pixels);
    PF_Err (*checkin_layer_pixels)(PF_ProgPtr effect_ref, A_long checkout_idL);
    PF_Err (*checkout_output)(PF_ProgPtr effect_ref, PF_EffectWorld** output);
} PF_SmartRenderCallbacks;

struct PF_SmartRenderExtra {
    PF_SmartRenderInput* input;
    PF_SmartRenderCallbacks* cb;
};

/* ---- arbitrary-data callbacks ---------------------------------------------- */

typedef A_long PF_FunctionSelector;
/* Numbered from 0 in order, so SCAN_FUNC is 10; which_function holds one of these. */
enum {
    PF_Arbitrary_NEW_FUNC = 0,
    PF_Arbitrary_DISPOSE_FUNC,
    PF_Arbitrary_COPY_FUNC,
    PF_Arbitrary_FLAT_SIZE_FUNC,
    PF_Arbitrary_FLATTEN_FUNC,
    PF_Arbitrary_UNFLATTEN_FUNC,
    PF_Arbitrary_INTERP_FUNC,
    PF_Arbitrary_COMPARE_FUNC,
    PF_Arbitrary_PRINT_SIZE_FUNC,
    PF_Arbitrary_PRINT_FUNC,
    PF_Arbitrary_SCAN_FUNC
};

typedef A_long PF_ArbCompareResult;
/* NOT_EQUAL is for data that can be told apart but not ordered. */
enum { PF_ArbCompare_EQUAL = 0, PF_ArbCompare_LESS = 1, PF_ArbCompare_MORE = 2, PF_ArbCompare_NOT_EQUAL = 3 };

/* which_function picks the one valid member of u. Every member starts with refconPV, so that field
   sits at the same offset whichever member is valid. */
struct PF_ArbParamsExtra {
    A_long id;
    A_long padding;
    PF_FunctionSelector which_function;
    union {
        struct {
            void* refconPV;
            /* Pointer to a handle: the callee writes the handle it creates here, as with
               dst_arbPH, arbPH on unflatten and scan, and interpPH. */
            PF_ArbitraryH* arbPH;
        } new_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
        } dispose_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH src_arbH;
            PF_ArbitraryH* dst_arbPH;
        } copy_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            /* The size reported here sets buf_sizeLu, the room flatten_func_params gives for
               flat_dataPV. */
            A_u_long* flat_data_sizePLu;
        } flat_size_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            A_u_long buf_sizeLu;
            void* flat_dataPV;
        } flatten_func_params;
        struct {
            void* refconPV;
            A_u_long buf_sizeLu;
            const void* flat_dataPV;
            PF_ArbitraryH* arbPH;
        } unflatten_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH left_arbH;
            PF_ArbitraryH right_arbH;
            PF_FpLong tF;
            PF_ArbitraryH* interpPH;
        } interp_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH a_arbH;
            PF_ArbitraryH b_arbH;
            PF_ArbCompareResult* compareP;
        } compare_func_params;
        struct {
            void* refconPV;
            PF_ArbitraryH arbH;
            /* Reports the text size that print_func_params later offers as print_sizeLu. */
            A_u_long* print_sizePLu;
        } print_size_func_params;
        struct {
            void* refconPV;
            A_long print_flags;
            PF_ArbitraryH arbH;
            A_u_long print_sizeLu;
            A_char* print_bufferPC;
        } print_func_params;
        struct {
            void* refconPV;
            const A_char* bufPC;
            /* Bounds how many bytes of bufPC are read. */
            A_u_long bytes_to_scanLu;
            PF_ArbitraryH* arbPH;
        } scan_func_params;
    } u;
};

#ifdef __cplusplus
}
#endif

#endif
