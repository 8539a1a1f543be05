// The colour-expression grammar on Boost Spirit Qi, with Phoenix semantic
// actions that build the tree. Only parseExpression instantiates it, over
// std::string iterators.
#pragma once

#include "lumora/custom_data/color_expression.h"

#include <boost/phoenix/function.hpp>
#include <boost/phoenix/object/construct.hpp>
#include <boost/phoenix/operator.hpp>
#include <boost/spirit/include/qi.hpp>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace Lumora::ColorExpressionData {

namespace qi = boost::spirit::qi;
namespace ascii = boost::spirit::ascii;
namespace phx = boost::phoenix;

// A double as the float a constant stores; beyond the float range it is an
// infinity of its sign (the conversion itself is undefined there).
inline float narrowToFloat(double v) {
    // Doubles from here on round to infinity: halfway between the largest
    // float and 2^128.
    constexpr double FLOAT_OVERFLOW = 0x1.ffffffp127;
    if (std::fabs(v) >= FLOAT_OVERFLOW) return std::signbit(v) ? -HUGE_VALF : HUGE_VALF;
    return static_cast<float>(v);
}

// The value of a number the real-number syntax below has read: the float
// nearest to the value of all its digits (ties to even), whatever their
// count; an infinity beyond the float range and 0 below it. The decimal point
// is always ".", whatever the locale. Throws std::invalid_argument for a text
// that is not such a number.
float numberValue(std::string_view text);

// The dependency's unsigned real-number syntax (digits with an optional point
// and fraction or a point and digits, an optional exponent; "nan", "inf",
// "infinity" in any case), read whole without working out a value:
// numberValue takes the value from the text afterwards. The dependency's own
// reading keeps 17 digits, leading zeros included, and refuses exponents
// beyond the double range; this one reads every digit of any number. A sign
// never reaches it (the sign alternative comes first).
struct NumberSyntax : qi::ureal_policies<double> {
    template <class Iterator>
    static bool readDigits(Iterator& first, Iterator const& last) {
        Iterator const start = first;
        while (first != last && *first >= '0' && *first <= '9') ++first;
        return first != start;
    }

    template <class Iterator, class Attribute>
    static bool parse_n(Iterator& first, Iterator const& last, Attribute& attr) {
        attr = 0;
        return readDigits(first, last);
    }

    template <class Iterator, class Attribute>
    static bool parse_frac_n(Iterator& first, Iterator const& last, Attribute& attr, int& fracDigits) {
        attr = 0;
        fracDigits = 0;
        return readDigits(first, last);
    }

    template <class Iterator>
    static bool parse_exp_n(Iterator& first, Iterator const& last, int& attr) {
        Iterator i = first;
        if (i != last && (*i == '+' || *i == '-')) ++i;
        if (!readDigits(i, last)) return false;
        first = i;
        attr = 0;
        return true;
    }

    // "nan" with a tail in parentheses only of the characters the C library
    // takes there: ASCII letters, digits and underscores. Any other
    // parenthesis after "nan" is left to the rest of the expression.
    template <class Iterator, class Attribute>
    static bool parse_nan(Iterator& first, Iterator const& last, Attribute& attr) {
        if (!qi::detail::string_parse("nan", "NAN", first, last, qi::unused)) return false;
        if (first != last && *first == '(') {
            Iterator i = first;
            ++i;
            while (i != last && isNanTailChar(*i)) ++i;
            if (i != last && *i == ')') first = ++i;
        }
        attr = std::numeric_limits<double>::quiet_NaN();
        return true;
    }

    static bool isNanTailChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
};

template <class Iterator>
class ExpressionParser : public qi::grammar<Iterator, Expression(), ascii::space_type> {
public:
    using Skipper = ascii::space_type;

    struct MakeBinaryExpression {
        Expression operator()(char op, Expression const& left, Expression const& right) const {
            return makeExpression<BinaryExpression>(op, left, right);
        }
    };

    struct MakeUnaryExpression {
        Expression operator()(char sign, Expression const& operand) const {
            return makeExpression<UnaryExpression>(sign, operand);
        }
    };

    struct MakeUnaryFunctionExpression {
        Expression operator()(std::string const& name, Expression const& argument) const {
            return makeExpression<UnaryFunctionExpression>(name, argument);
        }
    };

    struct MakeBinarFunctionyExpression {
        Expression operator()(std::string const& name, Expression const& first,
                              Expression const& second) const {
            return makeExpression<BinaryFunctionExpression>(name, first, second);
        }
    };

    struct MakeMathConstantExpression {
        Expression operator()(std::string const& name) const {
            return makeExpression<MathConstantExpression>(name);
        }
    };

    struct NarrowToFloat {
        float operator()(double v) const { return narrowToFloat(v); }
    };

    struct NumberValue {
        float operator()(boost::iterator_range<Iterator> const& text) const {
            if (text.empty()) return numberValue({});
            return numberValue(std::string_view(&*text.begin(), static_cast<std::size_t>(text.size())));
        }
    };

    ExpressionParser() : ExpressionParser::base_type(start) {
        using qi::_1;
        using qi::_2;
        using qi::_3;
        using qi::_val;

        // Alternatives in the order they are tried; a failed one gives back
        // what it read.
        factor = (unaryFunctionName >> '(' >> expression >> ')')[_val = makeUnaryFunction(_1, _2)] |
                 (binaryFunctionName >> '(' >> expression >> ',' >> expression >>
                  ')')[_val = makeBinaryFunction(_1, _2, _3)] |
                 mathConstantName[_val = makeMathConstant(_1)] | variable[_val = _1] |
                 ('(' >> expression >> ')')[_val = _1] |
                 (ascii::char_("+-") >> factor)[_val = makeUnary(_1, _2)] | constant[_val = _1];
        term = factor[_val = _1] >> *(ascii::char_("*/") >> factor)[_val = makeBinary(_1, _val, _2)];
        expression = term[_val = _1] >> *(ascii::char_("+-") >> term)[_val = makeBinary(_1, _val, _2)];
        start = expression[_val = _1];

        // The real parser reads any integer text too, so the integer one is
        // not reached.
        constant = qi::raw[qi::real_parser<double, NumberSyntax>()]
                          [_val = phx::construct<ConstantExpression>(numberOf(_1))] |
                   qi::int_[_val = phx::construct<ConstantExpression>(narrow(_1))];
        constant.name("constant");
        variable = ascii::char_("aArRgGbBhHlLsSyY")[_val = phx::construct<VariableExpression>(_1)];

        // Every name before the shorter names it begins with.
        unaryFunctionName = qi::string("sinh") | qi::string("cosh") | qi::string("tanh") | qi::string("sin") |
                            qi::string("cos") | qi::string("tan") | qi::string("asin") | qi::string("acos") |
                            qi::string("atan") | qi::string("exp") | qi::string("log10") | qi::string("log") |
                            qi::string("sqrt") | qi::string("abs") | qi::string("ceil") | qi::string("floor");
        binaryFunctionName = qi::string("atan2") | qi::string("pow") | qi::string("fmod") |
                             qi::string("min") | qi::string("max") | qi::string("rand");
        mathConstantName = qi::string("pi") | qi::string("e");
    }

    qi::rule<Iterator, Expression(), Skipper> factor;
    qi::rule<Iterator, Expression(), Skipper> term;
    qi::rule<Iterator, Expression(), Skipper> expression;
    qi::rule<Iterator, Expression(), Skipper> start;
    qi::rule<Iterator, ConstantExpression(), Skipper> constant;
    qi::rule<Iterator, VariableExpression(), Skipper> variable;
    qi::rule<Iterator, std::string(), Skipper> unaryFunctionName;
    qi::rule<Iterator, std::string(), Skipper> binaryFunctionName;
    qi::rule<Iterator, std::string(), Skipper> mathConstantName;

private:
    phx::function<MakeBinaryExpression> makeBinary;
    phx::function<MakeUnaryExpression> makeUnary;
    phx::function<MakeUnaryFunctionExpression> makeUnaryFunction;
    phx::function<MakeBinarFunctionyExpression> makeBinaryFunction;
    phx::function<MakeMathConstantExpression> makeMathConstant;
    phx::function<NarrowToFloat> narrow;
    phx::function<NumberValue> numberOf;
};

}  // namespace Lumora::ColorExpressionData
