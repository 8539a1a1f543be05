// The function tables of the handle, world and AEGP suites, and the one list
// of every suite the host offers.
#include "host_private.h"
#include "instance_suites.h"
#include "lumora_host/instance.h"

namespace lumora::host {

using detail::callErr;
using detail::ptrArg;

namespace {

// ---- worlds

PF_Err newWorld1(PF_ProgPtr effect_ref, A_long width, A_long height, PF_NewWorldFlags flags,
                 PF_EffectWorld* world) {
    return callErr("new_world", {width, height, flags}, {}, [&](HostTables& h) {
        // The flags choose the format: DEEP_PIXELS gives 16-bit ARGB64, otherwise ARGB32;
        // CLEAR_PIXELS alone decides whether the pixels are cleared.
        PF_PixelFormat f =
            (flags & PF_NewWorldFlag_DEEP_PIXELS) ? PF_PixelFormat_ARGB64 : PF_PixelFormat_ARGB32;
        return h.newWorld(width, height, f, (flags & PF_NewWorldFlag_CLEAR_PIXELS) != 0, effect_ref, world);
    });
}

PF_Err disposeWorld1(PF_ProgPtr, PF_EffectWorld* world) {
    // The effect reference is not needed here; the world is identified by its own pointer.
    return callErr("dispose_world", {ptrArg(world)}, {},
                   [&](HostTables& h) { return h.disposeWorld(world); });
}

PF_Err newWorld2(PF_ProgPtr effect_ref, A_long width, A_long height, PF_Boolean clear, PF_PixelFormat format,
                 PF_EffectWorld* world) {
    return callErr("PF_NewWorld", {width, height, clear, format}, {}, [&](HostTables& h) {
        // Unlike version 1, the caller names the pixel format directly and it is passed through
        // unchanged.
        return h.newWorld(width, height, format, clear != 0, effect_ref, world);
    });
}

PF_Err disposeWorld2(PF_ProgPtr, PF_EffectWorld* world) {
    return callErr("PF_DisposeWorld", {ptrArg(world)}, {},
                   [&](HostTables& h) { return h.disposeWorld(world); });
}

PF_Err getPixelFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
    return callErr("PF_GetPixelFormat", {ptrArg(world)}, {}, [&](HostTables& h) -> PF_Err {
        if (format == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // A world the host did not allocate has no record, so format becomes INVALID and the call
        // fails.
        const WorldRecord* r = h.worldRecord(world);
        *format = r ? r->format : PF_PixelFormat_INVALID;
        return r ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
    });
}

// ---- AEGP

A_Err reportInfo(AEGP_PluginID id, const A_char* text) {
    // The text reaches only callErr; the call itself does nothing and always succeeds.
    return callErr("AEGP_ReportInfo", {id}, text ? text : "", [](HostTables&) { return PF_Err_NONE; });
}

A_Err registerWithAEGP(AEGP_GlobalRefcon, const A_char* name, AEGP_PluginID* id) {
    return callErr("AEGP_RegisterWithAEGP", {}, name ? name : "", [&](HostTables& h) -> PF_Err {
        if (id == nullptr || name == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *id = h.registerPlugin(name);
        return PF_Err_NONE;
    });
}

A_Err getEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layer) {
    return callErr("AEGP_GetEffectLayer", {ptrArg(effect_ref)}, {}, [&](HostTables& h) -> PF_Err {
        if (layer == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // Fails for an effect reference that maps to no instance, leaving *layer untouched.
        EffectInstance* inst = h.instanceFor(effect_ref);
        if (inst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *layer = InstanceSuites(*inst).layerHandle();
        return PF_Err_NONE;
    });
}

A_Err getLayerObjectType(AEGP_LayerH layer, AEGP_ObjectType* type) {
    return callErr("AEGP_GetLayerObjectType", {ptrArg(layer)}, {}, [&](HostTables& h) -> PF_Err {
        if (type == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        // Only layers backed by an effect instance are known; the type comes from that instance's
        // layer description.
        EffectInstance* inst = h.instanceForLayer(layer);
        if (inst == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
        *type = inst->layer().type;
        return PF_Err_NONE;
    });
}

const PF_HandleSuite2 kHandleSuite2 = {hostNewHandle,     hostLockHandle,    hostUnlockHandle,
                                       hostDisposeHandle, hostGetHandleSize, hostResizeHandle};
const PF_WorldSuite1 kWorldSuite1 = {newWorld1, disposeWorld1};
const PF_WorldSuite2 kWorldSuite2 = {newWorld2, disposeWorld2, getPixelFormat};
// Versions 7 and 11 share reportInfo and registerWithAEGP; version 11 adds executeScript as its
// third entry.
const AEGP_UtilitySuite7 kUtilitySuite7 = {reportInfo, registerWithAEGP};
const AEGP_UtilitySuite11 kUtilitySuite11 = {reportInfo, registerWithAEGP, executeScript};
const AEGP_PFInterfaceSuite1 kPFInterfaceSuite1 = {getEffectLayer, getNewEffectForEffect};
const AEGP_LayerSuite13 kLayerSuite13 = {getLayerObjectType};

}  // namespace

// Every suite the host offers; a new suite is one more line here.
void installSuites(HostTables& host) {
    host.registerSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &kHandleSuite2);
    host.registerSuite(kPFWorldSuite, kPFWorldSuiteVersion1, &kWorldSuite1);
    // Each version is its own registry entry, so a plugin acquiring version 1 and one acquiring
    // version 2 get different tables.
    host.registerSuite(kPFWorldSuite, kPFWorldSuiteVersion2, &kWorldSuite2);
    host.registerSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion7, &kUtilitySuite7);
    host.registerSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, &kUtilitySuite11);
    host.registerSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &kPFInterfaceSuite1);
    host.registerSuite(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, &kLayerSuite13);
    // The remaining suites are registered by their own install functions, each given the same
    // host.
    installIterateSuite(host);
    installSamplingSuites(host);
    installWorldTransformSuite(host);
    installParamUtilsSuite(host);
    installMemorySuite(host);
    installEffectSuites(host);
    installStreamSuites(host);
    installDrawbotSuites(host);
}

}  // namespace lumora::host
