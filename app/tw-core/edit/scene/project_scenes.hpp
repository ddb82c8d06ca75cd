#pragma once
// Scenes a project adds to a pack. A scene is a hidden added actor (the
// director, a copy of an actor of the pack) standing at the scene's spot, a
// talk record at that spot naming the director, in the chunk's list for the
// scene's cue flag (every list for cue 0), and the director's own program.
// Nothing else records a scene: each operation derives the pack's edit layers,
// changes them and rebuilds the pack. None reads or stages files.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::scene {

// The cue of a new game's start scene, and where the blank slate puts it.
inline constexpr std::uint16_t kStartSceneCue = 0x0FF;
inline constexpr std::uint16_t kBlankStartChunk = 326;
inline constexpr std::int16_t kBlankStartX = 508;
inline constexpr std::int16_t kBlankStartH = -33;
inline constexpr std::int16_t kBlankStartZ = 76;
inline constexpr std::uint8_t kBlankStartFacing = 5;

struct ProjectScene {
  std::uint32_t slot = 0;   // the director's
  std::uint16_t actor = 0;  // the director's actor number
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  std::uint16_t cue = 0;
  friend bool operator==(const ProjectScene&, const ProjectScene&) = default;
};

struct SceneAt {
  bool found = false;
  std::uint32_t slot = 0;
  std::uint16_t actor = 0;
  friend bool operator==(const SceneAt&, const SceneAt&) = default;
};

// The director's trigger moved (its chunk stays); the program untouched.
// NPC_BAD_HEADER, SCENE_NOT_ADDED, and the errors of the layer derivation,
// the door order and the rebuild.
EditResult<Bytes> retrigger_scene(ByteSpan retail, ByteSpan project, std::uint32_t slot, std::int16_t x,
                                  std::int16_t h, std::int16_t z, std::uint16_t cue);
// The director and its talk records gone; the talk records of the added
// actors after it follow their numbers down.
EditResult<Bytes> delete_scene(ByteSpan retail, ByteSpan project, std::uint32_t slot);
// One element per talk record of each hidden added actor, in slot order.
EditResult<std::vector<ProjectScene>> list_project_scenes(ByteSpan retail, ByteSpan project);
// The first project scene at the spot with the start cue.
EditResult<SceneAt> find_project_scene_at(ByteSpan retail, ByteSpan project, std::uint16_t chunk, std::int16_t x,
                                          std::int16_t z);
EditResult<SceneAt> find_blank_start_scene(ByteSpan retail, ByteSpan project);
// clear 0x0FF, clear 0x0FC, warp to the spot with the facing.
std::vector<script::Node> start_scene_program(std::uint16_t chunk, std::int16_t x, std::int16_t z,
                                              std::uint8_t facing);

}  // namespace tw::core::edit::scene
