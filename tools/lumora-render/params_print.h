// What `lumora-render params` prints of a control.
#pragma once

#include "AE_Effect.h"

namespace lumora::host {
class EffectInstance;
struct ParamUI;
}  // namespace lumora::host

namespace lumora::render {

// Index, name, kind, default, ranges, popup items, flags and UI state.
void printParam(int index, const PF_ParamDef& d, const host::ParamUI& ui);

// What a control that draws itself shows.
void printShown(host::EffectInstance& inst, int index);

}  // namespace lumora::render
