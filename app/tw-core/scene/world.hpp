#pragma once
// The scene preview's model of the game world: walk heights, actors (the
// Knight at 0, the Baby at 1, then the pack's actors), event flags, camera,
// fade and sound cues, and the per-frame motion of all of it. Runs at 30
// frames a second with 12-bit angles (4096 a turn, 0 along +z, 1024 along +x)
// and sine values scaled 4096 = 1.0.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/scene/tables.hpp"

namespace tw::core::scene {

inline constexpr std::size_t kFlagWords = 21;
inline constexpr std::uint32_t kMostFlags = 672;
inline constexpr std::size_t kGridCells = 128 * 128;
inline constexpr int kWalkWordsMost = 256;
inline constexpr int kLadderEntriesMost = 4096;

struct Cue {
  std::uint32_t frame = 0;
  std::uint16_t kind = 0;  // 0 sound effect, 1 music, 2 music fade
  std::uint16_t id = 0;
  friend bool operator==(const Cue&, const Cue&) = default;
};

namespace actor_flag {
inline constexpr std::uint8_t busy = 0x01;
inline constexpr std::uint8_t may_pass = 0x02;
inline constexpr std::uint8_t other_chunk = 0x04;
inline constexpr std::uint8_t keeps_speed = 0x08;
inline constexpr std::uint8_t walking = 0x10;
inline constexpr std::uint8_t shown = 0x40;
inline constexpr std::uint8_t on_screen = 0x80;
}  // namespace actor_flag

namespace world_bit {
inline constexpr std::uint16_t overworld = 0x0001;
inline constexpr std::uint16_t scene_running = 0x0080;
inline constexpr std::uint16_t jump_holds = 0x0100;
inline constexpr std::uint16_t walk_moves_baby = 0x0400;
inline constexpr std::uint16_t knight_held = 0x8000;
}  // namespace world_bit

struct SceneActor {
  std::vector<Animation> animations;
  std::uint64_t walk_pointer = 0;
  std::array<std::uint8_t, 4> pose{};  // current, target, blend step, blend weight
  std::uint32_t ladder_offset = 0;
  std::uint32_t program_offset = 0;
  std::int16_t x = 0, y = 0, z = 0;
  std::uint16_t chunk = 0;
  std::uint16_t part_angle1 = 0, part_angle2 = 0;
  std::uint16_t facing = 0;
  std::uint16_t facing_target = 0;
  std::uint16_t heading = 0;
  std::uint8_t drawn = 0;
  std::uint8_t flags = 0;
  std::int8_t speed = 0;
  std::uint8_t animation = 0;
  std::uint8_t idle_animation = 0;
  std::uint8_t model = 255;
  std::uint8_t pose_set = 255;
  std::uint8_t animation_frame = 0;
  std::uint8_t walk_index = 0;
  std::uint8_t walk_count = 0;
  std::uint8_t kind = 0;
  std::uint8_t size_class = 0;
  std::uint8_t ladder_state = 0;
};

using Position = std::tuple<std::int16_t, std::int16_t, std::int16_t>;

struct CameraOutput {
  std::array<float, 9> rotation{};
  std::array<float, 3> translation{};
  std::array<float, 3> eye{};
  float projection = 0;
  std::uint32_t shake = 0;
  // The integer rows and translation the projection uses.
  std::array<std::int32_t, 9> rows{};
  std::array<std::int32_t, 3> t{};
};

struct SceneWorld {
  std::vector<std::uint16_t> heights;
  std::vector<SceneActor> actors;
  std::vector<Cue> cues;
  std::shared_ptr<const SceneTables> tables;
  Bytes data;
  std::array<std::uint32_t, kFlagWords> flags{};
  std::uint32_t flag_count = 512;
  // Camera set-up.
  std::int16_t home_distance = 2000, distance_step = 40, third_word = 100;
  std::uint16_t snap_mask = 0;
  std::uint32_t projection_distance = 892;
  std::int16_t shake_x = 0, shake_y = 0;
  std::uint16_t pitch = 512, yaw = 0xFE00, roll = 0;
  std::int16_t camera_offset_x = 0, camera_offset_y = 20, camera_distance = 2000;
  std::int16_t target_x = 0, target_y = 0, target_z = 0;
  std::uint32_t seed = 1;
  std::uint32_t frame = 0;
  CameraOutput camera;
  std::uint16_t chunk = 0;
  std::uint16_t bits = 0;
  std::uint16_t knight_input = 0;
  std::array<Position, 20> trail{};
  Position knight_last{};
  std::array<std::uint16_t, 21> trail_facing{};
  std::uint8_t free_roam = 1;
  std::uint8_t focus_lock = 0;
  std::uint8_t fade = 0;
};

// Defaults, no actors or cues, flags clear, the profile's flag count held to 672.
SceneWorld new_scene_world(std::vector<std::uint16_t> heights, std::shared_ptr<const SceneTables> tables, Bytes data,
                           std::uint16_t chunk);

// --- Geometry.
std::pair<std::int32_t, std::int32_t> point_along(const SceneTables& t, std::uint32_t angle, std::int32_t r);
std::int32_t direction_angle(const SceneTables& t, std::int32_t a, std::int32_t b);
// The 12-bit direction toward (dx, dz).
std::uint16_t direction_toward(const SceneTables& t, std::int32_t dx, std::int32_t dz);
// The signed sine of a 12-bit angle, and its cosine.
std::int32_t sine_of(const SceneTables& t, std::uint32_t angle);
std::int32_t cosine_of(const SceneTables& t, std::uint32_t angle);
std::uint16_t ground_height(const SceneWorld& w, std::int32_t x, std::int32_t z, std::uint16_t fallback);
// (x, z) of chunk `other` in the world's frame.
std::pair<std::int32_t, std::int32_t> chunk_offset(std::uint16_t world_chunk, std::uint16_t other, std::int32_t x,
                                                   std::int32_t z);
std::size_t collides(const SceneWorld& w, std::int32_t x, std::int32_t z, std::size_t mover);

// --- Flags.
bool flag_test(const SceneWorld& w, std::uint32_t flag);
void flag_set(SceneWorld& w, std::uint32_t flag);
void flag_clear(SceneWorld& w, std::uint32_t flag);
std::vector<std::uint16_t> list_set_flags(const SceneWorld& w, std::uint32_t from, std::uint32_t to);

void push_cue(SceneWorld& w, std::uint16_t kind, std::uint16_t id);
std::vector<Position> actor_positions(const std::vector<SceneActor>& actors);
bool fully_faded(const SceneWorld& w);

// One entry of a scene report's actor list.
struct SceneActorEntry {
  std::string name;
  std::size_t slot = 0;
  std::uint32_t record = 0;
  bool party = false;
  bool has_model = false;
  friend bool operator==(const SceneActorEntry&, const SceneActorEntry&) = default;
};

// "Knight", "Baby", the name the actor's program gives (its first text
// operand, made plain), else "Actor " and the record number (two digits at least).
std::vector<SceneActorEntry> list_scene_actors(const std::vector<SceneActor>& actors, ByteSpan data,
                                               std::span<const std::uint32_t> records);

// --- Per-frame motion.
void move_knight(SceneWorld& w);
void update_camera(SceneWorld& w);
void follow_baby(SceneWorld& w);
void update_actors(SceneWorld& w);
void start_baby_trail(SceneWorld& w);
std::int32_t place_by_ladder(SceneWorld& w, std::size_t actor, std::int32_t value);
void step_walker(SceneWorld& w, std::size_t actor, std::size_t mover);
bool ease_camera_to(SceneWorld& w, std::uint16_t chunk, std::int32_t x, std::int32_t h, std::int32_t z, bool ease);
std::uint16_t knight_input_from_facing(const SceneWorld& w);

// Screen position of a point, and whether it is too near to be seen.
struct Projected {
  std::int32_t x = 0, y = 0;
  bool too_near = false;
};
Projected project_point(const SceneWorld& w, std::int32_t x, std::int32_t y, std::int32_t z);

// Little-endian reads of the data section; 0 past its end.
std::uint8_t data_u8(const SceneWorld& w, std::uint64_t at);
std::uint16_t data_u16(const SceneWorld& w, std::uint64_t at);
bool data_has(const SceneWorld& w, std::uint64_t at, std::uint64_t length);

}  // namespace tw::core::scene
