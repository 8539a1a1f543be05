// The smear effect module: its commands over the table, and its exports.
#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "lumora/effect/color_expression_commands.h"
#include "lumora/effect/module_exports.h"

namespace {

// Bundle of static members that the module macro and ColorExpressionCommands take as a type
// argument and read by name. Renaming a member breaks those templates.
struct SmearEffect {
    static constexpr auto const& NAME = Filter::PLUGIN_NAME;
    static constexpr char const* YEARS = Filter::PLUGIN_YEARS;
    static constexpr Lumora::Default::Version VERSION = Filter::VERSION;
    static constexpr int OUT_FLAGS = Filter::OUT_FLAGS;
    static constexpr int OUT_FLAGS2 = Filter::OUT_FLAGS2;
    static constexpr auto const& PARAM_DEFS = Filter::PARAM_DEFS;
    static constexpr auto const& PARAM_SETUP = Filter::PARAM_SETUP;
    static constexpr int PARAM_COUNT = Filter::PARAM_COUNT;
    // Index and starting text of the expression parameter, for the color-expression commands.
    static constexpr int CUSTOM_CHANNEL = Filter::CUSTOM_CHANNEL;
    static constexpr char const* CUSTOM_CHANNEL_DEFAULT = Filter::CUSTOM_CHANNEL_DEFAULT;
    static constexpr int GROW_BOUNDS = Filter::GROW_BOUNDS;

    // The parameter update, UI event and smart render entry points the exports route to.
    static constexpr auto UpdateParams = Filter::UpdateParams;
    static constexpr auto HandleUIEvent = UI::HandleEvent;
    static constexpr auto SmartRender = LuSmartRender;
};

}  // namespace

LUMORA_EFFECT_MODULE(SmearEffect, Lumora::Effect::ColorExpressionCommands<SmearEffect>)
