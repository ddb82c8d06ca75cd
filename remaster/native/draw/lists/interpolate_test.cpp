/*
 * Tests interpolate_tick and the blending functions under it: which pairs of ticks are refused,
 * how an anchor draw shifts the previous eye, how groups and characters of two ticks are joined,
 * and how transforms are blended. Small captures and scenes are built by hand through the helpers
 * at the top, with numbers that can be worked out on paper. The blending tests take Eigen as an
 * independent reference, and from_eigen and to_eigen carry the matrices across.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <numbers>
#include <random>

#include "native/draw/lists/interpolate.hpp"

namespace tw::remaster::draw {
namespace {

using assets::CharacterDraw;
using assets::ResolvedScene;
using assets::SceneDraw;
using scene::CaptureRecord;
using scene::FixedTransform;

// Rotation elements count in 4096ths: 4096 on the diagonal is the identity, 8192 a scale of 2, and
// 0 a matrix without an inverse.
FixedTransform fixed(std::int16_t diagonal, std::array<std::int32_t, 3> translation) {
    FixedTransform f;
    f.rotation = {diagonal, 0, 0, 0, diagonal, 0, 0, 0, diagonal};
    f.translation = translation;
    return f;
}

// A camera turned about the vertical axis by `degrees`.
FixedTransform turned(double degrees) {
    const double r = degrees * std::numbers::pi / 180.0;
    // Rounds to the nearest 4096th: at 44.9 degrees the cosine becomes 2901 and the sine 2891,
    // still 44.90 degrees, so the case stays on its side of the limit.
    const auto v = [](double x) { return static_cast<std::int16_t>(std::lround(x * 4096.0)); };
    FixedTransform f;
    f.rotation = {v(std::cos(r)), 0, v(std::sin(r)), 0, 4096, 0, v(-std::sin(r)), 0, v(std::cos(r))};
    return f;
}

// The defaults describe a tick with a scene, outside a battle, whose area word matches no draw
// made here. Display mode 2 means no scene and start byte 2 a battle, so a test names just the
// fields it is about.
CaptureRecord capture(FixedTransform camera, std::uint8_t mode = 0, std::uint8_t start = 0, std::uint16_t area = 0) {
    CaptureRecord c;
    c.camera = camera;
    c.display_mode = mode;
    c.tick_start_byte = start;
    c.area_word = area;
    return c;
}

// The translation is relative to the camera. A draw that stands still in the world while the
// camera's translation changes must be given a changed translation too.
SceneDraw draw(std::uint16_t id, std::array<std::int32_t, 3> translation, std::vector<std::uint32_t> groups = {0}) {
    SceneDraw d;
    d.id = id;
    d.transform = fixed(4096, translation);
    d.groups = std::move(groups);
    return d;
}

ResolvedScene scene_of(std::vector<SceneDraw> draws, std::vector<CharacterDraw> characters = {}) {
    ResolvedScene s;
    s.scene_draws = std::move(draws);
    s.character_draws = std::move(characters);
    return s;
}

// Turns the result round so that one table can hold both outcomes: nullopt means the pair was
// interpolated, a value is the reason it was refused.
std::optional<std::uint8_t> refusal(const CaptureRecord& pc, const ResolvedScene& ps, const CaptureRecord& cc,
                                    const ResolvedScene& cs) {
    const auto r = interpolate_tick(pc, ps, cc, cs, 0.5);
    if (r) return std::nullopt;
    return r.error().reason;
}

// The table also fixes the order of the checks: going from mode 0 to mode 2 is a change of mode as
// well, yet the missing scene is the reason wanted. Limits are bracketed from both sides, 768
// against 768.5 units and 44.9 against 46 degrees.
TEST(TickInterpolation, RefusalsAndTheirReasons) {
    const ResolvedScene one = scene_of({draw(7, {0, 0, 0})});
    const ResolvedScene other = scene_of({draw(8, {0, 0, 0})});
    const ResolvedScene none = scene_of({});
    const FixedTransform still = fixed(4096, {0, 0, 0});
    // The eye 768 units away (a camera of scale 2 moves its eye by half its
    // translation), the draw in the same world place in both ticks.
    const FixedTransform scaled = fixed(8192, {0, 0, 0});
    // In the moved-eye cases the camera maps x to 2x - 1536, which puts the eye at 1536 / 2 = 768.
    // The draw's -1536 maps back to world 0, as in the tick before, so the anchor adds no shift
    // and the eye's whole move is judged.
    struct Case {
        const char* name;
        CaptureRecord previous, current;
        ResolvedScene previous_scene, current_scene;
        std::optional<std::uint8_t> want;
    } cases[] = {
        {"previous without a scene", capture(still, 2), capture(still), one, one, kRefusedNoScene},
        {"current without a scene", capture(still), capture(still, 2), one, one, kRefusedNoScene},
        {"display width changed", capture(still, 0), capture(still, 1), one, one, kRefusedModeChange},
        {"tick start byte changed", capture(still, 0, 1), capture(still, 0, 0), one, one, kRefusedModeChange},
        {"camera without inverse", capture(fixed(0, {0, 0, 0})), capture(still), one, one, kRefusedNoScene},
        {"no draw in common", capture(still), capture(still), one, other, kRefusedNoAnchor},
        {"no draws outside a battle", capture(still), capture(still), none, none, kRefusedNoAnchor},
        {"no draws in a battle", capture(still, 0, 2), capture(still, 0, 2), none, none, std::nullopt},
        {"eye moved 768", capture(scaled), capture(fixed(8192, {-1536, 0, 0})), scene_of({draw(7, {0, 0, 0})}),
         scene_of({draw(7, {-1536, 0, 0})}), std::nullopt},
        {"eye moved 768.5", capture(scaled), capture(fixed(8192, {-1537, 0, 0})), scene_of({draw(7, {0, 0, 0})}),
         scene_of({draw(7, {-1537, 0, 0})}), kRefusedCameraJump},
        {"turned 44.9 degrees", capture(turned(0)), capture(turned(44.9)), one, one, std::nullopt},
        {"turned 46 degrees", capture(turned(0)), capture(turned(46)), one, one, kRefusedCameraJump},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(refusal(c.previous, c.previous_scene, c.current, c.current_scene), c.want) << c.name;
    }
}

// Quaternions are stored scalar first and hold half the angle, hence the 22.5. This tests the
// measure alone; the 44.9 and 46 degree cases show where a tick is refused.
TEST(TickInterpolation, TurnOfExactlyFortyFiveDegreesIsTheLimit) {
    const double half = 22.5 * std::numbers::pi / 180.0;
    const gte::Quaternion q0{1, 0, 0, 0};
    const gte::Quaternion q1{std::cos(half), 0, std::sin(half), 0};
    EXPECT_NEAR(turn_degrees(q0, q1), 45.0, 1e-9);
    // Negating q1 leaves its rotation as it was but turns the sign of the dot product; without the
    // absolute value the angle would come out as 315 degrees.
    const gte::Quaternion flipped{-q1[0], -q1[1], -q1[2], -q1[3]};
    EXPECT_NEAR(turn_degrees(q0, flipped), 45.0, 1e-9);  // either sign of the same turn
}

// The anchor is taken as fixed in the world, so its apparent move is added to the previous eye.
// Draw 9 goes from 0 to 40, the previous eye follows to 40, the current one is at 0, and halfway
// is 20. An unrotated camera's translation is the negated eye, so -20.
TEST(TickInterpolation, AnchorPrefersTheAreaDrawAndShiftsThePreviousEye) {
    // Draw 5 moved by 100 between the ticks, draw 9 (the area's) by 40: the
    // shift follows draw 9 even though draw 5 comes first.
    const FixedTransform still = fixed(4096, {0, 0, 0});
    const ResolvedScene previous = scene_of({draw(5, {0, 0, 0}), draw(9, {0, 0, 0})});
    const ResolvedScene current = scene_of({draw(5, {100, 0, 0}), draw(9, {40, 0, 0})});
    auto r = interpolate_tick(capture(still, 0, 0, 9), previous, capture(still, 0, 0, 9), current, 0.5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->previous_camera_to_world.translation, (Double3{40, 0, 0}));
    EXPECT_EQ(r->camera.translation, (Double3{-20, 0, 0}));  // the eye halfway between
    // Without the area word the first common draw anchors.
    r = interpolate_tick(capture(still), previous, capture(still), current, 0.5);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->previous_camera_to_world.translation, (Double3{100, 0, 0}));
}

TEST(TickInterpolation, DrawGroupsJoinBothTicks) {
    const FixedTransform still = fixed(4096, {0, 0, 0});
    const ResolvedScene previous = scene_of({draw(1, {0, 0, 0}, {1, 4})});
    const ResolvedScene current = scene_of({draw(1, {0, 0, 0}, {4, 2}), draw(2, {0, 0, 0}, {4, 2})});
    const auto r = interpolate_tick(capture(still), previous, capture(still), current, 0.5);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->draws.size(), 2u);
    EXPECT_EQ(r->draws[0].groups, (std::vector<std::uint32_t>{1, 2, 4}));
    EXPECT_EQ(r->draws[1].groups, (std::vector<std::uint32_t>{4, 2}));  // no partner: unchanged
    // A long union sorts the same way.
    std::vector<std::uint32_t> many, more;
    // One list runs down from 30 to 2 in steps of two, the other up from 0 to 14. They share seven
    // numbers, so the union has 15 + 15 - 7 = 23, and lists merely joined end to end would fail.
    for (std::uint32_t k = 0; k < 15; ++k) many.push_back(30 - 2 * k), more.push_back(k);
    const auto r2 = interpolate_tick(capture(still), scene_of({draw(1, {0, 0, 0}, more)}), capture(still),
                                     scene_of({draw(1, {0, 0, 0}, many)}), 0.5);
    ASSERT_TRUE(r2);
    std::vector<std::uint32_t> want(many);
    want.insert(want.end(), more.begin(), more.end());
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    EXPECT_EQ(r2->draws[0].groups, want);
}

CharacterDraw character(std::uint16_t owner, std::array<std::int32_t, 3> where, std::int16_t vertex_x) {
    CharacterDraw c;
    c.owner = owner;
    c.asset = assets::ModelRef{0x1234};
    assets::PartDraw part;
    part.gte_transform = fixed(4096, where);
    part.object = 3;
    part.vertices = {{vertex_x, 0, 0}, {0, 10, 0}};
    c.parts.push_back(part);
    return c;
}

// Owner 1 moves 200 and is blended: 200 x 0.25 = 50, and its vertex 10 x 0.25 = 2.5. Owner 2 moves
// 300, which counts as a jump, so both place and vertices come whole from the current tick. Owner
// 3 has no earlier pose and also shows its current one, but is not counted as a reset.
TEST(TickInterpolation, CharactersBlendOrResetAfterAJump) {
    const FixedTransform still = fixed(4096, {0, 0, 0});
    const ResolvedScene previous = scene_of({draw(1, {0, 0, 0})}, {character(1, {0, 0, 0}, 0),
                                                                   character(2, {0, 0, 0}, 0)});
    const ResolvedScene current = scene_of({draw(1, {0, 0, 0})}, {character(1, {200, 0, 0}, 10),
                                                                  character(2, {300, 0, 0}, 10),
                                                                  character(3, {5, 0, 0}, 10)});
    const auto r = interpolate_tick(capture(still), previous, capture(still), current, 0.25);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->characters.size(), 3u);
    EXPECT_EQ(r->characters[0].parts[0].transform.translation, (Double3{50, 0, 0}));
    EXPECT_EQ(r->characters[0].parts[0].vertices[0], (Float3{2.5f, 0, 0}));
    EXPECT_EQ(r->characters[1].parts[0].transform.translation, (Double3{300, 0, 0}));  // reset: current pose
    EXPECT_EQ(r->characters[1].parts[0].vertices[0], (Float3{10, 0, 0}));
    EXPECT_EQ(r->characters[2].parts[0].transform.translation, (Double3{5, 0, 0}));  // no partner
    EXPECT_EQ(r->blended_parts, 1u);
    EXPECT_EQ(r->reset_characters, 1u);
}

// Copied by row and column index because Eigen stores matrices column by column by default; a
// block copy would give the transpose.
Matrix3x3d from_eigen(const Eigen::Matrix3d& e) {
    Matrix3x3d m{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m[i][j] = e(i, j);
    }
    return m;
}

Eigen::Matrix3d to_eigen(const Matrix3x3d& m) {
    Eigen::Matrix3d e;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) e(i, j) = m[i][j];
    }
    return e;
}

TEST(TickInterpolation, BlendTransformAgreesWithEigenSlerp) {
    std::mt19937 rng(211);
    // Positive scales keep zero columns and mirrors out of the factoring. Two turns of at most 1.2
    // radians lie at most 2.4 apart, less than pi, so the shorter way round is never in doubt.
    std::uniform_real_distribution<double> angle(-1.2, 1.2), scale(0.5, 3.0), t_of(0.0, 1.0);
    for (int n = 0; n < 1000; ++n) {
        const Eigen::Vector3d axis0 = Eigen::Vector3d::Random().normalized();
        const Eigen::Vector3d axis1 = Eigen::Vector3d::Random().normalized();
        const Eigen::Quaterniond q0(Eigen::AngleAxisd(angle(rng), axis0));
        const Eigen::Quaterniond q1(Eigen::AngleAxisd(angle(rng), axis1));
        // Above a dot product of 0.9995 blend_transform goes over to a normalised component blend,
        // which need not match slerp to 1e-9. The next test covers that side.
        if (std::fabs(q0.dot(q1)) > 0.999) continue;  // Eigen's own linear branch
        const Eigen::Vector3d s0(scale(rng), scale(rng), scale(rng)), s1(scale(rng), scale(rng), scale(rng));
        const double t = t_of(rng);
        for (const bool rows : {true, false}) {
            // The return type is spelled out because an Eigen product is a lazy expression;
            // returned as one, it would refer to a temporary rotation matrix that is already gone.
            const auto scaled = [&](const Eigen::Quaterniond& q, const Eigen::Vector3d& s) -> Eigen::Matrix3d {
                return rows ? Eigen::Matrix3d(s.asDiagonal() * q.toRotationMatrix())
                            : Eigen::Matrix3d(q.toRotationMatrix() * s.asDiagonal());
            };
            const Eigen::Matrix3d want = scaled(q0.slerp(t, q1), s0 + (s1 - s0) * t);
            const Eigen::Matrix3d got = to_eigen(blend_transform(from_eigen(scaled(q0, s0)), from_eigen(scaled(q1, s1)), t, rows));
            EXPECT_LT((got - want).cwiseAbs().maxCoeff(), 1e-9) << n << " rows " << rows;
        }
    }
}

TEST(TickInterpolation, BlendTransformBranchesAndEnds) {
    // Two turns about z whose quaternions' dot product is d: above 0.9995 the
    // normalised component blend, at it the spherical one.
    const auto about_z = [](double d) {
        return Eigen::Quaterniond(Eigen::AngleAxisd(2.0 * std::acos(d), Eigen::Vector3d::UnitZ()));
    };
    const Eigen::Quaterniond q0 = Eigen::Quaterniond::Identity();
    // Not 0.5: halfway, the normalised and the spherical blend give the same rotation, and the
    // branches could not be told apart.
    const double t = 0.2;
    for (const double d : {0.9996, 0.9995 - 1e-12}) {
        const Eigen::Quaterniond q1 = about_z(d);
        const Eigen::Quaterniond linear(
            (q0.coeffs() * (1.0 - t) + q1.coeffs() * t).normalized());
        const Eigen::Quaterniond spherical = q0.slerp(t, q1);
        // Guards the test itself: the two candidate answers must lie much further apart than the
        // 1e-13 allowed below, or the wrong branch would pass.
        ASSERT_GT((linear.toRotationMatrix() - spherical.toRotationMatrix()).cwiseAbs().maxCoeff(), 1e-9);
        const Eigen::Matrix3d got =
            to_eigen(blend_transform(from_eigen(q0.toRotationMatrix()), from_eigen(q1.toRotationMatrix()), t, true));
        const Eigen::Matrix3d want = d > 0.9995 ? linear.toRotationMatrix() : spherical.toRotationMatrix();
        EXPECT_LT((got - want).cwiseAbs().maxCoeff(), 1e-13) << d;
    }

    // Equal matrices stay themselves; the ends give the inputs.
    const Matrix3x3d m = from_eigen(Eigen::Matrix3d(Eigen::AngleAxisd(0.7, Eigen::Vector3d(1, 2, 3).normalized())) *
                                    2.5);
    const Matrix3x3d other = from_eigen(Eigen::Matrix3d(Eigen::AngleAxisd(-0.4, Eigen::Vector3d::UnitY())));
    for (const double tt : {0.0, 0.3, 1.0}) {
        EXPECT_LT((to_eigen(blend_transform(m, m, tt, false)) - to_eigen(m)).cwiseAbs().maxCoeff(), 1e-12);
    }
    EXPECT_LT((to_eigen(blend_transform(m, other, 0.0, true)) - to_eigen(m)).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((to_eigen(blend_transform(m, other, 1.0, true)) - to_eigen(other)).cwiseAbs().maxCoeff(), 1e-12);

    // A zero column cannot be factored: element by element.
    const Matrix3x3d flat{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}};
    const Matrix3x3d identity{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    EXPECT_FALSE(factor_transform(flat, false).has_value());
    // Just the last element differs between the inputs, 0 x 0.75 + 1 x 0.25 = 0.25, which is exact
    // in binary, so plain equality will do.
    EXPECT_EQ(blend_transform(flat, identity, 0.25, false), (Matrix3x3d{{{1, 0, 0}, {0, 1, 0}, {0, 0, 0.25}}}));
    // A mirror is not a rotation.
    EXPECT_FALSE(factor_transform({{{-1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, true).has_value());
}

// At 0.3 radians the trace is 2.91; at 2.97 it is about -0.97 and the quaternion's scalar part
// only 0.086, a poor divisor. Rotations are compared instead of quaternions because q and -q
// rebuild the same one.
TEST(TickInterpolation, QuaternionOfEveryBranchRebuildsItsRotation) {
    // Turns of 170 degrees about each axis take the three diagonal branches.
    const std::array<Eigen::Vector3d, 4> axes{Eigen::Vector3d::UnitX(), Eigen::Vector3d::UnitY(),
                                              Eigen::Vector3d::UnitZ(), Eigen::Vector3d(1, 1, 1).normalized()};
    for (const Eigen::Vector3d& axis : axes) {
        for (const double a : {0.3, 2.97}) {
            const Eigen::Matrix3d r(Eigen::AngleAxisd(a, axis));
            const gte::Quaternion q = quaternion_from_rotation(from_eigen(r));
            EXPECT_LT((to_eigen(rotation_from_quaternion(q)) - r).cwiseAbs().maxCoeff(), 1e-12) << a;
        }
    }
}

}  // namespace
}  // namespace tw::remaster::draw
