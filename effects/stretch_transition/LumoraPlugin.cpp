// The stretch transition module: its commands over the table, and its
// exports.
#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "lumora/effect/commands.h"
#include "lumora/effect/module_exports.h"

namespace {

// Collects, under the names the module's commands and exports read, the effect's name, years,
// version, output flags, parameter table, setup rows, groups and render entry point, each taken as
// it stands from StretchTransitionEffect or LuSmartRender.
struct StretchTransitionModule {
    static constexpr auto const& NAME = StretchTransitionEffect::PLUGIN_NAME;
    static constexpr char const* YEARS = StretchTransitionEffect::PLUGIN_YEARS;
    static constexpr Lumora::Default::Version VERSION = StretchTransitionEffect::VERSION;
    static constexpr int OUT_FLAGS = StretchTransitionEffect::OUT_FLAGS;
    static constexpr int OUT_FLAGS2 = StretchTransitionEffect::OUT_FLAGS2;
    static constexpr auto const& PARAM_DEFS = StretchTransitionEffect::PARAM_DEFS;
    static constexpr auto const& PARAM_SETUP = StretchTransitionEffect::PARAM_SETUP;
    static constexpr int PARAM_COUNT = StretchTransitionEffect::PARAM_COUNT;
    static constexpr auto const& GROUPS = StretchTransitionEffect::GROUPS;

    static constexpr auto SmartRender = LuSmartRender;
};

}  // namespace

// Exports the module with commands built over this struct, so they register the same rows whose
// positions slot() gives the render.
LUMORA_EFFECT_MODULE(StretchTransitionModule, Lumora::Effect::Commands<StretchTransitionModule>)
