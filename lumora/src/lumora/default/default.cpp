/*
 * Default handlers for the plug-in's host commands. GlobalSetup allocates the global handle,
 * registers with AEGP and keeps the plug-in id there. readPluginId reads that id back later, and
 * GlobalSetdown disposes the handle. PreRender and SmartRender form a pass-through: the input
 * layer is requested as the output was and copied unchanged to the output.
 */
#include "lumora/plugin/default.h"

#include "AEGP_SuiteHandler.h"
#include "Smart_Utils.h"

#include <ctime>

namespace Lumora::Default {

PF_Err About(char const* name, char const* years, Version const& version, PF_InData* in_data,
             PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/) {
    // For name "X" and version 1.2.3 the first line reads "X, v1.2.3"; the carriage return starts
    // a second line with the prefix, years and owner.
    in_data->utils->ansi.sprintf(out_data->return_msg, "%s, v%d.%d.%d\r%s %s %s", name, version.major,
                                 version.minor, version.bugFix, NOTICE_PREFIX, years, NOTICE_OWNER);
    return PF_Err_NONE;
}

PF_Err GlobalSetup(Version const& version, int outFlags, int outFlags2, PF_InData* in_data,
                   PF_OutData* out_data, PF_ParamDef* /*params*/[], PF_LayerDef* /*output*/) {
    AEGP_SuiteHandler suites(in_data->pica_basicP);

    out_data->my_version = versionWord(version);
    out_data->out_flags = outFlags;
    out_data->out_flags2 = outFlags2;

    PF_HandleSuite2* handles = suites.HandleSuite2();
    PF_Handle handle = handles->host_new_handle(sizeof(GlobalData));
    if (handle == nullptr) return PF_Err_INTERNAL_STRUCT_DAMAGED;

    auto* block = static_cast<GlobalData*>(handles->host_lock_handle(handle));
    if (block == nullptr) {
        // Without a block there is no plug-in id to keep: every later command
        // would fail, so setup fails now and gives the handle back.
        handles->host_dispose_handle(handle);
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }

    PF_Err err = PF_Err_NONE;
    // The handle is locked at this point; if registration throws, it is unlocked and disposed
    // before the exception passes on, so no handle is left behind.
    try {
        err = suites.UtilitySuite7()->AEGP_RegisterWithAEGP(nullptr, "Error!", &block->pluginId);
    } catch (...) {
        handles->host_unlock_handle(handle);
        handles->host_dispose_handle(handle);
        throw;
    }
    block->setupTime = static_cast<std::int64_t>(std::time(nullptr));
    handles->host_unlock_handle(handle);

    // A failed registration disposes the handle and leaves out_data->global_data unset.
    if (err != PF_Err_NONE) {
        handles->host_dispose_handle(handle);
        return err;
    }
    out_data->global_data = handle;
    return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in_data) {
    if (in_data->global_data != nullptr) {
        AEGP_SuiteHandler suites(in_data->pica_basicP);
        suites.HandleSuite2()->host_dispose_handle(in_data->global_data);
    }
    return PF_Err_NONE;
}

PF_Err PreRender(PF_InData* in_data, PF_OutData* /*out_data*/, PF_PreRenderExtra* extra) {
    PF_RenderRequest request = extra->input->output_request;
    // The input is requested exactly as the output was, except that colour under zero alpha is
    // kept.
    request.preserve_rgb_of_zero_alpha = 1;
    PF_CheckoutResult checkout{};
    PF_Err err = extra->cb->checkout_layer(in_data->effect_ref, 0, 0, &request, in_data->current_time,
                                           in_data->time_step, in_data->time_scale, &checkout);
    if (err == PF_Err_NONE) {
        // The output rectangles grow to cover whatever the input checkout returned.
        UnionLRect(&checkout.result_rect, &extra->output->result_rect);
        UnionLRect(&checkout.max_result_rect, &extra->output->max_result_rect);
    }
    return err;
}

PF_Err SmartRender(PF_InData* in_data, PF_OutData* /*out_data*/, PF_SmartRenderExtra* extra) {
    PF_EffectWorld* input = nullptr;
    PF_EffectWorld* output = nullptr;
    PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &input);
    if (err == PF_Err_NONE) err = extra->cb->checkout_output(in_data->effect_ref, &output);
    // The copy runs only when both checkouts succeed and both give a world; it is passed null
    // rectangles.
    if (err == PF_Err_NONE && input != nullptr && output != nullptr) {
        err = in_data->utils->copy(in_data->effect_ref, input, output, nullptr, nullptr);
    }
    return err;
}

bool readPluginId(PF_InData* in_data, std::int32_t* pluginId) {
    if (in_data->global_data == nullptr) return false;
    PF_UtilCallbacks* utils = in_data->utils;
    auto const* block = static_cast<GlobalData const*>(utils->host_lock_handle(in_data->global_data));
    // A failed lock returns before *pluginId is written, so callers must check the result before
    // using the id.
    if (block == nullptr) return false;
    *pluginId = block->pluginId;
    utils->host_unlock_handle(in_data->global_data);
    return true;
}

}  // namespace Lumora::Default
