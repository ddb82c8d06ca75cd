/*
 * Builds the crowd's draw records from a captured frame and the game's memory. A capture is
 * reduced to a tick; stepping the tick parses the actor table, advances the animation of the
 * actors it takes and places those within the screen limits. The placed actors are then joined to
 * models and pose sets and turned into instances. The crowd state carries animations from one tick
 * to the next, keyed by table index, and caches models and poses by address and leading bytes.
 * Stepping moves the blend timers, so it should run once per tick.
 */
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

// A short read counts as a failed one, so callers get none rather than a partial value.
std::optional<std::uint32_t> read_u32(const MemoryReader& read, std::uint32_t address) {
    const std::vector<std::uint8_t> b = read(address, 4);
    if (b.size() < 4) return std::nullopt;
    return corvane::load_le32(b.data());
}

}  // namespace

// Decodes a record by fixed byte offsets, multi-byte fields being little-endian. Positions and
// facing are signed; the kind is the low four bits of its byte, so 0x13 reads as kind 3.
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

// Bit 0x40 must be set, with 0x04 and 0x80 clear. While the current chunk is below kOwnChunkOnly
// an actor of any chunk qualifies; from that value up its chunk must equal the current one.
bool crowd_takes(const ActorRecord& a, std::uint16_t current_chunk) {
    if ((a.flags & 0x44) != 0x40 || (a.flags & 0x80) != 0 || a.model == 0xFF || a.excluded == 2) return false;
    if (a.kind != 0 && a.kind != 2 && a.kind != 3) return false;
    return current_chunk < kOwnChunkOnly || a.chunk == current_chunk;
}

// A script is a count n followed by n pairs of target pose and speed, 2n + 1 bytes in all. The
// count is read first to learn the length, then the whole is read again from the same address.
// Kinds other than 0 have none.
std::optional<std::vector<std::uint8_t>> animation_script(const ActorRecord& a, const MemoryReader& read) {
    if (a.pose_set == 0xFF || a.kind != 0) return std::nullopt;
    const std::optional<std::uint32_t> at = read_u32(read, a.animation_table + 4u * a.animation);
    if (!at) return std::nullopt;
    const std::vector<std::uint8_t> count = read(*at, 1);
    if (count.empty()) return std::nullopt;
    std::vector<std::uint8_t> script = read(*at, 2u * count[0] + 1);
    if (script.size() < 2u * count[0] + 1) return std::nullopt;
    return script;
}

// Starts from the actor's record on first sight or when its model or pose set changes, and does
// not advance on that tick. Otherwise the timer grows by the speed until it passes 255, when the
// target becomes the shown pose. At speed 100 it runs 100, 200, then 300, which ends the blend and
// resets it to 0.
AnimationState advance_animation(const std::optional<AnimationState>& previous, const ActorRecord& a,
                                 const std::optional<std::vector<std::uint8_t>>& script, std::uint32_t hold) {
    if (!previous || previous->model != a.model || previous->pose_set != a.pose_set) {
        return {a.timer, a.model, a.pose_set, a.animation, a.first_step, a.pose, a.next_pose, a.speed};
    }
    AnimationState s = *previous;
    // A changed animation resets the step but leaves a blend under way to finish; the new script
    // applies at the next pick.
    if (s.animation != a.animation) {
        s.animation = a.animation;
        s.step = 0;
    }
    // A non-zero hold stops new picks, not a running blend.
    if (script && hold == 0 && s.timer == 0) {
        const std::vector<std::uint8_t>& k = *script;
        const std::uint8_t n = k[0];
        s.step = static_cast<std::uint8_t>(s.step + 1);
        // The step advances before it is used, so after a reset the first pick is pair 1, or pair
        // 0 when the script has just one.
        if (s.step >= n) s.step = 0;
        const std::size_t target = 2u * s.step + 1, speed = 2u * s.step + 2;
        // The bounds checks cover a count of 0, where the old target and speed stay.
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

// Widens the horizontal limits by the margin of the display's width: a narrow display with margin
// 53 gets -113 to 433. Drawing is off when the crowd is not allowed, or when the distance is at
// most 1 and the 512-wide margin is 0.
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
        // Leaving here keeps the stored animations as they were, so they resume on the next tick
        // that passes.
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
        // Stored before the drawing and screen tests, so actors out of view keep animating.
        kept[i] = s;
        if (!limits.drawing) continue;

        const scene::FixedPoint3 p{a.position[0], a.position[1], a.position[2]};
        const scene::FixedPoint3 v = scene::transform_point_fixed(tick.camera, p);
        // Rejects points at or behind the camera, and keeps the divisions below from dividing by
        // zero.
        if (v[2] <= 0) continue;
        const std::int64_t sx = std::int64_t{v[0]} * tick.h / v[2] + tick.screen_x;
        const std::int64_t sy = std::int64_t{v[1]} * tick.h / v[2];
        // Vertically there is just a lower limit: sy + screen_y may reach 300.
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
    // Replacing the map forgets actors not taken this tick; they start afresh from their record if
    // they return.
    state.animations = std::move(kept);
    return placed;
}

namespace {

// The address and the 64 bytes there, or none when they cannot be read.
std::optional<CrowdCacheKey> cache_key(const MemoryReader& read, std::uint32_t address) {
    const std::vector<std::uint8_t> head = read(address, 64);
    if (head.size() < 64) return std::nullopt;
    CrowdCacheKey key{address, {}};
    std::copy_n(head.begin(), 64, key.second.begin());
    return key;
}

// Follows the pointer table to the model's address and builds the model on a cache miss. A failed
// build is stored as null too, so it is not retried while the address and leading 64 bytes stay
// the same. Failed reads of the pointer or those bytes are not stored.
std::shared_ptr<const assets::CrowdModel> crowd_model(CrowdState& state, const MemoryReader& read,
                                                      assets::AssetSet& set, std::uint8_t number,
                                                      std::uint16_t chunk) {
    const std::optional<std::uint32_t> address = read_u32(read, kModelPointerTable + 4u * number);
    if (!address) return nullptr;
    const std::optional<CrowdCacheKey> key = cache_key(read, *address);
    if (!key) return nullptr;
    if (const auto it = state.models.find(*key); it != state.models.end()) return it->second;
    std::shared_ptr<const assets::CrowdModel> made;
    if (const std::optional<assets::GameModel> model = assets::read_game_model(read, *address))
        made = assets::build_crowd_model(set, *model, assets::game_model_points(*model), chunk);
    state.models.emplace(*key, made);
    return made;
}

// Address 0 means no pose set. A short read of the pose data is cached as null, like a failed
// model.
std::shared_ptr<const assets::PoseSet> pose_set(CrowdState& state, const MemoryReader& read, std::uint32_t address) {
    if (address == 0) return nullptr;
    const std::optional<CrowdCacheKey> key = cache_key(read, address);
    if (!key) return nullptr;
    if (const auto it = state.poses.find(*key); it != state.poses.end()) return it->second;
    const std::vector<std::uint8_t> bytes = read(address, assets::kPoseDataBytes);
    std::shared_ptr<const assets::PoseSet> made =
        bytes.size() == assets::kPoseDataBytes ? assets::parse_pose_set(bytes) : nullptr;
    state.poses.emplace(*key, made);
    return made;
}

}  // namespace

// Models are looked up after the step, so an actor skipped for lack of one has still had its
// animation advanced.
std::vector<CrowdRecord> build_crowd(CrowdState& state, const scene::CaptureRecord& capture, const MemoryReader& read,
                                     assets::AssetSet& set, double aspect, double distance) {
    const CrowdTick tick = crowd_tick(capture);
    std::vector<CrowdRecord> out;
    for (const PlacedActor& placed : step_crowd(state, tick, read, aspect, distance)) {
        const ActorRecord& a = placed.record;
        const auto model = crowd_model(state, read, set, a.model, capture.area_word);
        if (model == nullptr || model->parts.empty()) continue;
        // Kind 3 draws parts 0 and 1, so it needs both.
        if (a.kind == 3 && model->parts.size() < 2) continue;
        const auto poses = pose_set(state, read, a.pose_data);
        CrowdRecord record{placed.screen_x, model, {}, placed.index};
        CrowdInstance body;
        const AnimationState& s = placed.animation;
        if (poses != nullptr && a.pose_set != 0xFF && a.kind == 0) {
            // The two weights add up to 256: a timer of 64 gives the shown pose 192 and the target
            // 64. The cap keeps the first weight from going below zero.
            const auto timer = static_cast<std::uint16_t>(std::min<std::uint16_t>(s.timer, 256));
            body.vertices = assets::blend_pose(model->parts[0], *poses, s.shown,
                                               static_cast<std::uint16_t>(256 - timer), s.target, timer);
        } else {
            body.vertices = model->parts[0];
        }
        body.model_view = placed.model_view;
        body.pose = placed.pose;
        body.flag = a.kind == 2 || a.kind == 3 ? 1 : 0;
        record.instances.push_back(std::move(body));
        if (a.kind == 3) {
            // The second part stands over the body, turned by its own angle.
            CrowdInstance second;
            second.vertices = model->parts[1];
            // For kind 3 first_step sets the angle and height of the second part: a value of 10
            // gives angle 320 and takes 60 off y.
            second.pose = gte::rotation_y(static_cast<std::int32_t>(a.first_step) * 32);
            second.pose.translation = {a.position[0], a.position[1] - (2 * a.first_step + 40), a.position[2]};
            second.model_view = gte::compose_rotation(tick.camera, second.pose);
            second.part = 1;
            second.flag = 1;
            record.instances.push_back(std::move(second));
        }
        out.push_back(std::move(record));
    }
    return out;
}

}  // namespace tw::remaster::crowd
