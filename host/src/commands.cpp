// Commands an instance sends its module, in the order a host sends them:
// parameter setup (and the arbitrary-data copies and the first UI update
// after it), smart pre-render and smart render, a whole frame, and the
// arbitrary-data disposal at teardown. The pre-render data's delete function
// runs exactly once.
#include "lumora_host/instance.h"

#include "host_private.h"

#include <algorithm>

namespace lumora::host {

using detail::ptrArg;

namespace {

void callDelete(HostTables& h, PF_DeletePreRenderDataFunc f, void* data) {
    h.log().record("delete_pre_render_data", {ptrArg(data)}, {});
    try {
        f(data);
    } catch (...) {
        h.log().record("exception_escaped_delete_pre_render_data", {}, {});
    }
}

}  // namespace

PF_Err EffectInstance::send(PF_Cmd cmd, void* extra, PF_LayerDef* output) {
    Module& m = commandModule("a command");
    PF_InData in = makeInData();
    PF_OutData out{};
    // Parameter values at the current time, index 0 the input layer. An
    // arbitrary-data value between two keys is the module's interpolation,
    // made for the command and given back after it (not for the module's own
    // arbitrary-data callbacks).
    std::vector<PF_ParamDef> defs;
    std::vector<std::pair<int, PF_ArbitraryH>> interpolated;
    defs.push_back(layerParam());
    if (phase_ != Phase::ParamsSetup) {
        for (int i = 1; i <= params_.size(); ++i) defs.push_back(valueAt(i, time()));
        if (cmd != PF_Cmd_ARBITRARY_CALLBACK) interpolateValues(defs, interpolated);
    }
    std::vector<PF_ParamDef*> ptrs;
    for (auto& d : defs) ptrs.push_back(&d);
    PF_Err const err = m.send(cmd, in, out, ptrs.data(), output, extra);
    for (auto const& [index, h] : interpolated) disposeArbitrary(index, h);
    return err;
}

// ---- parameter setup and arbitrary data --------------------------------------------

PF_Err EffectInstance::paramsSetup() {
    Module& m = commandModule("parameter setup");
    if (paramsDone_) throw HostError("parameter setup was already sent to this instance");
    paramsDone_ = true;
    phase_ = Phase::ParamsSetup;
    HostTables& tables = tablesOf(host_);
    std::uint64_t const refusals = tables.refusalCount();
    PF_Err err = send(PF_Cmd_PARAMS_SETUP);
    phase_ = Phase::Idle;
    tables.throwIfRefused(err, refusals);
    if (err != PF_Err_NONE) return err;
    A_long reported = m.lastOut().num_params;
    if (reported != params_.size() + 1) {
        throw HostError(m.path() + ": parameter setup reports " + std::to_string(reported) +
                        " parameters but added " + std::to_string(params_.size()) +
                        " (plus the input layer)");
    }
    // The host makes each arbitrary-data value as a copy of its default.
    for (int i = 1; i <= params_.size(); ++i) {
        ArbitraryParam* p = params_.find<ArbitraryParam>(i);
        if (p == nullptr || p->definition().u.arb_d.dephault == nullptr) continue;
        const PF_ArbitraryDef& a = p->definition().u.arb_d;
        PF_ArbParamsExtra x{};
        x.id = a.id;
        x.which_function = PF_Arbitrary_COPY_FUNC;
        x.u.copy_func_params.refconPV = a.refconPV;
        x.u.copy_func_params.src_arbH = a.dephault;
        PF_ArbitraryH value = nullptr;
        x.u.copy_func_params.dst_arbPH = &value;
        PF_Err e = sendArbitrary(x);
        p->set(value);  // holds nothing before: nothing to give back
        tables.throwIfRefused(e, refusals);
        if (e != PF_Err_NONE) return e;
    }
    // The controls as the values they start with want them.
    return updateParamsUI();
}

// An arbitrary-data callback the host makes on its own: the module's last
// out data stays as it was.
PF_Err EffectInstance::sendArbitrary(PF_ArbParamsExtra& extra) {
    Module& m = commandModule("an arbitrary-data callback");
    Phase saved = phase_;
    PF_OutData last = m.lastOut_;
    phase_ = Phase::Other;
    PF_Err err = send(PF_Cmd_ARBITRARY_CALLBACK, &extra);
    phase_ = saved;
    m.lastOut_ = last;
    return err;
}

void EffectInstance::disposeArbitrary() {
    for (int i = 1; i <= params_.size(); ++i) {
        ArbitraryParam* p = params_.find<ArbitraryParam>(i);
        if (p == nullptr) continue;
        const PF_ArbitraryDef a = p->definition().u.arb_d;
        for (PF_ArbitraryH h : p->held()) {  // the value, then the default
            if (h == nullptr) continue;
            PF_ArbParamsExtra x{};
            x.id = a.id;
            x.which_function = PF_Arbitrary_DISPOSE_FUNC;
            x.u.dispose_func_params.refconPV = a.refconPV;
            x.u.dispose_func_params.arbH = h;
            sendArbitrary(x);
            p->drop(h);
        }
    }
}

// ---- smart pre-render and render ---------------------------------------------------

void EffectInstance::dropPendingPreRender() {
    if (pending_ && preRenderData_ != nullptr && deleteFunc_ != nullptr) {
        callDelete(tablesOf(host_), deleteFunc_, preRenderData_);
    }
    pending_ = false;
    preRenderData_ = nullptr;
    deleteFunc_ = nullptr;
    checkouts_.clear();
}

PF_Err EffectInstance::preRender(const PF_RenderRequest& req, PreRenderResult& result) {
    commandModule("a smart pre-render");
    dropPendingPreRender();
    PF_PreRenderInput input{};
    input.output_request = req;
    input.bitdepth = bitdepth_;
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks cb = preRenderCallbacks();
    PF_PreRenderExtra extra{&input, &output, &cb};

    phase_ = Phase::PreRender;
    PF_Err err = send(PF_Cmd_SMART_PRE_RENDER, &extra);
    phase_ = Phase::Idle;

    result.err = err;
    result.request = req;
    result.output = output;
    result.checkouts = checkouts_;
    if (err != PF_Err_NONE) {
        if (output.pre_render_data != nullptr && output.delete_pre_render_data_func != nullptr) {
            callDelete(tablesOf(host_), output.delete_pre_render_data_func, output.pre_render_data);
        }
        checkouts_.clear();
        return err;
    }
    pending_ = true;
    pendingRequest_ = req;
    preRenderData_ = output.pre_render_data;
    deleteFunc_ = output.delete_pre_render_data_func;
    return PF_Err_NONE;
}

PF_Err EffectInstance::smartRender(PF_EffectWorld* input, PF_EffectWorld* output) {
    commandModule("a smart render");
    // Without a pending pre-render the command still goes out, with no
    // pre-render data and no layer checkouts.
    PF_SmartRenderInput in{};
    in.output_request = pendingRequest_;
    in.bitdepth = bitdepth_;
    in.pre_render_data = preRenderData_;
    PF_SmartRenderCallbacks cb = lumora::host::smartRenderCallbacks();
    PF_SmartRenderExtra extra{&in, &cb};

    renderInput_ = input;
    renderOutput_ = output;
    phase_ = Phase::SmartRender;
    PF_Err err = send(PF_Cmd_SMART_RENDER, &extra);
    phase_ = Phase::Idle;
    endLayerCheckouts();  // they end with the command
    renderInput_ = nullptr;
    renderOutput_ = nullptr;
    dropPendingPreRender();  // the one call of the delete function
    return err;
}

// ---- a whole frame ------------------------------------------------------------------------

World& EffectInstance::input() { return input(input_ ? input_.format() : PF_PixelFormat_ARGB32); }

World& EffectInstance::input(PF_PixelFormat format) {
    PF_Rect b = layerBounds();
    if (!input_ || input_.format() != format || input_.get()->width != b.right ||
        input_.get()->height != b.bottom) {
        input_ = World();
        input_ = World(host_, b.right, b.bottom, format, true, effectRef());
    }
    bitdepth_ = format == PF_PixelFormat_ARGB64 ? 16 : format == PF_PixelFormat_ARGB128 ? 32 : 8;
    return input_;
}

EffectInstance::FrameResult EffectInstance::renderFrame() {
    commandModule("a frame");
    FrameResult fr;
    HostTables& tables = tablesOf(host_);
    std::uint64_t const refusals = tables.refusalCount();
    try {
        fr.err = renderFrameInto(fr.pre);
    } catch (const OutOfMemoryError& e) {
        fr.err = PF_Err_OUT_OF_MEMORY;
        fr.refusal = e.refusal();
        return fr;
    }
    if (fr.err == PF_Err_OUT_OF_MEMORY && tables.refusalCount() != refusals)
        fr.refusal = tables.lastRefusal();
    return fr;
}

PF_Err EffectInstance::renderFrameInto(PreRenderResult& pre) {
    World& in = input();
    PF_PixelFormat format = in.format();
    PF_RenderRequest req{};
    req.rect = layerBounds();
    req.field = PF_Field_FRAME;
    req.channel_mask = PF_ChannelMask_ARGB;
    if (PF_Err err = preRender(req, pre); err != PF_Err_NONE) return err;
    PF_Rect r = pre.output.result_rect;
    A_long const w = std::max<A_long>(0, r.right - r.left);
    A_long const hgt = std::max<A_long>(0, r.bottom - r.top);
    // The output of the last frame is handed over again when it fits, as it
    // is during playback: an effect finds the last frame in it, not zeros.
    if (!output_ || output_.format() != format || output_.get()->width != w || output_.get()->height != hgt) {
        output_ = World();
        output_ = World(host_, w, hgt, format, false, effectRef());
    }
    output_.get()->origin_x = r.left;
    output_.get()->origin_y = r.top;
    return smartRender(in.get(), output_.get());
}

}  // namespace lumora::host
