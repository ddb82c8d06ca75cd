/*
 * Exercises the launcher and connection records with real child processes, /bin/sleep standing in
 * for the emulator and a fake web server answering the quit request. The process tests store or
 * build a record, end the child by a signal, by the quit handler or by the kill, then check what
 * the record, the last exit text or the attached port holds. The sleeps last 600 seconds, so a
 * child that ends sooner was ended by the test.
 */
#include "editor/redux/records.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "editor/redux/testing/fake_redux.hpp"
#include "tw-core/testing/process_exit.hpp"

namespace tw::editor::redux {
namespace {

using testing::FakeRedux;
using testing::FakeRequest;
using testing::http_reply;
namespace fsys = std::filesystem;

// The process id in the name keeps test runs going on at the same time out of each other's folder.
fsys::path records_temp_folder() {
  const auto dir = fsys::temp_directory_path() / ("tw-redux-records-" + std::to_string(::getpid()));
  fsys::create_directories(dir);
  return dir;
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before a test
// reads the log.
void write_log(const fsys::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

LaunchedRedux launched_program(const std::string& program, std::vector<std::string> args, Port port,
                               fsys::path log) {
  auto child = core::platform::ChildProcess::spawn(program, {.args = std::move(args)});
  // Thrown out of a test body, this fails that test instead of going on without a child.
  if (!child) throw std::runtime_error(child.error());
  return LaunchedRedux{std::move(*child), "/games/gc.bin", std::move(log), port, true};
}

TEST(ReduxRecordsTest, ExitTextKeepsTheLogsLastSixLines) {
  const auto dir = records_temp_folder();
  struct Case {
    const char* name;
    std::optional<std::string> log;  // none: no log file
    core::platform::ChildExit exit;
    std::string text;
  };
  // In the eight-line case the blank lines go first, leaving 1 to 8; 8 - 6 = 2 is the first index
  // kept, so the tail starts at 3. The blank and non-UTF-8 logs give an empty tail and so the
  // short sentence with a full stop.
  const Case cases[] = {
      {"no log", std::nullopt, {3, std::nullopt}, "PCSX-Redux exited (exit code: 3)."},
      {"blank log", "\n  \n\t\n", {0, std::nullopt}, "PCSX-Redux exited (exit code: 0)."},
      {"eight lines", "1\n2  \n\n3\n4\t\n5\n\n6\n7\n8   \n", {1, std::nullopt},
       "PCSX-Redux exited (exit code: 1):\n3\n4\n5\n6\n7\n8"},
      {"crlf", "gpu lost\r\nbye\r\n", {2, std::nullopt}, "PCSX-Redux exited (exit code: 2):\ngpu lost\nbye"},
      {"not utf-8", "a\xff\n", {2, std::nullopt}, "PCSX-Redux exited (exit code: 2)."},
      {"a signal", "killed\n", {std::nullopt, 9}, "PCSX-Redux exited (exit code: none, signal 9):\nkilled"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto log = dir / "redux-output.log";
    // Takes away the log of the case before, so a case without one really finds no file.
    fsys::remove(log);
    if (c.log) write_log(log, *c.log);
    EXPECT_EQ(redux_exit_text(c.exit, log), c.text);
  }
  fsys::remove_all(dir);
}

TEST(ReduxRecordsTest, AReapNoticesAnEndedProgramAndKeepsHowItEnded) {
  const auto dir = records_temp_folder();
  write_log(dir / "out.log", "loading\nbios missing\n");
  Launcher launcher;
  EXPECT_EQ(reap_launched_redux(launcher), std::nullopt);
  EXPECT_EQ(read_last_exit(launcher), std::nullopt);

  store_launched_redux(launcher, launched_program("/bin/sleep", {"600"}, 4370, dir / "out.log"));
  const auto info = reap_launched_redux(launcher);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->port, 4370);
  EXPECT_EQ(info->image, "/games/gc.bin");
  EXPECT_TRUE(info->headless);
  EXPECT_GT(info->pid, 0u);
  EXPECT_EQ(launched_port(launcher), Port{4370});

  // The user closes it: the next reap forgets it and keeps the text.
  ::kill(static_cast<pid_t>(info->pid), SIGTERM);
  // The reap looks without waiting, so the signalled child must have ended first or it would still
  // be reported as running.
  ASSERT_TRUE(core::testing::wait_until_ended(static_cast<pid_t>(info->pid)));
  EXPECT_EQ(reap_launched_redux(launcher), std::nullopt);
  EXPECT_EQ(launched_port(launcher), std::nullopt);
  EXPECT_EQ(read_last_exit(launcher), "PCSX-Redux exited (exit code: none, signal 15):\nloading\nbios missing");
  clear_last_exit(launcher);
  EXPECT_EQ(read_last_exit(launcher), std::nullopt);
  fsys::remove_all(dir);
}

TEST(ReduxRecordsTest, AQuitAsksFirstAndKillsAProgramThatStays) {
  const auto dir = records_temp_folder();
  Launcher launcher;
  EXPECT_EQ(stop_launched_redux(launcher), std::nullopt);

  // Ignored: killed once the grace is over.
  FakeRedux ignoring([](const FakeRequest&) { return http_reply(200, "bye"); });
  store_launched_redux(launcher, launched_program("/bin/sleep", {"600"}, ignoring.port(), dir / "none.log"));
  // With no grace the loop ends before its first look, so the kill follows the answered request at
  // once.
  EXPECT_EQ(stop_launched_redux(launcher, {.grace = std::chrono::milliseconds(0)}), ignoring.port());
  EXPECT_EQ(launched_port(launcher), std::nullopt);
  ASSERT_EQ(ignoring.requests().size(), 1u);
  EXPECT_EQ(ignoring.requests()[0].method + " " + ignoring.requests()[0].target, "POST /api/v1/lua/tw_quit");

  // Honoured: the program ends by the quit, long before the grace is over.
  pid_t quitting = 0;
  // The program's record needs the server's port, and its pid is known only after that, so the
  // handler reads the pid by reference when the request comes.
  FakeRedux honouring([&](const FakeRequest&) {
    ::kill(quitting, SIGTERM);
    return http_reply(200, "");
  });
  auto program = launched_program("/bin/sleep", {"600"}, honouring.port(), dir / "none.log");
  quitting = program.child.pid();
  const auto ended = quit_launched_redux(program, {.grace = std::chrono::minutes(1)});
  // Ending by the handler's SIGTERM within a one-minute grace shows that the request, not the
  // grace running out, ended the program.
  EXPECT_EQ(ended.signal, SIGTERM);
  fsys::remove_all(dir);
}

TEST(ReduxRecordsTest, TheAttachedPortIsAskedForFirst) {
  EmuConnection connection;
  EXPECT_EQ(connected_redux_port(connection), std::unexpected(kNotConnected));
  EXPECT_EQ(kNotConnected.message, "Connect to PCSX-Redux first.");
  attach_redux(connection, 8080);
  EXPECT_EQ(connected_redux_port(connection), Port{8080});
  forget_redux_connection(connection);
  EXPECT_EQ(connected_redux_port(connection), std::unexpected(kNotConnected));
}

}  // namespace
}  // namespace tw::editor::redux

namespace tw::editor::redux {
namespace {

TEST(ReduxRecordsTest, AStopDropsOnlyAConnectionToTheEmulatorItStopped) {
  const auto dir = records_temp_folder();
  Launcher launcher;
  EmuConnection connection;
  // Nothing launched: a connection to an emulator the user started stays.
  attach_redux(connection, 8080);
  stop_redux_and_forget(launcher, connection);
  EXPECT_EQ(connected_redux_port(connection), Port{8080});

  FakeRedux launched([](const FakeRequest&) { return http_reply(200, ""); });
  // The first pass attaches to another port, which must survive the stop; the second attaches to
  // the launched emulator's own port, which must be dropped.
  for (const bool attached_to_it : {false, true}) {
    store_launched_redux(launcher, launched_program("/bin/sleep", {"600"}, launched.port(), dir / "none.log"));
    const Port attached = attached_to_it ? launched.port() : Port{8080};
    attach_redux(connection, attached);
    stop_redux_and_forget(launcher, connection, {.grace = std::chrono::milliseconds(0)});
    EXPECT_EQ(launched_port(launcher), std::nullopt);
    if (attached_to_it) {
      EXPECT_EQ(connected_redux_port(connection), std::unexpected(kNotConnected));
    } else {
      EXPECT_EQ(connected_redux_port(connection), attached);
    }
  }
  fsys::remove_all(dir);
}

}  // namespace
}  // namespace tw::editor::redux
