#pragma once
// The crowd: in a view wider or deeper than the game's own, the people of
// the game's actor table who stand beyond what it draws. Once a tick the
// table's records 2 to 79 are walked; those that qualify keep an animation
// state of their own, advanced as the game's animation scripts say, and the
// ones whose origin falls within the widened screen are placed with the
// capture's camera. What each placed actor looks like (its model and posed
// vertices) comes from the asset set: models and pose data are read from
// the tick's RAM once per address and 64-byte header, failures included.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/crowd_model.hpp"
#include "scene/capture.hpp"
#include "scene/fixed.hpp"

namespace tw::remaster::crowd {

inline constexpr std::size_t kActorRecordBytes = 56;
inline constexpr std::size_t kActorTableRecords = 87;
inline constexpr std::uint32_t kFirstCrowdActor = 2;
inline constexpr std::uint32_t kCrowdActorEnd = 80;
// From this chunk id up only actors of the camera's own chunk are taken.
inline constexpr std::uint16_t kOwnChunkOnly = 325;

// Exactly `length` bytes at a PS1 address, or fewer when they cannot be read.
using MemoryReader = std::function<std::vector<std::uint8_t>(std::uint32_t address, std::uint32_t length)>;

struct ActorRecord {
    std::array<std::int16_t, 3> position{};
    std::uint16_t chunk = 0;
    std::int16_t facing = 0;
    std::uint8_t flags = 0;
    std::uint8_t animation = 0;
    std::uint8_t model = 0xFF;
    std::uint8_t pose_set = 0xFF;
    std::uint32_t pose_data = 0;
    std::uint8_t pose = 0, next_pose = 0, speed = 0, timer = 0;
    std::uint32_t animation_table = 0;
    std::uint8_t first_step = 0;  // also the second part's height and turn
    std::uint8_t kind = 0;        // low nibble of byte 50
    std::uint8_t excluded = 0;    // byte 52
};

[[nodiscard]] ActorRecord parse_actor(std::span<const std::uint8_t, kActorRecordBytes> bytes);

// flags AND 0x44 = 0x40, a model, kind 0, 2 or 3, byte 52 not 2, flag bit 7
// clear, and from chunk 325 up the camera's own chunk.
[[nodiscard]] bool crowd_takes(const ActorRecord& actor, std::uint16_t current_chunk);

struct AnimationState {
    std::uint16_t timer = 0;
    std::uint8_t model = 0, pose_set = 0, animation = 0, step = 0, shown = 0, target = 0, speed = 0;
    friend bool operator==(const AnimationState&, const AnimationState&) = default;
};

// The actor's script (its step count n, then target pose and speed per
// step), or none: no pose set, a kind other than 0, or unreadable.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> animation_script(const ActorRecord& actor,
                                                                       const MemoryReader& read);

// One tick of an actor's state: kept and advanced while its model and pose
// set stay, otherwise made afresh from the record (no advance that tick).
[[nodiscard]] AnimationState advance_animation(const std::optional<AnimationState>& previous,
                                               const ActorRecord& actor,
                                               const std::optional<std::vector<std::uint8_t>>& script,
                                               std::uint32_t hold);

struct ScreenLimits {
    std::int64_t left = 0;
    std::int64_t right = 0;
    bool drawing = false;
};

// The screen columns an actor's origin may stand in, and whether the crowd
// draws at all (the capture allows it and the view is wider or deeper).
[[nodiscard]] ScreenLimits crowd_limits(double aspect, double distance, bool wide_display, bool crowd_allowed);

// What the crowd reads of a tick's capture.
struct CrowdTick {
    std::uint8_t display_mode = 2;  // 2: no world view; bit 0: 512 wide
    std::span<const std::uint8_t> actor_table;
    std::uint32_t actor_count = 0;
    std::uint8_t camera_chunk_state = 0;  // 2: no crowd
    bool crowd_allowed = false;           // bit 2 of the mode word
    std::uint32_t hold = 0;               // nonzero: animations wait
    std::uint16_t current_chunk = 0;
    scene::FixedTransform camera;
    std::int32_t screen_x = 0;  // the camera's screen offsets, pixels
    std::int32_t screen_y = 0;
    std::uint16_t h = 0;
};

// What the crowd reads of a tick's capture record; the actor table stays
// the record's, so the record must outlive the answer.
[[nodiscard]] CrowdTick crowd_tick(const scene::CaptureRecord& record);

struct PlacedActor {
    std::uint32_t index = 0;
    std::int64_t screen_x = 0;
    scene::FixedTransform pose;        // rotation_y(2048 - facing) at the actor's position
    scene::FixedTransform model_view;  // the camera composed with the pose
    AnimationState animation;
    ActorRecord record;
};

// A cache key: an address and the 64 bytes there.
using CrowdCacheKey = std::pair<std::uint32_t, std::array<std::uint8_t, 64>>;

struct CrowdState {
    std::map<std::uint32_t, AnimationState> animations;
    std::map<CrowdCacheKey, std::shared_ptr<const assets::CrowdModel>> models;  // null: could not be built
    std::map<CrowdCacheKey, std::shared_ptr<const assets::PoseSet>> poses;      // null: did not parse
};

[[nodiscard]] inline CrowdState new_crowd_state() { return {}; }

// Steps every taken actor's animation, forgets those not taken, and gives
// the actors placed on screen, in table order.
[[nodiscard]] std::vector<PlacedActor> step_crowd(CrowdState& state, const CrowdTick& tick, const MemoryReader& read,
                                                  double aspect, double distance);

// The game's table of model pointers, one u32 a model number.
inline constexpr std::uint32_t kModelPointerTable = 0x801FD688;

// One drawn part of a placed actor.
struct CrowdInstance {
    std::vector<assets::CrowdPoint> vertices;  // posed
    scene::FixedTransform model_view;          // the camera composed with `pose`
    scene::FixedTransform pose;
    std::uint8_t part = 0;  // 0 the body, 1 the second part
    std::uint8_t flag = 0;  // 1: the second part, or a body of kind 2 or 3
    friend bool operator==(const CrowdInstance&, const CrowdInstance&) = default;
};

struct CrowdRecord {
    std::int64_t screen_x = 0;
    std::shared_ptr<const assets::CrowdModel> model;
    std::vector<CrowdInstance> instances;  // one or two
    std::uint32_t actor = 0;               // its index in the actor table
};

// The tick's crowd: `step_crowd`, then each placed actor's model (built for
// the capture's own camera-chunk id) and pose, in actor order. An actor
// without a model, or of kind 3 whose model lacks a second part, is left
// out.
[[nodiscard]] std::vector<CrowdRecord> build_crowd(CrowdState& state, const scene::CaptureRecord& capture,
                                                   const MemoryReader& read, assets::AssetSet& set, double aspect,
                                                   double distance);

}  // namespace tw::remaster::crowd
