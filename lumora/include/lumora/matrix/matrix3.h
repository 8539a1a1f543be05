// 3 x 3 matrix of doubles for plane transforms. Points are row vectors: the
// point (x, y) is (x, y, 1) and becomes (x, y, 1) * M, so a translation sits in
// the third row and the product A * B applies A first, then B. The nine values,
// row by row, are the host's PF_FloatMatrix layout (mat[row][column]).
#pragma once

#include "AE_Effect.h"
#include "lumora/vector/vector.h"

#include <array>
#include <cmath>
#include <initializer_list>
#include <stdexcept>

namespace Lumora {

class Matrix3 {
public:
    using Row = std::array<double, 3>;

    // The identity.
    constexpr Matrix3() : rows_{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}} {}

    // Exactly three rows of three values; anything else throws
    // std::invalid_argument("invalid initializer_list").
    Matrix3(std::initializer_list<std::initializer_list<double>> rows) {
        if (rows.size() != 3) throw std::invalid_argument("invalid initializer_list");
        std::size_t r = 0;
        for (auto const& row : rows) {
            if (row.size() != 3) throw std::invalid_argument("invalid initializer_list");
            std::size_t c = 0;
            for (double v : row) rows_[r][c++] = v;
            ++r;
        }
    }

    static constexpr Matrix3 identity() { return Matrix3(); }

    // Moves a point by (tx, ty).
    static constexpr Matrix3 translation(double tx, double ty) {
        Matrix3 m;
        m.rows_[2][0] = tx;
        m.rows_[2][1] = ty;
        return m;
    }

    // Turns a point by t radians: (x, y) -> (x cos t - y sin t, x sin t + y cos t),
    // clockwise on screen where y points down.
    static Matrix3 rotation(double t) {
        double const c = std::cos(t);
        double const s = std::sin(t);
        Matrix3 m;
        m.rows_[0] = {c, s, 0};
        m.rows_[1] = {-s, c, 0};
        return m;
    }

    constexpr double operator()(int row, int column) const { return rows_[row][column]; }
    constexpr double& operator()(int row, int column) { return rows_[row][column]; }
    constexpr Row const& row(int r) const { return rows_[r]; }

    // (A * B)[i][j] = sum over k of A[i][k] * B[k][j]: A first, then B.
    constexpr Matrix3 operator*(Matrix3 const& b) const {
        Matrix3 p;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                p.rows_[i][j] =
                    rows_[i][0] * b.rows_[0][j] + rows_[i][1] * b.rows_[1][j] + rows_[i][2] * b.rows_[2][j];
            }
        }
        return p;
    }
    constexpr Matrix3& operator*=(Matrix3 const& b) { return *this = *this * b; }

    // The point (x, y, 1) * M, without the projective divide (the matrices here
    // keep the third column (0, 0, 1)).
    constexpr Vector2<double> apply(Vector2<double> const& p) const {
        return {p.x * rows_[0][0] + p.y * rows_[1][0] + rows_[2][0],
                p.x * rows_[0][1] + p.y * rows_[1][1] + rows_[2][1]};
    }

    constexpr PF_FloatMatrix toFloatMatrix() const {
        PF_FloatMatrix f{};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) f.mat[i][j] = rows_[i][j];
        }
        return f;
    }

    constexpr bool operator==(Matrix3 const&) const = default;

private:
    std::array<Row, 3> rows_;
};

// A point as a row vector times a matrix: p * M.
constexpr Vector2<double> operator*(Vector2<double> const& p, Matrix3 const& m) { return m.apply(p); }

}  // namespace Lumora
