/*
 * Tests parseExpression, which turns expression text into an Expression tree that evaluate()
 * computes for a Color. The helper shape writes a tree out fully parenthesised by trying
 * dynamic_cast against each node type. It identifies operators and functions by evaluating their
 * stored function pointers on sample inputs, since the nodes keep no names. The tests cover which
 * texts are accepted and the exact tree built, which are refused, how numbers round to float, what
 * may follow "nan", precedence and associativity, the bounds on length and nesting, and parsing
 * from several threads at once.
 */
#include "lumora/custom_data/color_expression_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using Lumora::Color;
using namespace Lumora::ColorExpressionData;

namespace {

// Declared ahead because shape and shapeOf call each other while recursing over the tree.
std::string shape(AbstractExpression const* node);

std::string shapeOf(std::shared_ptr<AbstractExpression const> const& node) { return shape(node.get()); }

// Names a unary function by matching its outputs at 0.3, 0.7 and 0.9 against each std reference,
// taking the first match in table order, or "?" if none matches. The pointer type float(*)(float)
// selects each std function's float overload.
std::string unaryFunctionName(UnaryFunction f) {
    struct Named {
        char const* name;
        float (*reference)(float);
    } const names[] = {
        {"sin", std::sin},   {"cos", std::cos},   {"tan", std::tan},   {"asin", std::asin},
        {"acos", std::acos}, {"atan", std::atan}, {"sinh", std::sinh}, {"cosh", std::cosh},
        {"tanh", std::tanh}, {"exp", std::exp},   {"log", std::log},   {"log10", std::log10},
        {"sqrt", std::sqrt}, {"abs", std::fabs},  {"ceil", std::ceil}, {"floor", std::floor},
    };
    for (Named const& n : names) {
        if (f(0.3f) == n.reference(0.3f) && f(0.7f) == n.reference(0.7f) && f(0.9f) == n.reference(0.9f)) {
            return n.name;
        }
    }
    return "?";
}

// fmod, min, max and rand are compared by address first. Only after that is a function recognised
// by value: atan2 by its result for (1, 2), and pow because 3 to the power 2 gives 9.
std::string binaryFunctionName(BinaryFunction f) {
    if (f == BinaryFunctionExpression::fmod) return "fmod";
    if (f == BinaryFunctionExpression::min) return "min";
    if (f == BinaryFunctionExpression::max) return "max";
    if (f == BinaryFunctionExpression::rand) return "rand";
    if (f(1.0f, 2.0f) == std::atan2(1.0f, 2.0f)) return "atan2";
    if (f(3.0f, 2.0f) == 9.0f) return "pow";
    return "?";
}

// The tree written out with every operation in parentheses: ((a*r)*s).
std::string shape(AbstractExpression const* node) {
    if (node == nullptr) return "<none>";
    // The Expression wrapper prints as its inner node, so parentheses in the text leave no trace:
    // "((r))" prints as "r".
    if (auto const* e = dynamic_cast<Expression const*>(node)) return shapeOf(e->node);
    if (auto const* c = dynamic_cast<ConstantExpression const*>(node)) {
        char buf[32];
        // %g prints 1e5 as "100000" and 2.5E-2 as "0.025". Infinity and NaN print as "inf" and
        // "nan".
        std::snprintf(buf, sizeof buf, "%g", static_cast<double>(c->value));
        return buf;
    }
    if (auto const* v = dynamic_cast<VariableExpression const*>(node)) return std::string(1, v->name);
    if (auto const* m = dynamic_cast<MathConstantExpression const*>(node)) {
        // Any constant whose value is not that of a freshly built "pi" node is printed as e.
        return m->value == MathConstantExpression("pi").value ? "pi" : "e";
    }
    if (auto const* u = dynamic_cast<UnaryExpression const*>(node)) {
        // The sign comes from applying the operation to 1: a negative result means negation,
        // anything else prints as "+".
        return std::string(u->operation(1.0f) < 0 ? "-" : "+") + "(" + shapeOf(u->operand) + ")";
    }
    if (auto const* b = dynamic_cast<BinaryExpression const*>(node)) {
        // The operator is told from its result on (6, 3): 18 means '*', 3 means '-', 2 means '/',
        // and the remaining 9 falls to '+'.
        float const v = b->operation(6.0f, 3.0f);
        char const op = v == 18.0f ? '*' : v == 3.0f ? '-' : v == 2.0f ? '/' : '+';
        return "(" + shapeOf(b->left) + op + shapeOf(b->right) + ")";
    }
    if (auto const* f = dynamic_cast<UnaryFunctionExpression const*>(node)) {
        return unaryFunctionName(f->function) + "(" + shapeOf(f->argument) + ")";
    }
    if (auto const* f = dynamic_cast<BinaryFunctionExpression const*>(node)) {
        return binaryFunctionName(f->function) + "(" + shapeOf(f->first) + "," + shapeOf(f->second) + ")";
    }
    return "?";
}

// A refused text becomes "<refused>", so accepted and refused texts compare in the same EXPECT_EQ.
std::string parsed(std::string const& text) {
    Expression e;
    if (!parseExpression(text, e)) return "<refused>";
    return shape(&e);
}

// The default colour gives a = 1, r = 0.25, g = 0.5 and b = 0.75; for example "r + g * b" yields
// 0.25 + 0.5 * 0.75.
float valueOf(std::string const& text, Color<float> const& c = {1.0f, 0.25f, 0.5f, 0.75f}) {
    Expression e;
    EXPECT_TRUE(parseExpression(text, e)) << text;
    return e.evaluate(c);
}

}  // namespace

// The cases show that any ASCII whitespace, including \v and \f, separates tokens. Upper-case
// variable letters are accepted. Chains of the same precedence group to the left, and parentheses
// add no node.
TEST(ColorExpressionParser, BuildsTheTreeOfEveryAcceptedText) {
    struct Case {
        char const* text;
        char const* tree;
    } const cases[] = {
        {"a * r * s", "((a*r)*s)"},
        {" r + g ", "(r+g)"},
        {"r\t*\v g\f+\r b\n", "((r*g)+b)"},
        {"R * G", "(R*G)"},
        {"sin(h * 6.283)", "sin((h*6.283))"},
        {"sin (r)", "sin(r)"},
        {"sinh(r)", "sinh(r)"},
        {"cosh(r)", "cosh(r)"},
        {"tanh(r)", "tanh(r)"},
        {"log10(r)", "log10(r)"},
        {"log(r)", "log(r)"},
        {"asin(r)+acos(g)+atan(b)", "((asin(r)+acos(g))+atan(b))"},
        {"exp(r)*sqrt(g)*abs(b)", "((exp(r)*sqrt(g))*abs(b))"},
        {"ceil(r)-floor(g)-cos(b)-tan(a)", "(((ceil(r)-floor(g))-cos(b))-tan(a))"},
        {"atan2(g, r)", "atan2(g,r)"},
        {"pow(r, 2)", "pow(r,2)"},
        {"fmod(r,g) + min(r,g) + max(r,g) + rand(r,g)", "(((fmod(r,g)+min(r,g))+max(r,g))+rand(r,g))"},
        {"e", "e"},
        {"pi", "pi"},
        {"1e5", "100000"},
        {"-r * g", "(-(r)*g)"},
        {"r - -g", "(r--(g))"},
        {"+r", "+(r)"},
        {"--a", "-(-(a))"},
        {"2 * -3", "(2*-(3))"},
        {"8 / 4 / 2", "((8/4)/2)"},
        {"8 - 4 - 2", "((8-4)-2)"},
        {"2 + 3 * 4", "(2+(3*4))"},
        {"2 * 3 + 4", "((2*3)+4)"},
        {"a / b * g", "((a/b)*g)"},
        {"(r + g) * b", "((r+g)*b)"},
        {"((r))", "r"},
        {"5.", "5"},
        {".5", "0.5"},
        {"2.5E-2", "0.025"},
        {"inf", "inf"},
        {"NaN", "nan"},
        {"Infinity", "inf"},
        {"exp(e)", "exp(e)"},
        {"pi*e", "(pi*e)"},
        {"y+Y+l+L+h+H+s+S+b+B", "(((((((((y+Y)+l)+L)+h)+H)+s)+S)+b)+B)"},
    };
    for (Case const& c : cases) EXPECT_EQ(parsed(c.text), c.tree) << c.text;
}

TEST(ColorExpressionParser, RefusesWhatIsNotOneExpression) {
    std::string const refused[] = {
        "",          "   ",     "SIN(h)", "r ^ 2",    "2r",
        "r g",       "e5",      "(r + g", "r + g)",   "sinx(r)",
        "x",         "si n(r)", "1 .5",   "atan2(r)", "min(r, g, b)",
        "1e",        "pie",     ".",      "sin()",    "pow(r 2)",
        "a / b * c", "r *",     "* r",    "()",       "r,g",
        "sin(r",     "sin r",   "r\xA0",  "r\x85",    "\xA0r",
        "r\n\n+",    "nan(r",   "--",     "pi(r)",    std::string("r\0g", 3),
    };
    // The refused texts include upper-case function names, implied products such as "2r", unknown
    // letters such as x and c, wrong argument counts, and dangling operators. They also include
    // non-ASCII bytes 0xA0 and 0x85, which do not count as whitespace, and an embedded NUL.
    for (std::string const& text : refused) {
        Expression e;
        EXPECT_FALSE(parseExpression(text, e)) << '"' << text << '"';
    }
}

TEST(ColorExpressionParser, NumbersAreTheRealParsersInSinglePrecision) {
    struct Case {
        char const* text;
        float value;
    } const cases[] = {
        {"0.1", 0.1f},   {"2.5E-2", 0.025f}, {"5.", 5.0f},
        {".5", 0.5f},    {"1e5", 100000.0f}, {"007", 7.0f},
        {"1e-50", 0.0f}, {"3e38", 3e38f},    {"16777217", 16777216.0f},
    };
    // 16777217 becomes 16777216 because a float's 24-bit significand cannot hold it, and 1e-50
    // underflows to zero.
    for (Case const& c : cases) EXPECT_EQ(valueOf(c.text), c.value) << c.text;
    // Beyond the float range: infinities of the sign, never an undefined
    // conversion.
    EXPECT_EQ(valueOf("1e39"), HUGE_VALF);
    EXPECT_EQ(valueOf("-1e39"), -HUGE_VALF);
    // This value lies just above the midpoint between the largest float and 2^128, so it rounds to
    // infinity; 3.4028234e38 below stays finite.
    EXPECT_EQ(valueOf("3.40282357e38"), HUGE_VALF);
    EXPECT_EQ(valueOf("3.4028234e38"), 3.4028234e38f);
    EXPECT_EQ(valueOf("-inf"), -HUGE_VALF);
    EXPECT_TRUE(std::isnan(valueOf("nan")));
    // The real parser's own syntax: "nan" may carry a parenthesised tail.
    EXPECT_TRUE(std::isnan(valueOf("nan(r)")));
}

// A number is the float nearest to the value of all its digits (ties to
// even), however many there are and however it is written; beyond the float
// range it is an infinity, below it a zero.
TEST(ColorExpressionParser, NumbersAreTheNearestFloatToAllTheirDigits) {
    float const inf = HUGE_VALF;
    float const maxFloat = 3.40282347e38f;
    // Four hundred zeros move the significant digit far from the decimal point while the exponent
    // cancels them, so the value depends on all digits rather than a truncated prefix.
    std::string const zeros400(400, '0');
    // 1.000000059604644775390625 is exactly 1 + 2^-24, the midpoint between 1 and the next float,
    // and rounds to even, giving 1. Any excess rounds up to 1 + 2^-23. The 39-digit pair straddles
    // the midpoint between the largest float and 2^128: one below gives maxFloat, and the midpoint
    // itself rounds to infinity. 1.40129846e-45 is the smallest subnormal.
    struct Case {
        std::string text;
        float value;
    } const cases[] = {
        // Leading zeros count for nothing.
        {"000000000000000001", 1.0f},
        {"000000000000000000.5", 0.5f},
        {"0000000000012345678", 12345678.0f},
        {"0." + zeros400 + "1e401", 1.0f},
        {"1" + zeros400 + "e-400", 1.0f},
        {"." + zeros400 + "25e401", 2.5f},
        // Rounded once, to the float: just above the midpoint between 1 and
        // the next float rounds up, the midpoint itself to even.
        {"1.0000000596046447755", 1.00000012f},
        {"1.000000059604644775390625", 1.0f},
        {"340282356779733661637539395458142568447", maxFloat},
        {"340282356779733661637539395458142568448", inf},
        {"1.40129846e-45", 1.40129846e-45f},
        {"1.5e+3", 1500.0f},
        // Beyond the range: an infinity, whichever way it is written.
        {"1e39", inf},
        {"1e309", inf},
        {"1e400", inf},
        {"1" + std::string(309, '0'), inf},
        {"1e99999999999999999999", inf},
        {"0.0001e99999", inf},
        // Below it: zero, whichever way it is written.
        {"1e-50", 0.0f},
        {"1e-400", 0.0f},
        {"1e-745", 0.0f},
        {"0e400", 0.0f},
        {"0e99999999999999999999", 0.0f},
        {"1e-99999999999999999999", 0.0f},
        {"0." + zeros400 + "1", 0.0f},
        {"10000e-99999", 0.0f},
    };
    // The texts run past 400 characters, so failure messages show only the first 40. ASSERT stops
    // at the first refusal, because evaluating an unparsed tree would tell nothing.
    for (Case const& c : cases) {
        Expression e;
        ASSERT_TRUE(parseExpression(c.text, e)) << c.text.substr(0, 40);
        EXPECT_EQ(e.evaluate({}), c.value) << c.text.substr(0, 40);
    }
    EXPECT_EQ(valueOf("-1e400"), -inf);
    // A negative zero keeps its sign even when the exponent overflows.
    EXPECT_TRUE(std::signbit(valueOf("-0e400")));
    // Leading zeros before a product: 1 * r with r = 0.25.
    EXPECT_EQ(valueOf("000000000000000001 * r"), 0.25f);
}

// "nan" may carry a tail of the characters the C library takes there
// (letters, digits, underscore) in parentheses; any other parenthesis after
// it is the rest of the text.
TEST(ColorExpressionParser, ANotANumbersTailHoldsOnlyLettersDigitsAndUnderscores) {
    // Accepted tails: plain letters, an empty pair, an underscore with mixed case and digits, a
    // hex-looking tail followed by more expression, and a negated nan.
    for (char const* text : {"nan(r)", "NAN()", "nan(_aZ09)", "nan(0x1F) * r", "-nan(q)"}) {
        EXPECT_TRUE(std::isnan(valueOf(text))) << text;
    }
    // Refused because the parenthesised tail holds a nested call, a minus, a space, no closing
    // parenthesis, or a non-ASCII é, and what remains is then not a valid expression.
    for (char const* text :
         {"nan(sinh(r)", "nan(sinh(r))", "nan(a-b)", "nan(r g)", "nan(r", "nan(\xC3\xA9)"}) {
        Expression e;
        EXPECT_FALSE(parseExpression(text, e)) << text;
    }
}

TEST(ColorExpressionParser, PrecedenceAndAssociativityByValue) {
    struct Case {
        char const* text;
        float value;
    } const cases[] = {
        {"8 / 4 / 2", 1.0f},     {"8 - 4 - 2", 2.0f},
        {"2 + 3 * 4", 14.0f},    {"2 * 3 + 4", 10.0f},
        {"2 * -3", -6.0f},       {"-2 * 3", -6.0f},
        {"--2", 2.0f},           {"1 - -1", 2.0f},
        {"(1 + 2) * 3", 9.0f},   {"atan2(1, 0)", std::atan2(1.0f, 0.0f)},
        {"pow(2, 10)", 1024.0f}, {"r + g * b", 0.25f + 0.5f * 0.75f},
    };
    // The values rule out right association: right-grouped, 8 / 4 / 2 would be 4 and 8 - 4 - 2
    // would be 6.
    for (Case const& c : cases) EXPECT_EQ(valueOf(c.text), c.value) << c.text;
}

TEST(ColorExpressionParser, TextsBeyondTheBoundsAreRefusedNotOverflowed) {
    // One Expression is reused for every parse below; each parse starts from the text alone.
    Expression e;
    // Deeper than the bound: refused before the parser recurses.
    for (std::string const& deep : {std::string(100000, '(') + "r" + std::string(100000, ')'),
                                    std::string(100000, '-') + "r", std::string(300, '-') + "r", [] {
                                        std::string s;
                                        for (int i = 0; i < 50000; ++i) s += "-sin(";
                                        return s + "r" + std::string(50000, ')');
                                    }()}) {
        EXPECT_FALSE(parseExpression(deep, e));
    }
    // Longer than any stored text may be: refused; within it: parsed.
    std::string chain = "r";
    while (chain.size() + 2 <= MAX_EXPRESSION_LENGTH) chain += "+r";
    // The chain grows in steps of two from length 1 and stops at the largest odd length within
    // MAX_EXPRESSION_LENGTH, so one more "+r" crosses it.
    EXPECT_TRUE(parseExpression(chain, e));
    EXPECT_FALSE(parseExpression(chain + "+r", e));

    // Every text a stored block can hold is within the bounds, the deepest
    // included.
    std::string const signs = std::string(254, '-') + "r";
    // 254 minus signs is an even count, so the value is r itself, 0.5.
    EXPECT_TRUE(parseExpression(signs, e));
    EXPECT_EQ(e.evaluate({1, 0.5f, 0, 0}), 0.5f);
    // 85 "-(" pairs (170 bytes), r, and 84 ")" make 255 bytes with one group unclosed. The added
    // ")" closes it, and the 85 negations, an odd count, give -0.5.
    std::string groups;
    for (int i = 0; i < 85; ++i) groups += "-(";
    groups += "r" + std::string(84, ')');
    ASSERT_EQ(groups.size(), 255u);
    EXPECT_FALSE(parseExpression(groups, e));  // one parenthesis left open
    groups += ")";
    EXPECT_TRUE(parseExpression(groups, e));
    EXPECT_EQ(e.evaluate({1, 0.5f, 0, 0}), -0.5f);
    // At the bound, in every shape of nesting, the parser and the evaluation
    // stay within the stack; one level more is refused.
    auto repeat = [](std::string const& s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    };
    // The tests treat each "-(" as two levels of nesting, so n/2 repetitions reach the bound and
    // one extra "-" passes it. pow nests through its second argument, and pow(1, x) is 1 for any
    // finite x.
    int const n = MAX_EXPRESSION_NESTING;
    std::string const atTheBound[] = {
        repeat("-", n) + "r",
        repeat("(", n) + "r" + repeat(")", n),
        repeat("sin(", n) + "r" + repeat(")", n),
        repeat("-(", n / 2) + "r" + repeat(")", n / 2),
        repeat("pow(1,", n) + "r" + repeat(")", n),
        repeat("-sin(", n / 2) + "r" + repeat(")", n / 2),
    };
    std::string const beyond[] = {
        repeat("-", n + 1) + "r",
        repeat("(", n + 1) + "r" + repeat(")", n + 1),
        repeat("sin(", n + 1) + "r" + repeat(")", n + 1),
        repeat("-(", n / 2) + "-r" + repeat(")", n / 2),
        repeat("pow(1,", n + 1) + "r" + repeat(")", n + 1),
        repeat("-sin(", n / 2) + "-r" + repeat(")", n / 2),
    };
    for (std::string const& text : atTheBound) {
        EXPECT_TRUE(parseExpression(text, e)) << text.substr(0, 12);
        // Evaluation runs the full depth, and every form here gives a number, never NaN, for r =
        // 0.5.
        EXPECT_FALSE(std::isnan(e.evaluate({1, 0.5f, 0, 0}))) << text.substr(0, 12);
    }
    for (std::string const& text : beyond) EXPECT_FALSE(parseExpression(text, e)) << text.substr(0, 12);
}

// Eight threads parse fifty times each, with the text varying by thread. Each thread writes only
// its own slot of good, so no counter is shared. The joins finish before the counts are read.
TEST(ColorExpressionParser, ParsesOnManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 50; ++i) {
                Expression e;
                if (parseExpression("a * r * s + sin(h * 6.283) / (1 + " + std::to_string(t) + ")", e))
                    ++good[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int n : good) EXPECT_EQ(n, 50);
}
