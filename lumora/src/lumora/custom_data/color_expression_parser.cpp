#include "lumora/custom_data/color_expression_parser.h"

#include "expression_parser.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace Lumora::ColorExpressionData {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// How deeply the parser will recurse on `text`, counted in levels: each
// parenthesis (a group or a call) is one until it closes, and each sign
// where an operand is expected is one over what follows it. Every level takes
// at least one byte, so no text of MAX_EXPRESSION_NESTING bytes or fewer
// exceeds it.
int nestingOf(std::string const& text) {
    std::vector<int> signsAtOpen;
    int depth = 0;
    int pendingSigns = 0;
    int deepest = 0;
    bool operandExpected = true;
    for (char c : text) {
        if (isSpace(c)) continue;
        switch (c) {
            case '(':
                depth += 1 + pendingSigns;
                signsAtOpen.push_back(pendingSigns);
                pendingSigns = 0;
                operandExpected = true;
                break;
            case ')':
                if (!signsAtOpen.empty()) {
                    depth -= 1 + signsAtOpen.back();
                    signsAtOpen.pop_back();
                }
                pendingSigns = 0;
                operandExpected = false;
                break;
            case '+':
            case '-':
                if (operandExpected) {
                    ++pendingSigns;
                } else {
                    operandExpected = true;
                }
                break;
            case '*':
            case '/':
            case ',':
                pendingSigns = 0;
                operandExpected = true;
                break;
            default:
                // A name or a number: the signs before it stay open over a
                // call's parenthesis.
                operandExpected = false;
                break;
        }
        deepest = std::max(deepest, depth + pendingSigns);
    }
    return deepest;
}

}  // namespace

bool parseExpression(std::string const& text, Expression& out) {
    if (text.empty() || text.size() > MAX_EXPRESSION_LENGTH) return false;
    if (nestingOf(text) > MAX_EXPRESSION_NESTING) return false;
    try {
        using Iterator = std::string::const_iterator;
        ExpressionParser<Iterator> const grammar;
        Iterator first = text.begin();
        Iterator const last = text.end();
        if (!qi::phrase_parse(first, last, grammar, ascii::space, out)) return false;
        // The skipper has read the trailing white space: the text is one
        // expression when nothing is left.
        return first == last;
    } catch (std::exception const&) {
        return false;
    }
}

}  // namespace Lumora::ColorExpressionData
