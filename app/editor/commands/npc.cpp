/*
 * Answers two questions about an npc pack: what it holds, and what one of its programs decodes to.
 * Both go through load_npc_pack, which finds the open disc, reads the file with staged copies
 * first and parses the header; its errors are passed on unchanged. The header then tells the
 * decoders where to look in the same bytes. Nothing is cached, so each call reads the pack again.
 */
#include "editor/commands/npc.hpp"

#include <utility>

#include <fmt/format.h>

#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/decode_error.hpp"

namespace tw::editor::commands {

namespace {

using core::CommandError;
using core::CommandResult;

struct LoadedPack {
  core::Bytes bytes;
  core::npc::NpcPackHeader header;
};

// npc/{index} as the project has it, with its header.
CommandResult<LoadedPack> load_npc_pack(state::AppState& app, std::uint16_t index) {
  // The handle is taken once, so the check and the read concern the same disc.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  auto bytes = app.read_file_overlay_first(*disc, fmt::format("npc/{}", index));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto header = core::npc::parse_npc_pack_header(*bytes);
  if (!header) return std::unexpected(CommandError{"NPC_BAD_HEADER", fmt::format("npc/{} has no pack header", index)});
  return LoadedPack{std::move(*bytes), std::move(*header)};
}

// This wrapper and the next only drop the call context, so that npc_pack and npc_script can be
// called with just the app.
CommandResult<NpcPackReply> npc_pack_command(dispatch::CallContext&, state::AppState& app, std::uint16_t index) {
  return npc_pack(app, index);
}
CommandResult<std::vector<core::script::Instruction>> npc_script_command(dispatch::CallContext&, state::AppState& app,
                                                                         std::uint16_t index, std::uint32_t entry) {
  return npc_script(app, index, entry);
}

}  // namespace

CommandResult<NpcPackReply> npc_pack(state::AppState& app, std::uint16_t index) {
  auto pack = load_npc_pack(app, index);
  if (!pack) return std::unexpected(std::move(pack.error()));
  const core::npc::NpcPackHeader& h = pack->header;
  // Filled by position, so the values must keep the order of NpcPackReply's fields. The last two
  // start empty and are filled below.
  NpcPackReply r{index, pack->bytes.size(), h.p, h.d, h.d_span, h.pass1, h.offsets.size(), {}, {}};
  for (const core::npc::ActorRecord& a : h.actors) r.actors.push_back({a.slot, a.script, a.b, a.placement, a.d});
  for (const core::npc::ReachedProgram& p : core::npc::decode_reachable_programs(h, pack->bytes)) {
    // A program that fails to decode still gets its row, with the error in it; the reply as a
    // whole succeeds.
    r.programs.push_back({p.actor, p.entry, p.ops(), p.bytes(), p.error});
  }
  return r;
}

CommandResult<std::vector<core::script::Instruction>> npc_script(state::AppState& app, std::uint16_t index,
                                                                 std::uint32_t entry) {
  auto pack = load_npc_pack(app, index);
  if (!pack) return std::unexpected(std::move(pack.error()));
  // `entry` is resolved within the pack's D section, not the whole file.
  auto program = core::script::decode_program(core::npc::npc_pack_d_section(pack->header, pack->bytes), entry);
  if (!program) return std::unexpected(CommandError{"TIER2_DISASM", core::script::decode_error_text(program.error())});
  return std::move(*program);
}

void register_npc_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  const auto index = arg<std::uint16_t>("index");
  // The bindings follow the order of the function's parameters after the call context.
  table.add_inline("npc_pack", &npc_pack_command, app, index);
  table.add_inline("npc_script", &npc_script_command, app, index, arg<std::uint32_t>("entry"));
}

}  // namespace tw::editor::commands
