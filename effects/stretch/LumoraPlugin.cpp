#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "EffectCommands.h"
#include "lumora/plugin/property_list.h"

LUMORA_COLOR_EXPRESSION_EFFECT("LumoraStretch", Stretcher, Stretcher::UpdateParams, UI::HandleEvent)
