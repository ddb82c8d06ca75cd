#include "editor/commands/text/dialogue_tools.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/commands/scripts/pack_tools.hpp"
#include "editor/commands/text/text.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/flags/builtin.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/text/ascii.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::editor::commands {

namespace {

namespace json = core::json;
using core::CommandError;
using core::CommandResult;

state::AppState& files_of(dispatch::App& app) { return *app.states.find<state::AppState>(); }

std::string pack_id(std::uint16_t pack) { return fmt::format("npc/{}", pack); }

// "0x07A8": upper-case, at least four digits.
std::string offset_text(std::uint32_t offset) { return fmt::format("0x{:04X}", offset); }

// The offsets of the retail pack's lines (none when its header doesn't read).
std::set<std::uint32_t> retail_line_offsets(core::ByteSpan retail) {
  std::set<std::uint32_t> out;
  if (const auto header = core::npc::parse_npc_pack_header(retail)) {
    for (const core::npc::DialogueLine& line : core::npc::npc_dialogue_lines(*header, retail)) out.insert(line.offset);
  }
  return out;
}

// The lines an edit names that only the project's programs show (a script
// edit added them): their text is the script's, so edit_script changes it.
std::optional<CommandError> added_line_refusal(state::AppState& files, std::uint16_t pack, const TextEdits& edits) {
  const state::DiscHandle disc = files.current_disc();
  if (!disc) return std::nullopt;
  auto packs = read_pack_pair(files, *disc, pack);
  if (!packs) return std::nullopt;
  const auto header = core::npc::parse_npc_pack_header(packs->project);
  if (!header) return std::nullopt;
  const std::set<std::uint32_t> retail_lines = retail_line_offsets(packs->retail);
  for (const auto& line : core::npc::npc_dialogue_lines(*header, packs->project)) {
    if (edits.contains(line.offset) && !retail_lines.contains(line.offset)) {
      return CommandError{"TEXT_ADDED_LINE",
                          fmt::format("The line {} of {} was added by a script edit, so its text is the script's: "
                                      "change it with edit_script.",
                                      offset_text(line.offset), pack_id(pack))};
    }
  }
  return std::nullopt;
}

}  // namespace

CommandResult<mcp::ToolOutput> get_dialogue_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::GetDialogueArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = files_of(app);
  const state::DiscHandle disc = files.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::string id = pack_id(args->pack);
  // The lines of the project's pack (its staged copy first, as the Text page
  // reads it), each named by its retail offset when it has one.
  auto packs = read_pack_pair(files, *disc, args->pack);
  if (!packs) return std::unexpected(std::move(packs.error()));
  const auto header = core::npc::parse_npc_pack_header(packs->project);
  if (!header) return std::unexpected(CommandError{"NPC_BAD_HEADER", id + " has no pack header"});
  // From the same two copies, so the lines and their edits are of one staging.
  auto text = text_state_of(packs->retail, packs->project);
  if (!text) return std::unexpected(std::move(text.error()));
  // Where the project reads a line now -> the line's retail offset and markup.
  std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> edited;
  for (const auto& line : text->lines) edited.insert_or_assign(line.at, std::pair(line.off, line.markup));
  const std::set<std::uint32_t> retail_lines = retail_line_offsets(packs->retail);

  const std::optional<std::string> query = args->query ? std::optional(core::text::ascii_lowered(*args->query)) : std::nullopt;
  json::Array lines;
  for (const core::npc::DialogueLine& line : core::npc::npc_dialogue_lines(*header, packs->project)) {
    const auto own = edited.find(line.offset);
    const std::uint32_t offset = own != edited.end() ? own->second.first : line.offset;
    std::string markup = own != edited.end() ? own->second.second : core::text::game_text_markup(line.tokens);
    // A line only the project's programs show (a script edit added it) has
    // no retail offset: its text changes with the script.
    const bool added = own == edited.end() && !retail_lines.contains(line.offset);
    const std::optional<std::string> speaker = line.kind == core::npc::TextKind::Name ? std::nullopt : line.speaker;
    if (query && core::text::ascii_lowered(markup).find(*query) == std::string::npos &&
        (!speaker || core::text::ascii_lowered(*speaker).find(*query) == std::string::npos)) {
      continue;
    }
    json::Object o;
    json::Array actors;
    for (std::uint32_t slot : line.actors) actors.push_back(json::Value(slot));
    o.insert_or_assign("actors", json::Value(std::move(actors)));
    if (added) o.insert_or_assign("addedByScript", json::Value(true));
    if (own != edited.end()) o.insert_or_assign("edited", json::Value(true));
    o.insert_or_assign("kind", json::to_value(line.kind));
    o.insert_or_assign("offset", json::Value(offset_text(offset)));
    o.insert_or_assign("slot", json::Value(line.slot));
    o.insert_or_assign("speaker", speaker ? json::Value(*speaker) : json::Value(nullptr));
    o.insert_or_assign("text", json::Value(std::move(markup)));
    lines.push_back(json::Value(std::move(o)));
  }
  json::Object reply;
  reply.insert_or_assign("count", json::Value(lines.size()));
  reply.insert_or_assign("lines", json::Value(std::move(lines)));
  reply.insert_or_assign("pack", json::Value(id));
  reply.insert_or_assign("place", json::to_value(place_name_of_pack(args->pack)));
  return mcp::ToolOutput(json::Value(std::move(reply)));
}

CommandResult<mcp::ToolOutput> edit_dialogue_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::EditDialogueArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = files_of(app);
  // The project's layer is read and the edit staged under one lock, the
  // layer handed in as what the agent read: only the lines it names are
  // written, and an edit of another line landing meanwhile is read, not
  // dropped.
  const state::EditLock edit = files.lock_edits();
  auto text = text_state(files, args->pack);
  if (!text) return std::unexpected(std::move(text.error()));
  TextEdits read;
  for (const auto& line : text->lines) read.insert_or_assign(line.off, line.markup);
  TextEdits edits = read;
  for (const mcp::DialogueLineArg& line : args->lines) {
    const auto offset = mcp::json_number_or_hex(line.offset);
    if (!offset) {
      return std::unexpected(
          CommandError{"BAD_ARGUMENTS", "\u201C" + json::to_text(line.offset) + "\u201D isn't a line offset."});
    }
    if (line.text) edits.insert_or_assign(*offset, *line.text);
    else edits.erase(*offset);
  }
  const bool dry_run = args->dry_run.value_or(false);
  auto staged = edits_text_stage_locked(files, edit, args->pack, edits, dry_run, read);
  if (!staged && staged.error().code == "TEXT_UNKNOWN_LINE") {
    if (auto added = added_line_refusal(files, args->pack, edits)) return std::unexpected(std::move(*added));
  }
  if (!staged) return std::unexpected(std::move(staged.error()));
  // The lines this call changed, in offset order: each as the pack now
  // holds it, or with text null where the call put the disc's line back.
  // Lines edited before and left alone aren't this call's.
  std::set<std::uint32_t> changed;
  for (const mcp::DialogueLineArg& line : args->lines) {
    const std::uint32_t offset = *mcp::json_number_or_hex(line.offset);
    const auto before = read.find(offset);
    const auto after = edits.find(offset);
    const bool same = (before == read.end()) == (after == edits.end()) &&
                      (before == read.end() || before->second == after->second);
    if (!same) changed.insert(offset);
  }
  json::Array edited;
  for (const std::uint32_t offset : changed) {
    const auto held = std::ranges::find(staged->state.lines, offset, [](const auto& line) { return line.off; });
    json::Object o;
    o.insert_or_assign("offset", json::Value(offset_text(offset)));
    o.insert_or_assign("relocated", json::Value(held != staged->state.lines.end() && held->relocated));
    o.insert_or_assign("text", held != staged->state.lines.end() ? json::Value(held->markup) : json::Value(nullptr));
    edited.push_back(json::Value(std::move(o)));
  }
  json::Object reply;
  reply.insert_or_assign("budget", json::to_value(staged->state.report));
  reply.insert_or_assign("editedLines", json::Value(std::move(edited)));
  reply.insert_or_assign("pack", json::Value(pack_id(args->pack)));
  reply.insert_or_assign("project", dry_run ? json::Value(nullptr) : mcp::project_summary_json(staged->state.project));
  reply.insert_or_assign("saved", json::Value(!dry_run));
  return mcp::ToolOutput(json::Value(std::move(reply)));
}

void register_dialogue_tools() {
  mcp::set_tool_body("get_dialogue", &get_dialogue_tool);
  mcp::set_tool_body("edit_dialogue", &edit_dialogue_tool);
}

}  // namespace tw::editor::commands
