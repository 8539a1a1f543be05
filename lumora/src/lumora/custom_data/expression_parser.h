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
#include <string>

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

        // The real parser reads any integer text too; the integer one is
        // reached only where it fails (a number out of the double range).
        constant = qi::double_[_val = phx::construct<ConstantExpression>(narrow(_1))] |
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
};

}  // namespace Lumora::ColorExpressionData
