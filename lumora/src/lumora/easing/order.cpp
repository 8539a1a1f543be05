#include "lumora/easing/order.h"

#include "lumora/random/xorshift.h"

#include <algorithm>
#include <cmath>

namespace Lumora {

namespace {

// The completion brought into 0..1; NaN counts as 0.
double wrapCompletion(int wrapMode, double c) {
    if (!(c == c)) return 0.0;
    switch (wrapMode) {
        case 1: {
            double r = std::fmod(c, 1.0);
            if (r < 0) r += 1.0;
            return r == r ? r : 0.0;
        }
        case 2: {
            double r = std::fmod(c, 2.0);
            if (r < 0) r += 2.0;
            if (r > 1) r = 2.0 - r;
            return r == r ? r : 0.0;
        }
        default: return std::clamp(c, 0.0, 1.0);
    }
}

}  // namespace

LinearOrder::LinearOrder(int wrapMode_, double completion_, double delay_, int count_)
    : wrapMode(wrapMode_), completion(wrapCompletion(wrapMode_, completion_)), delay(delay_), count(count_) {
    // Every block takes the fraction s of the completion; no blocks, or a
    // delay that would give none, counts as one block's duration.
    double span = (count - 1) * delay + 1.0;
    if (!(span > 0.0)) span = 1.0;
    double const s = 1.0 / span;
    slope = -(s * delay) / s;
    offset = completion / s;
}

double LinearOrder::valueAt(double x) const {
    double const position = reverse ? (count - 1) - x : x;
    double const v = position * slope + offset;
    if (!(v >= 0.0)) return 0.0;  // NaN too
    return std::min(1.0, v);
}

double LinearOrder::value(double x) const { return valueAt(x); }

RandomOrder::RandomOrder(int wrapMode_, double completion_, double delay_, int count_, int seed)
    : LinearOrder(wrapMode_, completion_, delay_, count_) {
    permutation.resize(static_cast<std::size_t>(std::max(count_, 0)));
    for (int i = 0; i < count_; ++i) permutation[static_cast<std::size_t>(i)] = i;
    XorShift128 generator(seed);
    if (permutation.size() > 1) shuffleIndices(permutation.data(), count_, generator);
}

double RandomOrder::value(double x) const {
    if (permutation.empty()) return valueAt(0.0);
    // The block's place in the permutation; positions outside the blocks
    // (and NaN) take the nearest block.
    double const last = static_cast<double>(permutation.size() - 1);
    double const clamped = x >= 0.0 ? std::min(x, last) : 0.0;
    return valueAt(permutation[static_cast<std::size_t>(clamped)]);
}

std::shared_ptr<LinearOrder> makeLinearOrder(int wrapMode, double completion, double delay, int count) {
    return std::make_shared<LinearOrder>(wrapMode, completion, delay, count);
}

std::shared_ptr<LinearOrder> makeRandomOrder(int wrapMode, double completion, double delay, int count,
                                             int seed) {
    return std::make_shared<RandomOrder>(wrapMode, completion, delay, count, seed);
}

}  // namespace Lumora
