#include "editor/redux/push.hpp"

#include <gtest/gtest.h>

#include "editor/redux/testing/fake_redux.hpp"

namespace tw::editor::redux {
namespace {

// A plan of one chunk, as planning makes it, for the sending stage alone.
PushPlan chunk_plan(Port port) {
  PushPlan plan;
  plan.port = port;
  plan.reload = true;
  plan.items.push_back({PushedFile{"chunk/39", 1000, 125, true}, core::Bytes(125 * 2048, 0x39)});
  return plan;
}

TEST(ReduxPushTest, SendingFailuresKeepWhatWasSent) {
  testing::FakeGame game;
  game.warp_arrives = false;
  testing::FakeRedux fake(testing::game_handler(game));
  const LiveWaits quick{.step = std::chrono::milliseconds(10), .busy = std::chrono::milliseconds(200),
                        .arrival = std::chrono::milliseconds(200)};
  // The game never re-enters its chunk: the files stay pushed, and the
  // sentence says when the game reads them.
  auto sent = send_push(chunk_plan(fake.port()), quick);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), (core::CommandError{"EMU_RELOAD_TIMEOUT",
                                              "The files were pushed, but the game didn't re-enter chunk 39. It reads "
                                              "them the next time it loads the chunk."}));
  {
    const std::lock_guard lock(game.mutex);
    EXPECT_EQ(game.patches.size(), 2u);
  }

  // Another game is never written to.
  {
    const std::lock_guard lock(game.mutex);
    game.id = "SLES01234";
    game.patches.clear();
  }
  sent = send_push(chunk_plan(fake.port()), quick);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().code, "EMU_WRONG_DISC");
  EXPECT_TRUE(game.patches.empty());

  // A refused patch fails the push.
  testing::FakeGame ours;
  const auto serve = testing::game_handler(ours);
  testing::FakeRedux refusing([&](const testing::FakeRequest& r) {
    return r.target.starts_with("/api/v1/cd/patch") ? testing::http_reply(500, "no") : serve(r);
  });
  sent = send_push(chunk_plan(refusing.port()), quick);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().code, "EMU_UNREACHABLE");
}

}  // namespace
}  // namespace tw::editor::redux
