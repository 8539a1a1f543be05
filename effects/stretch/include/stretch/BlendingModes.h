// The "Blending Mode" control of the stretch effect, which the smear effect
// has too: its popup text and the framework blending mode of each item.
#pragma once

#include "lumora/color/blend.h"
#include "lumora/plugin/plugin.h"

namespace Stretcher {

// "(-" is a separator line the user cannot choose.
inline constexpr char BLENDING_MODE_ITEMS[] =
    "Normal|(-|Darken|Multiply|Linear Burn|Color Burn|Classic Color Burn|(-|Add|Lighten|Screen|"
    "Linear Dodge|Color Dodge|Classic Color Dodge|(-|Overlay|Soft Light|Hard Light|Linear "
    "Light|Vivid Light|Pin Light|Hard Mix|(-|Difference|Classic Difference|Exclusion|(-|Hue|"
    "Saturation|Color|Luminosity";
// The popup's items, separators included: its largest value.
inline constexpr int BLENDING_MODE_COUNT = Lumora::Plugin::popupItemCount(BLENDING_MODE_ITEMS);

// "Blending Mode" popup item (1-based) to the framework's blending mode; a
// separator maps like the item after it, anything outside 2..31 to "Normal".
Lumora::BlendingMode getBlendingMode(int item);

}  // namespace Stretcher
