#include "lumora_host/instance.h"

#include "host_private.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lumora::host {

using detail::callErr;
using detail::ptrArg;

namespace {

// ---- C entry points of the per-instance callbacks

EffectInstance* find(Host& h, PF_ProgPtr ref) { return h.instanceFor(ref); }

PF_Err cbCheckoutParam(PF_ProgPtr ref, PF_ParamIndex index, A_long time, A_long step, A_u_long scale,
                       PF_ParamDef* def) {
    return callErr("checkout_param", {index, time, step, static_cast<long long>(scale)}, {}, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->checkoutParam(index, time, step, scale, def) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

PF_Err cbCheckinParam(PF_ProgPtr ref, PF_ParamDef* def) {
    return callErr("checkin_param", {def ? def->param_type : -1}, {}, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->checkinParam(def) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

PF_Err cbAddParam(PF_ProgPtr ref, PF_ParamIndex index, PF_ParamDefPtr def) {
    std::string name = def ? std::string(def->name, strnlen(def->name, sizeof def->name)) : std::string();
    return callErr("add_param", {index, def ? def->param_type : -1, def ? def->uu.id : 0}, name, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->addParam(index, def) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

// Polled from any thread, workers included: the log and the fault rules are
// guarded, the poll count is atomic. Answers 0 unless a fault says otherwise.
PF_Err cbAbort(PF_ProgPtr) {
    if (Host* h = Host::current()) h->countAbortPoll();
    return callErr("abort", {}, {}, [](Host&) { return PF_Err_NONE; });
}

PF_Err cbProgress(PF_ProgPtr, A_long current, A_long total) {
    return callErr("progress", {current, total}, {}, [](Host&) { return PF_Err_NONE; });
}

PF_Err cbRegisterUI(PF_ProgPtr ref, PF_CustomUIInfo* info) {
    return callErr("register_ui", {info ? info->events : 0}, {}, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->registerUI(info) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

PF_Err cbCheckoutLayer(PF_ProgPtr ref, PF_ParamIndex index, A_long id, const PF_RenderRequest* req,
                       A_long time, A_long step, A_u_long scale, PF_CheckoutResult* result) {
    return callErr("checkout_layer", {index, id, time, step, static_cast<long long>(scale)}, {}, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->checkoutLayer(index, id, req, time, step, scale, result) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

PF_Err cbCheckoutLayerPixels(PF_ProgPtr ref, A_long id, PF_EffectWorld** pixels) {
    return callErr("checkout_layer_pixels", {id}, {}, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->checkoutLayerPixels(id, pixels) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

PF_Err cbCheckinLayerPixels(PF_ProgPtr ref, A_long id) {
    return callErr("checkin_layer_pixels", {id}, {}, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->checkinLayerPixels(id) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

PF_Err cbCheckoutOutput(PF_ProgPtr ref, PF_EffectWorld** output) {
    return callErr("checkout_output", {}, {}, [&](Host& h) {
        EffectInstance* i = find(h, ref);
        return i ? i->checkoutOutput(output) : PF_Err_BAD_CALLBACK_PARAM;
    });
}

A_long ceilScaled(A_long v, PF_RationalScale s) {
    long long num = static_cast<long long>(v) * s.num;
    long long den = s.den;
    return static_cast<A_long>((num + den - 1) / den);
}

bool isHold(PF_ParamType t) {
    return t == PF_Param_POPUP || t == PF_Param_CHECKBOX || t == PF_Param_ARBITRARY_DATA;
}

const char* kindName(PF_ParamType t) {
    switch (t) {
        case PF_Param_SLIDER: return "slider";
        case PF_Param_FIX_SLIDER: return "fixed slider";
        case PF_Param_ANGLE: return "angle";
        case PF_Param_CHECKBOX: return "checkbox";
        case PF_Param_COLOR: return "colour";
        case PF_Param_POINT: return "point";
        case PF_Param_POPUP: return "popup";
        case PF_Param_FLOAT_SLIDER: return "float slider";
        case PF_Param_ARBITRARY_DATA: return "arbitrary data";
        case PF_Param_GROUP_START: return "group start";
        case PF_Param_GROUP_END: return "group end";
        case PF_Param_LAYER: return "layer";
        default: return "other";
    }
}

void callDelete(Host& h, PF_DeletePreRenderDataFunc f, void* data) {
    h.log().record("delete_pre_render_data", {ptrArg(data)}, {});
    try {
        f(data);
    } catch (...) {
        h.log().record("exception_escaped_delete_pre_render_data", {}, {});
    }
}

}  // namespace

// ---- the host's table of live instances --------------------------------------

void Host::attach(EffectInstance* inst) { instances_.insert(inst); }
void Host::detach(EffectInstance* inst) { instances_.erase(inst); }

EffectInstance* Host::instanceFor(PF_ProgPtr effect_ref) const {
    auto* inst = reinterpret_cast<EffectInstance*>(effect_ref);
    return instances_.count(inst) ? inst : nullptr;
}

EffectInstance* Host::instanceForLayer(AEGP_LayerH layer) const {
    for (EffectInstance* i : instances_) {
        if (i->layerHandle() == layer) return i;
    }
    return nullptr;
}

// ---- construction -------------------------------------------------------------

EffectInstance::EffectInstance(Module& module, LayerSpec layer) : module_(module), layer_(layer) {
    if (layer.width <= 0 || layer.height <= 0 || layer.width > (1 << 15) || layer.height > (1 << 15)) {
        throw HostError("layer size " + std::to_string(layer.width) + "x" + std::to_string(layer.height) +
                        " is outside 1..32768");
    }
    host().attach(this);
}

EffectInstance::~EffectInstance() {
    dropPendingPreRender();
    disposeArbitrary();
    input_ = World();
    output_ = World();
    host().detach(this);
}

void EffectInstance::setTime(A_long current, A_long step, A_u_long scale) {
    if (scale == 0) throw HostError("time scale must not be 0");
    currentTime_ = current;
    timeStep_ = step;
    timeScale_ = scale;
}

void EffectInstance::setDownsample(PF_RationalScale x, PF_RationalScale y) {
    if (x.num <= 0 || y.num <= 0 || x.den == 0 || y.den == 0 || static_cast<A_u_long>(x.num) > x.den ||
        static_cast<A_u_long>(y.num) > y.den) {
        throw HostError("downsample factors must be in (0, 1]");
    }
    dsx_ = x;
    dsy_ = y;
}

PF_Rect EffectInstance::layerBounds() const {
    return PF_Rect{0, 0, ceilScaled(layer_.width, dsx_), ceilScaled(layer_.height, dsy_)};
}

PF_InData EffectInstance::makeInData() const {
    PF_InData in = module_.baseInData();
    in.inter = PF_InteractCallbacks{cbCheckoutParam, cbCheckinParam, cbAddParam, cbAbort, cbProgress, cbRegisterUI};
    in.effect_ref = effectRef();
    in.num_params = added() + 1;
    in.current_time = currentTime_;
    in.time_step = timeStep_;
    in.local_time_step = timeStep_;
    in.time_scale = timeScale_;
    in.width = layer_.width;
    in.height = layer_.height;
    in.extent_hint = layerBounds();
    in.downsample_x = dsx_;
    in.downsample_y = dsy_;
    return in;
}

PF_Rect EffectInstance::contentBounds() const {
    PF_Rect b = layerBounds();
    if (!content_) return b;
    auto lo = [](A_long v, PF_RationalScale s) {  // floor(v * s)
        long long n = static_cast<long long>(v) * s.num, d = s.den;
        return static_cast<A_long>(n >= 0 ? n / d : -((-n + d - 1) / d));
    };
    auto hi = [](A_long v, PF_RationalScale s) {  // ceil(v * s)
        long long n = static_cast<long long>(v) * s.num, d = s.den;
        return static_cast<A_long>(n >= 0 ? (n + d - 1) / d : -((-n) / d));
    };
    PF_Rect r{std::max(lo(content_->left, dsx_), b.left), std::max(lo(content_->top, dsy_), b.top),
              std::min(hi(content_->right, dsx_), b.right), std::min(hi(content_->bottom, dsy_), b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) r = PF_Rect{0, 0, 0, 0};
    return r;
}

// ---- commands ---------------------------------------------------------------------

PF_Err EffectInstance::send(PF_Cmd cmd, void* extra, PF_LayerDef* output) {
    PF_InData in = makeInData();
    PF_OutData out{};
    // Parameter values at the current time, index 0 the input layer.
    std::vector<PF_ParamDef> defs;
    defs.push_back(layerParam());
    if (phase_ != Phase::ParamsSetup) {
        for (int i = 1; i <= added(); ++i) defs.push_back(valueAt(i, time()));
    }
    std::vector<PF_ParamDef*> ptrs;
    for (auto& d : defs) ptrs.push_back(&d);
    return module_.send(cmd, in, out, ptrs.data(), output, extra);
}

PF_Err EffectInstance::paramsSetup() {
    if (paramsDone_) throw HostError("parameter setup was already sent to this instance");
    paramsDone_ = true;
    phase_ = Phase::ParamsSetup;
    PF_Err err = send(PF_Cmd_PARAMS_SETUP);
    phase_ = Phase::Idle;
    if (err != PF_Err_NONE) return err;
    A_long reported = module_.lastOut().num_params;
    if (reported != added() + 1) {
        throw HostError(module_.path() + ": parameter setup reports " + std::to_string(reported) +
                        " parameters but added " + std::to_string(added()) + " (plus the input layer)");
    }
    // The host makes each arbitrary-data value as a copy of its default.
    for (Parameter& p : params_) {
        if (p.def.param_type != PF_Param_ARBITRARY_DATA || p.def.u.arb_d.dephault == nullptr) continue;
        PF_ArbParamsExtra x{};
        x.id = p.def.u.arb_d.id;
        x.which_function = PF_Arbitrary_COPY_FUNC;
        x.u.copy_func_params.refconPV = p.def.u.arb_d.refconPV;
        x.u.copy_func_params.src_arbH = p.def.u.arb_d.dephault;
        PF_ArbitraryH value = nullptr;
        x.u.copy_func_params.dst_arbPH = &value;
        PF_Err e = sendArbitrary(x);
        p.def.u.arb_d.value = value;
        if (e != PF_Err_NONE) return e;
    }
    return PF_Err_NONE;
}

PF_Err EffectInstance::sendArbitrary(PF_ArbParamsExtra& extra) {
    Phase saved = phase_;
    PF_OutData last = module_.lastOut_;
    phase_ = Phase::Other;
    PF_Err err = send(PF_Cmd_ARBITRARY_CALLBACK, &extra);
    phase_ = saved;
    module_.lastOut_ = last;
    return err;
}

void EffectInstance::disposeArbitrary() {
    for (Parameter& p : params_) {
        if (p.def.param_type != PF_Param_ARBITRARY_DATA) continue;
        for (PF_ArbitraryH* h : {&p.def.u.arb_d.value, &p.def.u.arb_d.dephault}) {
            if (*h == nullptr) continue;
            PF_ArbParamsExtra x{};
            x.id = p.def.u.arb_d.id;
            x.which_function = PF_Arbitrary_DISPOSE_FUNC;
            x.u.dispose_func_params.refconPV = p.def.u.arb_d.refconPV;
            x.u.dispose_func_params.arbH = *h;
            sendArbitrary(x);
            *h = nullptr;
        }
    }
}

void EffectInstance::dropPendingPreRender() {
    if (pending_ && preRenderData_ != nullptr && deleteFunc_ != nullptr) {
        callDelete(host(), deleteFunc_, preRenderData_);
    }
    pending_ = false;
    preRenderData_ = nullptr;
    deleteFunc_ = nullptr;
    checkouts_.clear();
}

PF_Err EffectInstance::preRender(const PF_RenderRequest& req, PreRenderResult& result) {
    dropPendingPreRender();
    PF_PreRenderInput input{};
    input.output_request = req;
    input.bitdepth = bitdepth_;
    PF_PreRenderOutput output{};
    PF_PreRenderCallbacks cb{cbCheckoutLayer};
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
            callDelete(host(), output.delete_pre_render_data_func, output.pre_render_data);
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
    // Without a pending pre-render the command still goes out, with no
    // pre-render data and no layer checkouts.
    PF_SmartRenderInput in{};
    in.output_request = pendingRequest_;
    in.bitdepth = bitdepth_;
    in.pre_render_data = preRenderData_;
    PF_SmartRenderCallbacks cb{cbCheckoutLayerPixels, cbCheckinLayerPixels, cbCheckoutOutput};
    PF_SmartRenderExtra extra{&in, &cb};

    renderInput_ = input;
    renderOutput_ = output;
    phase_ = Phase::SmartRender;
    PF_Err err = send(PF_Cmd_SMART_RENDER, &extra);
    phase_ = Phase::Idle;
    // Layer checkouts end with the command.
    host().addLayerCheckouts(-static_cast<long>(pixelsOut_.size()));
    pixelsOut_.clear();
    for (auto& [id, view] : views_) host().disposeView(&view);
    views_.clear();
    renderInput_ = nullptr;
    renderOutput_ = nullptr;
    dropPendingPreRender();  // the one call of the delete function
    return err;
}

World& EffectInstance::input() { return input(input_ ? input_.format() : PF_PixelFormat_ARGB32); }

World& EffectInstance::input(PF_PixelFormat format) {
    PF_Rect b = layerBounds();
    if (!input_ || input_.format() != format || input_.get()->width != b.right || input_.get()->height != b.bottom) {
        input_ = World();
        input_ = World(host(), b.right, b.bottom, format, true, effectRef());
    }
    bitdepth_ = format == PF_PixelFormat_ARGB64 ? 16 : format == PF_PixelFormat_ARGB128 ? 32 : 8;
    return input_;
}

EffectInstance::FrameResult EffectInstance::renderFrame() {
    FrameResult fr;
    World& in = input();
    PF_PixelFormat format = in.format();
    PF_RenderRequest req{};
    req.rect = layerBounds();
    req.field = PF_Field_FRAME;
    req.channel_mask = PF_ChannelMask_ARGB;
    fr.err = preRender(req, fr.pre);
    if (fr.err != PF_Err_NONE) return fr;
    PF_Rect r = fr.pre.output.result_rect;
    A_long const w = std::max<A_long>(0, r.right - r.left);
    A_long const hgt = std::max<A_long>(0, r.bottom - r.top);
    // The output of the last frame is handed over again when it fits, as it
    // is during playback: an effect finds the last frame in it, not zeros.
    if (!output_ || output_.format() != format || output_.get()->width != w || output_.get()->height != hgt) {
        output_ = World();
        output_ = World(host(), w, hgt, format, false, effectRef());
    }
    output_.get()->origin_x = r.left;
    output_.get()->origin_y = r.top;
    fr.err = smartRender(in.get(), output_.get());
    return fr;
}

// ---- callbacks -------------------------------------------------------------------------

PF_Err EffectInstance::addParam(PF_ParamIndex index, const PF_ParamDef* def) {
    if (phase_ != Phase::ParamsSetup || def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index != -1 && index != added() + 1) return PF_Err_INVALID_INDEX;
    Parameter p;
    p.def = *def;
    p.def.name[sizeof p.def.name - 1] = '\0';
    if (p.def.param_type == PF_Param_ARBITRARY_DATA) p.def.u.arb_d.value = nullptr;
    params_.push_back(p);
    return PF_Err_NONE;
}

PF_Err EffectInstance::registerUI(const PF_CustomUIInfo* info) {
    if (info == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    customUI_.push_back(*info);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkoutParam(PF_ParamIndex index, A_long time, A_long, A_u_long scale, PF_ParamDef* def) {
    if (def == nullptr || scale == 0) return PF_Err_BAD_CALLBACK_PARAM;
    if (index < 0 || index > added()) return PF_Err_INVALID_INDEX;
    *def = index == 0 ? layerParam() : valueAt(index, Time{time, scale});
    ++paramCheckouts_;
    host().addParamCheckouts(1);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkinParam(PF_ParamDef* def) {
    if (def == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (paramCheckouts_ == 0) return PF_Err_BAD_CALLBACK_PARAM;  // nothing to balance
    --paramCheckouts_;
    host().addParamCheckouts(-1);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkoutLayer(PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time,
                                     A_long step, A_u_long scale, PF_CheckoutResult* result) {
    if (phase_ != Phase::PreRender || req == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    if (index != 0) return PF_Err_INVALID_INDEX;  // the input layer is the only layer here
    PF_Rect b = contentBounds();
    PF_Rect r{std::max(req->rect.left, b.left), std::max(req->rect.top, b.top),
              std::min(req->rect.right, b.right), std::min(req->rect.bottom, b.bottom)};
    if (r.right <= r.left || r.bottom <= r.top) r = PF_Rect{0, 0, 0, 0};
    *result = PF_CheckoutResult{};
    result->result_rect = r;
    result->max_result_rect = b;
    result->par = PF_RationalScale{1, 1};
    result->ref_width = b.right;
    result->ref_height = b.bottom;
    LayerCheckout c;
    c.index = index;
    c.checkoutId = id;
    c.request = *req;
    c.time = Time{time, scale};
    c.timeStep = step;
    c.result = *result;
    checkouts_[id] = c;
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkoutLayerPixels(A_long id, PF_EffectWorld** pixels) {
    if (phase_ != Phase::SmartRender || pixels == nullptr || renderInput_ == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto c = checkouts_.find(id);
    if (c == checkouts_.end()) return PF_Err_BAD_CALLBACK_PARAM;
    auto v = views_.find(id);
    if (v == views_.end()) {
        // The checkout's result rect of the input, placed in the layer frame:
        // the input's pixel (x, y) is layer pixel (x + origin_x, y + origin_y).
        PF_Rect r = c->second.result.result_rect;
        r.left -= renderInput_->origin_x;
        r.right -= renderInput_->origin_x;
        r.top -= renderInput_->origin_y;
        r.bottom -= renderInput_->origin_y;
        PF_EffectWorld view{};
        if (PF_Err e = host().newView(*renderInput_, r, &view)) return e;
        v = views_.emplace(id, view).first;
    }
    *pixels = &v->second;
    if (pixelsOut_.insert(id).second) host().addLayerCheckouts(1);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkinLayerPixels(A_long id) {
    if (phase_ != Phase::SmartRender) return PF_Err_BAD_CALLBACK_PARAM;
    if (!pixelsOut_.erase(id)) return PF_Err_BAD_CALLBACK_PARAM;
    host().addLayerCheckouts(-1);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkoutOutput(PF_EffectWorld** output) {
    if (phase_ != Phase::SmartRender || output == nullptr || renderOutput_ == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    *output = renderOutput_;
    return PF_Err_NONE;
}

// ---- parameter store ------------------------------------------------------------------

const PF_ParamDef& EffectInstance::definition(int index) const { return param(index).def; }

const Parameter& EffectInstance::param(int index) const {
    if (index < 1 || index > added()) {
        throw HostError("parameter index " + std::to_string(index) + " is outside 1.." + std::to_string(added()));
    }
    return params_[static_cast<std::size_t>(index - 1)];
}

Parameter& EffectInstance::param(int index, PF_ParamType expect, const char* what) {
    const Parameter& p = static_cast<const EffectInstance*>(this)->param(index);
    if (p.def.param_type != expect) {
        throw HostError("parameter " + std::to_string(index) + " (\"" + p.def.name + "\") is a " +
                        kindName(p.def.param_type) + ", not a " + what);
    }
    return const_cast<Parameter&>(p);
}

void EffectInstance::store(Parameter& p, const StoredValue& v, std::optional<Time> at) {
    if (!at) {
        p.keys.clear();
        p.fixed = v;
        return;
    }
    if (at->scale == 0) throw HostError("keyframe time scale must not be 0");
    if (p.def.flags & PF_ParamFlag_CANNOT_TIME_VARY) {
        throw HostError(std::string("parameter \"") + p.def.name + "\" cannot vary over time");
    }
    p.fixed.reset();
    p.keys[static_cast<double>(at->value) / static_cast<double>(at->scale)] = v;
}

namespace {
[[noreturn]] void outOfRange(const PF_ParamDef& d, const std::string& v, const std::string& range) {
    throw HostError(std::string("value ") + v + " for \"" + d.name + "\" is outside its valid range " + range);
}
}  // namespace

void EffectInstance::setSlider(int index, A_long v, std::optional<Time> at) {
    Parameter& p = param(index, PF_Param_SLIDER, "slider");
    const PF_SliderDef& s = p.def.u.sd;
    if (v < s.valid_min || v > s.valid_max) {
        outOfRange(p.def, std::to_string(v), std::to_string(s.valid_min) + ".." + std::to_string(s.valid_max));
    }
    store(p, StoredValue{static_cast<double>(v)}, at);
}

void EffectInstance::setPopup(int index, A_long choice, std::optional<Time> at) {
    Parameter& p = param(index, PF_Param_POPUP, "popup");
    if (choice < 1 || choice > p.def.u.pd.num_choices) {
        outOfRange(p.def, std::to_string(choice), "1.." + std::to_string(p.def.u.pd.num_choices));
    }
    store(p, StoredValue{static_cast<double>(choice)}, at);
}

void EffectInstance::setCheckbox(int index, bool v, std::optional<Time> at) {
    store(param(index, PF_Param_CHECKBOX, "checkbox"), StoredValue{v ? 1.0 : 0.0}, at);
}

void EffectInstance::setFloat(int index, double v, std::optional<Time> at) {
    Parameter& p = param(index, PF_Param_FLOAT_SLIDER, "float slider");
    const PF_FloatSliderDef& f = p.def.u.fs_d;
    if (!std::isfinite(v) || v < f.valid_min || v > f.valid_max) {
        outOfRange(p.def, std::to_string(v), std::to_string(f.valid_min) + ".." + std::to_string(f.valid_max));
    }
    store(p, StoredValue{v}, at);
}

void EffectInstance::setAngle(int index, double degrees, std::optional<Time> at) {
    Parameter& p = param(index, PF_Param_ANGLE, "angle");
    const PF_AngleDef& a = p.def.u.ad;
    if (!std::isfinite(degrees) || std::fabs(degrees) >= 32768.0) {
        outOfRange(p.def, std::to_string(degrees), "(-32768, 32768) degrees");
    }
    PF_Fixed f = toFixed(degrees);
    if (a.valid_min < a.valid_max && (f < a.valid_min || f > a.valid_max)) {
        outOfRange(p.def, std::to_string(degrees), std::to_string(fromFixed(a.valid_min)) + ".." +
                                                       std::to_string(fromFixed(a.valid_max)) + " degrees");
    }
    store(p, StoredValue{static_cast<double>(f)}, at);
}

void EffectInstance::setPoint(int index, double x, double y, std::optional<Time> at) {
    Parameter& p = param(index, PF_Param_POINT, "point");
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) >= 32768.0 || std::fabs(y) >= 32768.0) {
        outOfRange(p.def, "(" + std::to_string(x) + ", " + std::to_string(y) + ")", "(-32768, 32768) pixels");
    }
    store(p, StoredValue{x, y}, at);
}

void EffectInstance::setColor(int index, PF_Pixel v, std::optional<Time> at) {
    StoredValue s;
    s.color = v;
    store(param(index, PF_Param_COLOR, "colour"), s, at);
}

StoredValue EffectInstance::defaultValue(const Parameter& p) const {
    const PF_ParamDefUnion& u = p.def.u;
    StoredValue v;
    switch (p.def.param_type) {
        case PF_Param_SLIDER: v.a = u.sd.dephault; break;
        case PF_Param_POPUP: v.a = u.pd.dephault; break;
        case PF_Param_CHECKBOX: v.a = u.bd.dephault; break;
        case PF_Param_FLOAT_SLIDER: v.a = u.fs_d.dephault; break;
        case PF_Param_ANGLE: v.a = u.ad.dephault; break;
        case PF_Param_POINT:  // the default is percent of the layer size
            v.a = fromFixed(u.td.x_dephault) / 100.0 * layer_.width;
            v.b = fromFixed(u.td.y_dephault) / 100.0 * layer_.height;
            break;
        case PF_Param_COLOR: v.color = u.cd.dephault; break;
        default: break;
    }
    return v;
}

StoredValue EffectInstance::valueOf(const Parameter& p, double t) const {
    if (p.fixed) return *p.fixed;
    if (p.keys.empty()) return defaultValue(p);
    auto hi = p.keys.lower_bound(t);
    if (hi == p.keys.end()) return std::prev(hi)->second;
    if (hi->first == t || hi == p.keys.begin()) return hi->second;
    auto lo = std::prev(hi);
    if (isHold(p.def.param_type)) return lo->second;
    double f = (t - lo->first) / (hi->first - lo->first);
    const StoredValue& a = lo->second;
    const StoredValue& b = hi->second;
    StoredValue v;
    v.a = a.a + (b.a - a.a) * f;
    v.b = a.b + (b.b - a.b) * f;
    auto ch = [&](A_u_char x, A_u_char y) {
        return static_cast<A_u_char>(std::clamp<A_long>(roundToLong(x + (y - x) * f), 0, 255));
    };
    v.color = {ch(a.color.alpha, b.color.alpha), ch(a.color.red, b.color.red), ch(a.color.green, b.color.green),
               ch(a.color.blue, b.color.blue)};
    return v;
}

PF_ParamDef EffectInstance::valueAt(int index, Time t) const {
    const Parameter& p = param(index);
    PF_ParamDef d = p.def;
    double seconds = t.scale ? static_cast<double>(t.value) / static_cast<double>(t.scale) : 0.0;
    StoredValue v = valueOf(p, seconds);
    switch (d.param_type) {
        case PF_Param_SLIDER: d.u.sd.value = roundToLong(v.a); break;
        case PF_Param_POPUP: d.u.pd.value = roundToLong(v.a); break;
        case PF_Param_CHECKBOX: d.u.bd.value = roundToLong(v.a); break;
        case PF_Param_FLOAT_SLIDER: d.u.fs_d.value = v.a; break;
        case PF_Param_ANGLE: d.u.ad.value = roundToLong(v.a); break;
        case PF_Param_POINT:
            d.u.td.x_value = toFixed(v.a * dsx_.num / static_cast<double>(dsx_.den));
            d.u.td.y_value = toFixed(v.b * dsy_.num / static_cast<double>(dsy_.den));
            break;
        case PF_Param_COLOR: d.u.cd.value = v.color; break;
        default: break;
    }
    return d;
}

PF_ParamDef EffectInstance::layerParam() const {
    PF_ParamDef d{};
    d.param_type = PF_Param_LAYER;
    std::strcpy(d.name, "Layer");
    PF_Rect b = layerBounds();
    d.u.ld.width = b.right;
    d.u.ld.height = b.bottom;
    d.u.ld.extent_hint = b;
    d.u.ld.pix_aspect_ratio = PF_RationalScale{1, 1};
    d.u.ld.dephault = PF_LayerDefault_MYSELF;
    return d;
}

}  // namespace lumora::host
