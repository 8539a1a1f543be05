#include "params_print.h"

#include "controls.h"
#include "dialog_controls.h"
#include "host_text.h"
#include "lumora_host/instance.h"

#include <iostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lumora::render {

using namespace lumora::host;

namespace {

std::string fixed(PF_Fixed f) {
    std::ostringstream os;
    os << fromFixed(f);
    return os.str();
}

std::string color(PF_Pixel p) {
    return "(A " + std::to_string(p.alpha) + ", R " + std::to_string(p.red) + ", G " +
           std::to_string(p.green) + ", B " + std::to_string(p.blue) + ")";
}

std::string flagNames(long v, const std::vector<std::pair<long, const char*>>& names) {
    std::string s;
    for (auto& [bit, n] : names) {
        if (v & bit) {
            s += s.empty() ? "" : " | ";
            s += n;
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
    const PF_ParamDefUnion& u = d.u;
    switch (d.param_type) {
        case PF_Param_SLIDER:
            std::cout << "    default: " << u.sd.dephault << "\n    valid range: " << u.sd.valid_min << ".."
                      << u.sd.valid_max << "\n    slider range: " << u.sd.slider_min << ".."
                      << u.sd.slider_max << "\n";
            break;
        case PF_Param_FLOAT_SLIDER:
            std::cout << "    default: " << num(u.fs_d.dephault)
                      << "\n    valid range: " << num(u.fs_d.valid_min) << ".." << num(u.fs_d.valid_max)
                      << "\n    slider range: " << num(u.fs_d.slider_min) << ".." << num(u.fs_d.slider_max)
                      << "\n    precision: " << u.fs_d.precision
                      << (u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT ? ", shown as percent" : "")
                      << (u.fs_d.display_flags & PF_ValueDisplayFlag_PIXEL ? ", shown as pixels" : "")
                      << "\n";
            break;
        case PF_Param_ANGLE:
            std::cout << "    default: " << fixed(u.ad.dephault) << " degrees\n";
            if (u.ad.valid_min < u.ad.valid_max) {
                std::cout << "    valid range: " << fixed(u.ad.valid_min) << ".." << fixed(u.ad.valid_max)
                          << "\n";
            }
            break;
        case PF_Param_CHECKBOX:
            std::cout << "    default: " << (u.bd.dephault ? "on" : "off") << "\n";
            if (u.bd.u.nameptr && u.bd.u.nameptr[0]) std::cout << "    label: " << u.bd.u.nameptr << "\n";
            break;
        case PF_Param_COLOR: std::cout << "    default: " << color(u.cd.dephault) << "\n"; break;
        case PF_Param_POINT:
            std::cout << "    default: (" << fixed(u.td.x_dephault) << "%, " << fixed(u.td.y_dephault)
                      << "%) of the layer size\n";
            break;
        case PF_Param_POPUP: {
            std::vector<std::string> items = popupItems(u.pd.u.namesptr);
            std::cout << "    default: " << u.pd.dephault;
            if (u.pd.dephault >= 1 && static_cast<std::size_t>(u.pd.dephault) <= items.size()) {
                std::cout << " (" << items[static_cast<std::size_t>(u.pd.dephault - 1)] << ")";
            }
            std::cout << "\n    choices: " << u.pd.num_choices << "\n";
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (isSeparator(items[i])) {
                    std::cout << "      " << (i + 1) << ". --------\n";
                } else {
                    std::cout << "      " << (i + 1) << ". " << items[i] << "\n";
                }
            }
            break;
        }
        case PF_Param_LAYER:
            std::cout << "    default: " << (u.ld.dephault == PF_LayerDefault_MYSELF ? "this layer" : "none")
                      << "\n";
            break;
        case PF_Param_ARBITRARY_DATA:
            std::cout << "    arbitrary id: " << u.arb_d.id
                      << ", default handle: " << (u.arb_d.dephault ? "set" : "none") << "\n";
            break;
        default: break;
    }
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
    if (inst.definition(index).param_type != PF_Param_ARBITRARY_DATA) return;
    ShownText const shown = shownText(inst, index);
    if (!shown.drawn) return;
    std::cout << "    shows: \"" << shown.text << "\"" << (shown.dimmed ? " (dimmed: not usable)" : "")
              << "\n";
}

}  // namespace lumora::render
