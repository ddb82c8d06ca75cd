/*
 * Lists what can be played in one pack by joining two sources: the talk records of the trigger
 * tables and the programs the actors run. The talk records are first reduced to one entry per
 * slot, then each actor's program is walked through its jumps for speaker, dialogue and opcodes.
 * An actor with an entry becomes a trigger scene, and one without can still become a talk if its
 * program speaks. Tables or programs that can't be read add nothing and don't stop the listing.
 */
#include "tw-core/edit/scene/pack_scenes.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string_view>

#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::core::edit::scene {

namespace {

using script::DecodedKind;

constexpr std::uint8_t kOpSay = 0x01, kOpSay3 = 0x03, kOpSpeaker = 0x1F;
constexpr std::int16_t kEmptied = 0x7000;

struct SceneTag {
  std::string_view name;
  std::initializer_list<std::uint8_t> ops;
};
const std::array<SceneTag, 8> kSceneTags{{
    {"camera", {0x13, 0x14, 0x15, 0x26, 0x41, 0x45, 0x46, 0x47, 0x48}},
    {"walk", {0x1C, 0x34}},
    {"anim", {0x10, 0x24}},
    {"fade", {0x29, 0x2A, 0x2B, 0x2C}},
    {"music", {0x22, 0x49}},
    {"choice", {0x3A, 0x3B}},
    {"warp", {0x19}},
    {"battle", {0x08}},
}};

struct TriggerEntry {
  std::uint16_t chunk = 0;
  std::uint16_t cue = 0;
  std::int16_t x = 0;
  std::int16_t z = 0;
  // Both coordinates must hold the mark; a record with 0x7000 in one of them is still a real spot.
  bool emptied() const { return x == kEmptied && z == kEmptied; }
};

bool list_names(const trigger::TriggerList& l, std::uint16_t actor) {
  return std::ranges::any_of(l.records, [&](const trigger::TriggerRecord& r) {
    return r.kind == trigger::TriggerKind::Talk && r.actor == actor;
  });
}

// The first talk record of every actor it names, an emptied one giving way
// to one at a real spot.
std::map<std::uint32_t, TriggerEntry> triggers_by_slot(const npc::NpcPackHeader& header, ByteSpan dsec) {
  std::map<std::uint32_t, TriggerEntry> out;
  const auto tables = trigger::parse_trigger_tables(dsec, header.actors.size());
  // With no tables the map stays empty, so actors that would be triggers are then judged as talks.
  if (!tables) return out;
  for (const auto& g : *tables) {
    if (static_cast<std::int16_t>(g.chunk) < 0) continue;
    for (const auto& l : g.lists) {
      for (const auto& r : l.records) {
        if (r.kind != trigger::TriggerKind::Talk) continue;
        const auto slot = trigger::actor_slot_of_number(header.actors, r.actor);
        if (!slot) continue;
        // An actor named in every list of the group doesn't depend on the flag, so its cue is 0.
        // If lists 0x22 and 0 name it but 0x21 doesn't, the cue is 0x22, from the first list that
        // does.
        const bool everywhere = std::ranges::all_of(g.lists, [&](const auto& each) { return list_names(each, r.actor); });
        const TriggerEntry entry{g.chunk, everywhere ? std::uint16_t{0} : l.flag, r.x, r.z};
        auto [kept, fresh] = out.emplace(*slot, entry);
        // The first entry stays unless it is emptied and this one isn't, so a later real spot
        // never replaces an earlier real one.
        if (!fresh && kept->second.emptied() && !entry.emptied()) kept->second = entry;
      }
    }
  }
  return out;
}

struct CodeFacts {
  std::optional<std::string> speaker;
  std::optional<std::string> line;
  std::uint32_t lines = 0;
  std::set<std::uint8_t> ops;
};

// Every program the actor's code reaches through its jumps, each decoded once.
CodeFacts walk_code(ByteSpan dsec, std::uint32_t entry) {
  CodeFacts f;
  std::vector<std::uint32_t> stack{entry};
  std::set<std::uint32_t> done;
  while (!stack.empty()) {
    const std::uint32_t at = stack.back();
    stack.pop_back();
    // Programs may jump back to each other; skipping offsets already seen is what ends the loop.
    if (!done.insert(at).second) continue;
    auto decoded = script::decode_program(dsec, at);
    if (!decoded) continue;
    for (const auto& i : *decoded) {
      f.ops.insert(i.op);
      for (const auto& o : i.operands) {
        // Jump targets wait on the stack until this program is read through, so its own speaker
        // and line win over those of programs it jumps to.
        if (o.kind == DecodedKind::Code) stack.push_back(static_cast<std::uint32_t>(o.value));
        const auto text_at = static_cast<std::size_t>(o.value);
        if (i.op == kOpSpeaker && o.kind == DecodedKind::Name && !f.speaker) {
          if (std::string name = text::game_text_plain_at(dsec, text_at); !name.empty()) f.speaker = std::move(name);
        }
        if (i.op >= kOpSay && i.op <= kOpSay3 && o.kind == DecodedKind::Text) {
          // Counts text operands, not instructions, over all the programs reached.
          ++f.lines;
          if (!f.line) f.line = text::game_text_plain_line(text::game_text_length(dsec, text_at));
        }
      }
    }
  }
  return f;
}

bool taken_out(ByteSpan dsec, std::uint32_t placement) {
  const auto& rec = placement::kRemovalRecord;
  return fits(dsec.size(), placement, rec.size()) && std::ranges::equal(dsec.subspan(placement, rec.size()), rec);
}

}  // namespace

std::vector<PackScene> list_pack_scenes(const npc::NpcPackHeader& header, ByteSpan pack) {
  const ByteSpan dsec = npc::npc_pack_d_section(header, pack);
  const auto triggers = triggers_by_slot(header, dsec);
  std::vector<PackScene> out;
  for (const npc::ActorRecord& a : header.actors) {
    // Bits 9 to 11 of d equal to 0x0400 mean look kind 4 or 5; such actors are left out even when
    // a talk record names them.
    if (a.script == 0 || a.script >= dsec.size() || (a.d & 0x0E00u) == 0x0400u) continue;
    CodeFacts f = walk_code(dsec, a.script);
    PackScene s;
    s.slot = a.slot;
    s.script = a.script;
    s.speaker = std::move(f.speaker);
    s.line = std::move(f.line);
    s.lines = f.lines;
    for (const SceneTag& t : kSceneTags) {
      if (std::ranges::any_of(t.ops, [&](std::uint8_t op) { return f.ops.contains(op); })) s.tags.emplace_back(t.name);
    }
    if (const auto t = triggers.find(a.slot); t != triggers.end()) {
      s.kind = SceneKind::Trigger;
      s.chunk = t->second.chunk;
      s.flag = t->second.cue;
      s.x = t->second.x;
      s.z = t->second.z;
      s.removed = t->second.emptied();
    } else if (a.slot >= 2 && s.lines >= 1 && fs::is_chunk_id(a.home())) {
      s.kind = SceneKind::Talk;
      s.chunk = a.home();
      s.removed = taken_out(dsec, a.placement);
    } else {
      continue;
    }
    out.push_back(std::move(s));
  }
  // The slot is part of the key, so scenes of one chunk come out in slot order.
  std::ranges::stable_sort(out, {}, [](const PackScene& s) { return std::tuple(s.kind, s.chunk, s.slot); });
  return out;
}

std::optional<LiveScene> find_live_scene(std::optional<Bytes> pack, std::uint32_t slot) {
  if (!pack) return std::nullopt;
  auto header = npc::parse_npc_pack_header(*pack);
  if (!header) return std::nullopt;
  for (PackScene& scene : list_pack_scenes(*header, *pack)) {
    // Moving out of pack and header inside the loop is fine because the return ends it; the scene
    // owns its strings and doesn't point into the pack.
    if (scene.slot == slot && !scene.removed) return LiveScene{std::move(*pack), std::move(*header), std::move(scene)};
  }
  return std::nullopt;
}

}  // namespace tw::core::edit::scene
