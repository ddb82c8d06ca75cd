#pragma once
// The agents' story tools over the Story screen's graph and the Flags page's
// index:
//
//   get_story    the places with their page counts, or one place's pages in
//                story order with the links touching them
//   get_page     one page in full: its start, its flow of nodes, its links
//   story_uses   every flow node that touches a line, flag, item, chunk,
//                battle, shop or sound
//   find_flags   the built-in flag meanings by words or number, and every
//                site of one flag in the events index
//
// The first three answer from a StoryContext: the story_graph body's graph,
// kept in StoryCache per open disc, base and overlay stamp, with the names
// of flags and items. Handed to the agent server by register_story_tools.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/flags/builtin.hpp"
#include "tw-core/flags/catalogue.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/story/graph.hpp"

namespace tw::editor::commands {

using SharedStoryGraph = std::shared_ptr<const core::story::StoryGraph>;

// The managed state: the last graph built, and what it was built from.
struct StoryCache {
  struct Entry {
    std::weak_ptr<const core::fs::OpenDisc> disc;
    state::BaseHandle base;
    std::uint64_t stamp = 0;
    std::uint32_t flag_count = 0;
    SharedStoryGraph graph;
  };
  struct Slot {
    std::optional<Entry> entry;
    std::uint64_t built = 0;  // graphs built, for tests
  };
  state::NamedMutex<Slot> slot{"story cache"};
};

struct StoryContext {
  SharedStoryGraph graph;
  std::shared_ptr<const core::engine::EngineProfile> profile;
  std::map<std::uint16_t, std::string> item_names;  // items, then toys under 1000 + n
  std::shared_ptr<const core::flags::FlagMeanings> meanings;
  std::map<core::flags::FlagKey, std::string, core::flags::FlagKeyOrder> names;  // the project's catalogue
  core::flags::CatalogueBase catalogue_base = core::flags::CatalogueBase::Retail;
};

// The graph (cached while the disc, base, flag count and overlay stamp are
// the same; else built on the blocking pool), the project's catalogue names,
// the project's item and toy names (none when the tables can't be had), the
// built-in meanings and the engine profile. NO_DISC; JOB_PANICKED.
core::CommandResult<StoryContext> build_story_context(dispatch::App& app);

// The catalogue's name, or the built-in one when the catalogue starts from
// the retail names or the flag is reserved by the engine; a pack's own name
// before the whole game's.
std::optional<std::string> flag_name(const StoryContext& ctx, std::uint16_t flag, std::optional<std::uint16_t> pack);
// The name, else "item N" below 1000 and "toy N" (id - 1000) from there.
std::string item_name(const StoryContext& ctx, std::uint16_t id);
// A page's one-line title.
std::string story_node_summary(const StoryContext& ctx, const core::story::StoryPage& page);

core::json::Value flag_json(const StoryContext& ctx, std::uint16_t flag, std::optional<std::uint16_t> pack);
core::json::Value story_page_json(const StoryContext& ctx, const core::story::StoryPage& page);
core::json::Value story_link_json(const StoryContext& ctx, const core::story::StoryLink& link);

core::CommandResult<mcp::ToolOutput> get_story_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> get_page_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> story_uses_tool(dispatch::App& app, const core::json::Value& arguments);
core::CommandResult<mcp::ToolOutput> find_flags_tool(dispatch::App& app, const core::json::Value& arguments);

void register_story_tools();

}  // namespace tw::editor::commands
