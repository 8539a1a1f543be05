// The colour-expression parameter ("Custom Channel"): a host arbitrary-data
// parameter whose value is a 256-byte handle holding one NUL-terminated text.
#pragma once

#include "AE_Effect.h"
#include "AE_EffectCB.h"

#include <string>

namespace Lumora::ColorExpressionData {

inline constexpr int DATA_SIZE = 256;
inline constexpr int MAX_TEXT_LENGTH = DATA_SIZE - 1;

struct Data {
    char text[DATA_SIZE];
};
static_assert(sizeof(Data) == DATA_SIZE);

// Makes a new 256-byte handle holding the first 255 bytes of `text` into *out.
// When no handle can be made *out is null; the answer is 0 either way.
PF_Err NewDefaultData(PF_InData* in_data, PF_OutData* out_data, void* unused, PF_ArbitraryH* out,
                      std::string const& text);

// Answers one arbitrary-data callback for the parameter whose id is `id`;
// callbacks for other parameters are ignored. Always answers 0.
PF_Err HandleData(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                  PF_ArbParamsExtra* extra, int id);

// Custom-UI event for the parameter at `index` (its drawing and edit dialog in
// the effect controls). Answers the host error of the event.
PF_Err HandleEvent(int pluginId, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                   PF_LayerDef* output, PF_EventExtra* extra, int index);

}  // namespace Lumora::ColorExpressionData
