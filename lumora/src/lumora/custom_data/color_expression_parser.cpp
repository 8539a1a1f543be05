#include "lumora/custom_data/color_expression_parser.h"

#include "expression_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <system_error>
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

// Whether a number of the real syntax whose value lies outside the float
// range lies beyond it rather than below it: whether its first significant
// digit stands at 10^0 or higher. Out-of-range values are above 10^38 or
// below 10^-45, so the side is never in doubt.
bool isBeyondTheRange(std::string_view text) {
    std::size_t i = 0;
    auto const isDigit = [&] { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    // The decimal place of the first digit that is not 0: 0 for units, -1
    // for tenths.
    long long place = 0;
    bool significant = false;
    std::size_t const integerStart = i;
    while (isDigit()) {
        if (text[i] != '0' && !significant) {
            significant = true;
            place = static_cast<long long>(i - integerStart);
        }
        ++i;
    }
    if (significant) place = static_cast<long long>(i - integerStart) - 1 - place;
    if (i < text.size() && text[i] == '.') {
        ++i;
        std::size_t const fractionStart = i;
        while (isDigit()) {
            if (text[i] != '0' && !significant) {
                significant = true;
                place = -static_cast<long long>(i - fractionStart) - 1;
            }
            ++i;
        }
    }
    if (!significant) return false;
    // The exponent, its magnitude held below any sum that could overflow.
    long long exponent = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        constexpr long long LARGE = 1'000'000'000;
        while (isDigit()) exponent = std::min(exponent * 10 + (text[i++] - '0'), LARGE);
    }
    return place + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

float numberValue(std::string_view text) {
    float value = 0.0f;
    char const* const end = text.data() + text.size();
    auto const [stop, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) return isBeyondTheRange(text) ? HUGE_VALF : 0.0f;
    if (error != std::errc() || stop != end) throw std::invalid_argument("not a number");
    return value;
}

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
