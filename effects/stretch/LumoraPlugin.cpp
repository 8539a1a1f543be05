// The stretch effect module: its commands over the table, and its exports.
#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "lumora/effect/color_expression_commands.h"
#include "lumora/effect/module_exports.h"

namespace {

// Gathers the effect's names, flags, tables and callbacks as static members, so that the module
// macro and ColorExpressionCommands can read them by name at compile time.
struct StretchEffect {
    static constexpr auto const& NAME = Stretcher::PLUGIN_NAME;
    static constexpr char const* YEARS = Stretcher::PLUGIN_YEARS;
    static constexpr Lumora::Default::Version VERSION = Stretcher::VERSION;
    static constexpr int OUT_FLAGS = Stretcher::OUT_FLAGS;
    static constexpr int OUT_FLAGS2 = Stretcher::OUT_FLAGS2;
    static constexpr auto const& PARAM_DEFS = Stretcher::PARAM_DEFS;
    static constexpr auto const& PARAM_SETUP = Stretcher::PARAM_SETUP;
    static constexpr int PARAM_COUNT = Stretcher::PARAM_COUNT;
    static constexpr int CUSTOM_CHANNEL = Stretcher::CUSTOM_CHANNEL;
    static constexpr char const* CUSTOM_CHANNEL_DEFAULT = Stretcher::CUSTOM_CHANNEL_DEFAULT;
    static constexpr int GROW_BOUNDS = Stretcher::GROW_BOUNDS;

    // The three hooks are parameter-UI updates, overlay events (which pick the linear or radial
    // figure from Shape), and rendering.
    static constexpr auto UpdateParams = Stretcher::UpdateParams;
    static constexpr auto HandleUIEvent = UI::HandleEvent;
    static constexpr auto SmartRender = LuSmartRender;
};

}  // namespace

// Expands to the module's exports, with its commands built from this description.
LUMORA_EFFECT_MODULE(StretchEffect, Lumora::Effect::ColorExpressionCommands<StretchEffect>)
