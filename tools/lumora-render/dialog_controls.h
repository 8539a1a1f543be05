// Controls that draw themselves in the effect controls and take their value
// in a dialog (arbitrary-data controls with custom UI, as the colour
// expression of "Custom Channel"): set from the command line the way a user
// sets them, and shown the way they show themselves.
#pragma once

#include "cli_errors.h"

#include <string>
#include <vector>

namespace lumora::host {
class EffectInstance;
}

namespace lumora::render {

// What a control draws in its row: its text, and whether the text is dimmed
// beyond what the control's state (enabled or disabled) dims it, the way
// such a control marks a value it cannot use.
struct ShownText {
    bool drawn = false;
    std::string text;  // UTF-8
    bool dimmed = false;
};
ShownText shownText(host::EffectInstance& inst, int index);

// Clicks the control in its row and answers the dialog it opens with OK and
// `text` typed in. UsageError when no dialog opens (a disabled control),
// RenderError when the control answers an error. Answers the warnings to
// print: a text the control does not keep as typed, or shows as unusable.
std::vector<std::string> typeIntoControl(host::EffectInstance& inst, int index, const std::string& text);

}  // namespace lumora::render
