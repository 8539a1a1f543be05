// Setting an effect's controls from `--set CONTROL=VALUE` text.
//
// CONTROL is the control's exact name or its index (1..n). VALUE by kind:
//   popup         item text (exact, case-sensitive) or item number 1..n;
//                 separator items are not choosable
//   checkbox      on, off, true, false, 1, 0 (any case)
//   slider        an integer within the valid range
//   float slider  a number within the valid range
//   angle         degrees
//   point         "x,y" in full-resolution layer pixels
//   colour        "#RRGGBB", or "r,g,b": integers 0..255, or numbers 0..1
//                 when any of the three has a decimal point
// Every refusal is a UsageError whose message says what is allowed.
#pragma once

#include "cli_errors.h"

#include "AE_Effect.h"
#include "lumora_host/params.h"

#include <optional>
#include <string>
#include <vector>

namespace lumora::host {
class EffectInstance;
}

namespace lumora::render {

// Text without its leading and trailing blanks; in lower case; in quotes;
// a control's name as messages quote it.
std::string trim(const std::string& s);
std::string lower(std::string s);
std::string quoted(const std::string& s);
std::string controlLabel(const PF_ParamDef& def);

// The items of a popup's '|'-separated list.
std::vector<std::string> popupItems(const char* names);
// Separator items start with "(-".
bool isSeparator(const std::string& item);

// Parses a whole string as a number; no trailing text, no NaN or infinity.
bool parseInteger(const std::string& text, long long& out);
bool parseNumber(const std::string& text, double& out);

// The name among `names` that `given` most likely misspells (case aside,
// at most a third of its letters off), or "" when none is close.
std::string closestName(const std::string& given, const std::vector<std::string>& names);

struct Assignment {
    std::string control;
    std::string value;
};
// Splits "CONTROL=VALUE" at the first '='; `option` names the option in the
// message when there is none.
Assignment splitAssignment(const std::string& text, const std::string& option = "--set");

// The controls of an effect as a list: defs[0] is control 1.
using ControlList = std::vector<PF_ParamDef>;

// The 1-based index of `control` (an exact name, else an index). An unknown
// name lists every control's index and name.
int findControl(const ControlList& defs, const std::string& control);

// A value ready for the host's setters, in the host's user units.
struct ControlValue {
    PF_ParamType kind = PF_Param_RESERVED;
    long long integer = 0;  // slider, popup (1-based), checkbox (0 or 1)
    double x = 0;           // float slider, angle (degrees), point x
    double y = 0;           // point y
    PF_Pixel color{};       // alpha 255
};

// The 1-based index of the layer control `control` (as findControl); a
// control of another kind lists the layer controls.
int findLayerControl(const ControlList& defs, const std::string& control);

// Parses and checks `text` against the definition.
ControlValue parseValue(const PF_ParamDef& def, const std::string& text);

// Hands the value to the instance, as its static value or as a key at `at`;
// a refusal by the host becomes a UsageError.
void applyValue(host::EffectInstance& inst, int index, const ControlValue& v,
                std::optional<host::Time> at = {});

// "Float Slider", "Popup", ...
const char* kindName(PF_ParamType t);

}  // namespace lumora::render
