// Expression tree of the colour-expression language: immutable nodes that map
// a float colour to a float value. A tree is built once per render, shared by
// `Expression` handles and evaluated concurrently by the worker threads:
// `evaluate` is const, keeps no state and allocates nothing. Operators, names
// and variables are resolved to function pointers when a node is built.
#pragma once

#include "lumora/color/color.h"

#include <memory>
#include <string>
#include <utility>

namespace Lumora::ColorExpressionData {

class AbstractExpression {
public:
    AbstractExpression() = default;
    AbstractExpression(AbstractExpression const&) = default;
    AbstractExpression& operator=(AbstractExpression const&) = default;
    virtual ~AbstractExpression() = default;
    virtual float evaluate(Color<float> const& color) const = 0;
};

using UnaryFunction = float (*)(float);
using BinaryFunction = float (*)(float, float);

// A number literal.
class ConstantExpression : public AbstractExpression {
public:
    ConstantExpression() : ConstantExpression(0.0f) {}
    explicit ConstantExpression(float v) : value(v) {}
    float evaluate(Color<float> const&) const override { return value; }

    float value;
};

// One channel of the colour, by its letter (either case): a r g b, h (HSB hue
// / 360), l (HLS lightness), s (HSB saturation), y (luma). Any other letter
// reads as 1.
class VariableExpression : public AbstractExpression {
public:
    VariableExpression() : VariableExpression('\0') {}
    explicit VariableExpression(char n);
    float evaluate(Color<float> const& color) const override { return read_(color); }

    char name;

private:
    float (*read_)(Color<float> const&);
};

// "pi" or "e", rounded to single precision. Throws std::invalid_argument for
// any other name.
class MathConstantExpression : public AbstractExpression {
public:
    explicit MathConstantExpression(std::string const& name);
    float evaluate(Color<float> const&) const override { return value; }

    float value;
};

// The value handle the parser, render parameters and channel functions hold.
// Copies share the node. A default handle holds no node; evaluating it gives 0
// (callers evaluate only after a successful parse).
struct Expression : public AbstractExpression {
    Expression() = default;
    explicit Expression(std::shared_ptr<AbstractExpression const> n) : node(std::move(n)) {}
    Expression(ConstantExpression const& e) : node(std::make_shared<ConstantExpression>(e)) {}
    Expression(VariableExpression const& e) : node(std::make_shared<VariableExpression>(e)) {}

    float evaluate(Color<float> const& color) const override { return node ? node->evaluate(color) : 0.0f; }
    bool valid() const { return node != nullptr; }

    std::shared_ptr<AbstractExpression const> node;
};

// Builds a node of type E and returns the handle sharing it.
template <class E, class... Args>
Expression makeExpression(Args&&... args) {
    return Expression(std::make_shared<E const>(std::forward<Args>(args)...));
}

// Sign: '-' negates (flips the sign bit), any other character keeps the value.
class UnaryExpression : public AbstractExpression {
public:
    UnaryExpression(char op, Expression const& operand);
    float evaluate(Color<float> const& color) const override { return operation(operand->evaluate(color)); }

    UnaryFunction operation;
    std::shared_ptr<AbstractExpression const> operand;
};

// '*', '-', '/'; any other character adds. Left is evaluated first.
class BinaryExpression : public AbstractExpression {
public:
    BinaryExpression(char op, Expression const& left, Expression const& right);
    float evaluate(Color<float> const& color) const override {
        float const l = left->evaluate(color);
        return operation(l, right->evaluate(color));
    }

    BinaryFunction operation;
    std::shared_ptr<AbstractExpression const> left;
    std::shared_ptr<AbstractExpression const> right;
};

// sin cos tan asin acos atan sinh cosh tanh exp log log10 sqrt abs ceil floor,
// single precision. Throws std::invalid_argument for any other name.
class UnaryFunctionExpression : public AbstractExpression {
public:
    UnaryFunctionExpression(std::string const& name, Expression const& argument);
    float evaluate(Color<float> const& color) const override { return function(argument->evaluate(color)); }

    UnaryFunction function;
    std::shared_ptr<AbstractExpression const> argument;
};

// atan2 (first is y), pow, fmod, min, max, rand. Throws std::invalid_argument
// for any other name. The first argument is evaluated first.
class BinaryFunctionExpression : public AbstractExpression {
public:
    BinaryFunctionExpression(std::string const& name, Expression const& first, Expression const& second);
    float evaluate(Color<float> const& color) const override {
        float const a = first->evaluate(color);
        return function(a, second->evaluate(color));
    }

    // b < 0: C remainder (sign of a); b == 0: 0; b > 0: in [0, b).
    static float fmod(float a, float b);
    // a when a < b, else b (so a NaN operand gives b).
    static float min(float a, float b);
    // a when a > b, else b.
    static float max(float a, float b);
    // Hash of (a, b) in [0, 1); the same arguments always give the same value.
    static float rand(float a, float b);

    BinaryFunction function;
    std::shared_ptr<AbstractExpression const> first;
    std::shared_ptr<AbstractExpression const> second;
};

}  // namespace Lumora::ColorExpressionData
