// Runs the built tw-remaster as the editor and a player would: a child
// process with piped standard streams, its window on SDL's offscreen driver.

#include <gtest/gtest.h>
#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <poll.h>

#include <chrono>
#include <filesystem>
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

// Where the player's window goes: nowhere (runs that end before it opens),
// or an X server of its own with the GPU driver the machine has (a CPU one
// without a GPU), or that X server with no GPU driver at all.
enum class Screen { none, x_server, x_server_without_gpu };

#ifdef TW_XVFB_RUN
constexpr bool kHaveXServer = true;
#else
constexpr bool kHaveXServer = false;
#define TW_XVFB_RUN ""
#define TW_X_GRAB ""
#endif

// With `grab`, the X screen is grabbed into that file once the window shows.
std::expected<ChildProcess, std::string> spawn_player(std::vector<std::string> args, Screen screen = Screen::none,
                                                      const std::filesystem::path& grab = {}) {
  ChildOptions options;
  options.env = {{"SDL_AUDIODRIVER", "dummy"}};
  options.pipe_stderr = true;
  if (screen == Screen::none) {
    options.env.emplace_back("SDL_VIDEODRIVER", "offscreen");
    options.args = std::move(args);
    return ChildProcess::spawn(TW_REMASTER_PROGRAM, options);
  }
  if (screen == Screen::x_server_without_gpu) options.env.emplace_back("VK_ICD_FILENAMES", "/nonexistent/icd.json");
  // The X server's authority file is the test's own: xvfb-run otherwise makes
  // a temporary folder for it and, when removing that folder fails at exit,
  // ends with its own status instead of the player's.
  static const core::testing::TempDir authority_files;
  static std::atomic<int> runs = 0;
  const auto authority = authority_files / ("Xauthority-" + std::to_string(runs++));
  options.args = {"-a", "-f", authority.string(), "-s", "-screen 0 1920x1080x24"};
  if (!grab.empty()) options.args.insert(options.args.end(), {"/bin/sh", TW_X_GRAB, grab.string()});
  options.args.emplace_back(TW_REMASTER_PROGRAM);
  options.args.insert(options.args.end(), args.begin(), args.end());
  return ChildProcess::spawn(TW_XVFB_RUN, options);
}

struct Ended {
  std::string out;
  std::string err;
  ChildExit exit;
};

Ended run_player(std::vector<std::string> args, Screen screen = Screen::none) {
  auto child = spawn_player(std::move(args), screen);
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

// The synthetic disc the test build takes is refused by the shipped program,
// which links no table of test executables.
TEST(RemasterProgram, TheShippedProgramRefusesTheTestBuildsDisc) {
  const Ended e = run_player({TW_GUEST_DISC});
  const std::string said = "tw-remaster: " + std::string(TW_GUEST_DISC) +
                           " is Guardian's Crusade (USA) with a changed SLUS_008.11 (SHA-1 ";
  EXPECT_TRUE(e.err.starts_with(said)) << e.err;
  EXPECT_EQ(e.exit, (ChildExit{2, std::nullopt}));
}

TEST(RemasterProgram, HostModeServesTheEditor) {
  if (!kHaveXServer) GTEST_SKIP() << "xvfb-run not found";
  core::testing::TempDir dir;
  const auto report = dir / "report.txt";
  auto child = spawn_player({"--host", "--title", "test run", "--size", "640x480", "--report", report.string()},
                            Screen::x_server);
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
  if (!kHaveXServer) GTEST_SKIP() << "xvfb-run not found";
  core::testing::TempDir dir;
  const auto report = dir / "r.txt";
  const auto screenshot = dir / "s.png";
  const auto grab = dir / "screen.xwd";
  auto child = spawn_player(
      {"--host", "--size", "800x600", "--screenshot", screenshot.string(), "--report", report.string()},
      Screen::x_server, grab);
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
  // The window shows on the screen: the grab finds the placeholder there.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists(grab) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(std::filesystem::exists(grab)) << "the window never showed on the X screen";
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
  EXPECT_NE(text.str().find("\ngpu "), std::string::npos) << text.str();

  // The screenshot, read by other tools: a valid PNG of the window's size.
  // Host mode shows the toolbar (its dark fill in the top-left corner) and
  // below it the native area alone: 800 x 560 with the placeholder at 4:3 in
  // its middle (x 27 to 773), its grid line along the top and its ground in
  // the bottom-right corner, black backdrop at both sides.
  EXPECT_EQ(std::system(("pngcheck -q " + screenshot.string() + " >/dev/null").c_str()), 0);
  const std::string probe = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + screenshot.string() +
                            "'); print(im.size, im.mode, im.getpixel((2, 2)), im.getpixel((400, 41)), "
                            "im.getpixel((770, 598)), im.getpixel((2, 300)), im.getpixel((797, 300)))\"";
  std::string seen;
  if (FILE* p = ::popen(probe.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr) seen += buffer;
    ::pclose(p);
  }
  EXPECT_EQ(seen,
            "(800, 600) RGBA (17, 17, 19, 255) (30, 32, 40, 255) (17, 18, 23, 255) (0, 0, 0, 255) (0, 0, 0, 255)\n");
}

TEST(RemasterProgram, AReportOrScreenshotThatCannotBeWrittenIsSaid) {
  if (!kHaveXServer) GTEST_SKIP() << "xvfb-run not found";
  core::testing::TempDir dir;
  const auto report = dir / "missing-folder" / "report.txt";
  const auto screenshot = dir / "missing-folder" / "s.png";
  const Ended e =
      run_player({"--host", "--report", report.string(), "--screenshot", screenshot.string()}, Screen::x_server);
  EXPECT_NE(e.err.find("tw-remaster: " + report.string() + ": "), std::string::npos) << e.err;
  EXPECT_NE(e.err.find("tw-remaster: " + screenshot.string() + ": "), std::string::npos) << e.err;
  EXPECT_EQ(e.exit, (ChildExit{0, std::nullopt}));
}

// Without any GPU driver the window cannot be drawn: the run says so and
// ends with status 1, not as a success.
TEST(RemasterProgram, NoGpuEndsWithStatusOne) {
  if (!kHaveXServer) GTEST_SKIP() << "xvfb-run not found";
  const Ended e = run_player({"--host"}, Screen::x_server_without_gpu);
  EXPECT_NE(e.err.find("tw-remaster: surface: "), std::string::npos) << e.err;
  EXPECT_EQ(e.exit, (ChildExit{1, std::nullopt}));
}

}  // namespace
}  // namespace tw::remaster
