/*
 * Answers the agents' calls about areas: each body reads its JSON arguments into a typed record,
 * runs one of the world editor's functions and builds a JSON reply from the result. A failure at
 * either step goes back to the caller as it came, with no partial reply. The two reading tools
 * work from the world cache under the story flags given, while the five editing tools add a
 * summary of the project after the change. The editor's state is looked up in the app on each
 * call, so the bodies keep nothing between calls. They can be reached by name once the
 * registration at the end has run.
 */
#include "editor/commands/world/area_tools.hpp"

#include <map>
#include <string>
#include <utility>

#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/npc.hpp"
#include "editor/commands/scripts/pack_tools.hpp"
#include "editor/commands/world/world.hpp"
#include "editor/dispatch/call_context.hpp"
#include "editor/state/new_areas.hpp"
#include "editor/commands/world/doors.hpp"
#include "editor/commands/world/new_area.hpp"
#include "editor/mcp/filters.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "editor/world/pack_views.hpp"
#include "editor/world/world_cache.hpp"

namespace tw::editor::commands {

namespace json = core::json;

namespace {

// The result of the lookup is dereferenced unchecked, so the app must hold an AppState before a
// tool runs. The WorldCache lookups below rest on the same rule.
state::AppState& area_tool_state(dispatch::App& app) { return *app.states.find<state::AppState>(); }

// Shared by the link and remove tools, so both answer with the same two keys: the packs the edit
// reports and the project summary.
json::Value door_tool_reply(const DoorEditReply& reply) {
  json::Object out;
  json::Array packs;
  for (std::uint32_t pack : reply.packs) packs.emplace_back(pack);
  out.insert_or_assign("packs", std::move(packs));
  out.insert_or_assign("project", mcp::project_summary_json(reply.project));
  return out;
}

// The ranges make 324 overworld chunks and 200 interiors, 524 in all. A project's new areas lie
// past that end, which is why the reply lists them under a key of their own.
constexpr std::string_view kAreasNote = "Chunks 0\u2013323 are overworld, 324\u2013523 interiors. doors = active door records on that chunk.";

}  // namespace

// Turns the per-chunk contents around into one row per pack, then narrows the rows by the exact
// pack number and by the text query.
core::CommandResult<mcp::ToolOutput> list_areas_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<ListAreasArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = area_tool_state(app);
  // world_contents expects the context of a page call, which a tool call doesn't have, so one is
  // made for it under that command's name.
  dispatch::CallContext ctx = dispatch::inner_call_context(app, "world_contents");
  auto contents = world_contents(ctx, files, *app.states.find<world::WorldCache>(), args->flags);
  if (!contents) return std::unexpected(std::move(contents.error()));

  // Counted over all the chunks before either filter, so asking for one pack doesn't change the
  // number.
  std::uint32_t unserved = 0;
  std::map<std::uint32_t, std::vector<std::uint32_t>> served;  // pack: its chunks
  for (std::uint32_t chunk = 0; chunk < contents->size(); ++chunk) {
    // With chunks 3 and 5 served by pack 12 and chunk 4 by none, served[12] becomes {3, 5} and the
    // count goes up by one. The index is the chunk number, so each list comes out in rising order.
    if (const auto pack = (*contents)[chunk].pack) {
      served[*pack].push_back(chunk);
    } else {
      ++unserved;
    }
  }
  std::vector<mcp::AreaRow> rows;
  // Chunk lists are moved out of the map here, so `served` must not be read after this loop. A
  // pack number that serves nothing gives an empty list of places, not an error.
  for (auto& [pack, chunks] : served) {
    if (!args->pack || *args->pack == pack) rows.push_back({pack, place_name_of_pack(pack), std::move(chunks)});
  }
  json::Array places;
  for (const mcp::AreaRow& row : mcp::filter_area_rows(std::move(rows), args->query)) {
    json::Array chunks;
    for (const std::uint32_t chunk : row.chunks) {
      json::Object entry;
      entry.insert_or_assign("chunk", chunk);
      // The rows carry only chunk numbers, so the doors are looked up again in `contents`, which
      // has to stay intact until here.
      entry.insert_or_assign("doors", json::to_value((*contents)[chunk].doors));
      chunks.push_back(std::move(entry));
    }
    json::Object o;
    o.insert_or_assign("pack", row.pack);
    o.insert_or_assign("place", json::to_value(row.place));
    o.insert_or_assign("chunks", std::move(chunks));
    places.push_back(std::move(o));
  }
  // Neither the query nor the pack filter applies to the new areas.
  json::Array new_areas;
  for (std::uint32_t id : state::list_new_areas(files)) new_areas.emplace_back(id);
  json::Object out;
  out.insert_or_assign("places", std::move(places));
  out.insert_or_assign("unservedChunks", unserved);
  out.insert_or_assign("newAreas", std::move(new_areas));
  out.insert_or_assign("note", std::string(kAreasNote));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// Finds the pack that serves the chunk, builds the roster from it, reads the triggers and joins
// the two in one reply.
core::CommandResult<mcp::ToolOutput> get_area_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<GetAreaArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  state::AppState& files = area_tool_state(app);
  const state::DiscHandle disc = files.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Absent flags count as an empty list for choosing the pack and for the roster. The trigger call
  // below gets the optional itself, so there absent and empty stay distinct.
  const std::vector<std::uint16_t> flags = args->flags.value_or(std::vector<std::uint16_t>{});
  world::WorldCache& cache = *app.states.find<world::WorldCache>();
  // The pack that serves the chunk, from the world index the trigger view
  // reads too rather than from ovr/2 read anew; a sandbox's own packs are
  // the roster's to find.
  std::optional<std::uint16_t> pack;
  // Together with `pack` this tells three cases apart: a pack was found, the index has none for
  // the chunk, or a sandbox is open and nothing was looked up. In the last case the roster is
  // built with no pack given.
  bool unserved = false;
  if (files.sandbox() == nullptr) {
    const auto entry = cache.entry(files, disc);
    const world::FlagSet set(flags.begin(), flags.end());
    const auto served = world::view_pack_for_chunk(*entry, *world::cached_world_index(*entry), args->chunk, set);
    if (served) pack = static_cast<std::uint16_t>(*served);
    unserved = !served;
  }
  // The agent's connection has a thread of its own: the roster and the
  // triggers are read on it rather than handed to the blocking pool and
  // waited for.
  core::CommandResult<RosterReply> roster = unserved ? unserved_chunk_roster(files, disc, args->chunk, flags)
                                                    : build_chunk_roster(files, args->chunk, flags, pack);
  if (!roster) return std::unexpected(std::move(roster.error()));
  auto triggers = area_triggers(files, cache, args->chunk, args->flags, std::nullopt);
  if (!triggers) return std::unexpected(std::move(triggers.error()));

  // Only the actors that stand on this chunk.
  std::erase_if(roster->actors, [&](const core::npc::ActorInfo& actor) { return actor.home != args->chunk; });
  // The actors must be filtered before this point, as the roster is turned into JSON as it stands.
  json::Object out;
  out.insert_or_assign("chunk", args->chunk);
  // A roster without a pack has no place to name.
  out.insert_or_assign("place", json::to_value(roster->pack.and_then(place_name_of_pack)));
  out.insert_or_assign("roster", json::to_value(*roster));
  out.insert_or_assign("triggers", json::to_value(*triggers));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// `from` is passed on as given, absent included, and the reply carries the number of the chunk
// that was made.
core::CommandResult<mcp::ToolOutput> new_area_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<NewAreaArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto made = edits_new_area_run(area_tool_state(app), args->from);
  if (!made) return std::unexpected(std::move(made.error()));
  json::Object out;
  out.insert_or_assign("chunk", made->chunk);
  out.insert_or_assign("project", mcp::project_summary_json(made->project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

core::CommandResult<mcp::ToolOutput> link_door_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<LinkDoorArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Both packs and the executable land in one write, or nothing does.
  auto linked = door_link(area_tool_state(app), args->from, args->to, args->flags);
  if (!linked) return std::unexpected(std::move(linked.error()));
  return mcp::ToolOutput(door_tool_reply(linked->link));
}

core::CommandResult<mcp::ToolOutput> remove_door_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<RemoveDoorArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Only an explicit false keeps the door on the other side.
  auto removed = door_remove(area_tool_state(app), args->pack, args->index, args->partner.value_or(true));
  if (!removed) return std::unexpected(std::move(removed.error()));
  return mcp::ToolOutput(door_tool_reply(*removed));
}

core::CommandResult<mcp::ToolOutput> add_actor_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<AddActorArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // Filled by position, and chunk, from, col and row share one type in the arguments, so a swapped
  // pair would still compile. A missing direction becomes 0, while missing flags and character
  // stay absent for add_actor to deal with.
  const ActorAdd add{args->chunk, args->from, args->col, args->row, args->dir.value_or(0), args->flags, args->character};
  auto added = add_actor(area_tool_state(app), *app.states.find<world::WorldCache>(), add);
  if (!added) return std::unexpected(std::move(added.error()));
  json::Object out;
  out.insert_or_assign("pack", added->pack);
  // Without a slot the key is still written, as null, so a reader can count on finding it.
  out.insert_or_assign("slot", added->slot ? json::Value(*added->slot) : json::Value(nullptr));
  out.insert_or_assign("project", mcp::project_summary_json(added->project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

core::CommandResult<mcp::ToolOutput> remove_actor_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<RemoveActorArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto removed = remove_added_actor(area_tool_state(app), args->pack, args->slot);
  if (!removed) return std::unexpected(std::move(removed.error()));
  json::Object out;
  out.insert_or_assign("pack", removed->pack);
  out.insert_or_assign("project", mcp::project_summary_json(removed->project));
  return mcp::ToolOutput(json::Value(std::move(out)));
}

// Ties each tool name to its body. The bodies are plain functions that get the app as an argument,
// so this needs no state to be set up first.
void register_area_tools() {
  mcp::set_tool_body("list_areas", &list_areas_tool);
  mcp::set_tool_body("get_area", &get_area_tool);
  mcp::set_tool_body("new_area", &new_area_tool);
  mcp::set_tool_body("link_door", &link_door_tool);
  mcp::set_tool_body("remove_door", &remove_door_tool);
  mcp::set_tool_body("add_actor", &add_actor_tool);
  mcp::set_tool_body("remove_actor", &remove_actor_tool);
}

}  // namespace tw::editor::commands
