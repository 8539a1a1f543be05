// How an effect's parameter setup adds each table row.
#pragma once

#include "AE_Effect.h"
#include "lumora/plugin/plugin.h"

#include <string_view>

namespace LumoraEffect {

enum class Add { Popup, Slider, Checkbox, Point, Float, Percent, Angle, Color, CustomChannel };

struct ParamSetup {
    Add add;
    A_long flags;            // host parameter flags set before the add
    std::string_view items;  // popup item text (a NUL-terminated literal)
    int precision;           // float and percent sliders
};

inline constexpr A_long TW = PF_ParamFlag_COLLAPSE_TWIRLY;

// Short forms for the value slots of a table row.
using V = Lumora::Plugin::ParameterUnionValue;
constexpr V I(int v) { return V::Int(v); }
constexpr V D(double v) { return V::Real(v); }
constexpr V B(bool v) { return V::Bool(v); }
constexpr V P(double x, double y) { return V::Point(x, y); }
constexpr V C(float r, float g, float b) { return V::Color(r, g, b); }

// Popup texts the stretch and smear effects share; "(-" is a separator line
// the user cannot choose.
inline constexpr char CHANNEL_ITEMS[] =
    "Luminance|Red|Green|Blue|Alpha|Hue|Saturation|Lightness|Brightness|Distance from "
    "Color(RGB)|Distance from Color(HSB)|Custom";
inline constexpr char BLENDING_MODE_ITEMS[] =
    "Normal|(-|Darken|Multiply|Linear Burn|Color Burn|Classic Color Burn|(-|Add|Lighten|Screen|"
    "Linear Dodge|Color Dodge|Classic Color Dodge|(-|Overlay|Soft Light|Hard Light|Linear "
    "Light|Vivid Light|Pin Light|Hard Mix|(-|Difference|Classic Difference|Exclusion|(-|Hue|"
    "Saturation|Color|Luminosity";

// Every popup row has its item text, and as many items as its valid maximum,
// below the host's 16-bit limit.
template <std::size_t N>
constexpr bool popupsConsistent(Lumora::Plugin::ParameterDef const (&defs)[N],
                                ParamSetup const (&setup)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (setup[i].add != Add::Popup) continue;
        int const count = defs[i].validMax.integer;
        if (setup[i].items.empty() || count < 1 || count > 32767) return false;
        if (Lumora::Plugin::popupItemCount(setup[i].items) != count) return false;
    }
    return true;
}

}  // namespace LumoraEffect
