// Small value types: two-component vectors and rectangles.
#pragma once

namespace Lumora {

// Components start at zero through their member initializers, so a default Vector2 is the origin.
template <class T>
struct Vector2 {
    T x{};
    T y{};

    constexpr Vector2() = default;
    constexpr Vector2(T x_, T y_) : x(x_), y(y_) {}

    constexpr Vector2 operator+(Vector2 const& o) const { return {x + o.x, y + o.y}; }
    constexpr Vector2 operator-(Vector2 const& o) const { return {x - o.x, y - o.y}; }
    constexpr Vector2 operator-() const { return {-x, -y}; }
    constexpr Vector2 operator*(T s) const { return {x * s, y * s}; }
    constexpr T dot(Vector2 const& o) const { return x * o.x + y * o.y; }
    constexpr bool operator==(Vector2 const&) const = default;
};

// Lets the scalar come first; T is deduced from both arguments, so s must already be of type T,
// and an int literal times a Vector2<double> finds no match.
template <class T>
constexpr Vector2<T> operator*(T s, Vector2<T> const& v) {
    return v * s;
}

// Right and bottom are exclusive.
template <class T>
struct Rect {
    T left{};
    T top{};
    T right{};
    T bottom{};

    constexpr T width() const { return right - left; }
    constexpr T height() const { return bottom - top; }
    // Written with negated < so that an inverted or NaN bound also counts as empty: left 5, right
    // 3 gives width -2 and empty true.
    constexpr bool empty() const { return !(left < right) || !(top < bottom); }
    constexpr bool operator==(Rect const&) const = default;
};

}  // namespace Lumora
