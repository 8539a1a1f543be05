/*
 * Prints one control for the params command: its index, name, kind and id, then a kind-specific
 * description when that kind has one, its flags and UI flags by name, and whether it is shown and
 * enabled. printShown adds the text that an arbitrary-data control draws for itself.
 */
#include "params_print.h"

#include "control_kinds.h"
#include "dialog_controls.h"
#include "host_text.h"
#include "lumora_host/instance.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace lumora::render {

using namespace lumora::host;

namespace {

// Names each set bit in list order and clears it, then appends any unnamed bits left over through
// hex(). For example, v = 0x5 with only 0x1 named gives that name, " | ", then 0x4 in hex; v = 0
// gives "NONE".
std::string flagNames(long v, const std::vector<std::pair<long, const char*>>& names) {
    std::string s;
    for (auto& [bit, n] : names) {
        if (v & bit) {
            s += s.empty() ? "" : " | ";
            s += n;
            // Clearing each named bit leaves only unnamed bits for the hex remainder, and a bit
            // listed twice is printed only once.
            v &= ~bit;
        }
    }
    if (v != 0) s += (s.empty() ? "" : " | ") + hex(static_cast<uint32_t>(v));
    return s.empty() ? "NONE" : s;
}

// As the effect controls show a control: shown or hidden, enabled or
// greyed out.
std::string uiState(const ParamUI& ui) {
    return std::string(ui.hidden ? "hidden" : "shown") + ", " +
           ((ui.flags & PF_PUI_DISABLED) ? "disabled" : "enabled");
}

}  // namespace

void printParam(int index, const PF_ParamDef& d, const ParamUI& ui) {
    std::cout << "[" << index << "] " << d.name << "  (" << kindName(d.param_type) << ", id " << d.uu.id
              << ")\n";
    // Kinds without a describe function print no extra lines here.
    if (auto describe = controlKind(d.param_type).describe) describe(std::cout, d.u);
    std::cout << "    flags: "
              << flagNames(d.flags, {{PF_ParamFlag_CANNOT_TIME_VARY, "CANNOT_TIME_VARY"},
                                     {PF_ParamFlag_CANNOT_INTERP, "CANNOT_INTERP"},
                                     {PF_ParamFlag_COLLAPSE_TWIRLY, "COLLAPSE_TWIRLY"},
                                     {PF_ParamFlag_SUPERVISE, "SUPERVISE"}})
              << "\n    ui flags: "
              << flagNames(d.ui_flags, {{PF_PUI_TOPIC, "TOPIC"},
                                        {PF_PUI_CONTROL, "CONTROL"},
                                        {PF_PUI_STD_CONTROL_ONLY, "STD_CONTROL_ONLY"},
                                        {PF_PUI_NO_ECW_UI, "NO_ECW_UI"},
                                        {PF_PUI_ECW_SEPARATOR, "ECW_SEPARATOR"},
                                        {PF_PUI_DISABLED, "DISABLED"}})
              << "\n    state: " << uiState(ui) << "\n";
}

// What a control that draws itself shows.
void printShown(EffectInstance& inst, int index) {
    // Only arbitrary-data controls are asked what they show; any other kind returns with nothing
    // printed.
    if (inst.definition(index).param_type != PF_Param_ARBITRARY_DATA) return;
    ShownText const shown = shownText(inst, index);
    // A control that drew no text prints nothing, not even an empty "shows" line.
    if (!shown.drawn) return;
    std::cout << "    shows: \"" << shown.text << "\"" << (shown.dimmed ? " (dimmed: not usable)" : "")
              << "\n";
}

}  // namespace lumora::render
