// Everything the command line does that differs by a control's kind, one
// row per kind: its name in messages and listings, how `--set` text becomes
// a value, how the value reaches the instance, and what `params` prints of
// its definition. A new kind is a row in control_kinds.cpp.
#pragma once

#include "controls.h"

#include <iosfwd>
#include <optional>
#include <string>

namespace lumora::render {

struct ControlKind {
    PF_ParamType type = PF_Param_RESERVED;
    // "Float Slider", "Popup", ...
    const char* name = "Unknown";
    // Parses and checks text against the definition; null for kinds the
    // command line cannot set.
    ControlValue (*parse)(const PF_ParamDef& def, const std::string& text) = nullptr;
    // Hands a parsed value to the instance; null for kinds without one.
    void (*apply)(host::EffectInstance& inst, int index, const ControlValue& v,
                  std::optional<host::Time> at) = nullptr;
    // The lines `params` prints of the definition between the heading and
    // the flags (default, ranges, items, ...); null for none.
    void (*describe)(std::ostream& os, const PF_ParamDefUnion& u) = nullptr;
};

// The row of kind `t`; an "Unknown" row with nothing else for a kind the
// command line does not know.
const ControlKind& controlKind(PF_ParamType t);

}  // namespace lumora::render
