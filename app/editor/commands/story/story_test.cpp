/*
 * Checks story_graph_body with a runner that calls the job at once on the test's own thread, so no
 * pool is needed. One case has no disc; the other lays staged packs over a built disc.
 */
#include "editor/commands/story/story.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::editor::commands {
namespace {

namespace ct = core::testing;
using core::Bytes;

core::CommandResult<core::story::StoryGraph> graph(state::AppState& app) {
  return story_graph_body(app, [](const StoryJob& job) { return core::CommandResult<core::story::StoryGraph>(job()); });
}

TEST(StoryCommand, WithoutADiscNoDisc) {
  state::AppState app;
  auto g = graph(app);
  ASSERT_FALSE(g.has_value());
  EXPECT_EQ(g.error(), (core::CommandError{"NO_DISC", "No disc is open."}));
}

TEST(StoryCommand, ThePacksAsTheProjectHasThemWithoutPack17AndAddedActorsMarked) {
  ct::place_tables_by_builtin_layouts();
  state::AppState app;
  app.set_disc(ct::open_built_disc(ct::DiscBuilder().file("npc/6", ct::silent_story_pack(1)).file("npc/17", ct::silent_story_pack(1)).build()));
  app.replace_overlay({{"npc/6", std::make_shared<const Bytes>(ct::silent_story_pack(2))},
                       {"npc/17", std::make_shared<const Bytes>(ct::silent_story_pack(2))}});
  auto g = graph(app);
  ASSERT_TRUE(g.has_value()) << g.error().message;
  std::vector<std::pair<std::string, bool>> pages;
  for (const auto& p : g->pages) pages.emplace_back(p.id, p.added);
  EXPECT_EQ(pages, (std::vector<std::pair<std::string, bool>>{{"6.2", false}, {"6.3", true}}));
}

}  // namespace
}  // namespace tw::editor::commands
