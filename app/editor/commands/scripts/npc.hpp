#pragma once
// The pack reading commands: a pack's header figures, actor records and
// programs (npc_pack), one decoded program (npc_script) and every pack's
// models with the actors using them (npc_models), read as the
// project has the pack (its staged copy first, else the open disc's). They
// take no lock and need no project.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/placement/placement_edits.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/decoder.hpp"

namespace tw::editor::commands {

// The raw words of one actor record.
struct NpcActorWords {
  std::uint32_t slot = 0;
  std::uint32_t script = 0;
  std::uint32_t b = 0;
  std::uint32_t placement = 0;
  std::uint32_t d = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using A = NpcActorWords;
    return record<A>("NpcActorWords", field("slot", &A::slot), field("script", &A::script), field("b", &A::b),
                     field("placement", &A::placement), field("d", &A::d));
  }
  friend bool operator==(const NpcActorWords&, const NpcActorWords&) = default;
};

// A program the actors reach: the slot it was first reached from, its entry,
// its instruction count and bytes, or why it did not decode.
struct NpcProgram {
  std::uint32_t actor = 0;
  std::uint32_t entry = 0;
  std::uint32_t ops = 0;
  std::uint32_t bytes = 0;
  std::optional<std::string> error;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = NpcProgram;
    return record<P>("NpcProgram", field("actor", &P::actor), field("entry", &P::entry), field("ops", &P::ops),
                     field("bytes", &P::bytes), field("error", &P::error));
  }
  friend bool operator==(const NpcProgram&, const NpcProgram&) = default;
};

struct NpcPackReply {
  std::uint16_t index = 0;
  std::uint64_t size = 0;  // the file's length
  std::uint32_t p = 0;
  std::uint32_t d = 0;
  std::uint32_t d_span = 0;
  std::uint16_t pass1 = 0;
  std::uint64_t models = 0;  // entries of the block offset table
  std::vector<NpcActorWords> actors;
  std::vector<NpcProgram> programs;  // in visiting order

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = NpcPackReply;
    return record<R>("NpcPackReply", field("index", &R::index), field("size", &R::size), field("p", &R::p),
                     field("d", &R::d), field("dSpan", &R::d_span), field("pass1", &R::pass1),
                     field("models", &R::models), field("actors", &R::actors), field("programs", &R::programs));
  }
};

// Every model of one pack; `error` says why there are none.
struct PackModels {
  std::uint16_t pack = 0;
  std::optional<std::string> alias_of;  // the file-table entry sharing its disc extent
  std::vector<core::npc::ModelEntry> models;  // each with the speaker of its first actor that has one
  std::optional<std::string> error;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = PackModels;
    return record<P>("PackModels", field("pack", &P::pack), field("aliasOf", &P::alias_of),
                     field("models", &P::models), field("error", &P::error));
  }
  friend bool operator==(const PackModels&, const PackModels&) = default;
};

// A pack as npc_models reads it: its number, its alias, its bytes or the
// read error.
struct PackModelsInput {
  std::uint16_t pack = 0;
  std::optional<std::string> alias_of;
  core::CommandResult<core::Bytes> bytes;
};
// The models of each pack; a model used by no actor with a home chunk takes
// the first chunk of the game that `pairs` serves from that pack.
std::vector<PackModels> pack_models_for_packs(const std::vector<PackModelsInput>& packs,
                                              const std::vector<core::container::ChunkPack>& pairs);

// The actors of the pack serving a chunk, what fires there, and what the
// project changed and may still add.
struct RosterReply {
  std::uint32_t chunk = 0;
  std::optional<std::uint16_t> pack;
  std::uint32_t pack_bytes = 0;
  std::uint32_t cap_bytes = 0x31000;
  std::vector<core::npc::ActorInfo> actors;
  std::uint32_t triggers = 0;
  std::optional<std::uint32_t> doors;  // absent when no trigger group serves the chunk
  std::vector<core::edit::placement::PlacementMove> moved;
  std::uint32_t retail_actors = 0;
  std::uint32_t room = 0;
  std::vector<std::uint32_t> copyable;
  std::vector<std::uint32_t> removed;
  std::vector<std::uint32_t> ladders;
  std::optional<core::edit::placement::CharacterBudget> budget;
  // On a chunk of the game no pack serves: why it takes no door, and which chunks near it do.
  std::optional<std::string> door_refusal;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = RosterReply;
    return record<R>("RosterReply", field("chunk", &R::chunk), field("pack", &R::pack),
                     field("packBytes", &R::pack_bytes), field("capBytes", &R::cap_bytes), field("actors", &R::actors),
                     field("triggers", &R::triggers), field("doors", &R::doors), field("moved", &R::moved),
                     field("retailActors", &R::retail_actors), field("room", &R::room),
                     field("copyable", &R::copyable), field("removed", &R::removed), field("ladders", &R::ladders),
                     field("budget", &R::budget), field("doorRefusal", &R::door_refusal));
  }
};

// The roster of chunk `chunk` under the story `flags`, from `pack` or the pack
// serving the chunk (none: an empty roster); the chunk id is not checked.
// NO_DISC, the serving pack's and readers' errors, NPC_BAD, and the errors of reading the
// project's removals, ladder and placement edits (a damaged pack is not shown
// as unedited).
// The roster of a chunk no pack serves: empty, with, on a chunk of the game,
// why it takes no door and the chunks near it that do. The reads' errors.
core::CommandResult<RosterReply> unserved_chunk_roster(state::AppState& app, const state::DiscHandle& disc,
                                                       std::uint32_t chunk, const std::vector<std::uint16_t>& flags);
core::CommandResult<RosterReply> build_chunk_roster(state::AppState& app, std::uint32_t chunk,
                                                    const std::vector<std::uint16_t>& flags,
                                                    std::optional<std::uint16_t> pack);

struct LoadedPack {
  core::Bytes bytes;
  core::npc::NpcPackHeader header;
};
// npc/{index} as the project has it (its staged copy first), with its
// header. NO_DISC, the read error, NPC_BAD_HEADER "npc/{index} has no pack
// header".
core::CommandResult<LoadedPack> load_npc_pack(state::AppState& app, std::uint16_t index);

// NO_DISC, the read error, NPC_BAD_HEADER.
core::CommandResult<NpcPackReply> npc_pack(state::AppState& app, std::uint16_t index);
// Also TIER2_DISASM with the decoder's account of the failure.
core::CommandResult<std::vector<core::script::Instruction>> npc_script(state::AppState& app, std::uint16_t index,
                                                                       std::uint32_t entry);

// Every NPC pack of the disc's file table, staged copies first. NO_DISC.
core::CommandResult<std::vector<PackModelsInput>> npc_models_inputs(state::AppState& app,
                                                                    std::vector<core::container::ChunkPack>& pairs);

void register_npc_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
