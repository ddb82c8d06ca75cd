/*
 * Runs the attach functions against fake emulators whose answers come from a FakeGame that the
 * tests change between calls. The tests go from parsing a reply, through the game check and the
 * address lookup with its cache, to a connection that outlives failures and ends with its process.
 * The address cache belongs to the whole process, so the lookup test clears its port's entry
 * before it counts requests.
 */
#include "editor/redux/attach.hpp"

#include <gtest/gtest.h>

#include <csignal>

#include "editor/redux/testing/fake_redux.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/process_exit.hpp"

namespace tw::editor::redux {
namespace {

using core::release::ReleaseId;
using testing::FakeGame;
using testing::FakeRedux;
using testing::game_handler;

// Gives the requests in the order the fake holds them, as method and target. The list grows
// through a test, so later checks compare its size with an earlier count.
std::vector<std::string> attach_targets(FakeRedux& fake) {
  std::vector<std::string> out;
  for (const auto& r : fake.requests()) out.push_back(r.method + " " + r.target);
  return out;
}


TEST(ReduxAttachTest, ReadsTheFieldStatesChunk) {
  struct Case {
    const char* reply;
    bool on_field;
    std::uint32_t chunk;
  };
  // The first reply is varied one part at a time. A zero flag or a different last number keeps
  // chunk 39 but clears the flag, and leaving out the last three numbers still reads. Three slots
  // or five flags don't parse, which gives (false, 0), unlike the 600 case, which parses and keeps
  // its number.
  const Case cases[] = {
      {"39 36,37,38,39 1,1,1,1 0 0 1", true, 39},
      {"39 36,37,38,39 1,1,1,0 0 0 1", false, 39},
      {"39 36,37,38,39 1,1,1,1 0 0 2", false, 39},
      {"39 36,37,38,39 1,1,1,1", true, 39},
      {"600 600,37,38,39 1,1,1,1 0 0 1", false, 600},
      {"39 36,37,39 1,1,1,1", false, 0},
      {"39 36,37,38,39 1,1,1,1,1", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(field_current_chunk(c.reply), std::make_pair(c.on_field, c.chunk));
  }
  EXPECT_EQ(redux_address(0x801CE800), "0x801CE800");
  // Seven digits wouldn't fill the eight of a 32-bit address, and here six are expected, with no
  // zeros put in front.
  EXPECT_EQ(redux_address(0x1CE800), "0x1CE800");
  // The address is above 2147483647, the largest signed 32-bit value, so it has to stay unsigned.
  EXPECT_EQ(0x801CE800u, 2149378048u);
}

TEST(ReduxAttachTest, TheGameCheckNamesWhatRuns) {
  // The handler reads this object at later requests, so it is declared before the fake and
  // outlives it.
  FakeGame game;
  FakeRedux fake(game_handler(game));
  struct Case {
    const char* name;
    std::string id;
    std::string label;
    std::optional<std::string> field;
    ReleaseId release;
    core::CommandResult<EmuStatus> expected;
  };
  // The expected statuses hold the port, so the fake must be up before the table is built.
  const Port p = fake.port();
  // The successful cases separate three states: on a map with a chunk, script answering but no
  // chunk, and no script at all. The failing ones cover an empty label, which reads as no disc,
  // and a serial of another release in either direction.
  const Case cases[] = {
      {"on a field map", "SLUS00811", "GC", "39 36,37,38,39 1,1,1,1 0 0 1", ReleaseId::Usa,
       EmuStatus{p, true, true, 39u, false}},
      {"loading", "SLUS00811", "GC", "39 36,37,38,39 1,1,1,0 0 0 1", ReleaseId::Usa,
       EmuStatus{p, true, true, std::nullopt, false}},
      {"no script", "SLUS00811", "GC", std::nullopt, ReleaseId::Usa, EmuStatus{p, true, false, std::nullopt, false}},
      {"the European release", "SLES01793", "GC", std::nullopt, ReleaseId::Eu,
       EmuStatus{p, true, false, std::nullopt, false}},
      {"no disc", "", "", std::nullopt, ReleaseId::Usa,
       std::unexpected(core::CommandError{"EMU_WRONG_DISC",
                                          "PCSX-Redux has no disc loaded, not Guardian's Crusade (USA)."})},
      {"another release", "SLES01793", "GUARDIANS", std::nullopt, ReleaseId::Usa,
       std::unexpected(core::CommandError{
           "EMU_WRONG_DISC", "PCSX-Redux has GUARDIANS (SLES01793) loaded, not Guardian's Crusade (USA)."})},
      {"another game for Japan", "SLUS00811", "GC", std::nullopt, ReleaseId::Jp,
       std::unexpected(
           core::CommandError{"EMU_WRONG_DISC", "PCSX-Redux has GC (SLUS00811) loaded, not Knight & Baby (Japan)."})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The fields change together under the lock, which is released before the check sends its
      // requests.
      const std::lock_guard lock(game.mutex);
      game.id = c.id;
      game.label = c.label;
      game.field = c.field;
    }
    EXPECT_EQ(check_redux_game(p, c.release), c.expected);
  }
  const auto gone = check_redux_game(testing::unused_loopback_port(), ReleaseId::Usa);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code, "EMU_UNREACHABLE");
  // Only the start is compared, as the rest is the connection error's own text.
  EXPECT_TRUE(gone.error().message.starts_with("PCSX-Redux didn't answer: ")) << gone.error().message;
}

TEST(ReduxAttachTest, AddressesComeFromTheRunningDiscOncePerPort) {
  const auto jp = core::testing::DiscBuilder(ReleaseId::Jp).build();
  FakeGame game;
  game.files.emplace_back("SLPS_015.31;1", jp.exe);
  FakeRedux fake(game_handler(game));
  const Port port = fake.port();
  // An earlier test may have used the same port number, and its cached entry would hide the
  // requests counted below.
  forget_redux_addresses(port);

  // The expected addresses come straight from the built executable, without the emulator in
  // between.
  const auto expected = core::savestate::game_addresses_for_layout(core::layout::find_exe_layout(jp.exe).get());
  EXPECT_EQ(redux_lua_query(port), expected);
  // This query finds the addresses in the cache, so it adds a single request, the tw_field one.
  ASSERT_TRUE(read_field_state(port).has_value());
  // The USA and Europe names aren't on this disc, so both are asked in vain before the Japanese
  // one reads: three file requests and one handler request.
  const std::vector<std::string> asked = {
      "GET /api/v1/cd/files?filename=SLUS_008.11;1",
      "GET /api/v1/cd/files?filename=SLES_017.93;1",
      "GET /api/v1/cd/files?filename=SLPS_015.31;1",
      "GET /api/v1/lua/tw_field?slots=" + redux_address(expected.chunk_slots),
  };
  EXPECT_EQ(attach_targets(fake), asked);

  // A disc that answers no boot file: the editor's own addresses, asked
  // again at each query until one reads.
  forget_redux_addresses(port);
  {
    const std::lock_guard lock(game.mutex);
    game.files.clear();
  }
  EXPECT_EQ(redux_lua_query(port), core::savestate::current_game_addresses());
  EXPECT_EQ(redux_lua_query(port), core::savestate::current_game_addresses());
  // Two queries ask three names each, as the fallback isn't cached: 4 + 6 = 10 requests so far.
  EXPECT_EQ(attach_targets(fake).size(), asked.size() + 6);
  // A boot file that doesn't parse counts as none.
  {
    const std::lock_guard lock(game.mutex);
    game.files.emplace_back("SLUS_008.11;1", core::Bytes{'n', 'o'});
  }
  EXPECT_EQ(redux_lua_query(port), core::savestate::current_game_addresses());
  // One more request, not three: the USA name answers with two bytes that don't parse, and the
  // search stops there.
  EXPECT_EQ(attach_targets(fake).size(), asked.size() + 7);
  forget_redux_addresses(port);
}

TEST(ReduxAttachTest, ConnectStatusAndAnExitedLaunch) {
  // No disc is opened in this state, so the checks below ask for the USA release.
  state::AppState app;
  Launcher launcher;
  EmuConnection connection;
  FakeGame game;
  FakeRedux fake(game_handler(game));
  // Both fakes serve the same game, so only their ports tell them apart.
  FakeRedux other(game_handler(game));

  // Not being attached is a success with an empty value, not an error.
  EXPECT_EQ(redux_status(app, launcher, connection).value(), std::nullopt);
  const auto attached = connect_redux(app, launcher, connection, other.port());
  ASSERT_TRUE(attached.has_value());
  EXPECT_FALSE(attached->launched);
  EXPECT_EQ(connected_redux_port(connection), other.port());

  // A failed connect keeps the earlier attachment.
  EXPECT_EQ(connect_redux(app, launcher, connection, testing::unused_loopback_port()).error().code, "EMU_UNREACHABLE");
  EXPECT_EQ(connected_redux_port(connection), other.port());

  // The launched one on `fake`'s port.
  auto child = core::platform::ChildProcess::spawn("/bin/sleep", {.args = {"600"}});
  ASSERT_TRUE(child.has_value());
  // Taken now because the child is moved into the launcher below, and the signal needs its pid
  // later.
  const pid_t pid = child->pid();
  // The sleeping process only has to be alive; the answers on this port come from the fake.
  store_launched_redux(launcher, LaunchedRedux{std::move(*child), "/games/gc.bin", "/nonexistent/log", fake.port(), false});
  EXPECT_TRUE(connect_redux(app, launcher, connection, fake.port())->launched);
  EXPECT_TRUE((*redux_status(app, launcher, connection))->launched);
  forget_redux_connection(connection);
  // Detaching drops the connection but not the launched process, which the launcher still holds.
  EXPECT_EQ(launched_port(launcher), fake.port());
  // The launched process is still alive here, but on another port, so this emulator doesn't count
  // as launched.
  EXPECT_FALSE(connect_redux(app, launcher, connection, other.port())->launched);
  // Attaches to the launched port again, since an exit is reported only for the port in use.
  EXPECT_TRUE(connect_redux(app, launcher, connection, fake.port())->launched);

  // The user closes it: the next status says how it ended and detaches.
  ::kill(pid, SIGKILL);
  // Without the wait, the status could run before the process has ended and still find it alive.
  ASSERT_TRUE(core::testing::wait_until_ended(pid));
  // The fake still answers on this port, so the error comes from the ended process and not from a
  // failed request.
  const auto status = redux_status(app, launcher, connection);
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error(),
            (core::CommandError{"EMU_EXITED", "PCSX-Redux exited (exit code: none, signal 9)."}));
  // The exit is told once; the call before dropped the connection, so this one finds nothing
  // attached.
  EXPECT_EQ(redux_status(app, launcher, connection).value(), std::nullopt);
}

}  // namespace
}  // namespace tw::editor::redux
