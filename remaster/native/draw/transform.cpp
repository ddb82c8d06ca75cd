#include "native/draw/transform.hpp"

namespace tw::remaster::draw {

Double3 transform_point(const Transform& m, const Double3& p) {
    Double3 out{};
    for (std::size_t i = 0; i < 3; ++i) {
        const Double3& r = m.rotation[i];
        out[i] = r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + m.translation[i];
    }
    return out;
}

}  // namespace tw::remaster::draw
