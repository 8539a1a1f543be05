/*
 * Wraps the host's copy, fill and transfer_rect utility callbacks for `World` shared pointers and
 * `Rect<int>` areas. Each entry point first checks that `in_data` and its `utils` table exist and
 * returns PF_Err_BAD_CALLBACK_PARAM otherwise. The `World` overloads unwrap to the raw effect
 * world and forward to the pointer or rectangle forms. `blend` builds a composite mode from the
 * blending mode, opacity and channel choice, then hands a source area and a destination offset to
 * transfer_rect.
 */
#include "lumora/color/blend.h"

namespace Lumora {

namespace {

// An empty shared pointer gives nullptr, which is forwarded unchanged.
PF_EffectWorld* worldOf(std::shared_ptr<World> const& w) { return w ? w->world : nullptr; }

PF_Rect toPFRect(Rect<int> const& r) { return PF_Rect{r.left, r.top, r.right, r.bottom}; }

bool hasUtils(PF_InData const* in_data) { return in_data != nullptr && in_data->utils != nullptr; }

}  // namespace

// NaN opacity also becomes 0, since !(NaN > 0.0) holds.
PF_CompositeMode makeCompositeMode(BlendingMode mode, double opacity, bool rgbOnly) {
    // Out-of-range opacity would wrap in the 8-bit word (1.004 -> 256 -> 0).
    if (!(opacity > 0.0)) opacity = 0.0;
    if (opacity > 1.0) opacity = 1.0;
    PF_CompositeMode m{};
    m.xfer = blend_cast<int>(mode);
    m.rand_seed = 0;
    // Truncates rather than rounds: 0.5 gives 127 (from 127.5), and 1.0 gives 255.
    m.opacity = static_cast<A_u_char>(static_cast<int>(255.0 * opacity));
    m.rgb_only = rgbOnly ? 1 : 0;
    // The same opacity on a 0..32768 scale: 0.5 gives 16384 and 1.0 gives 32768, which still fits
    // the 16-bit field.
    m.opacitySu = static_cast<A_u_short>(opacity * 32768.0);
    return m;
}

PF_Err copy(PF_InData* in_data, PF_LayerDef* src, PF_LayerDef* dst) {
    if (!hasUtils(in_data)) return PF_Err_BAD_CALLBACK_PARAM;
    return in_data->utils->copy(in_data->effect_ref, src, dst, nullptr, nullptr);
}

PF_Err copy(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst) {
    return copy(in_data, worldOf(src), worldOf(dst));
}

PF_Err copy(PF_InData* in_data, PF_LayerDef* src, PF_LayerDef* dst, Rect<int> const& srcRect,
            Rect<int> const& dstRect) {
    if (!hasUtils(in_data)) return PF_Err_BAD_CALLBACK_PARAM;
    // Fields map one to one, in left, top, right, bottom order.
    PF_Rect s = toPFRect(srcRect);
    PF_Rect d = toPFRect(dstRect);
    return in_data->utils->copy(in_data->effect_ref, src, dst, &s, &d);
}

PF_Err copy(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst,
            Rect<int> const& srcRect, Rect<int> const& dstRect) {
    return copy(in_data, worldOf(src), worldOf(dst), srcRect, dstRect);
}

PF_Err fill(PF_InData* in_data, std::shared_ptr<World> const& world, Color<float> const& color) {
    if (!hasUtils(in_data)) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Pixel const pixel = toPixel<PF_Pixel>(color);
    return in_data->utils->fill(in_data->effect_ref, &pixel, nullptr, worldOf(world));
}

PF_Err fill(PF_InData* in_data, std::shared_ptr<World> const& world, Rect<int> const& rect,
            Color<float> const& color) {
    if (!hasUtils(in_data)) return PF_Err_BAD_CALLBACK_PARAM;
    PF_Pixel const pixel = toPixel<PF_Pixel>(color);
    PF_Rect const r = toPFRect(rect);
    return in_data->utils->fill(in_data->effect_ref, &pixel, &r, worldOf(world));
}

PF_Err blend(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst,
             Bpc bpc, BlendingMode mode) {
    PF_EffectWorld const* const s = worldOf(src);
    // The whole source, from its size; a null source gives the empty area 0,0,0,0.
    Rect<int> const whole{0, 0, s ? s->width : 0, s ? s->height : 0};
    // Defaults: placed at the destination's origin, full opacity, alpha composited as well.
    return blend(in_data, src, dst, bpc, whole, Vector2<int>(0, 0), mode, 1.0, false);
}

PF_Err blend(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst, Bpc,
             Rect<int> const& srcRect, Vector2<int> pos, BlendingMode mode, double opacity, bool rgbOnly) {
    if (!hasUtils(in_data)) return PF_Err_BAD_CALLBACK_PARAM;
    PF_CompositeMode const m = makeCompositeMode(mode, opacity, rgbOnly);
    PF_Rect const r = toPFRect(srcRect);
    // High quality, straight alpha and the full frame, with no mask; the area lands in `dst` with
    // its corner at `pos`.
    return in_data->utils->transfer_rect(in_data->effect_ref, PF_Quality_HI, PF_MF_Alpha_STRAIGHT,
                                         PF_Field_FRAME, &r, worldOf(src), &m, nullptr, pos.x, pos.y,
                                         worldOf(dst));
}

}  // namespace Lumora
