// The linear fitting transition module: its commands over the table, and its
// exports.
#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "lumora/effect/commands.h"
#include "lumora/effect/module_exports.h"

namespace {

// Gathers the module's name, years, version, output flags, parameter tables and groups as static
// constants in one type, which is handed both to Lumora::Effect::Commands and to
// LUMORA_EFFECT_MODULE below, so the commands and the exports work from the same table.
struct LinearFittingTransitionEffect {
    static constexpr auto const& NAME = FittingTransition::PLUGIN_NAME;
    static constexpr char const* YEARS = FittingTransition::PLUGIN_YEARS;
    static constexpr Lumora::Default::Version VERSION = FittingTransition::VERSION;
    static constexpr int OUT_FLAGS = FittingTransition::OUT_FLAGS;
    static constexpr int OUT_FLAGS2 = FittingTransition::OUT_FLAGS2;
    static constexpr auto const& PARAM_DEFS = FittingTransition::PARAM_DEFS;
    static constexpr auto const& PARAM_SETUP = FittingTransition::PARAM_SETUP;
    static constexpr int PARAM_COUNT = FittingTransition::PARAM_COUNT;
    static constexpr auto const& GROUPS = FittingTransition::GROUPS;

    // The render command goes to LuSmartRender in LumoraRender.cpp.
    static constexpr auto SmartRender = LuSmartRender;
};

}  // namespace

// Exports the module with its command set.
LUMORA_EFFECT_MODULE(LinearFittingTransitionEffect, Lumora::Effect::Commands<LinearFittingTransitionEffect>)
