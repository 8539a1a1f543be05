// Blending modes and the composite helpers: copy, fill and blend of worlds
// through the host's utility callbacks (copy, fill, transfer_rect).
#pragma once

#include "AE_Effect.h"
#include "lumora/color/color.h"
#include "lumora/vector/vector.h"
#include "lumora/world/world.h"

#include <concepts>
#include <cstdint>
#include <memory>

namespace Lumora {

// The framework's blending modes; blend_cast maps them to and from the host's
// transfer modes (PF_Xfer_*).
enum BlendingMode : std::int32_t {
    BLEND_NONE = -1,
    BLEND_NORMAL = 0,
    BLEND_DISSOLVE = 1,
    BLEND_ADD = 2,
    BLEND_MULTIPLY = 3,
    BLEND_SCREEN = 4,
    BLEND_OVERLAY = 5,
    BLEND_SOFT_LIGHT = 6,
    BLEND_HARD_LIGHT = 7,
    BLEND_COLOR_DODGE = 8,
    BLEND_COLOR_BURN = 9,
    BLEND_DARKEN = 10,
    BLEND_LIGHTEN = 11,
    BLEND_DIFFERENCE = 12,
    BLEND_EXCLUSION = 13,
    BLEND_HUE = 14,
    BLEND_SATURATION = 15,
    BLEND_LUMINOSITY = 16,
    BLEND_ALPHA_ADD = 17,
    BLEND_LINEAR_BURN = 18,
    BLEND_CLASSIC_COLOR_BURN = 19,
    BLEND_LINEAR_DODGE = 20,
    BLEND_CLASSIC_COLOR_DODGE = 21,
    BLEND_LINEAR_LIGHT = 22,
    BLEND_VIVID_LIGHT = 23,
    BLEND_PIN_LIGHT = 24,
    BLEND_HARD_MIX = 25,
    BLEND_CLASSIC_DIFFERENCE = 26,
    BLEND_COLOR = 27,
    BLEND_MULTIPLY_ALPHA = 28,
    BLEND_MULTIPLY_ALPHA_LUMA = 29,
    BLEND_MULTIPLY_NOT_ALPHA = 30,
    BLEND_MULTIPLY_NOT_ALPHA_LUMA = 31,
};

// The blending modes from BLEND_NORMAL to the last one.
inline constexpr int BLEND_MODE_COUNT = BLEND_MULTIPLY_NOT_ALPHA_LUMA + 1;

namespace detail {

// Host transfer mode of BlendingMode m, at index m + 1.
inline constexpr PF_TransferMode kTransferOfBlend[BLEND_MODE_COUNT + 1] = {
    PF_Xfer_NONE,
    PF_Xfer_IN_FRONT,
    PF_Xfer_DISSOLVE,
    PF_Xfer_ADD,
    PF_Xfer_MULTIPLY,
    PF_Xfer_SCREEN,
    PF_Xfer_OVERLAY,
    PF_Xfer_SOFT_LIGHT,
    PF_Xfer_HARD_LIGHT,
    PF_Xfer_COLOR_DODGE2,
    PF_Xfer_COLOR_BURN2,
    PF_Xfer_DARKEN,
    PF_Xfer_LIGHTEN,
    PF_Xfer_DIFFERENCE2,
    PF_Xfer_EXCLUSION,
    PF_Xfer_HUE,
    PF_Xfer_SATURATION,
    PF_Xfer_LUMINOSITY,
    PF_Xfer_ALPHA_ADD,
    PF_Xfer_LINEAR_BURN,
    PF_Xfer_COLOR_BURN,
    PF_Xfer_LINEAR_DODGE,
    PF_Xfer_COLOR_DODGE,
    PF_Xfer_LINEAR_LIGHT,
    PF_Xfer_VIVID_LIGHT,
    PF_Xfer_PIN_LIGHT,
    PF_Xfer_HARD_MIX,
    PF_Xfer_DIFFERENCE,
    PF_Xfer_COLOR,
    PF_Xfer_MULTIPLY_ALPHA,
    PF_Xfer_MULTIPLY_ALPHA_LUMA,
    PF_Xfer_MULTIPLY_NOT_ALPHA,
    PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA,
};

// BlendingMode of host transfer mode x, at index x + 1.
inline constexpr BlendingMode kBlendOfTransfer[PF_Xfer_NUM_MODES + 1] = {
    BLEND_NONE,                     // NONE
    BLEND_NORMAL,                   // COPY
    BLEND_NORMAL,                   // BEHIND
    BLEND_NORMAL,                   // IN_FRONT
    BLEND_DISSOLVE,                 // DISSOLVE
    BLEND_ADD,                      // ADD
    BLEND_MULTIPLY,                 // MULTIPLY
    BLEND_SCREEN,                   // SCREEN
    BLEND_OVERLAY,                  // OVERLAY
    BLEND_SOFT_LIGHT,               // SOFT_LIGHT
    BLEND_HARD_LIGHT,               // HARD_LIGHT
    BLEND_DARKEN,                   // DARKEN
    BLEND_LIGHTEN,                  // LIGHTEN
    BLEND_CLASSIC_DIFFERENCE,       // DIFFERENCE
    BLEND_HUE,                      // HUE
    BLEND_SATURATION,               // SATURATION
    BLEND_COLOR,                    // COLOR
    BLEND_LUMINOSITY,               // LUMINOSITY
    BLEND_MULTIPLY_ALPHA,           // MULTIPLY_ALPHA
    BLEND_MULTIPLY_ALPHA_LUMA,      // MULTIPLY_ALPHA_LUMA
    BLEND_MULTIPLY_NOT_ALPHA,       // MULTIPLY_NOT_ALPHA
    BLEND_MULTIPLY_NOT_ALPHA_LUMA,  // MULTIPLY_NOT_ALPHA_LUMA
    BLEND_NORMAL,                   // ADDITIVE_PREMUL
    BLEND_ALPHA_ADD,                // ALPHA_ADD
    BLEND_CLASSIC_COLOR_DODGE,      // COLOR_DODGE
    BLEND_CLASSIC_COLOR_BURN,       // COLOR_BURN
    BLEND_EXCLUSION,                // EXCLUSION
    BLEND_DIFFERENCE,               // DIFFERENCE2
    BLEND_COLOR_DODGE,              // COLOR_DODGE2
    BLEND_COLOR_BURN,               // COLOR_BURN2
    BLEND_LINEAR_DODGE,             // LINEAR_DODGE
    BLEND_LINEAR_BURN,              // LINEAR_BURN
    BLEND_LINEAR_LIGHT,             // LINEAR_LIGHT
    BLEND_VIVID_LIGHT,              // VIVID_LIGHT
    BLEND_PIN_LIGHT,                // PIN_LIGHT
    BLEND_HARD_MIX,                 // HARD_MIX
};

// Every entry of both tables is written out.
static_assert(kTransferOfBlend[BLEND_MODE_COUNT] == PF_Xfer_MULTIPLY_NOT_ALPHA_LUMA);
static_assert(kBlendOfTransfer[PF_Xfer_NUM_MODES] == BLEND_HARD_MIX);

}  // namespace detail

// blend_cast<int>(mode): the host transfer mode; PF_Xfer_IN_FRONT for a value
// outside -1..31.
template <class To>
requires std::same_as<To, int>
constexpr int blend_cast(BlendingMode mode) {
    int const index = static_cast<int>(mode) + 1;
    if (index < 0 || index > BLEND_MODE_COUNT) return PF_Xfer_IN_FRONT;
    return detail::kTransferOfBlend[index];
}

// blend_cast<BlendingMode>(xfer): the blending mode of a host transfer mode;
// BLEND_NORMAL for a value outside -1..34.
template <class To>
requires std::same_as<To, BlendingMode>
constexpr BlendingMode blend_cast(int xfer) {
    if (xfer < -1 || xfer >= PF_Xfer_NUM_MODES) return BLEND_NORMAL;
    return detail::kBlendOfTransfer[xfer + 1];
}

// The composite record blend hands to the host. Opacity is clamped to 0..1
// (NaN counts as 0) before it becomes the 8-bit opacity (255 * opacity,
// truncated) and the 16-bit opacitySu (32768 * opacity, truncated).
PF_CompositeMode makeCompositeMode(BlendingMode mode, double opacity, bool rgbOnly);

// ---- copy, fill, blend -------------------------------------------------------
// Each returns the host callback's answer unchanged. A null shared pointer
// counts as a wrapper of no world.

// Whole of src into dst.
PF_Err copy(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst);
PF_Err copy(PF_InData* in_data, PF_LayerDef* src, PF_LayerDef* dst);
// srcRect of src into dstRect of dst.
PF_Err copy(PF_InData* in_data, PF_LayerDef* src, PF_LayerDef* dst, Rect<int> const& srcRect,
            Rect<int> const& dstRect);
PF_Err copy(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst,
            Rect<int> const& srcRect, Rect<int> const& dstRect);

// Fills the whole world, or rect of it, with the 8-bit conversion of color.
PF_Err fill(PF_InData* in_data, std::shared_ptr<World> const& world, Color<float> const& color);
PF_Err fill(PF_InData* in_data, std::shared_ptr<World> const& world, Rect<int> const& rect,
            Color<float> const& color);

// Whole of src onto dst at (0, 0), full opacity. The bit depth is not used:
// the host's transfer handles every depth.
PF_Err blend(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst,
             Bpc bpc, BlendingMode mode);
// srcRect of src onto dst at pos; opacity 0..1.
PF_Err blend(PF_InData* in_data, std::shared_ptr<World> const& src, std::shared_ptr<World> const& dst,
             Bpc bpc, Rect<int> const& srcRect, Vector2<int> pos, BlendingMode mode, double opacity,
             bool rgbOnly);

}  // namespace Lumora
