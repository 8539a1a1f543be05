// The syntax of the colour-expression language ("a * r * s"): text in,
// expression tree out.
//
//   expression  term (("+" | "-") term)*                 left to right
//   term        factor (("*" | "/") factor)*             left to right
//   factor      unary-name "(" expression ")"            sinh cosh tanh sin cos tan asin acos
//                                                        atan exp log10 log sqrt abs ceil floor
//             | binary-name "(" expression "," expression ")"   atan2 pow fmod min max rand
//             | "pi" | "e"
//             | one of a r g b h l s y, either case
//             | "(" expression ")"
//             | ("+" | "-") factor
//             | number                                   5  5.  .5  2.5E-2  inf  nan  nan(q_1)
//
// Names are case-sensitive and tried longest first among those that share a
// beginning. ASCII white space may stand before any token, never inside a
// name or a number. A number is the float nearest to all its digits; beyond
// the float range it is an infinity, below it 0.
#pragma once

#include "lumora/custom_data/color_expression.h"

#include <cstddef>
#include <string>

namespace Lumora::ColorExpressionData {

// Stored texts hold at most 255 bytes; parseExpression refuses texts longer
// than this or nested deeper than MAX_EXPRESSION_NESTING (parentheses, calls
// and signs), which keeps the parser's and the evaluation's recursion within
// any thread's stack whatever text it is handed.
inline constexpr std::size_t MAX_EXPRESSION_LENGTH = 4096;
inline constexpr int MAX_EXPRESSION_NESTING = 256;

// True when the whole text (white space around it allowed) is one
// expression; `out` then holds its tree. After false `out` is empty or holds
// the tree of a leading part of the text and must not be used. Builds its
// own parser, so calls may run at the same time; no exception leaves it.
bool parseExpression(std::string const& text, Expression& out);

}  // namespace Lumora::ColorExpressionData
