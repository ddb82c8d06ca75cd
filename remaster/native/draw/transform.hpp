#pragma once
// Rigid transforms in doubles, as the scene draw, the tick interpolation and
// the billboards share them: a row-major rotation then a translation, so that
// a point p goes to R p + t, row by row.

#include <array>

#include "native/draw/element_rules.hpp"

namespace tw::remaster::draw {

struct Transform {
    Matrix3x3d rotation{};  // rows
    Double3 translation{};
    friend bool operator==(const Transform&, const Transform&) = default;
};

inline constexpr Transform kIdentityTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};

// R p + t: out_i = R[i][0] p_x + R[i][1] p_y + R[i][2] p_z + t_i.
[[nodiscard]] Double3 transform_point(const Transform& m, const Double3& p);

}  // namespace tw::remaster::draw
