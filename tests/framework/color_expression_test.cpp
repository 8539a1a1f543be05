/*
 * Tests the colour-expression tree, where leaf nodes read a pixel channel or hold a constant and
 * inner nodes apply an operator or a named function. The helpers at the top wrap each node kind in
 * an Expression handle, so each test builds a tree bottom-up and calls evaluate on a Color<float>
 * given as {alpha, red, green, blue}. The tests cover channel letters, the function and operator
 * tables, NaN ordering in min and max, and rand giving the same values across threads. They also
 * cover shared nodes between copies, the empty handle, and the rejection of unknown names at
 * construction.
 */
#include "lumora/custom_data/color_expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

using Lumora::Color;
using namespace Lumora::ColorExpressionData;

namespace {

using C = Color<float>;

// ConstantExpression and VariableExpression convert straight to an Expression, while the inner
// node kinds are built through makeExpression with their operands.
Expression num(float v) { return ConstantExpression(v); }
Expression var(char n) { return VariableExpression(n); }
Expression unary(char op, Expression const& e) { return makeExpression<UnaryExpression>(op, e); }
Expression binary(char op, Expression const& l, Expression const& r) {
    return makeExpression<BinaryExpression>(op, l, r);
}
Expression fn(char const* name, Expression const& a) {
    return makeExpression<UnaryFunctionExpression>(name, a);
}
Expression fn(char const* name, Expression const& a, Expression const& b) {
    return makeExpression<BinaryFunctionExpression>(name, a, b);
}
Expression constant(char const* name) { return makeExpression<MathConstantExpression>(name); }

TEST(ColorExpression, Variables) {
    struct Case {
        C color;
        char name;
        float value;
    };
    C const orange{0.5f, 1.0f, 0.5f, 0.0f};
    C const grey{1, 0.4f, 0.4f, 0.4f};
    C const black{1, 0, 0, 0};
    // Each row is a pixel, a letter and the value it must read. Upper and lower case give the same
    // result, grey and black read hue and saturation 0, and unknown letters such as 'x', '?' and
    // 'q' read 1. Hue is a fraction of a turn, so orange reads 30/360. In the unclamped pixel,
    // lightness is (max 3 + min -1) / 2 = 1.
    Case const cases[] = {
        {orange, 'a', 0.5f},
        {orange, 'r', 1.0f},
        {orange, 'g', 0.5f},
        {orange, 'b', 0.0f},
        {orange, 'h', 30.0f / 360.0f},
        {orange, 'l', 0.5f},
        {orange, 's', 1.0f},
        {orange, 'y', 0.5925f},
        {orange, 'A', 0.5f},
        {orange, 'R', 1.0f},
        {orange, 'G', 0.5f},
        {orange, 'B', 0.0f},
        {orange, 'H', 30.0f / 360.0f},
        {orange, 'L', 0.5f},
        {orange, 'S', 1.0f},
        {orange, 'Y', 0.5925f},
        {grey, 'h', 0.0f},
        {grey, 's', 0.0f},
        {grey, 'l', 0.4f},
        {black, 's', 0.0f},
        {black, 'h', 0.0f},
        {orange, 'x', 1.0f},
        {orange, '?', 1.0f},
        {black, 'q', 1.0f},
        // Channels are read as given: no clamping.
        {C{2, -1, 3, 0.5f}, 'a', 2.0f},
        {C{2, -1, 3, 0.5f}, 'l', 1.0f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(var(c.name).evaluate(c.color), c.value);
    }
}

TEST(ColorExpression, BinaryFunctions) {
    struct Case {
        char const* name;
        float a, b, value;
    };
    // A zero divisor in fmod gives 0 rather than NaN, and the other fmod rows fix the result for
    // each sign combination. atan2 takes y first, so atan2(1, 0) is pi/2 and atan2(0, -1) is pi.
    Case const cases[] = {
        {"fmod", -1, 3, 2},
        {"fmod", -1, -3, -1},
        {"fmod", 5, 0, 0},
        {"fmod", 7, 3, 1},
        {"fmod", 7, -3, 1},
        {"fmod", -7, -3, -1},
        {"fmod", -6, 3, 0},
        {"min", 1, 2, 1},
        {"min", 2, 1, 1},
        {"max", 1, 2, 2},
        {"max", 2, 1, 2},
        {"rand", 0, 0, 0},
        {"pow", 2, 10, 1024},
        {"atan2", 1, 0, 1.57079637f},
        {"atan2", 0, -1, 3.14159274f},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "(" << c.a << ", " << c.b << ")");
        EXPECT_FLOAT_EQ(fn(c.name, num(c.a), num(c.b)).evaluate({}), c.value);
    }
}

// A NaN first argument loses to the second, but a NaN second argument is passed through. Checking
// both orders pins down which comparison the functions use.
TEST(ColorExpression, MinMaxWithNaNAnswerTheSecondArgument) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(BinaryFunctionExpression::min(nan, 2), 2);
    EXPECT_EQ(BinaryFunctionExpression::max(nan, 2), 2);
    EXPECT_TRUE(std::isnan(BinaryFunctionExpression::min(2, nan)));
    EXPECT_TRUE(std::isnan(BinaryFunctionExpression::max(2, nan)));
}

// 200 argument pairs from 0.37*i and 1.5 - i must all land in [0, 1).
TEST(ColorExpression, RandIsAStableHashInUnitRange) {
    std::vector<float> first;
    for (int i = 0; i < 200; ++i) {
        float const v =
            BinaryFunctionExpression::rand(static_cast<float>(i) * 0.37f, 1.5f - static_cast<float>(i));
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 1.0f);
        first.push_back(v);
    }
    // The same arguments give the same value on every call and thread.
    std::vector<float> other(first.size());
    // A second thread recomputes the same 200 calls. Equal vectors show that rand's result depends
    // only on its arguments, not on call count or thread.
    std::thread t([&] {
        for (int i = 0; i < 200; ++i) {
            other[static_cast<std::size_t>(i)] =
                BinaryFunctionExpression::rand(static_cast<float>(i) * 0.37f, 1.5f - static_cast<float>(i));
        }
    });
    t.join();
    EXPECT_EQ(other, first);
    // Neighbouring inputs must not collapse to one value.
    EXPECT_NE(first[1], first[2]);
}

TEST(ColorExpression, UnaryFunctions) {
    struct Case {
        char const* name;
        float x, value;
    };
    // Each function is sampled where its value is exact or well known, for example log10(100) = 2,
    // ceil(1.2) = 2 and floor(-1.2) = -2.
    Case const cases[] = {
        {"sin", 0, 0},     {"cos", 0, 1},
        {"tan", 0, 0},     {"asin", 1, 1.57079637f},
        {"acos", 1, 0},    {"atan", 1, 0.785398185f},
        {"sinh", 0, 0},    {"cosh", 0, 1},
        {"tanh", 0, 0},    {"exp", 0, 1},
        {"log", 1, 0},     {"log10", 100, 2},
        {"sqrt", 16, 4},   {"abs", -2.5f, 2.5f},
        {"ceil", 1.2f, 2}, {"floor", -1.2f, -2},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(fn(c.name, num(c.x)).evaluate({}), c.value);
    }
}

TEST(ColorExpression, OperatorsAndConstants) {
    // EXPECT_EQ, not FLOAT_EQ: pi and e must be exactly these float values.
    EXPECT_EQ(constant("pi").evaluate({}), 3.14159274f);
    EXPECT_EQ(constant("e").evaluate({}), 2.71828175f);
    EXPECT_EQ(binary('*', num(3), num(4)).evaluate({}), 12);
    EXPECT_EQ(binary('-', num(3), num(4)).evaluate({}), -1);
    EXPECT_EQ(binary('/', num(3), num(4)).evaluate({}), 0.75f);
    EXPECT_EQ(binary('+', num(3), num(4)).evaluate({}), 7);
    EXPECT_EQ(unary('+', num(3)).evaluate({}), 3);
    EXPECT_EQ(unary('-', num(3)).evaluate({}), -3);

    // Division by zero yields +infinity instead of throwing. Unary '-' flips the sign bit even for
    // 0 and NaN, so it differs from 0 - x, which would give +0 for x = 0.
    float const inf = binary('/', num(1), num(0)).evaluate({});
    EXPECT_TRUE(std::isinf(inf) && inf > 0);
    float const negZero = unary('-', num(0)).evaluate({});
    EXPECT_EQ(negZero, 0.0f);
    EXPECT_TRUE(std::signbit(negZero));
    float const nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(std::signbit(unary('-', num(nan)).evaluate({})));
}

TEST(ColorExpression, TreeOfTheDefaultChannel) {
    // "a * r * s" over an orange pixel.
    Expression const e = binary('*', binary('*', var('a'), var('r')), var('s'));
    // Orange gives 0.5 * 1 * 1 = 0.5. The grey pixel has saturation 0, so its product is 0.
    EXPECT_FLOAT_EQ(e.evaluate({0.5f, 1.0f, 0.5f, 0.0f}), 0.5f);
    EXPECT_FLOAT_EQ(e.evaluate({1, 0.4f, 0.4f, 0.4f}), 0.0f);

    // Copies share the node.
    Expression const copy = e;
    // Comparing node pointers shows that copying an Expression shares the tree instead of cloning
    // it.
    EXPECT_EQ(copy.node, e.node);
}

TEST(ColorExpression, SharedTreeEvaluatesConcurrently) {
    // rand of (r * 100, sqrt(g)) mixes a binary operator, a unary function and two variables in
    // one tree.
    Expression const e = fn("rand", binary('*', var('r'), num(100)), fn("sqrt", var('g')));
    C const c{1, 0.3f, 0.49f, 0.2f};
    float const expected = e.evaluate(c);
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    // Four threads each evaluate the one shared tree 10000 times and count results that differ
    // from the single-thread value. Every count must stay 0.
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10000; ++i) mismatches[t] += e.evaluate(c) != expected;
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

TEST(ColorExpression, EmptyHandleEvaluatesToZero) {
    Expression const empty;
    EXPECT_FALSE(empty.valid());
    // A default handle is invalid and evaluates to 0 for any pixel.
    EXPECT_EQ(empty.evaluate({1, 1, 1, 1}), 0.0f);
    // An inner node built over an empty operand does not crash either.
    EXPECT_EQ(binary('+', empty, num(2)).evaluate({}), 2.0f);
    EXPECT_TRUE(num(1).valid());
}

TEST(ColorExpression, UnknownNamesAreRejected) {
    // The constructors check the name and throw std::invalid_argument, so an unknown name fails
    // when the tree is built, not when it is evaluated.
    EXPECT_THROW(UnaryFunctionExpression("cbrt", num(1)), std::invalid_argument);
    EXPECT_THROW(BinaryFunctionExpression("hypot", num(1), num(2)), std::invalid_argument);
    EXPECT_THROW(MathConstantExpression("tau"), std::invalid_argument);
}

}  // namespace
