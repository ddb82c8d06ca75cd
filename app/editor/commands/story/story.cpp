/*
 * Gathers the project's copy of each event pack, with the actor count of its reference copy, and
 * builds the story graph from them. The files are read on the calling task; only the building is
 * handed to the runner, which the registered command sends to the blocking pool.
 */
#include "editor/commands/story/story.hpp"

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "editor/commands/common/errors.hpp"
#include "editor/state/base_read.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/npc/pack_header.hpp"

namespace tw::editor::commands {

namespace {

namespace story = core::story;

constexpr std::uint16_t kLastStoryPack = 49;
constexpr std::uint16_t kSkippedPack = 17;  // no event pack of its own

}  // namespace

core::CommandResult<story::StoryGraph> story_graph_body(state::AppState& app, const StoryRunner& run) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  std::vector<core::Bytes> bytes;
  std::vector<story::StoryPackInput> inputs;
  for (std::uint16_t pack = 0; pack <= kLastStoryPack; ++pack) {
    if (pack == kSkippedPack) continue;
    const std::string id = "npc/" + std::to_string(pack);
    auto shown = app.read_file_overlay_first(*disc, id);
    if (!shown) continue;
    // Stays at the largest value when the reference copy can't be read or parsed, since 0 would be
    // a real count. The pack is kept either way.
    std::uint64_t base_actors = std::numeric_limits<std::uint64_t>::max();
    if (auto reference = state::read_file_via_base(app, *disc, id)) {
      if (auto header = core::npc::parse_npc_pack_header(*reference)) base_actors = header->actors.size();
    }
    bytes.push_back(std::move(*shown));
    inputs.push_back({{}, base_actors, pack, {}});
  }
  // Done once `bytes` has stopped growing. Both vectors skip the same packs, so an index fits both
  // but isn't the pack number: pack 18 is at 17 at most.
  for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].bytes = bytes[i];
  // The job refers to local vectors, so `run` must finish it before returning.
  return run([&] { return story::build_story_graph(inputs); });
}

namespace {

core::CommandResult<story::StoryGraph> story_graph(dispatch::CallContext& ctx, state::AppState& app) {
  return story_graph_body(app, [&](const StoryJob& job) { return ctx.blocking(job); });
}

}  // namespace

void register_story_commands(dispatch::CommandTable& table) {
  table.add_async("story_graph", &story_graph, dispatch::state<state::AppState>("state"));
}

}  // namespace tw::editor::commands
