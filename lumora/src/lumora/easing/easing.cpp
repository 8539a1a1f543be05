/*
 * Maps a completion x in 0..1 to an eased value for the easing types from quad to elastic, as in,
 * out or in-out curves. easeIn, easeOut and easeInOut each pin x at or below 0 to 0 and x at or
 * above 1 to 1. They return x itself for types outside the range isEasing accepts, and the longer
 * in-out curves live in helpers.
 */
#include "lumora/easing/easing.h"

#include <cmath>

namespace Lumora {

namespace {

constexpr double HALF_PI = 1.5707963267948966;
constexpr double PI = 3.141592653589793;
constexpr double TWO_PI = 6.283185307179586;
// Back: overshoot s, in-out s * 1.525.
constexpr double BACK = 1.70158;
constexpr double BACK_PLUS_ONE = 2.70158;
// 1.70158 × 1.525 = 2.5949095; each PLUS_ONE constant is its overshoot plus one.
constexpr double BACK_IN_OUT = 2.5949095;
constexpr double BACK_IN_OUT_PLUS_ONE = 3.5949095;
// Elastic: period 0.3 (in, out) or 0.45 (in-out), phase shift a quarter period.
constexpr double ELASTIC_PERIOD = 0.3;
// A quarter of 0.3; the in-out shift is likewise 0.45 / 4 = 0.1125.
constexpr double ELASTIC_SHIFT = 0.075;
constexpr double ELASTIC_IN_OUT_PERIOD = 0.3 * 1.5;
constexpr double ELASTIC_IN_OUT_SHIFT = ELASTIC_IN_OUT_PERIOD / 4;

bool isEasing(int type) { return type >= EASING_QUAD && type <= EASING_ELASTIC; }

}  // namespace

// Four parabolas of curvature k joined at 1/d, 2/d and 2.5/d; for t = 1 the last one gives u = 1 -
// 2.625/2.75 ≈ 0.04545, k·u² = 0.015625, and with 0.984375 added, exactly 1.
double bounceOut(double t) {
    constexpr double k = 7.5625;
    constexpr double d = 2.75;
    if (t < 1 / d) return k * t * t;
    if (t < 2 / d) {
        double const u = t - 1.5 / d;
        return k * u * u + 0.75;
    }
    if (t < 2.5 / d) {
        double const u = t - 2.25 / d;
        return k * u * u + 0.9375;
    }
    double const u = t - 2.625 / d;
    return k * u * u + 0.984375;
}

double expoInOut(double x) {
    double const a = 2 * x;
    if (a < 1) return 0.5 * std::pow(2.0, 10 * (a - 1));
    return 0.5 * (2 - std::pow(2.0, -10 * (a - 1)));
}

double circInOut(double x) {
    double const a = 2 * x;
    if (a < 1) return -0.5 * (std::sqrt(1 - a * a) - 1);
    double const c = a - 2;
    return 0.5 * (std::sqrt(1 - c * c) + 1);
}

double backInOut(double x) {
    double const a = 2 * x;
    if (a < 1) return 0.5 * (a * a * (BACK_IN_OUT_PLUS_ONE * a - BACK_IN_OUT));
    double const c = a - 2;
    return 0.5 * (c * c * (BACK_IN_OUT_PLUS_ONE * c + BACK_IN_OUT) + 2);
}

double elasticInOut(double x) {
    double const e = 2 * x - 1;
    // At x = 0.5, e = 0 and the sine argument is -0.1125 × 2π / 0.45 = -π/2, so g = -1 and the
    // second branch gives 0.5 × -1 + 1 = 0.5.
    double const g = std::sin((e - ELASTIC_IN_OUT_SHIFT) * TWO_PI / ELASTIC_IN_OUT_PERIOD);
    if (2 * x < 1) return -0.5 * g * std::pow(2.0, 10 * e);
    return 0.5 * g * std::pow(2.0, -10 * e) + 1;
}

double easeIn(double x, int type) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (!isEasing(type)) return x;
    double const b = x - 1;
    switch (type) {
        case EASING_QUAD: return x * x;
        case EASING_CUBIC: return x * x * x;
        case EASING_QUART: return x * x * x * x;
        case EASING_QUINT: return x * x * x * x * x;
        case EASING_EXPO: return std::pow(2.0, 10 * b);
        case EASING_CIRC: return -(std::sqrt(1 - x * x) - 1);
        case EASING_SINE: return 1 - std::cos(x * HALF_PI);
        // The in curve is the out curve mirrored: bounceOut run backwards from 1, then flipped.
        case EASING_BOUNCE: return 1 - bounceOut(1 - x);
        case EASING_BACK: return x * x * (BACK_PLUS_ONE * x - BACK);
        default:  // EASING_ELASTIC
            return -(std::sin((b - ELASTIC_SHIFT) * TWO_PI / ELASTIC_PERIOD) * std::pow(2.0, 10 * b));
    }
}

double easeOut(double x, int type) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (!isEasing(type)) return x;
    double const b = x - 1;
    switch (type) {
        case EASING_QUAD: return -(x - 2) * x;
        case EASING_CUBIC: return b * b * b + 1;
        case EASING_QUART: return -(b * b * b * b - 1);
        case EASING_QUINT: return b * b * b * b * b + 1;
        case EASING_EXPO: return 1 - std::pow(2.0, -10 * x);
        case EASING_CIRC: return std::sqrt(1 - b * b);
        case EASING_SINE: return std::sin(x * HALF_PI);
        case EASING_BOUNCE: return bounceOut(x);
        case EASING_BACK: return b * b * (BACK_PLUS_ONE * b + BACK) + 1;
        default:  // EASING_ELASTIC
            return std::sin((x - ELASTIC_SHIFT) * TWO_PI / ELASTIC_PERIOD) * std::pow(2.0, -10 * x) + 1;
    }
}

double easeInOut(double x, int type) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    if (!isEasing(type)) return x;
    double const a = 2 * x;
    double const c = a - 2;
    bool const first = a < 1;
    switch (type) {
        // Each in-out curve runs an in curve on a = 2x over the first half and an out curve on the
        // second; x = 0.75 gives a = 1.5, (0.5)(-1.5) - 1 = -1.75, times -0.5 = 0.875.
        case EASING_QUAD: return first ? 0.5 * a * a : -0.5 * ((a - 1) * (a - 3) - 1);
        case EASING_CUBIC: return first ? 0.5 * a * a * a : 0.5 * (c * c * c + 2);
        case EASING_QUART: return first ? 0.5 * a * a * a * a : -0.5 * (c * c * c * c - 2);
        case EASING_QUINT: return first ? 0.5 * a * a * a * a * a : 0.5 * (c * c * c * c * c + 2);
        case EASING_EXPO: return expoInOut(x);
        case EASING_CIRC: return circInOut(x);
        case EASING_SINE: return -0.5 * (std::cos(PI * x) - 1);
        // At x = 0.5 the second branch gives 0.5 × bounceOut(0) + 0.5 = 0.5, meeting the first
        // half.
        case EASING_BOUNCE: return x < 0.5 ? 0.5 * (1 - bounceOut(1 - a)) : 0.5 * bounceOut(a - 1) + 0.5;
        case EASING_BACK: return backInOut(x);
        default: return elasticInOut(x);  // EASING_ELASTIC
    }
}

// Popup entries 2 to 9 become types 1 to 8 by subtracting one; entry 1 and any other value give
// EASING_LINEAR.
int easingTypeFromPopup(int popup) { return popup >= 2 && popup <= 9 ? popup - 1 : EASING_LINEAR; }

}  // namespace Lumora
