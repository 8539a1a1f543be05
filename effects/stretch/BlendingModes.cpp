/*
 * Turns a blending-mode popup item, counted from 1, into a Lumora blending mode by reading the
 * fixed table at item - 1.
 */
#include "stretch/BlendingModes.h"

#include <iterator>

namespace Stretcher {

Lumora::BlendingMode getBlendingMode(int item) {
    using namespace Lumora;
    // By item; a separator maps like the item after it.
    static constexpr BlendingMode modes[] = {
        BLEND_NORMAL,
        BLEND_DARKEN,
        BLEND_DARKEN,
        BLEND_MULTIPLY,
        BLEND_LINEAR_BURN,
        BLEND_COLOR_BURN,
        BLEND_CLASSIC_COLOR_BURN,
        BLEND_ADD,
        BLEND_ADD,
        BLEND_LIGHTEN,
        BLEND_SCREEN,
        BLEND_LINEAR_DODGE,
        BLEND_COLOR_DODGE,
        BLEND_CLASSIC_COLOR_DODGE,
        BLEND_OVERLAY,
        BLEND_OVERLAY,
        BLEND_SOFT_LIGHT,
        BLEND_HARD_LIGHT,
        BLEND_LINEAR_LIGHT,
        BLEND_VIVID_LIGHT,
        BLEND_PIN_LIGHT,
        BLEND_HARD_MIX,
        BLEND_DIFFERENCE,
        BLEND_DIFFERENCE,
        BLEND_CLASSIC_DIFFERENCE,
        BLEND_EXCLUSION,
        BLEND_HUE,
        BLEND_HUE,
        BLEND_SATURATION,
        BLEND_COLOR,
        BLEND_LUMINOSITY,
    };
    // There is one entry per popup item, separators included, so the table size and the item count
    // must match.
    static_assert(std::size(modes) == BLENDING_MODE_COUNT);
    // Item 1 and any out-of-range item give Normal; item 8, for example, reads modes[7], which is
    // Add.
    if (item < 2 || item > BLENDING_MODE_COUNT) return BLEND_NORMAL;
    return modes[item - 1];
}

}  // namespace Stretcher
