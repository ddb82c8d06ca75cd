#pragma once
// The scenes and conversations of one pack: every actor a talk record starts
// at a spot, and every actor the Knight talks to, with what its program uses.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::core::edit::scene {

enum class SceneKind : std::uint8_t {
  Trigger,  // a talk record starts the actor at a spot
  Talk,     // no talk record names it: the Knight talks to it
};
constexpr auto json_enum_names(SceneKind) {
  return std::to_array<json::EnumName<SceneKind>>({{SceneKind::Trigger, "trigger"}, {SceneKind::Talk, "talk"}});
}

struct PackScene {
  SceneKind kind = SceneKind::Talk;
  std::uint32_t slot = 0;
  std::uint16_t chunk = 0;  // the trigger's group, or the actor's home
  std::int16_t x = 0;       // the trigger's spot; 0 for a talk
  std::int16_t z = 0;
  std::uint16_t flag = 0;     // the cue flag; 0 in every list, and for a talk
  std::uint32_t script = 0;   // program entry (D offset)
  std::optional<std::string> speaker;
  std::optional<std::string> line;  // the first line of dialogue, on one line
  std::uint32_t lines = 0;
  std::vector<std::string> tags;
  bool added = false;
  // A trigger emptied to (28672, 28672), or an actor taken out of the game.
  bool removed = false;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackScene>("PackScene", field("kind", &PackScene::kind), field("slot", &PackScene::slot),
                             field("chunk", &PackScene::chunk), field("x", &PackScene::x), field("z", &PackScene::z),
                             field("flag", &PackScene::flag), field("script", &PackScene::script),
                             field("speaker", &PackScene::speaker), field("line", &PackScene::line),
                             field("lines", &PackScene::lines), field("tags", &PackScene::tags),
                             field("added", &PackScene::added), field("removed", &PackScene::removed));
  }
  friend bool operator==(const PackScene&, const PackScene&) = default;
};

// Triggered scenes first, then talks, each by chunk, then slot. Never fails:
// trigger tables that don't parse and programs that don't decode give
// nothing.
std::vector<PackScene> list_pack_scenes(const npc::NpcPackHeader& header, ByteSpan pack);

// A scene of a pack that is still played: the pack, its header and the entry.
struct LiveScene {
  Bytes pack;
  npc::NpcPackHeader header;
  PackScene scene;
};
// The first scene of the slot without the removed mark; none without bytes,
// for bytes that are no pack, or when every scene of the slot is removed.
std::optional<LiveScene> find_live_scene(std::optional<Bytes> pack, std::uint32_t slot);

}  // namespace tw::core::edit::scene
