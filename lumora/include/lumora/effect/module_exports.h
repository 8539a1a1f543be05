// What every effect module exports: its property list, the record
// LuPluginInfo (table, row count, render) and the entry point over the
// effect's commands.
#pragma once

#include "lumora/effect/commands.h"
#include "lumora/plugin/plugin.h"
#include "lumora/plugin/property_list.h"

// DESCRIPTION describes the effect (see commands.h); COMMANDS is the command
// class whose entry() answers the host.
#define LUMORA_EFFECT_MODULE(DESCRIPTION, COMMANDS)                                                      \
    LUMORA_PROPERTY_LIST(DESCRIPTION::NAME, DESCRIPTION::OUT_FLAGS, DESCRIPTION::OUT_FLAGS2)             \
    extern "C" LUMORA_EXPORT const LuPluginInfoRecord LuPluginInfo = {                                   \
        DESCRIPTION::PARAM_DEFS, DESCRIPTION::PARAM_COUNT, nullptr, nullptr,                             \
        ::Lumora::Effect::publishedRender<DESCRIPTION>};                                                 \
    extern "C" LUMORA_EXPORT PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, \
                                                   PF_ParamDef* params[], PF_LayerDef* output,           \
                                                   void* extra) {                                        \
        return COMMANDS::entry(cmd, in_data, out_data, params, output, extra);                           \
    }
