// The colour-expression parameter ("Custom Channel"): a host arbitrary-data
// parameter whose value is a 256-byte handle holding one NUL-terminated text
// (UTF-8) of at most 255 bytes. It draws its text in its row of the effect
// controls and edits it in a dialog the host's script engine runs.
#pragma once

#include "AEGP_SuiteHandler.h"
#include "AE_Effect.h"
#include "AE_EffectCB.h"
#include "AE_EffectUI.h"
#include "AE_GeneralPlug.h"
#include "lumora/custom_data/color_expression.h"

#include <string>

namespace Lumora::ColorExpressionData {

inline constexpr int DATA_SIZE = 256;
inline constexpr int MAX_TEXT_LENGTH = DATA_SIZE - 1;

struct Data {
    char text[DATA_SIZE];
};
static_assert(sizeof(Data) == DATA_SIZE);

// Makes a new 256-byte handle holding the first 255 bytes of `text` (cut
// between characters) into *out. When no handle can be made *out is null;
// the answer is 0 either way.
PF_Err NewDefaultData(PF_InData* in_data, PF_OutData* out_data, void* unused, PF_ArbitraryH* out,
                      std::string const& text);

// Answers one arbitrary-data callback for the parameter whose id is `id`;
// callbacks for other parameters are ignored (0). New, copy, unflatten and
// interpolate answer PF_Err_OUT_OF_MEMORY when no block can be made; flatten
// answers PF_Err_BAD_CALLBACK_PARAM for a buffer smaller than the block;
// everything else answers 0.
PF_Err HandleData(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                  PF_ArbParamsExtra* extra, int id);

// The stored text of parameter `index` of `effect` at the command's current
// time (layer time), or at `time` in `timeMode`, after expressions. `out`
// always holds a terminated text (empty after an error).
PF_Err GetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               Data* out);
PF_Err GetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               short timeMode, A_Time time, Data* out);

// Stores `in`'s text as parameter `index`'s value, at the current time or at
// `time` in `timeMode`.
PF_Err SetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               Data const* in);
PF_Err SetData(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, AEGP_EffectRefH effect, int index,
               short timeMode, A_Time time, Data const* in);

// What a render reads for the "Custom" channel: the effect's own reference,
// the text of parameter `index` at the current time, and its tree in `out`.
// `parsed` tells whether the text is an expression (a text that is not is no
// error: the channel falls back). An error of the reference or the read is
// answered, with `parsed` false. The reference is given back in every case.
PF_Err LoadExpression(int pluginId, PF_InData* in_data, AEGP_SuiteHandler& suites, int index, Expression& out,
                      bool& parsed);

// Custom-UI event for the parameter at `index` in the effect controls: draws
// its text, opens the edit dialog on a click and shows the hand over its
// text. Events of other windows and parameters pass untouched (0). Answers
// the host error of the event.
PF_Err HandleEvent(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, PF_EventExtra* extra, int index);

}  // namespace Lumora::ColorExpressionData
