/*
 * Gives agents the event packs as JSON. The list tool turns the cached events snapshot into one
 * row per pack, while the single-pack tool asks for that pack's layout, shortens its programs and
 * drops the bulky parts. Both add the pack's place from the built-in list, written as null when
 * there is none. Both find their state in the app's state registry and dereference it unchecked,
 * so that state must be registered before a tool runs.
 */
#include "editor/commands/scripts/pack_tools.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/scripts/events.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "tw-core/flags/builtin.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::commands {

namespace {

namespace json = core::json;
using core::CommandResult;

}  // namespace

// The range check must come before the narrowing cast: 65539 would otherwise wrap to 3 and return
// the place of npc/3. A list that could not be had also gives none.
std::optional<std::string> place_name_of_pack(std::uint32_t pack) {
  const auto places = core::flags::builtin_place_names();
  if (!places || pack > 0xFFFF) return std::nullopt;
  const auto it = places->find(static_cast<std::uint16_t>(pack));
  if (it == places->end()) return std::nullopt;
  return it->second;
}

CommandResult<mcp::ToolOutput> list_event_packs_tool(dispatch::App& app, const json::Value&) {
  state::AppState& files = *app.states.find<state::AppState>();
  EventsCache& cache = *app.states.find<EventsCache>();
  // The connection's own thread does the pass when the cache misses.
  auto snapshot = events_snapshot(files, cache, [](const SnapshotJob& job) { return job(); });
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  json::Array rows;
  for (const PackEntry& entry : (*snapshot)->packs) {
    json::Object row;
    row.insert_or_assign("pack", json::Value(entry.index));
    row.insert_or_assign("id", json::Value(entry.id));
    row.insert_or_assign("place", json::to_value(place_name_of_pack(entry.index)));
    row.insert_or_assign("changed", json::Value(entry.staged));
    // From here on a key is left out when it has no value, unlike `place`, which is written as
    // null. A reader tells a readable pack from a failed one by whether `actors` or `error` is
    // present.
    if (entry.alias_of) row.insert_or_assign("aliasOf", json::Value(*entry.alias_of));
    if (entry.summary) {
      row.insert_or_assign("actors", json::Value(entry.summary->actors));
      row.insert_or_assign("lines", json::Value(entry.summary->lines));
      row.insert_or_assign("speakers", json::to_value(entry.summary->speakers));
      row.insert_or_assign("chunks", json::to_value(entry.summary->chunks));
      row.insert_or_assign("doors", json::Value(entry.summary->doors));
    }
    if (entry.error) row.insert_or_assign("error", json::Value(*entry.error));
    rows.push_back(json::Value(std::move(row)));
  }
  return mcp::ToolOutput(json::Value(std::move(rows)));
}

// Arguments are read before the pack, so malformed ones are refused as BAD_ARGUMENTS even with no
// disc open.
CommandResult<mcp::ToolOutput> get_pack_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::GetPackArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto layout = events_pack(*app.states.find<state::AppState>(), args->pack, false);
  if (!layout) return std::unexpected(std::move(layout.error()));
  json::Array programs;
  for (const core::script::ProgramRow& program : layout->programs) {
    json::Object p;
    // Padded to at least four hex digits: entry 0x1A4 becomes "0x01A4".
    p.insert_or_assign("entry", json::Value(fmt::format("0x{:04X}", program.entry)));
    p.insert_or_assign("ops", json::Value(program.instrs.size()));
    p.insert_or_assign("error", program.error ? json::Value(*program.error) : json::Value(nullptr));
    programs.push_back(json::Value(std::move(p)));
  }
  // The instruction lists, the text pool and the gaps stay with the page.
  layout->programs.clear();
  // Clearing comes after the short rows are built, which need the instruction counts, and before
  // the conversion to JSON, which would otherwise write out every instruction.
  layout->pool.clear();
  layout->gaps.clear();
  json::Value reply = json::to_value(*layout);
  json::Object& o = *reply.as_object();
  json::Object out;
  // Emptied lists would still appear as empty arrays, so their keys are dropped here. `o` refers
  // into `reply`, which must outlive this loop.
  for (const auto& [key, value] : o) {
    if (key != "pool" && key != "gaps") out.insert_or_assign(key, value);
  }
  // Has to follow the loop, which copies the layout's now empty `programs`; this replaces it with
  // the short rows.
  out.insert_or_assign("programs", json::Value(std::move(programs)));
  out.insert_or_assign("place", json::to_value(place_name_of_pack(args->pack)));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

void register_pack_tools() {
  mcp::set_tool_body("list_event_packs", &list_event_packs_tool);
  mcp::set_tool_body("get_pack", &get_pack_tool);
}

}  // namespace tw::editor::commands
