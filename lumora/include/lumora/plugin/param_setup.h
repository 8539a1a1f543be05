// How parameter setup adds each row of an effect's table: PARAM_SETUP runs
// beside PARAM_DEFS, one entry per row, naming the add function, the host
// flags set before the add and the add function's extra argument. Both tables
// are checked against each other at compile time (rowsConsistent).
#pragma once

#include "AE_Effect.h"
#include "lumora/plugin/plugin.h"

#include <cstddef>
#include <string_view>

namespace Lumora::Plugin {

enum class Add { Popup, Slider, Checkbox, Point, Float, Percent, Angle, Color, Layer, CustomChannel };

struct ParamSetup {
    Add add;
    A_long flags;            // host parameter flags set before the add
    std::string_view items;  // popup item text (a NUL-terminated literal)
    int precision;           // float and percent sliders
};

// A parameter group: its start (named) and end take host indices of their
// own, between the rows whose ids they separate.
struct ParamGroup {
    std::int32_t startId;
    char const* name;
    std::int32_t endId;
};

// The collapsed-twirly flag, the only flag the tables set.
inline constexpr A_long TW = PF_ParamFlag_COLLAPSE_TWIRLY;

// Short forms for the value slots of a table row.
namespace Slots {
using V = ParameterUnionValue;
constexpr V I(int v) { return V::Int(v); }
constexpr V D(double v) { return V::Real(v); }
constexpr V B(bool v) { return V::Bool(v); }
constexpr V P(double x, double y) { return V::Point(x, y); }
constexpr V C(float r, float g, float b) { return V::Color(r, g, b); }
}  // namespace Slots

// Whether add function `add` makes a control whose value reads back as `kind`.
constexpr bool addMatchesKind(Add add, std::int32_t kind) {
    switch (add) {
        case Add::Popup: return kind == KIND_POPUP;
        case Add::Slider: return kind == KIND_POPUP || kind == KIND_INT;
        case Add::Checkbox: return kind == KIND_BOOL;
        case Add::Point: return kind == KIND_POINT;
        case Add::Float:
        case Add::Percent: return kind == KIND_DOUBLE;
        case Add::Angle: return kind == KIND_ANGLE;
        case Add::Color: return kind == KIND_COLOR;
        case Add::Layer: return kind == KIND_LAYER;
        case Add::CustomChannel: return kind == KIND_CUSTOM;
    }
    return false;
}

// Every row's add function fits its kind; every popup row has its item text
// with as many items as its valid maximum, below the host's 16-bit limit; no
// other row carries item text.
template <std::size_t N>
constexpr bool rowsConsistent(ParameterDef const (&defs)[N], ParamSetup const (&setup)[N]) {
    for (std::size_t i = 0; i < N; ++i) {
        if (!addMatchesKind(setup[i].add, defs[i].kind)) return false;
        if (setup[i].add != Add::Popup) {
            if (!setup[i].items.empty()) return false;
            continue;
        }
        int const count = defs[i].validMax.integer;
        if (setup[i].items.empty() || count < 1 || count > 32767) return false;
        if (popupItemCount(setup[i].items) != count) return false;
    }
    return true;
}

// Every group's start and end lie between rows of the table, start before
// end, on ids no row takes.
template <std::size_t N, std::size_t G>
constexpr bool groupsFit(ParameterDef const (&defs)[N], ParamGroup const (&groups)[G]) {
    for (auto const& g : groups) {
        if (!(g.startId < g.endId)) return false;
        for (auto const& row : defs) {
            if (row.id == g.startId || row.id == g.endId) return false;
        }
    }
    return true;
}

}  // namespace Lumora::Plugin
