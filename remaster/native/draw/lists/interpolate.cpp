/*
 * Builds the state of a frame between two captured ticks. interpolate_tick first refuses pairs
 * that do not join, then brings the previous tick into the current tick's world coordinates
 * through an anchor draw, and blends the camera there. Draws keep their current world place and
 * are seen from the blended camera, while character parts are blended in world space before being
 * moved into that camera. Rotations go through factor_transform, quaternions and blend_transform,
 * which falls back to blending matrix elements when a matrix does not factor. The refusals must
 * come first, as the later steps rely on invertible cameras and a known shift.
 */
#include "native/draw/lists/interpolate.hpp"

#include <algorithm>
#include <cmath>

namespace tw::remaster::draw {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kFixedScale = 0.000244140625;  // 2^-12

double dot3(const Double3& a, const Double3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

Double3 column(const Matrix3x3d& m, std::size_t j) { return {m[0][j], m[1][j], m[2][j]}; }

double determinant(const Matrix3x3d& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Needs a quaternion of non-zero length, since all four components are divided by it.
gte::Quaternion normalised(const gte::Quaternion& q) {
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

// For unit quaternions this is the cosine of half the turn between them. Its sign carries no
// meaning for the rotation, because q and -q describe the same one.
double quaternion_dot(const gte::Quaternion& a, const gte::Quaternion& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

// The rotation of q with `scale` on its rows or columns.
Matrix3x3d scaled_rotation(const gte::Quaternion& q, const Double3& scale, bool rows) {
    // Row scaling multiplies after the rotation and column scaling before it, so the caller must
    // pass the same `rows` that was used for factoring.
    Matrix3x3d m = rotation_from_quaternion(q);
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) m[i][j] *= rows ? scale[i] : scale[j];
    }
    return m;
}

Double3 sub3(const Double3& a, const Double3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Double3 add3(const Double3& a, const Double3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Double3 lerp3(const Double3& a, const Double3& b, double t) {
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}
double length3(const Double3& v) { return std::sqrt(dot3(v, v)); }

// The first of a tick's draws with an id, found by a search of their ids
// sorted once (each with its place, so the first of equal ids leads).
class DrawsById {
  public:
    // Keeps a reference to the vector, not a copy, so the draws must outlive this object and stay
    // unchanged while it is in use.
    explicit DrawsById(const std::vector<assets::SceneDraw>& draws) : draws_(draws) {
        ids_.reserve(draws.size());
        for (std::size_t k = 0; k < draws.size(); ++k) ids_.push_back({draws[k].id, static_cast<std::uint32_t>(k)});
        std::sort(ids_.begin(), ids_.end());
    }
    [[nodiscard]] const assets::SceneDraw* first(std::uint16_t id) const {
        // Pairs sort by id and then by place, so searching for {id, 0} lands on the lowest place
        // of that id. Ids 7, 3, 7 sort to (3,1), (7,0), (7,2), and first(7) returns draw 0.
        const auto it = std::lower_bound(ids_.begin(), ids_.end(), std::pair<std::uint16_t, std::uint32_t>{id, 0});
        return it != ids_.end() && it->first == id ? &draws_[it->second] : nullptr;
    }

  private:
    const std::vector<assets::SceneDraw>& draws_;
    std::vector<std::pair<std::uint16_t, std::uint32_t>> ids_;
};

std::vector<std::uint32_t> joined_groups(const std::vector<std::uint32_t>& current,
                                         const std::vector<std::uint32_t>& previous) {
    std::vector<std::uint32_t> out;
    out.reserve(current.size() + previous.size());
    out.insert(out.end(), current.begin(), current.end());
    out.insert(out.end(), previous.begin(), previous.end());
    if (out.size() < 2) return out;
    // Short lists are sorted by insertion in place; longer ones go to std::sort. Both leave equal
    // values side by side, which std::unique needs to drop them: {4, 1} and {1, 6} become {1, 4,
    // 6}.
    if (out.size() <= 20) {
        for (std::size_t i = 1; i < out.size(); ++i) {
            const std::uint32_t v = out[i];
            std::size_t j = i;
            for (; j > 0 && out[j - 1] > v; --j) out[j] = out[j - 1];
            out[j] = v;
        }
    } else {
        std::sort(out.begin(), out.end());
    }
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<Float3> as_floats(const std::vector<ShortVector>& vertices) {
    std::vector<Float3> out;
    out.reserve(vertices.size());
    for (const ShortVector& v : vertices) {
        out.push_back({static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    }
    return out;
}

// Parts are compared in order, so after a match parts[k] means the same object in both ticks and
// can be indexed on both sides. Vertex counts are not compared here; interpolate_tick checks them
// part by part.
bool same_character(const assets::CharacterDraw& a, const assets::CharacterDraw& b) {
    if (a.owner != b.owner || a.asset != b.asset || a.parts.size() != b.parts.size()) return false;
    for (std::size_t k = 0; k < a.parts.size(); ++k) {
        if (a.parts[k].object != b.parts[k].object) return false;
    }
    return true;
}

// Takes each part from the current camera's space to the world and from there into the blended
// camera's space, so the pose is the current tick's but the view is the in-between one. Used when
// a character has no counterpart or has jumped.
InterpolatedCharacter current_pose(const assets::CharacterDraw& character, const Transform& camera,
                                   const Transform& current_to_world) {
    InterpolatedCharacter out;
    out.parts.reserve(character.parts.size());
    for (const assets::PartDraw& part : character.parts) {
        const Transform world = compose_transform(current_to_world, transform_from_fixed(part.gte_transform));
        out.parts.push_back({compose_transform(camera, world), as_floats(part.vertices)});
    }
    return out;
}

}  // namespace

Transform transform_from_fixed(const scene::FixedTransform& fixed) {
    Transform out;
    for (std::size_t i = 0; i < 3; ++i) {
        // The nine entries are stored row by row, so row 1, column 2 is entry 5. A raw 4096
        // becomes 1.0, while the translation below stays in whole units.
        for (std::size_t j = 0; j < 3; ++j) out.rotation[i][j] = static_cast<double>(fixed.rotation[i * 3 + j]) * kFixedScale;
        out.translation[i] = static_cast<double>(fixed.translation[i]);
    }
    return out;
}

std::optional<FactoredTransform> factor_transform(const Matrix3x3d& m, bool rows) {
    FactoredTransform out;
    out.scale = rows ? gte::row_lengths(m) : gte::column_lengths(m);
    for (const double s : out.scale) {
        // Written as a negated comparison so that a NaN length is refused too; it also keeps the
        // division below away from zero.
        if (!(s >= 1e-6)) return std::nullopt;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) out.rotation[i][j] = m[i][j] / (rows ? out.scale[i] : out.scale[j]);
    }
    std::array<Double3, 3> axes{};
    // The axes are the vectors that were just divided by their lengths, so their own lengths are 1
    // up to rounding and the cross products carry the real test. A limit of 0.05 lets two axes be
    // about 2.9 degrees off a right angle.
    for (std::size_t k = 0; k < 3; ++k) axes[k] = rows ? out.rotation[k] : column(out.rotation, k);
    double worst = 0;
    for (std::size_t k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(dot3(axes[k], axes[k]) - 1.0));
    worst = std::max({worst, std::fabs(dot3(axes[0], axes[1])), std::fabs(dot3(axes[0], axes[2])),
                      std::fabs(dot3(axes[1], axes[2]))});
    // A mirrored matrix can have perfect axes but a negative determinant, and no quaternion can
    // express it, so it is refused here.
    if (!(worst < 0.05) || !(determinant(out.rotation) > 0)) return std::nullopt;
    return out;
}

gte::Quaternion quaternion_from_rotation(const Matrix3x3d& r) {
    gte::Quaternion q{};
    const double trace = r[0][0] + r[1][1] + r[2][2];
    // Each branch divides by a term built from the largest usable component, which keeps s away
    // from zero. A 90 degree turn about z has trace 1, so s = 2.828 and w = z = 0.707.
    if (trace > 0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        q = {s / 4.0, (r[2][1] - r[1][2]) / s, (r[0][2] - r[2][0]) / s, (r[1][0] - r[0][1]) / s};
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        const double s = 2.0 * std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]);
        q = {(r[2][1] - r[1][2]) / s, s / 4.0, (r[0][1] + r[1][0]) / s, (r[0][2] + r[2][0]) / s};
    } else if (r[1][1] > r[2][2]) {
        const double s = 2.0 * std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]);
        q = {(r[0][2] - r[2][0]) / s, (r[0][1] + r[1][0]) / s, s / 4.0, (r[1][2] + r[2][1]) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]);
        q = {(r[1][0] - r[0][1]) / s, (r[0][2] + r[2][0]) / s, (r[1][2] + r[2][1]) / s, s / 4.0};
    }
    // The input may be slightly off orthonormal, as factor_transform allows, so the length is
    // brought back to 1.
    return normalised(q);
}

Matrix3x3d rotation_from_quaternion(const gte::Quaternion& q) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

double turn_degrees(const gte::Quaternion& q0, const gte::Quaternion& q1) {
    // The absolute value treats q and -q as one rotation, and the cap at 1 keeps rounding from
    // giving acos a value outside its range. A dot of 0.7071 gives 2 * 45 = 90 degrees.
    return 2.0 * std::acos(std::min(std::fabs(quaternion_dot(q0, q1)), 1.0)) * kDegreesPerRadian;
}

Matrix3x3d blend_transform(const Matrix3x3d& m0, const Matrix3x3d& m1, double t, bool rows) {
    const std::optional<FactoredTransform> f0 = factor_transform(m0, rows);
    const std::optional<FactoredTransform> f1 = factor_transform(m1, rows);
    Matrix3x3d out{};
    // If either end does not factor, both are blended row by row without quaternions, since one
    // usable rotation alone gives nothing to turn towards.
    if (!f0 || !f1) {
        for (std::size_t i = 0; i < 3; ++i) out[i] = gte::blend_rows(m0, m1, t, i);
        return out;
    }
    const gte::Quaternion q0 = quaternion_from_rotation(f0->rotation);
    gte::Quaternion q1 = quaternion_from_rotation(f1->rotation);
    double d = quaternion_dot(q0, q1);
    // Negating q1 keeps its rotation but makes the blend take the shorter way round; without it a
    // small turn could run through nearly a full circle.
    if (d < 0) {
        for (double& c : q1) c = -c;
        d = -d;
    }
    gte::Quaternion q{};
    // Above 0.9995 the half angle is under about 1.8 degrees, so sin_theta nears zero and the
    // spherical weights would lose precision or divide by zero.
    if (d > 0.9995) {
        q = gte::blend_quaternions_linear(q0, q1, t);
    } else {
        const double theta = std::acos(d);
        const double sin_theta = std::sin(theta);
        // The weights depend on the angle, so the turn advances evenly with t. At theta = 45
        // degrees and t = 0.5 both are 0.3827 / 0.7071 = 0.541.
        q = gte::blend_quaternions_spherical(q0, q1, std::sin((1.0 - t) * theta) / sin_theta,
                                             std::sin(t * theta) / sin_theta);
    }
    q = normalised(q);
    const Double3 scale = lerp3(f0->scale, f1->scale, t);
    const Matrix3x3d blended = scaled_rotation(q, scale, rows);
    // Rebuilding both ends shows what rotation and scale alone fail to reproduce, and that
    // remainder is blended back in so the ends match m0 and m1. The negated q1 does no harm, as
    // the matrix uses only products of two components.
    const Matrix3x3d rebuilt0 = scaled_rotation(q0, f0->scale, rows);
    const Matrix3x3d rebuilt1 = scaled_rotation(q1, f1->scale, rows);
    for (std::size_t i = 0; i < 3; ++i) out[i] = gte::blend_residual_row(blended, m0, m1, rebuilt0, rebuilt1, t, i);
    return out;
}

std::expected<InterpolatedTick, InterpolationRefusal> interpolate_tick(
    const scene::CaptureRecord& previous_capture, const assets::ResolvedScene& previous_scene,
    const scene::CaptureRecord& current_capture, const assets::ResolvedScene& current_scene, double t) {
    using Refused = std::unexpected<InterpolationRefusal>;
    // Display mode 2 on either side counts as having no scene, and this is tested before the mode
    // comparison, so a change into or out of mode 2 reports kRefusedNoScene.
    if (previous_capture.display_mode == 2 || current_capture.display_mode == 2) {
        return Refused(InterpolationRefusal{kRefusedNoScene});
    }
    if (previous_capture.display_mode != current_capture.display_mode ||
        previous_capture.tick_start_byte != current_capture.tick_start_byte) {
        return Refused(InterpolationRefusal{kRefusedModeChange});
    }
    const Transform previous_camera = transform_from_fixed(previous_capture.camera);
    const Transform current_camera = transform_from_fixed(current_capture.camera);
    const std::optional<Transform> previous_to_world = camera_to_world(previous_camera);
    const std::optional<Transform> current_to_world = camera_to_world(current_camera);
    if (!previous_to_world || !current_to_world) return Refused(InterpolationRefusal{kRefusedNoScene});
    // The translation of a camera-to-world transform is the camera's own position in the world.
    const Double3 eye_previous = previous_to_world->translation;
    const Double3 eye_current = current_to_world->translation;

    // The anchor: the area's own draw when both ticks have it, else the
    // first draw in common.
    const auto& current_draws = current_scene.scene_draws;
    const auto& previous_draws = previous_scene.scene_draws;
    const DrawsById previous_by_id(previous_draws);
    const assets::SceneDraw* anchor_current = nullptr;
    const assets::SceneDraw* anchor_previous = nullptr;
    for (const assets::SceneDraw& d : current_draws) {
        if (d.id != current_capture.area_word) continue;
        if (const assets::SceneDraw* p = previous_by_id.first(d.id)) {
            anchor_current = &d;
            anchor_previous = p;
            break;
        }
    }
    // Reached when the area's draw is absent from either tick. The order of the current draws
    // decides which shared draw is taken.
    if (anchor_current == nullptr) {
        for (const assets::SceneDraw& d : current_draws) {
            if (const assets::SceneDraw* p = previous_by_id.first(d.id)) {
                anchor_current = &d;
                anchor_previous = p;
                break;
            }
        }
    }
    Double3 shift{0, 0, 0};
    if (anchor_current != nullptr) {
        // The anchor's world position is worked out in each tick through that tick's camera, and
        // the difference is how far the coordinates moved. If the anchor goes from x = 1000 to
        // 3000, an eye at 1100 becomes 3100; against a current eye at 3110 that is a move of 10,
        // not 2010.
        shift = sub3(transform_point(*current_to_world, transform_from_fixed(anchor_current->transform).translation),
                     transform_point(*previous_to_world, transform_from_fixed(anchor_previous->transform).translation));
    } else if (!(current_capture.tick_start_byte == 2 && current_draws.empty() && previous_draws.empty())) {
        return Refused(InterpolationRefusal{kRefusedNoAnchor});
    }
    const Double3 eye_previous_shifted = add3(eye_previous, shift);
    // Measured after the shift, so a mere change of coordinates is not taken for a cut. A move of
    // exactly the limit still passes.
    if (length3(sub3(eye_current, eye_previous_shifted)) > kCameraJumpLimit) return Refused(InterpolationRefusal{kRefusedCameraJump});

    // When either camera does not factor there is no angle to compare, so the turn test is skipped
    // and blend_transform uses its element-wise path for the same matrices.
    const std::optional<FactoredTransform> f_previous = factor_transform(previous_camera.rotation, true);
    const std::optional<FactoredTransform> f_current = factor_transform(current_camera.rotation, true);
    if (f_previous && f_current &&
        turn_degrees(quaternion_from_rotation(f_previous->rotation), quaternion_from_rotation(f_current->rotation)) >
            kCameraTurnLimitDegrees) {
        return Refused(InterpolationRefusal{kRefusedCameraJump});
    }

    InterpolatedTick out;
    out.t = t;
    out.camera.rotation = blend_transform(previous_camera.rotation, current_camera.rotation, t, true);
    // The eye travels a straight line in the current tick's coordinates, from its shifted previous
    // place at t = 0 to its current one at t = 1.
    const Double3 eye = add3(eye_previous_shifted, [&] {
        const Double3 d = sub3(eye_current, eye_previous_shifted);
        return Double3{d[0] * t, d[1] * t, d[2] * t};
    }());
    // A camera maps p to R * p + T, so the eye lands on the origin only if T = -R * eye. Hence the
    // translation comes from the blended rotation and eye, not from blending the two translations,
    // which would pull the eye off its path during a turn.
    const Double3 rotated_eye = gte::rotate_vector(out.camera.rotation, eye);
    out.camera.translation = {-rotated_eye[0], -rotated_eye[1], -rotated_eye[2]};
    out.previous_camera_to_world = *previous_to_world;
    // With the shifted eye stored, everything taken through this transform comes out in the
    // current tick's world coordinates; the part blending below depends on that.
    out.previous_camera_to_world.translation = eye_previous_shifted;
    out.current_camera_to_world = *current_to_world;

    out.draws.reserve(current_draws.size());
    for (const assets::SceneDraw& d : current_draws) {
        // Only the camera moves between ticks for these draws. The groups of the previous draw
        // with the same id are joined in, so what was visible from the old view is not missing on
        // the way to the new one.
        const Transform world = compose_transform(*current_to_world, transform_from_fixed(d.transform));
        const assets::SceneDraw* p = previous_by_id.first(d.id);
        out.draws.push_back({compose_transform(out.camera, world), p ? joined_groups(d.groups, p->groups) : d.groups});
    }

    const float tf = static_cast<float>(t);
    out.characters.reserve(current_scene.character_draws.size());
    std::vector<Transform> previous_world, current_world;  // the character's parts, the room kept
    for (const assets::CharacterDraw& c : current_scene.character_draws) {
        const assets::CharacterDraw* match = nullptr;
        for (const assets::CharacterDraw& p : previous_scene.character_draws) {
            if (same_character(c, p)) {
                match = &p;
                break;
            }
        }
        // A character without a counterpart in the previous tick has no pose to blend from, and it
        // is not counted in reset_characters.
        if (match == nullptr) {
            out.characters.push_back(current_pose(c, out.camera, *current_to_world));
            continue;
        }
        previous_world.clear();
        current_world.clear();
        bool jumped = false;
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            previous_world.push_back(
                compose_transform(out.previous_camera_to_world, transform_from_fixed(match->parts[k].gte_transform)));
            current_world.push_back(compose_transform(*current_to_world, transform_from_fixed(c.parts[k].gte_transform)));
            // Distances are taken in the world, so camera motion does not count. One part over the
            // limit resets the whole character, because blending some parts and not others would
            // pull the body apart.
            if (length3(sub3(current_world[k].translation, previous_world[k].translation)) > kPartJumpLimit) {
                jumped = true;
            }
        }
        if (jumped) {
            ++out.reset_characters;
            out.characters.push_back(current_pose(c, out.camera, *current_to_world));
            continue;
        }
        InterpolatedCharacter character;
        character.parts.reserve(c.parts.size());
        for (std::size_t k = 0; k < c.parts.size(); ++k) {
            Transform blended;
            // Column scaling, unlike the camera: a part's scale acts on the model's axes before
            // the rotation.
            blended.rotation = blend_transform(previous_world[k].rotation, current_world[k].rotation, t, false);
            blended.translation = lerp3(previous_world[k].translation, current_world[k].translation, t);
            InterpolatedPart part{compose_transform(out.camera, blended), {}};
            // Vertices are paired by index, which works only if both poses have the same number.
            // Otherwise the current vertices are used unblended, but still under the blended
            // transform.
            if (match->parts[k].vertices.size() == c.parts[k].vertices.size()) {
                part.vertices = blend_vertices(match->parts[k].vertices, c.parts[k].vertices, tf);
                ++out.blended_parts;
            } else {
                part.vertices = as_floats(c.parts[k].vertices);
            }
            character.parts.push_back(std::move(part));
        }
        out.characters.push_back(std::move(character));
    }
    return out;
}

}  // namespace tw::remaster::draw
