#pragma once
// The scene capture: eleven hooks on the game's main loop and drawing
// routines that turn what the game draws in one tick (from its call of
// ExecTaskTree to the call after it) into one `CaptureRecord`. The capture
// only reads game memory; its handler always answers Continue.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "scene/fixed.hpp"
#include "scene/hooks.hpp"

namespace tw::remaster::scene {

using Vec3i = std::array<std::int32_t, 3>;
using Vec3s = std::array<std::int16_t, 3>;

inline constexpr std::size_t kCaptureHookCount = 11;
inline constexpr std::uint32_t kActorTableAddress = 0x80146600;
inline constexpr std::uint32_t kActorTableBytes = 4872;  // 87 records of 56 bytes

// One geometry group drawn by WorldChunk_DrawObjectMesh inside a chunk draw.
struct ChunkMesh {
  std::uint32_t offset = 0;  // the group's offset in its chunk file
  std::uint16_t chunk_id = 0;
  std::uint16_t zero = 0;
  std::uint32_t group_address = 0;
  std::uint32_t second = 0;
  friend bool operator==(const ChunkMesh&, const ChunkMesh&) = default;
};

struct ChunkDraw {
  std::vector<ChunkMesh> meshes;
  FixedTransform transform;  // the GTE's when the routine was entered
  Vec3i origin{};            // the candidate world position that best explains it
  std::uint16_t chunk_id = 0;
  std::uint8_t slot = 0;
  friend bool operator==(const ChunkDraw&, const ChunkDraw&) = default;
};

struct TorchFlame {
  std::uint32_t key = 0;  // index | flame generation << 16
  std::uint16_t index = 0;
  Vec3s position{};
  friend bool operator==(const TorchFlame&, const TorchFlame&) = default;
};

struct VramMove {
  std::array<std::int16_t, 4> source{};  // x, y, w, h
  std::uint16_t dest_x = 0;
  std::uint16_t dest_y = 0;
  friend bool operator==(const VramMove&, const VramMove&) = default;
};

struct SkyCellDraw {
  FixedTransform transform;
  std::uint32_t group_address = 0;
  std::uint32_t pool_address = 0;
  Vec3i offset{};
  std::uint8_t offset_x_index = 0xFF;
  std::uint8_t offset_z_index = 0xFF;
  std::uint16_t cell_number = 0xFFFF;  // 0xFFFF: no cell matched
  friend bool operator==(const SkyCellDraw&, const SkyCellDraw&) = default;
};

struct ModelPartDraw {
  std::vector<ShortVector> vertices;
  FixedTransform model_transform;  // the MATRIX at scratchpad 0x1F80011C
  FixedTransform gte_transform;
  std::uint32_t lit = 0;
  GteLighting lighting;
  std::uint32_t has_lamp = 0;
  std::int32_t lamp_radius = 0;
  Vec3s lamp_offset{};
  std::array<std::uint8_t, 3> lamp_colour{};
  std::uint32_t part_record = 0;
  std::uint8_t variant = 0;  // 0 Model_DrawParts, 1 its second entry, 2 the arena routine
  friend bool operator==(const ModelPartDraw&, const ModelPartDraw&) = default;
};

struct ModelGroup {
  std::vector<ModelPartDraw> draws;
  std::uint32_t owner_record = 0;
  std::uint32_t tmd_address = 0;
  std::uint16_t owner_id = 0;
  Vec3s position{};
  std::uint8_t kind = 0;  // owner kind 0 to 5
  friend bool operator==(const ModelGroup&, const ModelGroup&) = default;
};

struct CaptureRecord {
  std::vector<ChunkDraw> chunks;
  std::vector<ModelGroup> model_groups;
  std::vector<TorchFlame> torch_flames;
  std::vector<VramMove> vram_moves;
  std::vector<SkyCellDraw> sky_cells;
  std::vector<std::uint8_t> actor_table;  // filled at tick end
  std::uint64_t tick_index = 0;
  std::uint64_t frame_number = 0;
  std::uint32_t gte_captured = 0;
  std::array<std::uint32_t, 32> gte_control{};
  std::uint32_t sky_vertex_xy = 0;
  std::uint16_t sky_vertex_z = 0;
  std::uint32_t arena_lighting_valid = 0;
  GteLighting arena_lighting;
  FixedTransform camera;
  std::int32_t screen_offset_x = 0;
  std::int32_t screen_offset_y = 0;
  std::uint16_t projection_distance = 0;
  std::uint8_t display_mode = 2;  // 2: no projection; 0: 320 wide; 1: 512 wide
  std::uint32_t tick_start_word = 0;
  std::uint32_t unattributed_model_draws = 0;
  std::array<std::uint32_t, 3> tick_end_words{};
  std::uint16_t area_word = 0;
  std::uint8_t reserved = 0;
  std::uint8_t tick_start_byte = 0;
  friend bool operator==(const CaptureRecord&, const CaptureRecord&) = default;
};

struct CaptureState {
  std::optional<std::uint64_t> flame_hash;
  std::vector<CaptureRecord> completed;
  std::optional<CaptureRecord> pending;
  std::uint32_t npc_valid = 0;
  std::uint32_t npc_record = 0;
  std::uint16_t npc_id = 0;
  std::uint32_t npc_tmd_address = 0;
  std::uint64_t frame_number = 0;
  std::uint64_t ticks_completed = 0;
  std::uint32_t flame_generation = 0;
};

// The capture's eleven entries, indexes 0 to 10; none replaces its routine.
std::vector<HookEntry> capture_hook_entries();
// The table of those entries; a refusal is a fault of the program and ends it.
HookTable build_capture_hook_table();
CaptureState new_capture_state();

// The capture's handler for hook indexes 0 to 10; always Continue.
HookAnswer capture_hook(CaptureState& state, const HookContext& ctx);

// Camera, screen offsets, projection distance and display width, once a tick.
void capture_projection(CaptureRecord& record, const HookContext& ctx, const FixedTransform& camera);

// Whether the hooked call returns into [start + 1, start + size] (physical
// addresses), reading ra as the routine will see it; with a guard, the word
// at start must equal it too.
bool called_from(const HookContext& ctx, std::uint32_t start, std::uint32_t size);
bool called_from(const HookContext& ctx, std::uint32_t start, std::uint32_t size, std::uint32_t guard);

// Model draws (hooks 6, 7 and 10) and what they need.
void capture_model_draw(CaptureRecord& record, CaptureState& state, const HookContext& ctx, std::uint8_t variant);
bool inside_capture_routine(const HookContext& ctx);
// Owner kind 1 or 2 and the owner record, when an event actor routine called.
std::optional<std::pair<std::uint8_t, std::uint32_t>> event_actor_caller(const HookContext& ctx);
void capture_arena(CaptureRecord& record, const HookContext& ctx);

}  // namespace tw::remaster::scene
