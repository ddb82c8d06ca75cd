#pragma once
// A field as the game holds it, for the synthetic field disc: chunk 12 (a
// ground of flat quads, a pond of flat blue triangles and a torch of warm
// textured quads on a post), the Knight's model in the knight file, two NPC
// models in npc files, and the game memory the field program draws them
// from: the chunk in slot 0, the models' TMDs, part records and vertices,
// the owner records, the torch's flame table, the camera and each draw's
// transform. The field program (guest/field_ticks.S) reads the scene block
// and calls the hooked routines with it.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "scene/fixed.hpp"

namespace tw::remaster::testing {

// Where the field program's executable loads: at chunk slot 0, which it holds.
inline constexpr std::uint32_t kFieldLoadAddress = 0x80010000;
inline constexpr std::uint16_t kFieldChunk = 12;
// The area word the scratchpad holds: an interior's, whose lamps light it.
inline constexpr std::uint16_t kFieldArea = 401;
// The Knight is drawn by the event routine whose owner record is actor 22;
// the NPCs by the NPC routine, ids 5 and 6.
inline constexpr std::uint16_t kFieldKnightOwner = 22;
inline constexpr std::uint16_t kFieldNpcIds[2] = {5, 6};
// The pond's level (y grows downward: below the ground at 0).
inline constexpr std::int16_t kFieldWaterLevel = 24;
// The torch's flame, over its warm quads.
inline constexpr scene::ShortVector kFieldTorchFlame = {300, -120, 400};
// The field program's ticks before it stops ticking and only waits for the
// vertical blank.
inline constexpr std::uint32_t kFieldTicks = 8;

struct FieldScene {
  std::map<std::string, std::vector<std::uint8_t>> files;  // by canonical id, "chunk/12" included
  std::map<std::uint32_t, std::vector<std::uint8_t>> memory;  // game memory by address, none overlapping
  scene::FixedTransform camera;
  std::map<std::uint16_t, scene::ShortVector> characters;  // owner id -> where it stands
};

FieldScene field_scene();

}  // namespace tw::remaster::testing
