// The --set and --key values of a run, applied to an instance's controls.
#pragma once

#include "controls.h"

#include <string>
#include <vector>

namespace lumora::render {

// Every --set in order; answers the instance's controls.
ControlList applySets(host::EffectInstance& inst, const std::vector<std::string>& sets);

// Every key of every --key, checked before any pixel is read.
void applyKeys(host::EffectInstance& inst, const ControlList& defs, const std::vector<std::string>& keys);

}  // namespace lumora::render
