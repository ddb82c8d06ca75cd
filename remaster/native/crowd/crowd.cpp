#include "native/crowd/crowd.hpp"

#include <algorithm>
#include <cmath>

#include "emulator-core/common/types.hpp"
#include "native/gte/fixed_maths.hpp"
#include "native/wide/wide_view.hpp"

namespace tw::remaster::crowd {

namespace {

std::int16_t i16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(corvane::load_le16(b.data() + at));
}

}  // namespace

ActorRecord parse_actor(std::span<const std::uint8_t, kActorRecordBytes> b) {
    ActorRecord a;
    a.position = {i16(b, 0), i16(b, 2), i16(b, 4)};
    a.chunk = corvane::load_le16(b.data() + 6);
    a.facing = i16(b, 12);
    a.flags = b[18];
    a.animation = b[20];
    a.model = b[22];
    a.pose_set = b[23];
    a.pose_data = corvane::load_le32(b.data() + 24);
    a.pose = b[28];
    a.next_pose = b[29];
    a.speed = b[30];
    a.timer = b[31];
    a.animation_table = corvane::load_le32(b.data() + 32);
    a.first_step = b[48];
    a.kind = b[50] & 0x0F;
    a.excluded = b[52];
    return a;
}

bool crowd_takes(const ActorRecord& a, std::uint16_t current_chunk) {
    if ((a.flags & 0x44) != 0x40 || (a.flags & 0x80) != 0 || a.model == 0xFF || a.excluded == 2) return false;
    if (a.kind != 0 && a.kind != 2 && a.kind != 3) return false;
    return current_chunk < kOwnChunkOnly || a.chunk == current_chunk;
}

std::optional<std::vector<std::uint8_t>> animation_script(const ActorRecord& a, const MemoryReader& read) {
    if (a.pose_set == 0xFF || a.kind != 0) return std::nullopt;
    const std::vector<std::uint8_t> pointer = read(a.animation_table + 4u * a.animation, 4);
    if (pointer.size() < 4) return std::nullopt;
    const std::uint32_t at = corvane::load_le32(pointer.data());
    const std::vector<std::uint8_t> count = read(at, 1);
    if (count.empty()) return std::nullopt;
    std::vector<std::uint8_t> script = read(at, 2u * count[0] + 1);
    if (script.size() < 2u * count[0] + 1) return std::nullopt;
    return script;
}

AnimationState advance_animation(const std::optional<AnimationState>& previous, const ActorRecord& a,
                                 const std::optional<std::vector<std::uint8_t>>& script, std::uint32_t hold) {
    if (!previous || previous->model != a.model || previous->pose_set != a.pose_set) {
        return {a.timer, a.model, a.pose_set, a.animation, a.first_step, a.pose, a.next_pose, a.speed};
    }
    AnimationState s = *previous;
    if (s.animation != a.animation) {
        s.animation = a.animation;
        s.step = 0;
    }
    if (script && hold == 0 && s.timer == 0) {
        const std::vector<std::uint8_t>& k = *script;
        const std::uint8_t n = k[0];
        s.step = static_cast<std::uint8_t>(s.step + 1);
        if (s.step >= n) s.step = 0;
        const std::size_t target = 2u * s.step + 1, speed = 2u * s.step + 2;
        if (target < k.size()) s.target = k[target];
        if (speed < k.size()) s.speed = k[speed];
    }
    if (s.shown != s.target) {
        s.timer = static_cast<std::uint16_t>(s.timer + s.speed);
        if (s.timer > 255) {
            s.shown = s.target;
            s.timer = 0;
        }
    }
    return s;
}

ScreenLimits crowd_limits(double aspect, double distance, bool wide_display, bool crowd_allowed) {
    const wide::ViewShape shape = wide::clamp_view_shape(aspect, distance);
    const std::int64_t m512 = wide::margin_width(shape.aspect, true);
    const std::int64_t m320 = wide::margin_width(shape.aspect, false);
    ScreenLimits l;
    if (wide_display) {
        l.right = m512 + 576;
        l.left = -64 - m512;
    } else {
        l.right = m320 + 380;
        l.left = -60 - m320;
    }
    l.drawing = crowd_allowed && !(shape.distance <= 1.0 && m512 == 0);
    return l;
}

CrowdTick crowd_tick(const scene::CaptureRecord& record) {
    return {.display_mode = record.display_mode,
            .actor_table = record.actor_table,
            .actor_count = scene::actor_count(record),
            .camera_chunk_state = scene::camera_chunk_state(record),
            .crowd_allowed = (scene::mode_word(record) & scene::kCrowdAllowedBit) != 0,
            .hold = scene::hold_word(record),
            .current_chunk = scene::camera_chunk_id(record),
            .camera = record.camera,
            .screen_x = record.screen_offset_x,
            .screen_y = record.screen_offset_y,
            .h = record.projection_distance};
}

std::vector<PlacedActor> step_crowd(CrowdState& state, const CrowdTick& tick, const MemoryReader& read,
                                    double aspect, double distance) {
    std::vector<PlacedActor> placed;
    if (tick.display_mode == 2 || tick.actor_table.size() < kActorTableRecords * kActorRecordBytes ||
        tick.camera_chunk_state == 2) {
        return placed;
    }
    const ScreenLimits limits = crowd_limits(aspect, distance, (tick.display_mode & 1) != 0, tick.crowd_allowed);
    const std::uint32_t end = std::min(tick.actor_count, kCrowdActorEnd);
    std::map<std::uint32_t, AnimationState> kept;
    for (std::uint32_t i = kFirstCrowdActor; i < end; ++i) {
        const ActorRecord a =
            parse_actor(tick.actor_table.subspan(std::size_t{i} * kActorRecordBytes).first<kActorRecordBytes>());
        if (!crowd_takes(a, tick.current_chunk)) continue;
        const auto it = state.animations.find(i);
        const std::optional<AnimationState> previous =
            it == state.animations.end() ? std::nullopt : std::optional(it->second);
        const AnimationState s = advance_animation(previous, a, animation_script(a, read), tick.hold);
        kept[i] = s;
        if (!limits.drawing) continue;

        const scene::FixedPoint3 p{a.position[0], a.position[1], a.position[2]};
        const scene::FixedPoint3 v = scene::transform_point_fixed(tick.camera, p);
        if (v[2] <= 0) continue;
        const std::int64_t sx = std::int64_t{v[0]} * tick.h / v[2] + tick.screen_x;
        const std::int64_t sy = std::int64_t{v[1]} * tick.h / v[2];
        if (sx < limits.left || sx > limits.right || sy + tick.screen_y + 40 > 340) continue;
        PlacedActor out;
        out.index = i;
        out.screen_x = sx;
        out.pose = gte::rotation_y(2048 - a.facing);
        out.pose.translation = p;
        out.model_view = gte::compose_rotation(tick.camera, out.pose);
        out.animation = s;
        out.record = a;
        placed.push_back(out);
    }
    state.animations = std::move(kept);
    return placed;
}

}  // namespace tw::remaster::crowd
