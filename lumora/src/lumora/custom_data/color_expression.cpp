/*
 * Builds the nodes of a colour-expression tree evaluated per pixel. Variable nodes read a channel
 * or a derived value (hue, lightness, saturation, luma) from a float colour. Operator and function
 * nodes pick a plain function pointer when they are built and hold their operands as shared nodes.
 * Function and constant names are resolved against fixed tables, and an unknown name throws
 * std::invalid_argument, so a tree is never built with an unresolved name.
 */
#include "lumora/custom_data/color_expression.h"

#include "lumora/colorsys/colorsys.h"

#include <cmath>
#include <stdexcept>

namespace Lumora::ColorExpressionData {

namespace {

using Colorsys::detail::max3;
using Colorsys::detail::min3;

float readAlpha(Color<float> const& c) { return c.alpha; }
float readRed(Color<float> const& c) { return c.red; }
float readGreen(Color<float> const& c) { return c.green; }
float readBlue(Color<float> const& c) { return c.blue; }
// The hue, carried in the red field, scaled into 0..1: 180 degrees gives 0.5.
float readHue(Color<float> const& c) { return Colorsys::rgbToHsb(c).red / 360.0f; }
// HSL lightness, the mean of the extremes: (0.2, 0.6, 1.0) gives 0.6.
float readLightness(Color<float> const& c) {
    return (min3(c.red, c.green, c.blue) + max3(c.red, c.green, c.blue)) * 0.5f;
}
// HSB saturation; black returns 0 before dividing by a zero max. (0.2, 0.6, 1.0) gives 0.8.
float readSaturation(Color<float> const& c) {
    float const max = max3(c.red, c.green, c.blue);
    if (max == 0.0f) return 0.0f;
    return (max - min3(c.red, c.green, c.blue)) / max;
}
// Rec. 601 luma weights summing to 1, so white gives 1.
float readLuma(Color<float> const& c) { return (c.green * 0.587f + c.red * 0.299f) + c.blue * 0.114f; }
float readOne(Color<float> const&) { return 1.0f; }

// Case-insensitive; any other character reads as the constant 1, so 'x' evaluates to 1 everywhere.
auto variableReader(char name) -> float (*)(Color<float> const&) {
    switch (name) {
        case 'a':
        case 'A': return readAlpha;
        case 'r':
        case 'R': return readRed;
        case 'g':
        case 'G': return readGreen;
        case 'b':
        case 'B': return readBlue;
        case 'h':
        case 'H': return readHue;
        case 'l':
        case 'L': return readLightness;
        case 's':
        case 'S': return readSaturation;
        case 'y':
        case 'Y': return readLuma;
        default: return readOne;
    }
}

// An operand handle without a node evaluates to 0, as the handle itself does.
std::shared_ptr<AbstractExpression const> nodeOf(Expression const& e) {
    if (e.node) return e.node;
    return std::make_shared<ConstantExpression const>(0.0f);
}

float negate(float x) { return -x; }
float identity(float x) { return x; }
float add(float a, float b) { return a + b; }
float subtract(float a, float b) { return a - b; }
float multiply(float a, float b) { return a * b; }
// No zero check: a zero divisor gives infinity or NaN under IEEE float rules.
float divide(float a, float b) { return a / b; }

struct NamedUnary {
    char const* name;
    UnaryFunction function;
};

// Searched linearly by exact, case-sensitive name.
NamedUnary const kUnaryFunctions[] = {
    {"sin", [](float x) { return std::sin(x); }},   {"cos", [](float x) { return std::cos(x); }},
    {"tan", [](float x) { return std::tan(x); }},   {"asin", [](float x) { return std::asin(x); }},
    {"acos", [](float x) { return std::acos(x); }}, {"atan", [](float x) { return std::atan(x); }},
    {"sinh", [](float x) { return std::sinh(x); }}, {"cosh", [](float x) { return std::cosh(x); }},
    {"tanh", [](float x) { return std::tanh(x); }}, {"exp", [](float x) { return std::exp(x); }},
    {"log", [](float x) { return std::log(x); }},   {"log10", [](float x) { return std::log10(x); }},
    {"sqrt", [](float x) { return std::sqrt(x); }}, {"abs", [](float x) { return std::fabs(x); }},
    {"ceil", [](float x) { return std::ceil(x); }}, {"floor", [](float x) { return std::floor(x); }},
};

struct NamedBinary {
    char const* name;
    BinaryFunction function;
};

NamedBinary const kBinaryFunctions[] = {
    {"atan2", [](float y, float x) { return std::atan2(y, x); }},
    {"pow", [](float a, float b) { return std::pow(a, b); }},
    {"fmod", BinaryFunctionExpression::fmod},
    {"min", BinaryFunctionExpression::min},
    {"max", BinaryFunctionExpression::max},
    {"rand", BinaryFunctionExpression::rand},
};

template <class Table>
auto lookup(Table const& table, std::string const& name, char const* what) {
    for (auto const& entry : table) {
        if (name == entry.name) return entry.function;
    }
    throw std::invalid_argument(std::string("unknown ") + what + " \"" + name + "\"");
}

}  // namespace

VariableExpression::VariableExpression(char n) : name(n), read_(variableReader(n)) {}

MathConstantExpression::MathConstantExpression(std::string const& name) {
    if (name == "pi") {
        value = 3.14159265358979323846f;
    } else if (name == "e") {
        value = 2.71828182845904523536f;
    } else {
        throw std::invalid_argument("unknown constant \"" + name + "\"");
    }
}

// Any operator other than '-' keeps the value, so a unary '+' passes its operand through.
UnaryExpression::UnaryExpression(char op, Expression const& e)
    : operation(op == '-' ? negate : identity), operand(nodeOf(e)) {}

// '+' and any unrecognised operator character both select addition.
BinaryExpression::BinaryExpression(char op, Expression const& l, Expression const& r)
    : operation(op == '*'   ? multiply
                : op == '-' ? subtract
                : op == '/' ? divide
                            : add),
      left(nodeOf(l)),
      right(nodeOf(r)) {}

UnaryFunctionExpression::UnaryFunctionExpression(std::string const& name, Expression const& a)
    : function(lookup(kUnaryFunctions, name, "function")), argument(nodeOf(a)) {}

BinaryFunctionExpression::BinaryFunctionExpression(std::string const& name, Expression const& a,
                                                   Expression const& b)
    : function(lookup(kBinaryFunctions, name, "function")), first(nodeOf(a)), second(nodeOf(b)) {}

// A zero divisor gives 0 instead of NaN. For a positive divisor the result is moved into [0, b):
// fmod(-1, 3) is -1 from std::fmod, plus 3 gives 2. A negative divisor keeps std::fmod's sign.
float BinaryFunctionExpression::fmod(float a, float b) {
    if (b == 0.0f) return 0.0f;
    float r = std::fmod(a, b);
    if (b > 0.0f && r < 0.0f) r += b;
    return r;
}

// A comparison with NaN is false, so a NaN first operand yields the second one.
float BinaryFunctionExpression::min(float a, float b) { return a < b ? a : b; }

float BinaryFunctionExpression::max(float a, float b) { return a > b ? a : b; }

// A stateless hash: the fractional part of a scaled sine of a weighted sum, so the same pair
// always gives the same value, mostly within [0, 1).
float BinaryFunctionExpression::rand(float a, float b) {
    float const x = a * 12.9898f + b * 78.233f;
    float const t = std::sin(x) * 43758.5453f;
    return t - std::floor(t);
}

}  // namespace Lumora::ColorExpressionData
