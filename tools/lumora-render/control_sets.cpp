/*
 * Applies a run's --set and --key texts to an effect instance. applySets builds the control list
 * from the instance, starting at parameter 1 so the input layer is left out, and applies each
 * --set in order. Arbitrary-data controls are typed into their dialog and any warnings are
 * printed; every other control is parsed by its kind and set as a static value. applyKeys takes
 * the list applySets returns.
 */
#include "control_sets.h"

#include "dialog_controls.h"
#include "sequence.h"
#include "lumora_host/instance.h"

#include <cmath>
#include <iostream>

namespace lumora::render {

using namespace lumora::host;

ControlList applySets(EffectInstance& inst, const std::vector<std::string>& sets) {
    ControlList defs;
    for (int i = 1; i < inst.paramCount(); ++i) defs.push_back(inst.definition(i));
    for (const std::string& s : sets) {
        Assignment a = splitAssignment(s);
        int index = findControl(defs, a.control);
        if (defs[static_cast<std::size_t>(index - 1)].param_type == PF_Param_ARBITRARY_DATA) {
            for (const std::string& w : typeIntoControl(inst, index, a.value)) {
                std::cerr << "lumora-render: warning: " << w << "\n";
            }
            continue;
        }
        applyValue(inst, index, parseValue(defs[static_cast<std::size_t>(index - 1)], a.value));
    }
    return defs;
}

void applyKeys(EffectInstance& inst, const ControlList& defs, const std::vector<std::string>& keys) {
    for (const std::string& text : keys) {
        KeySpec const spec = parseKeys(text);
        int const index = findControl(defs, spec.control);
        const PF_ParamDef& def = defs[static_cast<std::size_t>(index - 1)];
        for (const KeyedValue& k : spec.keys) {
            // Seconds become a time on the KEY_TIME_SCALE, rounded to the nearest unit; with a
            // scale S, 1.25 s becomes lround(1.25 × S) over S.
            Time const at{static_cast<A_long>(std::lround(k.seconds * KEY_TIME_SCALE)), KEY_TIME_SCALE};
            applyValue(inst, index, parseValue(def, k.value), at);
        }
    }
}

}  // namespace lumora::render
