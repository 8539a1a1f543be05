// The C callbacks an instance hands its module (interact callbacks in the
// in-data, the smart pre-render and render callbacks in the extras): each
// records its call, applies faults, finds the instance through effect_ref
// (516 for any other ref) and calls its private member.
#include "lumora_host/instance.h"

#include "host_private.h"

#include <cstring>
#include <string>

namespace lumora::host {

using detail::callErr;

struct InstanceCallbacks {
    static PF_Err checkoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale,
                                PF_ParamDef* def) {
        // The scale is widened for the log; the step is logged but the member ignores it.
        return callErr(
            "checkout_param", {index, time, step, static_cast<long long>(scale)}, {}, [&](HostTables& h) {
                EffectInstance* i = h.instanceFor(ref);
                // The instance is looked up only inside the lambda passed to callErr; an unknown
                // ref gets PF_Err_BAD_CALLBACK_PARAM without touching any instance.
                return i ? i->checkoutParam(index, time, step, scale, def) : PF_Err_BAD_CALLBACK_PARAM;
            });
    }

    static PF_Err checkinParam(PF_ProgPtr ref, PF_ParamDef* def) {
        // A null def is logged with type -1 and then refused by the member.
        return callErr("checkin_param", {def ? def->param_type : -1}, {}, [&](HostTables& h) {
            EffectInstance* i = h.instanceFor(ref);
            return i ? i->checkinParam(def) : PF_Err_BAD_CALLBACK_PARAM;
        });
    }

    static PF_Err addParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
        // strnlen stops at the array's size, so a name with no terminator cannot overrun; a null
        // def logs an empty name, type -1 and id 0.
        std::string name = def ? std::string(def->name, strnlen(def->name, sizeof def->name)) : std::string();
        return callErr("add_param", {index, def ? def->param_type : -1, def ? def->uu.id : 0}, name,
                       [&](HostTables& h) {
                           EffectInstance* i = h.instanceFor(ref);
                           return i ? i->addParam(index, def) : PF_Err_BAD_CALLBACK_PARAM;
                       });
    }

    // Polled from any thread, workers included: the log and the fault rules
    // are guarded, the poll count is atomic. Answers 0 unless a fault says
    // otherwise.
    static PF_Err abort(PF_ProgPtr) {
        // The poll is counted against the current tables, when there are any, before callErr runs;
        // the ref is not used.
        if (HostTables* h = HostTables::current()) h->countAbortPoll();
        return callErr("abort", {}, {}, [](HostTables&) { return PF_Err_NONE; });
    }

    static PF_Err progress(PF_ProgPtr, A_long current, A_long total) {
        // Only recorded; current and total are not checked.
        return callErr("progress", {current, total}, {}, [](HostTables&) { return PF_Err_NONE; });
    }

    static PF_Err registerUI(PF_ProgPtr ref, PF_CustomUIInfo* info) {
        // A null info logs 0 events and is refused by the member.
        return callErr("register_ui", {info ? info->events : 0}, {}, [&](HostTables& h) {
            EffectInstance* i = h.instanceFor(ref);
            return i ? i->registerUI(info) : PF_Err_BAD_CALLBACK_PARAM;
        });
    }

    static PF_Err checkoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req,
                                A_long time, A_long step, A_u_long scale, PF_CheckoutResult* result) {
        // Pre-render's layer checkout; request, time and result go straight to the member.
        return callErr("checkout_layer", {index, id, time, step, static_cast<long long>(scale)}, {},
                       [&](HostTables& h) {
                           EffectInstance* i = h.instanceFor(ref);
                           return i ? i->checkoutLayer(index, id, req, time, step, scale, result)
                                    : PF_Err_BAD_CALLBACK_PARAM;
                       });
    }

    static PF_Err checkoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels) {
        return callErr("checkout_layer_pixels", {id}, {}, [&](HostTables& h) {
            EffectInstance* i = h.instanceFor(ref);
            return i ? i->checkoutLayerPixels(id, pixels) : PF_Err_BAD_CALLBACK_PARAM;
        });
    }

    static PF_Err checkinLayerPixels(PF_ProgPtr ref, A_long id) {
        return callErr("checkin_layer_pixels", {id}, {}, [&](HostTables& h) {
            EffectInstance* i = h.instanceFor(ref);
            return i ? i->checkinLayerPixels(id) : PF_Err_BAD_CALLBACK_PARAM;
        });
    }

    static PF_Err checkoutOutput(PF_ProgPtr ref, PF_EffectWorld** output) {
        return callErr("checkout_output", {}, {}, [&](HostTables& h) {
            // output is written only by the member, so a foreign ref leaves it untouched.
            EffectInstance* i = h.instanceFor(ref);
            return i ? i->checkoutOutput(output) : PF_Err_BAD_CALLBACK_PARAM;
        });
    }
};

PF_InteractCallbacks interactCallbacks() {
    using C = InstanceCallbacks;
    // Aggregate order follows the struct: checkout, checkin, add, abort, progress, register UI;
    // any members after these six are zero-initialised.
    return PF_InteractCallbacks{C::checkoutParam, C::checkinParam, C::addParam,
                                C::abort,         C::progress,     C::registerUI};
}

// Only checkout_layer is filled; any further members are zero.
PF_PreRenderCallbacks preRenderCallbacks() { return PF_PreRenderCallbacks{InstanceCallbacks::checkoutLayer}; }

PF_SmartRenderCallbacks smartRenderCallbacks() {
    using C = InstanceCallbacks;
    // Order: layer pixels checkout, layer pixels checkin, output checkout.
    return PF_SmartRenderCallbacks{C::checkoutLayerPixels, C::checkinLayerPixels, C::checkoutOutput};
}

}  // namespace lumora::host
