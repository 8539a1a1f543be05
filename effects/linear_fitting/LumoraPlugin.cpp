// The linear fitting effect module: its commands over the table, and its
// exports.
#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "lumora/effect/commands.h"
#include "lumora/effect/module_exports.h"

namespace {

// This type gathers the effect's constants, tables and callbacks under fixed static member names.
// The Commands template and the module macro below read them from the type alone; no object of it
// is created here.
struct LinearFittingEffect {
    static constexpr auto const& NAME = Fitting::PLUGIN_NAME;
    static constexpr char const* YEARS = Fitting::PLUGIN_YEARS;
    static constexpr Lumora::Default::Version VERSION = Fitting::VERSION;
    static constexpr int OUT_FLAGS = Fitting::OUT_FLAGS;
    static constexpr int OUT_FLAGS2 = Fitting::OUT_FLAGS2;
    static constexpr auto const& PARAM_DEFS = Fitting::PARAM_DEFS;
    static constexpr auto const& PARAM_SETUP = Fitting::PARAM_SETUP;
    static constexpr int PARAM_COUNT = Fitting::PARAM_COUNT;

    static constexpr auto UpdateParams = Fitting::UpdateParams;
    // The render callback. LuSmartRender reads the control values in PARAM_DEFS order.
    static constexpr auto SmartRender = LuSmartRender;
};

}  // namespace

LUMORA_EFFECT_MODULE(LinearFittingEffect, Lumora::Effect::Commands<LinearFittingEffect>)
