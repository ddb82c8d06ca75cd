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
#include "tw-core/edit/door/door_records.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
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

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using S = ProjectScene;
    return record<S>("ProjectScene", field("slot", &S::slot), field("actor", &S::actor), field("chunk", &S::chunk),
                     field("x", &S::x), field("z", &S::z), field("cue", &S::cue));
  }
  friend bool operator==(const ProjectScene&, const ProjectScene&) = default;
};

// Where a new scene is placed: the spot (h the floor height there) and the
// story flag under which it plays, 0 on every visit.
struct SceneSpot {
  std::uint16_t chunk = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t cue = 0;
};

// A pack with a scene in it and the slot of the scene's director.
struct PlacedScene {
  Bytes pack;
  std::uint32_t slot = 0;
  friend bool operator==(const PlacedScene&, const PlacedScene&) = default;
};

struct SceneAt {
  bool found = false;
  std::uint32_t slot = 0;
  std::uint16_t actor = 0;
  friend bool operator==(const SceneAt&, const SceneAt&) = default;
};

// The retail actor a director copies: the first from slot 2 that is drawn
// as nothing, has a program and stands nowhere by default, else the first
// from slot 2 that is no examine spot and has a program; none without either.
std::optional<std::uint32_t> director_source(const npc::NpcPackHeader& retail);
// The actor number the next record of a pack would take.
std::uint16_t next_actor_number(const npc::NpcPackHeader& pack);

// Both headers and the project's edit layers. NPC_BAD_HEADER and the
// errors of the layer derivation.
struct PackLayers {
  npc::NpcPackHeader retail;
  npc::NpcPackHeader project;
  text::PackEdits edits;
};
EditResult<PackLayers> read_pack_layers(ByteSpan retail, ByteSpan project);

// A talk record at the spot naming the actor, for the chunk's list of `cue`
// (every list for 0).
door::DoorEdit scene_talk_record(std::uint16_t chunk, std::int16_t x, std::int16_t z, std::uint16_t actor,
                                 std::uint16_t cue);

// A hidden copy of a pack's actor at the spot, a talk record there naming it
// and `tree` as its program. NPC_BAD_HEADER, SCENE_NO_SOURCE, SCENE_SCRIPT
// (the program's first error), and the errors of the layer derivation, the
// door order, the rebuild and the program writer.
EditResult<PlacedScene> create_scene(ByteSpan retail, ByteSpan project, const SceneSpot& spot,
                                     const std::vector<script::Node>& tree, const std::vector<std::uint32_t>& new_areas,
                                     const engine::EngineProfile& profile);
// The start scene at the spot: the project's pack unchanged when it has
// one there, else a new one warping to the spot with the facing.
EditResult<PlacedScene> ensure_scene_at(ByteSpan retail, ByteSpan project, std::uint16_t chunk, std::int16_t x,
                                        std::int16_t h, std::int16_t z, std::uint8_t facing,
                                        const std::vector<std::uint32_t>& new_areas,
                                        const engine::EngineProfile& profile);

// The director's trigger moved (its chunk stays); the program untouched.
// NPC_BAD_HEADER, SCENE_NOT_ADDED, and the errors of the layer derivation,
// the door order and the rebuild.
EditResult<Bytes> retrigger_scene(ByteSpan retail, ByteSpan project, std::uint32_t slot, std::int16_t x,
                                  std::int16_t h, std::int16_t z, std::uint16_t cue);
// The director and its talk records gone; the talk records of the added
// actors after it follow their numbers down.
EditResult<Bytes> delete_scene(ByteSpan retail, ByteSpan project, std::uint32_t slot);
// Takes the added actors at `positions` (indices into the added-actors layer,
// ascending; those past it are passed over) out of the layers. The talk
// records naming any of them go with them, so a scene's director takes its
// scene along; the talk records naming added actors after them follow their
// numbers down. Records naming retail actors, or numbers no actor has, keep
// theirs. `project` is the header of the pack the layers were derived from.
void drop_added_actors(std::size_t retail_actors, const npc::NpcPackHeader& project, text::PackEdits& edits,
                       const std::vector<std::size_t>& positions);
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
