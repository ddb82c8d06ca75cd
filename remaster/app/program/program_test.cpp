// Runs the built tw-remaster as the editor and a player would: a child
// process with piped standard streams, its window on SDL's offscreen driver.

#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/serve.hpp"
#include "protocol/frame.hpp"
#include "tw-core/platform/child_process.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::remaster {
namespace {

namespace req = protocol::request;
namespace rep = protocol::reply;
namespace msg = protocol::message;
using core::platform::ChildExit;
using core::platform::ChildOptions;
using core::platform::ChildProcess;
using std::chrono::milliseconds;

class PatientSource final : public protocol::ByteSource {
 public:
  explicit PatientSource(int fd) : fd_(fd) {}
  std::expected<std::size_t, std::string> read_some(std::span<std::uint8_t> into) override {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 60'000) <= 0) return std::unexpected(std::string("the player said nothing for a minute"));
    return host::FdSource(fd_).read_some(into);
  }

 private:
  int fd_;
};

std::expected<ChildProcess, std::string> spawn_player(std::vector<std::string> args) {
  ChildOptions options;
  options.args = std::move(args);
  options.env = {{"SDL_AUDIODRIVER", "dummy"}, {"SDL_VIDEODRIVER", "offscreen"}};
  options.pipe_stderr = true;
  return ChildProcess::spawn(TW_REMASTER_PROGRAM, options);
}

struct Ended {
  std::string out;
  std::string err;
  ChildExit exit;
};

Ended run_player(std::vector<std::string> args) {
  auto child = spawn_player(std::move(args));
  if (!child) {
    ADD_FAILURE() << child.error();
    return {};
  }
  child->close_stdin();
  std::string err;
  std::thread reader([&] { err = core::platform::read_all_fd(child->stderr_fd()); });
  std::string out = core::platform::read_all_fd(child->stdout_fd());
  reader.join();
  auto e = child->wait_for(milliseconds(60'000));
  if (!e) {
    ADD_FAILURE() << "the player did not end";
    child->kill();
    e = child->wait();
  }
  return {std::move(out), std::move(err), *e};
}

TEST(RemasterProgram, VersionComesFirstOnTheRealOutput) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"--host", "--version"}, {"-V", "/no/such/disc.bin"}, {"--bogus", "-V"}}) {
    const Ended e = run_player(args);
    EXPECT_EQ(e.out, "tw-remaster 0.2.2 (corvane-d4d8006, protocol 2)\n") << args[0];
    EXPECT_EQ(e.err, "");
    EXPECT_EQ(e.exit, (ChildExit{0, std::nullopt}));
  }
}

TEST(RemasterProgram, RefusalsEndWithStatusTwoBeforeAnyThread) {
  core::testing::TempDir dir;
  const auto odd = dir / "odd.bin";
  std::ofstream(odd) << std::string(2353, 'x');
  const std::string usage =
      "usage: tw-remaster <disc.bin> [--mute] [--new-game] [options], or tw-remaster --host [--title <name>] "
      "[--keys <button=Code,...>] [options]; options: [--scale N] [--look lit|original] [--fps 30|60|120] "
      "[--aspect 4:3|16:10|16:9|21:9|window] [--distance 1-4] [--view both|native] [--size WxH] "
      "[--settings <file>] [--quit-after <seconds>] [--report <file>] [--screenshot <png>]";
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, usage},
      {{"--mute"}, usage},
      {{"--settings", dir.path() / "missing.txt", ""}, usage},
      {{"d.bin", "--settings"}, "--settings takes a file"},
      {{"--host", "--fps", "45"}, "--fps takes 30, 60 or 120"},
      {{"--host", "--keys", "Cross=KeyX"}, "--keys: no PS1 button Cross"},
      {{"d.bin", "--keys", "cross"}, "--keys: cross isn't button=Code"},
      {{odd.string()}, odd.string() + " isn't a disc image this can read: the image is 2353 bytes, which is not a "
                                      "whole number of 2352-byte sectors"},
  };
  for (const Case& c : cases) {
    const Ended e = run_player(c.args);
    EXPECT_EQ(e.err, "tw-remaster: " + c.err + "\n") << (c.args.empty() ? "" : c.args[0]);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.exit, (ChildExit{2, std::nullopt}));
  }
}

TEST(RemasterProgram, HostModeServesTheEditor) {
  core::testing::TempDir dir;
  const auto report = dir / "report.txt";
  auto child = spawn_player({"--host", "--title", "test run", "--size", "640x480", "--report", report.string()});
  ASSERT_TRUE(child) << child.error();
  std::string err;
  std::thread err_reader([&] { err = core::platform::read_all_fd(child->stderr_fd()); });
  host::FdSink to_player(child->stdin_fd());
  PatientSource raw(child->stdout_fd());
  protocol::BufferedSource from_player(raw);
  auto reply = [&](std::uint32_t id) -> protocol::ReplyResult {
    for (;;) {
      auto frame = protocol::read_host_message(from_player);
      if (!frame || std::holds_alternative<protocol::StreamEnd>(*frame)) {
        ADD_FAILURE() << "no reply to " << id;
        return std::unexpected(std::string("<none>"));
      }
      auto* m = std::get_if<protocol::HostMessage>(&*frame);
      if (m == nullptr) continue;
      if (auto* r = std::get_if<msg::Reply>(&m->value); r && r->id == id) return r->result;
    }
  };
  // A picture frame (its 32-byte header and no pixels) is no request: ignored.
  ASSERT_TRUE(protocol::write_picture_frame(to_player, protocol::PictureHeader{}, {}));
  ASSERT_TRUE(protocol::write_request_frame(to_player, protocol::HostRequest{1, req::HelloHost{2}}));
  const auto hello = reply(1);
  ASSERT_TRUE(hello.has_value()) << hello.error();
  EXPECT_EQ(std::get<rep::Hello>(hello->value), (rep::Hello{2, "corvane-d4d8006", "tw-remaster 0.2.2"}));
  ASSERT_TRUE(protocol::write_request_frame(to_player, protocol::HostRequest{2, req::RaiseWindow{}}));
  EXPECT_TRUE(reply(2).has_value());
  ASSERT_TRUE(protocol::write_request_frame(to_player, protocol::HostRequest{3, req::Stop{}}));
  const auto stopped = reply(3);
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_TRUE(std::holds_alternative<rep::Card>(stopped->value));
  const auto e = child->wait_for(milliseconds(60'000));
  ASSERT_TRUE(e.has_value()) << "the player did not end after Stop";
  EXPECT_EQ(*e, (ChildExit{0, std::nullopt}));
  err_reader.join();
  EXPECT_TRUE(err.starts_with("window ") && err.ends_with(",640,480 (points)\n")) << err;
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(text.str().starts_with("Tarnwick Remaster - test run  (Tarnwick's Play screen)\n")) << text.str();
  EXPECT_NE(text.str().find("\nhalted no\nhost yes\n"), std::string::npos) << text.str();
}

// On a real X server: the window opens on the X display, the editor says
// hello and goes away, and the run ends with its report.
TEST(RemasterProgram, HostModeOnAnXServer) {
#ifndef TW_XVFB_RUN
  GTEST_SKIP() << "xvfb-run not found";
#else
  core::testing::TempDir dir;
  const auto report = dir / "r.txt";
  ChildOptions options;
  options.args = {"-a", "-s", "-screen 0 1920x1080x24", TW_REMASTER_PROGRAM, "--host", "--size", "800x600",
                  "--report", report.string()};
  options.env = {{"SDL_AUDIODRIVER", "dummy"}};
  options.pipe_stderr = true;
  auto child = ChildProcess::spawn(TW_XVFB_RUN, options);
  ASSERT_TRUE(child) << child.error();
  std::string err;
  std::thread err_reader([&] { err = core::platform::read_all_fd(child->stderr_fd()); });
  host::FdSink to_player(child->stdin_fd());
  PatientSource raw(child->stdout_fd());
  protocol::BufferedSource from_player(raw);
  ASSERT_TRUE(protocol::write_request_frame(to_player, protocol::HostRequest{1, req::HelloHost{2}}));
  auto frame = protocol::read_host_message(from_player);
  ASSERT_TRUE(frame.has_value()) << frame.error().text;
  const auto& reply = std::get<msg::Reply>(std::get<protocol::HostMessage>(*frame).value);
  ASSERT_TRUE(reply.result.has_value());
  EXPECT_EQ(std::get<rep::Hello>(reply.result->value).host, "tw-remaster 0.2.2");
  child->close_stdin();
  const auto e = child->wait_for(milliseconds(60'000));
  ASSERT_TRUE(e.has_value()) << "the player did not end after its editor went away";
  EXPECT_EQ(*e, (ChildExit{0, std::nullopt}));
  err_reader.join();
  EXPECT_NE(err.find(",800,"), std::string::npos) << err;
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nhalted no\nhost yes\n"), std::string::npos) << text.str();
#endif
}

TEST(RemasterProgram, AReportThatCannotBeWrittenIsSaid) {
  core::testing::TempDir dir;
  const auto report = dir / "missing-folder" / "report.txt";
  const Ended e = run_player({"--host", "--report", report.string()});
  EXPECT_NE(e.err.find("tw-remaster: " + report.string() + ": "), std::string::npos) << e.err;
  EXPECT_EQ(e.exit, (ChildExit{0, std::nullopt}));
}

}  // namespace
}  // namespace tw::remaster
