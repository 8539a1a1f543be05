// Any text through parseExpression; what parses is evaluated on colours that
// include the edges of the range, so the tree's every path runs.
#include "lumora/custom_data/color_expression_parser.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

using namespace Lumora::ColorExpressionData;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string const text(reinterpret_cast<const char*>(data), size);
    Expression e;
    if (!parseExpression(text, e)) return 0;
    if (!e.valid()) __builtin_trap();  // a parsed text always has a tree
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    Lumora::Color<float> const colours[] = {
        {1, 1, 0.5f, 0},  {0, 0, 0, 0},     {0.25f, 0.4f, 0.4f, 0.4f},
        {1, 3, -2, 0.5f}, {nan, nan, 1, 0}, {1, inf, -inf, 0},
    };
    float sum = 0;
    for (auto const& c : colours) sum += e.evaluate(c);
    // The value itself is anything; it only has to have been computed.
    volatile float sink = sum;
    (void)sink;
    return 0;
}
