/*
 * Turns a captured tick and its draw lists into the lighting values for one frame, and packs them
 * into a flat array of floats for the shader. frame_lighting picks a light rig from the capture,
 * fits a shadow map around the scene's corners, keeps the lamps nearest to the scene's centre and
 * adds fog, water clock and debug view. It needs lists built with a lit view and returns nothing
 * without one. light_uniform_words then fixes the place of each value in rows of four floats, and
 * write_light_uniform hands that array to a writer.
 */
#include "native/light/frame/frame_lighting.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "native/play/game_tick.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::remaster::light {

namespace {

using draw::Double3;

// Lets the preset directions be given by exact bit pattern, with no rounding from decimal text.
float bits(std::uint32_t word) { return std::bit_cast<float>(word); }

double dot(const Double3& a, const Double3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Double3 cross(const Double3& a, const Double3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Double3 normalised(const Double3& v) {
    const double length = std::sqrt(dot(v, v));
    // Written as a negated comparison so that a NaN length also ends up here and gives a zero
    // vector instead of spreading.
    if (!(length > 1e-12)) return {0, 0, 0};
    return {v[0] / length, v[1] / length, v[2] / length};
}
Double3 as_double(const Float3& v) { return {v[0], v[1], v[2]}; }

Float3 scaled(const Float3& v, float k) { return {v[0] * k, v[1] * k, v[2] * k}; }

// The light's travel: minus the light's row, unit length; zero rows give -0.
Float3 travel_direction(const std::array<std::int16_t, 9>& light, std::size_t row) {
    // The matrix entries are fixed point with 4096 as 1.0. The scale cancels in the division
    // below, but it does matter for the length threshold.
    const Double3 v{light[row * 3] / 4096.0, light[row * 3 + 1] / 4096.0, light[row * 3 + 2] / 4096.0};
    const double length = std::sqrt(dot(v, v));
    if (!(length > 1e-12)) return {-0.0f, -0.0f, -0.0f};
    return {static_cast<float>(-v[0] / length), static_cast<float>(-v[1] / length), static_cast<float>(-v[2] / length)};
}

// Stands in when a battle has no captured lighting. Lights 0 and 1 have the same colour, so
// battle_light_rig sees a tie and takes light 0 as the sun; the background of 2048 is one half.
scene::GteLighting default_battle_lighting() {
    scene::GteLighting l;
    l.background = {2048, 2048, 2048};
    l.light = {-2365, -2365, 2365, 2365, -2365, -2365, 0, -4096, 0};
    l.light_colour = {2048, 2048, 0, 2048, 2048, 0, 2048, 2048, 0};
    return l;
}

// IEEE 754 totalOrder as an unsigned key.
std::uint64_t total_order_key(double v) {
    const auto b = std::bit_cast<std::uint64_t>(v);
    return (b >> 63) != 0 ? ~b : b | (std::uint64_t{1} << 63);
}

std::string number(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "inf" : "-inf");
    // Fixed notation needs the room: the largest double has 309 digits before the point, and the
    // smallest ones have over 320 after it.
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    std::string out(buffer, r.ptr);
    // Whole numbers get a fraction, so 3 prints as 3.0.
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::string number(float v) {
    if (!std::isfinite(v)) return number(static_cast<double>(v));
    char buffer[100];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed);
    std::string out(buffer, r.ptr);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

template <class T>
std::string triple(const std::array<T, 3>& v) {
    return "[" + number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]) + "]";
}

}  // namespace

std::string_view light_kind_name(LightKind kind) {
    switch (kind) {
        case LightKind::Outdoor: return "Outdoor";
        case LightKind::Interior: return "Interior";
        case LightKind::Dungeon: return "Dungeon";
        case LightKind::Battle: return "Battle";
    }
    // Reached only by a value outside the enumeration.
    return "Outdoor";
}

LightRig light_rig_preset(LightKind kind) {
    LightRig rig;
    rig.kind = kind;
    // The presets have a single directional light, so the fill is black and its direction is
    // merely a valid unit vector.
    rig.fill_dir = {0, 1, 0};
    rig.fill = {0, 0, 0};
    switch (kind) {
        case LightKind::Outdoor:
            rig.sun_dir = {bits(0x3EE66374), bits(0x3F3D6E38), bits(0xBEFFFCBA)};
            rig.sun = {0.86f, 0.79f, 0.68f};
            rig.sky = {0.30f, 0.34f, 0.42f};
            rig.ground = {0.20f, 0.18f, 0.15f};
            rig.baked_strength = 1.0f, rig.de_light = 0.5f, rig.exposure = 1.0f, rig.lamp_strength = 1.1f;
            return rig;
        case LightKind::Interior:
            rig.sun_dir = {bits(0x3E7FBB4C), bits(0x3F662891), bits(0xBEB82075)};
            rig.sun = {0.58f, 0.52f, 0.44f};
            rig.sky = {0.44f, 0.40f, 0.35f};
            rig.ground = {0.26f, 0.23f, 0.19f};
            rig.baked_strength = 1.0f, rig.de_light = 0.4f, rig.exposure = 1.0f, rig.lamp_strength = 1.4f;
            return rig;
        case LightKind::Dungeon:
            rig.sun_dir = {bits(0xBE9A67AF), bits(0x3F5D5058), bits(0xBECDDF94)};
            rig.sun = {0.46f, 0.50f, 0.60f};
            rig.sky = {0.40f, 0.42f, 0.50f};
            rig.ground = {0.22f, 0.22f, 0.26f};
            rig.baked_strength = 1.0f, rig.de_light = 0.3f, rig.exposure = 1.0f, rig.lamp_strength = 1.8f;
            return rig;
        // Battle has no table of its own. The rig begun above is dropped, and one is derived from
        // the default battle lighting.
        case LightKind::Battle: break;
    }
    return battle_light_rig(default_battle_lighting());
}

// Only lights 0 and 1 are read. The brighter one by the sum of its channels becomes the sun and
// the other the fill, and a tie keeps light 0 as the sun. Direction row and colour column must use
// the same index, or a light would shine with the other's colour.
LightRig battle_light_rig(const scene::GteLighting& lighting) {
    const Float3 c0 = draw::light_colour_column(lighting.light_colour, 0);
    const Float3 c1 = draw::light_colour_column(lighting.light_colour, 1);
    const bool second = (c1[0] + c1[1] + c1[2]) > (c0[0] + c0[1] + c0[2]);
    const std::size_t main = second ? 1 : 0, fill = second ? 0 : 1;
    LightRig rig;
    rig.kind = LightKind::Battle;
    rig.sun_dir = travel_direction(lighting.light, main);
    rig.fill_dir = travel_direction(lighting.light, fill);
    rig.sun = scaled(second ? c1 : c0, 1.35f);
    rig.fill = scaled(second ? c0 : c1, 0.75f);
    const Float3 bk{static_cast<float>(lighting.background[0] / 4096.0), static_cast<float>(lighting.background[1] / 4096.0),
                    static_cast<float>(lighting.background[2] / 4096.0)};
    // Sky and ground are both taken from the background colour. A background of 2048 is 0.5, which
    // gives 0.475 for the sky and 0.3 for the ground.
    rig.sky = scaled(bk, 0.95f);
    rig.ground = scaled(bk, 0.6f);
    rig.baked_strength = 1.0f, rig.de_light = 0.4f, rig.exposure = 1.0f, rig.lamp_strength = 1.0f;
    return rig;
}

LightKind area_light_kind(std::uint16_t d) {
    // This test has to come first, because 42 also lies below 324 and would otherwise be outdoor.
    // All ranges include both ends: 442 is a dungeon, while 443 falls through to interior.
    if (d == 42 || (d >= 433 && d <= 442) || (d >= 453 && d <= 459) || (d >= 468 && d <= 492) ||
        (d >= 506 && d <= 522)) {
        return LightKind::Dungeon;
    }
    if (d < 324 || d == 372) return LightKind::Outdoor;
    return LightKind::Interior;
}

LightRig choose_light_rig(const scene::CaptureRecord& capture) {
    // Start bytes 2 and 3 decide the rig without looking at the area. The captured arena lighting
    // is used only when it is marked valid.
    if (capture.tick_start_byte == 2) {
        return capture.arena_lighting_valid != 0 ? battle_light_rig(capture.arena_lighting)
                                                 : light_rig_preset(LightKind::Battle);
    }
    if (capture.tick_start_byte == 3) return light_rig_preset(LightKind::Outdoor);
    return light_rig_preset(area_light_kind(capture.area_word));
}

// Builds an orthographic view along the light that just encloses the receivers. Points are
// measured along three axes, r and u across the light and l along it, and the extents on these
// become the scale and offset of the matrix. With no receivers there is nothing to enclose and no
// fit.
std::optional<ShadowFit> fit_shadow_map(const Float3& direction, std::span<const Float3> receivers,
                                        std::span<const Float3> casters) {
    if (receivers.empty()) return std::nullopt;
    const Double3 l = normalised(as_double(direction));
    // The helper axis must not be parallel to the light, or the cross product would vanish. Z
    // serves until the light comes close to it, then X takes over.
    const Double3 h = std::fabs(l[2]) < 0.9 ? Double3{0, 0, 1} : Double3{1, 0, 0};
    const Double3 r = normalised(cross(h, l));
    const Double3 u = cross(l, r);
    constexpr double inf = std::numeric_limits<double>::infinity();
    double min_a = inf, max_a = -inf, min_b = inf, max_b = -inf, min_c = inf, max_c = -inf;
    for (const Float3& p : receivers) {
        const Double3 q = as_double(p);
        const double a = dot(r, q), b = dot(u, q), c = dot(l, q);
        min_a = running_min<false>(min_a, a), max_a = running_max<false>(max_a, a);
        min_b = running_min<true>(min_b, b), max_b = running_max<true>(max_b, b);
        min_c = running_min<false>(min_c, c), max_c = running_max<false>(max_c, c);
    }
    // Starts 1536 units in front of the nearest receiver, so there is depth for things that stand
    // between the light and the scene even when no casters are passed.
    double near = min_c - 1536.0;
    for (const Float3& p : casters) {
        const Double3 q = as_double(p);
        const double a = dot(r, q), b = dot(u, q);
        // The light is parallel, so a caster outside the receivers' rectangle can't throw a shadow
        // on them. One inside may only pull the near plane closer to the light.
        if (a >= min_a && a <= max_a && b >= min_b && b <= max_b) near = std::fmin(near, dot(l, q));
    }
    // The margin of 16 keeps the edge receivers off the border and the divisor above zero even
    // when there is a single point. Extents of 0 to 100 give 66, so the ends map to about -0.76
    // and 0.76.
    const double sa = (max_a - min_a) / 2.0 + 16.0;
    const double sb = (max_b - min_b) / 2.0 + 16.0;
    const double z0 = near - 16.0;
    // Depth maps to 0 to 1. Receivers from 0 to 100 along the light, without casters, give z0 =
    // -1552 and dz = 1668, so they land at about 0.93 to 0.99.
    const double dz = std::max(max_c + 16.0 - z0, 1.0);
    const draw::Matrix4x4d m{{{r[0] / sa, r[1] / sa, r[2] / sa, -(min_a + max_a) / 2.0 / sa},
                              {u[0] / sb, u[1] / sb, u[2] / sb, -(min_b + max_b) / 2.0 / sb},
                              {l[0] / dz, l[1] / dz, l[2] / dz, -z0 / dz},
                              {0, 0, 0, 1}}};
    return ShadowFit{draw::matrix_columns_single(m),
                     static_cast<float>(std::max(sa, sb) * 2.0 / static_cast<double>(kShadowMapSize))};
}

// The strength scales only the colour; reach and inner radius pass through unchanged.
std::vector<LampUniform> nearest_lamps(std::span<const LampPoint> lamps, const Float3& reference, float strength) {
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(lamps.size());
    for (std::size_t i = 0; i < lamps.size(); ++i) {
        const double dx = double(lamps[i].x) - reference[0], dy = double(lamps[i].y) - reference[1],
                     dz = double(lamps[i].z) - reference[2];
        order.push_back({total_order_key(dx * dx + dy * dy + dz * dz), i});
    }
    // Lamps at equal distance keep their order in the list, so the choice at the cut-off is the
    // same each time for the same input. A NaN distance sorts behind all finite ones.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LampUniform> out;
    for (std::size_t k = 0; k < order.size() && k < kMaxFrameLamps; ++k) {
        const LampPoint& p = lamps[order[k].second];
        out.push_back({{p.x, p.y, p.z, p.reach}, {p.r * strength, p.g * strength, p.b * strength, p.inner_radius}});
    }
    return out;
}

// Accepts decimal digits with at most one leading plus sign and turns all else into 0: "+3" gives
// 3, "3x" and "-1" give 0.
std::uint32_t parse_light_debug(const char* value) {
    if (value == nullptr) return 0;
    std::string_view text(value);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return 0;
    std::uint64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, so a long string is turned down before the 64-bit sum could
        // wrap. 4294967295 is the largest value accepted.
        if (v > 0xFFFFFFFFull) return 0;
    }
    return static_cast<std::uint32_t>(v);
}

// Gives a line such as: light: Outdoor eye [1.0, 2.0, 3.0]; 12 receivers; texel Some(0.5); lamps
// [[4.0, 5.0, 6.0]]. Lamp positions are rounded to whole units, the eye is not.
std::string light_trace_line(LightKind kind, const Float3& eye, std::size_t receivers, std::optional<float> texel_size,
                             std::span<const LampUniform> lamps) {
    std::string lamp_list = "[";
    for (std::size_t k = 0; k < lamps.size(); ++k) {
        if (k > 0) lamp_list += ", ";
        const auto& p = lamps[k].position_reach;
        lamp_list += triple(std::array<float, 3>{std::round(p[0]), std::round(p[1]), std::round(p[2])});
    }
    lamp_list += "]";
    return "light: " + std::string(light_kind_name(kind)) + " eye " + triple(eye) + "; " + std::to_string(receivers) +
           " receivers; texel " + (texel_size ? "Some(" + number(*texel_size) + ")" : std::string("None")) +
           "; lamps " + lamp_list;
}

// One entry per corner, so a point shared by several corners is repeated and weighs more in the
// mean that frame_lighting takes.
std::vector<Float3> scene_positions(const draw::SceneDrawLists& lists) {
    std::size_t total = 0;
    for (const draw::DrawObject& object : lists.objects) total += object.corners.size();
    std::vector<Float3> out;
    out.reserve(total);
    for (const draw::DrawObject& object : lists.objects) {
        for (const draw::SceneCorner& c : object.corners) out.push_back(c.world);
    }
    return out;
}

std::optional<FrameLighting> frame_lighting(const scene::CaptureRecord& capture, const draw::SceneDrawLists& lists) {
    if (!lists.lit_view) return std::nullopt;
    FrameLighting out;
    out.rig = choose_light_rig(capture);

    const std::vector<Float3> receivers = scene_positions(lists);
    // No casters are passed, so the near plane stays at its fixed distance in front of the
    // receivers.
    const std::optional<ShadowFit> shadow = fit_shadow_map(out.rig.sun_dir, receivers, {});
    // Lamps are ranked by distance from the mean of the receivers, not from the camera. The eye
    // serves only when the scene has no corners.
    Float3 reference = lists.lit_view->eye;
    if (!receivers.empty()) {
        Double3 sum{0, 0, 0};
        for (const Float3& p : receivers) sum = {sum[0] + p[0], sum[1] + p[1], sum[2] + p[2]};
        const double n = static_cast<double>(receivers.size());
        reference = {static_cast<float>(sum[0] / n), static_cast<float>(sum[1] / n), static_cast<float>(sum[2] / n)};
    }
    out.lamps = nearest_lamps(lists.lit_view->lamps, reference, out.rig.lamp_strength);
    out.eye = lists.lit_view->eye;

    // Any valid UTF-8 value turns the trace on, "0" included, and one line is then written per
    // call.
    if (const char* trace = std::getenv("TW_LIGHT_TRACE"); trace != nullptr && core::disc::is_valid_utf8(trace)) {
        const std::string line =
            light_trace_line(out.rig.kind, out.eye, receivers.size(),
                             shadow ? std::optional<float>(shadow->texel_size) : std::nullopt, out.lamps) +
            "\n";
        std::fputs(line.c_str(), stderr);
    }
    out.debug_view = parse_light_debug(std::getenv("TW_LIGHT_DEBUG"));

    if (capture.gte_captured == 1) {
        for (std::size_t k = 0; k < 3; ++k) {
            // The shift drops four fraction bits and the clamp handles values out of the byte
            // range, negative ones included: 2048 becomes 128, or about 0.5. Without captured
            // registers the fog keeps its default.
            const std::int32_t v = static_cast<std::int32_t>(capture.gte_control[21 + k]) >> 4;
            out.fog[k] = static_cast<float>(std::clamp(v, 0, 255)) / 255.0f;
        }
    }
    // Seconds of game time, from ticks and not from a wall clock, so the same capture gives the
    // same water. The product is formed in double and narrowed last.
    out.water_clock = static_cast<float>(static_cast<double>(capture.frame_number) * double(kTickNanoseconds) * 1e-9);
    out.water_on = 1;
    // Without a fit the shadow fields keep their defaults and the flag isn't set here.
    if (shadow) {
        out.shadow = shadow->matrix;
        out.texel_size = shadow->texel_size;
        out.shadow_on = 1;
    }
    return out;
}

// The row numbers are a contract with whatever reads the buffer, so a change here must be made
// there as well. The array starts zeroed, which leaves the rows of absent lamps at zero.
std::array<float, kLightUniformFloats> light_uniform_words(const FrameLighting& l) {
    std::array<float, kLightUniformFloats> w{};
    const auto row = [&](std::size_t r, float a, float b, float c, float d) {
        w[r * 4] = a, w[r * 4 + 1] = b, w[r * 4 + 2] = c, w[r * 4 + 3] = d;
    };
    const auto vec = [&](std::size_t r, const Float3& v, float d = 0.0f) { row(r, v[0], v[1], v[2], d); };
    vec(0, l.rig.sun_dir);
    vec(1, l.rig.sun);
    vec(2, l.rig.sky);
    vec(3, l.rig.ground);
    // The count goes into row 4 and also bounds the loop below, so the two can't disagree.
    const std::size_t lamp_count = std::min(l.lamps.size(), kMaxFrameLamps);
    row(4, l.rig.baked_strength, l.rig.de_light, l.rig.exposure, static_cast<float>(lamp_count));
    vec(5, l.eye);
    for (std::size_t r = 0; r < 4; ++r) row(6 + r, l.shadow[r][0], l.shadow[r][1], l.shadow[r][2], l.shadow[r][3]);
    row(10, l.texel_size, l.shadow_on != 0 ? 1.0f : 0.0f, 1.0f / static_cast<float>(kShadowMapSize),
        static_cast<float>(l.debug_view));
    for (std::size_t k = 0; k < lamp_count; ++k) {
        const auto& p = l.lamps[k].position_reach;
        const auto& c = l.lamps[k].colour_inner;
        // Lamp k takes rows 11 + 2k and 12 + 2k. Sixteen lamps end at row 42, directly before the
        // fog, so a higher limit would need the later rows moved.
        row(11 + 2 * k, p[0], p[1], p[2], p[3]);
        row(12 + 2 * k, c[0], c[1], c[2], c[3]);
    }
    vec(43, l.fog);
    row(44, l.water_clock, l.water_on != 0 ? 1.0f : 0.0f, 0, 0);
    vec(45, l.rig.fill_dir);
    vec(46, l.rig.fill);
    return w;
}

// The array lives only until this call returns, so a writer that needs the words later must copy
// them.
void write_light_uniform(const UniformWordWriter& write_words, const FrameLighting& lighting) {
    const std::array<float, kLightUniformFloats> words = light_uniform_words(lighting);
    write_words(words);
}

}  // namespace tw::remaster::light
