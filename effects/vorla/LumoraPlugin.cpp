#include "LumoraPlugin.h"

#include "LumoraParams.h"

#include "EffectCommands.h"
#include "lumora/plugin/property_list.h"

LUMORA_COLOR_EXPRESSION_EFFECT("LumoraVorla", Filter, Filter::UpdateParams, UI::HandleVorlaEvent)
