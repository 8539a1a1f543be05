// Layer checkouts: what a smart pre-render asks of a layer (checkout_layer),
// the pixels a smart render then reads (checkout_layer_pixels, as views of
// the layer's world) and the output world it writes (checkout_output).
#include "lumora_host/instance.h"

#include "host_tables.h"

#include <algorithm>

namespace lumora::host {

// The input layer is index 0. A layer control with pixels of its own would
// answer here for its index; none has any yet, so other indices are no layer.
std::optional<EffectInstance::LayerSource> EffectInstance::layerSource(PF_ParamIndex index) const {
    if (index == 0) return LayerSource{contentBounds(), renderInput_};
    return std::nullopt;
}

PF_Err EffectInstance::checkoutLayer(PF_ParamIndex index, A_long id, const PF_RenderRequest* req, A_long time,
                                     A_long step, A_u_long scale, PF_CheckoutResult* result) {
    if (phase_ != Phase::PreRender || req == nullptr || result == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    std::optional<LayerSource> source = layerSource(index);
    if (!source) return PF_Err_INVALID_INDEX;
    PF_Rect b = source->content;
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
    if (phase_ != Phase::SmartRender || pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto c = checkouts_.find(id);
    if (c == checkouts_.end()) return PF_Err_BAD_CALLBACK_PARAM;
    std::optional<LayerSource> source = layerSource(c->second.index);
    if (!source || source->pixels == nullptr) return PF_Err_BAD_CALLBACK_PARAM;
    auto v = views_.find(id);
    if (v == views_.end()) {
        // The checkout's result rect of the layer's world, placed in the layer
        // frame: the world's pixel (x, y) is layer pixel (x + origin_x, y + origin_y).
        const PF_EffectWorld& world = *source->pixels;
        PF_Rect r = c->second.result.result_rect;
        r.left -= world.origin_x;
        r.right -= world.origin_x;
        r.top -= world.origin_y;
        r.bottom -= world.origin_y;
        PF_EffectWorld view{};
        if (PF_Err e = tablesOf(host_).newView(world, r, &view)) return e;
        v = views_.emplace(id, view).first;
    }
    *pixels = &v->second;
    if (pixelsOut_.insert(id).second) tablesOf(host_).addLayerCheckouts(1);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkinLayerPixels(A_long id) {
    if (phase_ != Phase::SmartRender) return PF_Err_BAD_CALLBACK_PARAM;
    if (!pixelsOut_.erase(id)) return PF_Err_BAD_CALLBACK_PARAM;
    tablesOf(host_).addLayerCheckouts(-1);
    return PF_Err_NONE;
}

PF_Err EffectInstance::checkoutOutput(PF_EffectWorld** output) {
    if (phase_ != Phase::SmartRender || output == nullptr || renderOutput_ == nullptr)
        return PF_Err_BAD_CALLBACK_PARAM;
    *output = renderOutput_;
    return PF_Err_NONE;
}

// A layer control checked out during a smart render: a world of its own at
// the render's depth and the layer's size at the current downsampling (the
// layer's pixels scaled as the copy callback scales), given back at check-in.
// Outside a smart render, and for "none", the definition has no pixels.
PF_Err EffectInstance::checkoutLayerParam(int index, PF_ParamDef& def) {
    def.u.ld.data = nullptr;
    const World* source = params_.as<LayerParam>(index).pixels();
    if (phase_ != Phase::SmartRender || source == nullptr) return PF_Err_NONE;
    const PF_PixelFormat format = source->format();
    const PF_PixelFormat renderFormat = bitdepth_ == 16   ? PF_PixelFormat_ARGB64
                                        : bitdepth_ == 32 ? PF_PixelFormat_ARGB128
                                                          : PF_PixelFormat_ARGB32;
    // The driver sets a layer at the depth of the renders that read it.
    if (format != renderFormat) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_EffectWorld* from = source->get();
    PF_RationalScale const sx = dsx_, sy = dsy_;
    auto scaled = [](A_long v, PF_RationalScale s) {
        return static_cast<A_long>((static_cast<long long>(v) * s.num + s.den - 1) / s.den);
    };
    World world(host_, scaled(from->width, sx), scaled(from->height, sy), format, false, effectRef());
    PF_Rect const whole{0, 0, from->width, from->height};
    PF_Rect const to{0, 0, world.get()->width, world.get()->height};
    if (PF_Err err =
            tablesOf(host_).utilCallbacks()->copy(effectRef(), const_cast<PF_EffectWorld*>(from), world.get(),
                                                  const_cast<PF_Rect*>(&whole), const_cast<PF_Rect*>(&to))) {
        return err;
    }
    def.u.ld = *world.get();
    layerParamWorlds_.emplace(world.get()->data, std::move(world));
    return PF_Err_NONE;
}

// Gives back the world of a checked-out layer control; false when `def`
// holds none.
bool EffectInstance::checkinLayerParam(const PF_ParamDef& def) {
    if (def.param_type != PF_Param_LAYER || def.u.ld.data == nullptr) return false;
    return layerParamWorlds_.erase(def.u.ld.data) != 0;
}

// At the end of a smart render: pixels still checked out are checked in, and
// the views end; so do the worlds of layer controls the module did not check
// in (its parameter checkouts stay unbalanced).
void EffectInstance::endLayerCheckouts() {
    tablesOf(host_).addLayerCheckouts(-static_cast<long>(pixelsOut_.size()));
    pixelsOut_.clear();
    for (auto& [id, view] : views_) tablesOf(host_).disposeView(&view);
    views_.clear();
    layerParamWorlds_.clear();
}

}  // namespace lumora::host
