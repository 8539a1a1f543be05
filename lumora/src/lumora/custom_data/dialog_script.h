// The edit dialog of the colour-expression parameter, as a script for the
// host's script engine.
#pragma once

#include <string>

namespace Lumora::ColorExpressionData::detail {

// The longest text the dialog's field takes.
inline constexpr int DIALOG_TEXT_LIMIT = 500;

// A script that shows a modal dialog titled `name` with a field holding
// `text`, and whose value is "1" and the field's text after "OK", "0" after
// "Cancel" or when the window is closed. Both texts (UTF-8) sit in the script
// only as "\u" escapes inside string literals, so no text can end a literal
// or add code. Throws std::logic_error when either is not UTF-8.
std::string dialogScript(std::string const& name, std::string const& text);

}  // namespace Lumora::ColorExpressionData::detail
