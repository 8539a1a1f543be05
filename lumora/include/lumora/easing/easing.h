// Easing curves on a progress in 0..1, and the progress functions of the
// transitions: ease(order.value(block position)).
#pragma once

#include "lumora/easing/order.h"

#include <functional>
#include <memory>

namespace Lumora {

enum EasingType : int {
    EASING_LINEAR = 0,
    EASING_QUAD,
    EASING_CUBIC,
    EASING_QUART,
    EASING_QUINT,
    EASING_EXPO,
    EASING_CIRC,
    EASING_SINE,
    EASING_BOUNCE,
    EASING_BACK,
    EASING_ELASTIC,
};

// x <= 0 gives 0, x >= 1 gives 1, a type outside 1..10 gives x.
double easeIn(double x, int type);
double easeOut(double x, int type);
double easeInOut(double x, int type);

double bounceOut(double t);
double expoInOut(double x);
double circInOut(double x);
double backInOut(double x);
double elasticInOut(double x);

// "Easing Type" popup ("Linear|Quad|Cubic|Quart|Quint|Expo|Circ|Sine|Bounce")
// to the easing type: 2..9 give 1..8, anything else 0.
int easingTypeFromPopup(int popup);

template <class Position>
using ProgressFunction = std::function<double(Position)>;

// x |-> ease(order->value(x), type); an int position is converted to double.
template <class Position>
ProgressFunction<Position> createEaseInFunction(std::shared_ptr<LinearOrder> order, int type) {
    return [order, type](Position x) { return easeIn(order->value(static_cast<double>(x)), type); };
}
template <class Position>
ProgressFunction<Position> createEaseOutFunction(std::shared_ptr<LinearOrder> order, int type) {
    return [order, type](Position x) { return easeOut(order->value(static_cast<double>(x)), type); };
}
template <class Position>
ProgressFunction<Position> createEaseInOutFunction(std::shared_ptr<LinearOrder> order, int type) {
    return [order, type](Position x) { return easeInOut(order->value(static_cast<double>(x)), type); };
}

// The transitions' "Order", "Easing Mode" popups.
enum OrderItem : int { ORDER_NORMAL = 1, ORDER_INVERSE, ORDER_RANDOM };
enum EasingMode : int { EASING_MODE_IN = 1, EASING_MODE_OUT, EASING_MODE_IN_OUT };

// The progress function of a transition's blocks: the order of `orderItem`
// over `count` blocks (random ones seeded with `orderSeed`), eased by the
// "Easing Type" and "Easing Mode" popups.
template <class Position>
ProgressFunction<Position> makeProgressFunction(double completion, double delay, int orderItem, int orderSeed,
                                                int easingPopup, int easingMode, int count) {
    std::shared_ptr<LinearOrder> order;
    if (orderItem == ORDER_NORMAL || orderItem == ORDER_INVERSE) {
        order = makeLinearOrder(0, completion, delay, count);
        order->reverse = orderItem == ORDER_INVERSE;
    } else {
        order = makeRandomOrder(0, completion, delay, count, orderSeed);
    }
    int const type = easingTypeFromPopup(easingPopup);
    switch (easingMode) {
        case EASING_MODE_IN: return createEaseInFunction<Position>(order, type);
        case EASING_MODE_OUT: return createEaseOutFunction<Position>(order, type);
        default: return createEaseInOutFunction<Position>(order, type);
    }
}

}  // namespace Lumora
