#include "tw-emu/move_machine.hpp"

#include <gtest/gtest.h>

#include "editor/commands/play/fake_game_testing.hpp"

namespace tw::editor::commands {
namespace {

// The fake game moved from the session's host into a second tw-emu-host:
// the chunk it stood on, the Knight and the frame count go with it.
class MoveOnFakeGame : public testing::FakeGame {};

TEST_F(MoveOnFakeGame, MovesIntoAnotherHost) {
  SKIP_WITHOUT_FAKE_GAME(start_on_field());
#ifdef TW_EMU_HOST_PROGRAM
  ASSERT_EQ(call("inproc_warp", R"({"chunk":79})").kind, Answer::Kind::Resolve);
  poke(0x80146600, {9, 0, 8, 0, 7, 0});
  const RunningSession game = running();
  auto other = emu::start_emu_host(TW_EMU_HOST_PROGRAM, {}, [](emu::HostEvent&&) {});
  ASSERT_TRUE(other) << other.error();
  emu::MoveBoot boot{game.session->disc_path.string(), game.session->sectors, {}};
  auto moved = emu::move_machine(game.host, *other, std::move(boot), emu::MoveSettings{0.5f, 0, true, true});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_GT(*moved, 0u);
  auto read = emu::read_field_state(*other, 0x801CE800);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->state.cur, 79);
  EXPECT_EQ(other->read_range(0x80146600, 6), (protocol::Bytes{9, 0, 8, 0, 7, 0}));
  // The moved game runs on: its frame count grows.
  const auto frame = [&] {
    auto b = other->read_range(testing::kFakeGameFrame, 4);
    return b ? (*b)[0] | ((*b)[1] << 8) | ((*b)[2] << 16) : 0;
  };
  const int first = frame();
  EXPECT_TRUE(wait_for([&] { return frame() > first; }));
  (void)other->stop_host();
#endif
}

}  // namespace
}  // namespace tw::editor::commands
