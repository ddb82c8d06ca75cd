// Runs the built tw-remaster as the editor and a player would: a child
// process with piped standard streams, its window on SDL's offscreen driver.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "disc_scene.hpp"
#include "guest_run.hpp"
#include "testing/field_scene.hpp"
#include "app/native.hpp"
#include "app/render.hpp"
#include "host/serve.hpp"
#include "native/play/frame/tick_scene.hpp"
#include "testing/validated_device.hpp"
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

#ifdef TW_X_SERVER
constexpr bool kHaveXServer = true;
#else
constexpr bool kHaveXServer = false;
#define TW_X_SERVER ""
#define TW_X_GRAB ""
#endif

// With `grab`, the X screen is grabbed into that file once the window shows
// (or, with `until`, once that colour covers a good part of it). `program`
// is the shipped player unless a test names its test build.
std::expected<ChildProcess, std::string> spawn_player(std::vector<std::string> args, Screen screen = Screen::none,
                                                      const std::filesystem::path& grab = {},
                                                      const std::string& until = {},
                                                      const char* program = TW_REMASTER_PROGRAM) {
  ChildOptions options;
  options.env = {{"SDL_AUDIODRIVER", "dummy"}};
  options.pipe_stderr = true;
  if (screen == Screen::none) {
    options.env.emplace_back("SDL_VIDEODRIVER", "offscreen");
    options.args = std::move(args);
    return ChildProcess::spawn(program, options);
  }
  if (screen == Screen::x_server_without_gpu) options.env.emplace_back("VK_ICD_FILENAMES", "/nonexistent/icd.json");
  // Killed, the X server and the grab go with the player.
  options.own_process_group = true;
  options.args = {TW_X_SERVER};
  if (!grab.empty()) {
    options.args.insert(options.args.end(), {"/bin/sh", TW_X_GRAB});
    if (!until.empty()) options.args.insert(options.args.end(), {"--until", until});
    options.args.emplace_back(grab.string());
  }
  options.args.emplace_back(program);
  options.args.insert(options.args.end(), args.begin(), args.end());
  return ChildProcess::spawn("/bin/sh", options);
}

// The player's reply to request `id`, its other messages passed over.
protocol::ReplyResult await_reply(protocol::BufferedSource& from_player, std::uint32_t id) {
  for (;;) {
    auto frame = protocol::read_host_message(from_player);
    if (!frame || std::holds_alternative<protocol::StreamEnd>(*frame)) {
      std::string why = frame ? std::string("the player's output ended") : frame.error().text;
      ADD_FAILURE() << "no reply to " << id << ": " << why;
      return std::unexpected(std::move(why));
    }
    auto* m = std::get_if<protocol::HostMessage>(&*frame);
    if (m == nullptr) continue;
    if (auto* r = std::get_if<msg::Reply>(&m->value); r && r->id == id) return r->result;
  }
}

// A running player's standard streams: requests in, messages out, and its
// error output read to the end on a thread of its own.
struct PlayerSession {
  ChildProcess child;
  std::string err;
  std::mutex err_mutex;
  std::condition_variable err_grew;
  bool err_ended = false;
  host::FdSink to_player;
  PatientSource raw;
  protocol::BufferedSource from_player;
  std::thread err_reader;
  explicit PlayerSession(ChildProcess c)
      : child(std::move(c)),
        to_player(child.stdin_fd()),
        raw(child.stdout_fd()),
        from_player(raw),
        err_reader([this] { read_err(); }) {}
  // A test that stopped early ends the player first.
  ~PlayerSession() {
    if (!err_reader.joinable()) return;
    if (!child.wait_for(milliseconds(0))) child.kill();
    err_reader.join();
  }
  // The first of `lines` its error output holds, waiting for one to come
  // (or the output to end) for at most `limit`; empty when none came.
  std::string wait_for_err_line(std::initializer_list<std::string_view> lines, std::chrono::minutes limit) {
    std::unique_lock lock(err_mutex);
    std::string seen;
    err_grew.wait_for(lock, limit, [&] {
      for (std::string_view l : lines) {
        if (err.find(std::string(l) + "\n") != std::string::npos) {
          seen = l;
          return true;
        }
      }
      return err_ended;
    });
    return seen;
  }
  // What its error output has said so far, for a failure's message.
  std::string said() {
    const std::lock_guard lock(err_mutex);
    return "\nthe player's error output:\n" + err;
  }
  // Its error output once it has ended.
  const std::string& finish() {
    if (err_reader.joinable()) err_reader.join();
    return err;
  }

 private:
  void read_err() {
    char chunk[4096];
    for (;;) {
      const ssize_t n = ::read(child.stderr_fd(), chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      const std::lock_guard lock(err_mutex);
      if (n <= 0) {
        err_ended = true;
        err_grew.notify_all();
        return;
      }
      err.append(chunk, static_cast<std::size_t>(n));
      err_grew.notify_all();
    }
  }
};

// Waits for the X grab's outcome line: true once the screen was grabbed.
bool screen_grabbed(PlayerSession& session) {
  return session.wait_for_err_line({"x_grab: grabbed", "x_grab: not seen", "x_grab: the command ended first"},
                                    std::chrono::minutes(2)) == "x_grab: grabbed";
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
      "[--keys <button=Code,...>] [options]; options: [--retail-exe <sha1>] [--scale N] [--look lit|original] [--fps 30|60|120] "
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
  EXPECT_EQ(e.err, "tw-remaster: " + std::string(TW_GUEST_DISC) +
                       " can't be drawn: Remastered needs a verified USA disc.\n");
  EXPECT_EQ(e.exit, (ChildExit{2, std::nullopt}));
  // A verified disc's digest that isn't this executable's leaves it refused.
  const Ended other = run_player({TW_GUEST_DISC, "--retail-exe", std::string(40, 'a')});
  EXPECT_EQ(other.err, "tw-remaster: " + std::string(TW_GUEST_DISC) +
                           " can't be drawn: Remastered needs the untouched USA executable; this one differs from the "
                           "verified disc's.\n");
  EXPECT_EQ(other.exit, (ChildExit{2, std::nullopt}));
}

TEST(RemasterProgram, HostModeServesTheEditor) {
  if (!kHaveXServer) GTEST_SKIP() << "Xvfb not found";
  core::testing::TempDir dir;
  const auto report = dir / "report.txt";
  auto child = spawn_player({"--host", "--title", "test run", "--size", "640x480", "--report", report.string()},
                            Screen::x_server);
  ASSERT_TRUE(child) << child.error();
  PlayerSession session(std::move(*child));
  auto& to_player = session.to_player;
  auto reply = [&](std::uint32_t id) { return await_reply(session.from_player, id); };
  // A picture frame (its 32-byte header and no pixels) is no request: ignored.
  ASSERT_TRUE(protocol::write_picture_frame(to_player, protocol::PictureHeader{}, {}));
  ASSERT_TRUE(protocol::write_request_frame(to_player, protocol::HostRequest{1, req::HelloHost{2}}));
  const auto hello = reply(1);
  ASSERT_TRUE(hello.has_value()) << hello.error() << session.said();
  EXPECT_EQ(std::get<rep::Hello>(hello->value), (rep::Hello{2, "corvane-d4d8006", "tw-remaster 0.2.2"}));
  ASSERT_TRUE(protocol::write_request_frame(to_player, protocol::HostRequest{2, req::RaiseWindow{}}));
  EXPECT_TRUE(reply(2).has_value());
  ASSERT_TRUE(protocol::write_request_frame(to_player, protocol::HostRequest{3, req::Stop{}}));
  const auto stopped = reply(3);
  ASSERT_TRUE(stopped.has_value()) << stopped.error();
  EXPECT_TRUE(std::holds_alternative<rep::Card>(stopped->value));
  const auto e = session.child.wait_for(milliseconds(60'000));
  ASSERT_TRUE(e.has_value()) << "the player did not end after Stop";
  EXPECT_EQ(*e, (ChildExit{0, std::nullopt}));
  const std::string& err = session.finish();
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
  if (!kHaveXServer) GTEST_SKIP() << "Xvfb not found";
  core::testing::TempDir dir;
  const auto report = dir / "r.txt";
  const auto screenshot = dir / "s.png";
  const auto grab = dir / "screen.xwd";
  auto child = spawn_player(
      {"--host", "--size", "800x600", "--screenshot", screenshot.string(), "--report", report.string()},
      Screen::x_server, grab);
  ASSERT_TRUE(child) << child.error();
  PlayerSession session(std::move(*child));
  ASSERT_TRUE(protocol::write_request_frame(session.to_player, protocol::HostRequest{1, req::HelloHost{2}}));
  auto frame = protocol::read_host_message(session.from_player);
  ASSERT_TRUE(frame.has_value()) << frame.error().text << session.said();
  const auto& reply = std::get<msg::Reply>(std::get<protocol::HostMessage>(*frame).value);
  ASSERT_TRUE(reply.result.has_value());
  EXPECT_EQ(std::get<rep::Hello>(reply.result->value).host, "tw-remaster 0.2.2");
  // The window shows on the screen: the grab finds the placeholder there.
  EXPECT_TRUE(screen_grabbed(session) && std::filesystem::exists(grab)) << "the window never showed on the X screen";
  session.child.close_stdin();
  const auto e = session.child.wait_for(milliseconds(60'000));
  ASSERT_TRUE(e.has_value()) << "the player did not end after its editor went away";
  EXPECT_EQ(*e, (ChildExit{0, std::nullopt}));
  const std::string& err = session.finish();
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

// A player that ends at once on an X server, with its screen grab waiting
// for a window that never comes: its output ends with it, not when the grab
// gives up, and what it said on its error output is there to read.
TEST(RemasterProgram, APlayerThatEndsAtStartOnAnXServerEndsItsOutputWithIt) {
  if (!kHaveXServer) GTEST_SKIP() << "Xvfb not found";
  core::testing::TempDir dir;
  auto child = spawn_player({"--host", "--fps", "45"}, Screen::x_server, dir / "screen.xwd");
  ASSERT_TRUE(child) << child.error();
  PlayerSession session(std::move(*child));
  const auto frame = protocol::read_host_message(session.from_player);
  ASSERT_TRUE(frame.has_value()) << frame.error().text << session.said();
  EXPECT_TRUE(std::holds_alternative<protocol::StreamEnd>(*frame));
  const auto e = session.child.wait_for(milliseconds(60'000));
  ASSERT_TRUE(e.has_value()) << "the run did not end with its player";
  EXPECT_EQ(*e, (ChildExit{2, std::nullopt}));
  EXPECT_EQ(session.finish(), "tw-remaster: --fps takes 30, 60 or 120\nx_grab: the command ended first\n");
}

struct Surface {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  std::array<std::uint8_t, 3> at(std::uint32_t x, std::uint32_t y) const {
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
};

// The compositor's picture of the tick drawn headless (the look the player
// starts with: lit, every light on), placed in a width x height window with
// a toolbar of `toolbar` rows the way the presenter places it: each window
// pixel reads the texel under its centre. Outside the picture stays black.
std::optional<Surface> headless_window(const TickMessage& m, const std::string& disc, std::uint32_t scale,
                                       std::uint32_t width, std::uint32_t height, std::uint32_t toolbar,
                                       std::vector<std::string>& validation) {
  testing::ValidatedDevice g;
  if (!g.device) return std::nullopt;
  composite::Compositor compositor(g.device);
  // The disc's asset set, as the native thread builds it when a disc loads.
  auto resolved = resolve_disc_tick(disc, m);
  if (!resolved) return std::nullopt;
  assets::AssetSet& set = resolved->loaded.set;
  const play::TickScene& scene = resolved->scene;
  play::LitStores lit;
  const play::ViewInputs view{.scale = scale, .lit = true};
  const play::FramePicture drawn = play::render_frame(nullptr, scene, 1.0, view, set, compositor, &lit);
  validation = g.validation;
  if (!drawn.rendered) return std::nullopt;
  const composite::RenderedFrame& r = *drawn.rendered;
  const takeover::TakeoverFrame& frame = scene.tick.frame;
  const NativePicture p = rendered_picture(r.picture, r.width, r.height, r.scale,
                                           {frame.picture.width, frame.picture.height,
                                            static_cast<std::int32_t>(frame.display_x_offset), frame.top_offset});
  gpu::Buffer staging(g.device, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
  const std::vector<std::uint8_t> texels = r.picture->read_back(staging);
  LayoutInputs in;
  in.width = width;
  in.height = height;
  in.toolbar = toolbar;
  in.aspect = window_aspect(width, height, toolbar, true);
  in.beside_hidden = true;
  in.native_view = native_placement(p.offset_x, p.offset_y, p.width, p.height, p.canvas_width, p.canvas_height);
  if (!in.native_view) return std::nullopt;
  const Quad q = layout_quads(in)[2];
  Surface out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const double u = (x + 0.5 - q.x) / q.width, v = (y + 0.5 - q.y) / q.height;
      if (u < 0 || u >= 1 || v < 0 || v >= 1) continue;
      const double s = q.texture.x0 + u * (q.texture.x1 - q.texture.x0);
      const double t = q.texture.y0 + v * (q.texture.y1 - q.texture.y0);
      const auto tx = std::min<std::uint32_t>(static_cast<std::uint32_t>(s * p.width), p.width - 1);
      const auto ty = std::min<std::uint32_t>(static_cast<std::uint32_t>(t * p.height), p.height - 1);
      std::memcpy(&out.rgba[(std::size_t{y} * width + x) * 4], &texels[(std::size_t{ty} * p.width + tx) * 4], 4);
    }
  }
  return out;
}

// A PNG read by ImageMagick into RGBA rows.
std::optional<Surface> read_png(const std::filesystem::path& png, std::uint32_t width, std::uint32_t height) {
  const auto raw = png.string() + ".rgba";
  if (std::system(("convert " + png.string() + " -depth 8 rgba:" + raw).c_str()) != 0) return std::nullopt;
  std::ifstream in(raw, std::ios::binary);
  Surface s{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  in.read(reinterpret_cast<char*>(s.rgba.data()), static_cast<std::streamsize>(s.rgba.size()));
  if (!in || in.peek() != EOF) return std::nullopt;
  return s;
}

// The test build in host mode on an X server of its own, as the editor
// runs it: hello, the disc booted and resumed, the screen grabbed once the
// display's background fill (24, 40, 88, as 15-bit VRAM shows it) covers a
// good part of it, then Stop. The run's report and its screenshot's path.
struct HostRun {
  core::testing::TempDir dir;
  std::filesystem::path screenshot = dir / "s.png";
  std::string report;
};
std::unique_ptr<HostRun> run_disc_in_host_mode(const char* disc, std::vector<std::string> options) {
  auto run = std::make_unique<HostRun>();
  const auto report = run->dir / "r.txt";
  const auto grab = run->dir / "screen.xwd";
  std::vector<std::string> args = {"--host", "--size", "640x520", "--screenshot", run->screenshot.string(), "--report",
                                   report.string()};
  args.insert(args.end(), options.begin(), options.end());
  auto child = spawn_player(args, Screen::x_server, grab, "rgb(24,41,90)", TW_REMASTER_TEST_PROGRAM);
  if (!child) {
    ADD_FAILURE() << child.error();
    return nullptr;
  }
  PlayerSession session(std::move(*child));
  auto& to_player = session.to_player;
  auto& from_player = session.from_player;
  const auto ask = [&](std::uint32_t id, protocol::HostRequest::Kind request) {
    if (!protocol::write_request_frame(to_player, protocol::HostRequest{id, std::move(request)})) return false;
    const auto answered = await_reply(from_player, id);
    if (!answered) ADD_FAILURE() << "request " << id << ": " << answered.error() << session.said();
    return answered.has_value();
  };
  if (!ask(1, req::HelloHost{2}) || !ask(2, req::Boot{disc, 0, {}, {}}) || !ask(3, req::Resume{})) return nullptr;
  EXPECT_TRUE(screen_grabbed(session) && std::filesystem::exists(grab)) << "the drawing never showed on the X screen";
  (void)ask(4, req::Stop{});
  const auto e = session.child.wait_for(milliseconds(60'000));
  if (!e) {
    ADD_FAILURE() << "the player did not end after Stop";
    return nullptr;
  }
  EXPECT_EQ(*e, (ChildExit{0, std::nullopt}));
  const std::string& err = session.finish();
  std::ifstream in(report);
  std::stringstream text;
  text << in.rdbuf();
  run->report = text.str();
  EXPECT_NE(run->report.find("\nhost yes\n"), std::string::npos) << run->report;
  EXPECT_NE(run->report.find("\nnative_error none\n"), std::string::npos) << run->report << err;
  EXPECT_EQ(run->report.find("\nnative_shown 0\n"), std::string::npos) << run->report;
  return run;
}

// The test build in host mode, on an X server: the editor boots the
// synthetic disc and lets it run, and the native area shows the frame
// program's drawing.
TEST(RemasterProgram, HostModeDrawsTheGuestProgramNatively) {
  if (!kHaveXServer) GTEST_SKIP() << "Xvfb not found";
#ifndef TW_GUEST_PROGRAM
  GTEST_SKIP() << "mipsel-linux-gnu-gcc not found: the disc carries no frame program";
#endif
  const auto run = run_disc_in_host_mode(TW_GUEST_DISC, {});
  ASSERT_TRUE(run);

  // The screenshot's native area (below the 40-row toolbar, less the
  // statistics overlay's corner) is the compositor's picture of the same
  // frame, drawn headless at the player's scale and placed as the presenter
  // places it. Every tick of the program draws the same frame.
  const auto guest = run_guest_ticks(TW_GUEST_DISC, 4);
  ASSERT_TRUE(guest.has_value() && !guest->ticks.empty()) << "the frame program made no tick in this process";
  const TickMessage& tick = guest->ticks.back();
  std::vector<std::string> validation;
  const auto want = headless_window(tick, TW_GUEST_DISC, 2, 640, 520, 40, validation);
  EXPECT_TRUE(validation.empty()) << validation.front();
  ASSERT_TRUE(want.has_value()) << "the compositor drew no picture";
  const auto seen = read_png(run->screenshot, 640, 520);
  ASSERT_TRUE(seen.has_value()) << "the screenshot could not be read as 640 x 520";
  // What both show, at scale 2 below the toolbar, in the emulator's own
  // colours: the background fill, the flat quad, and the half-transparent
  // quad over the flat one and over the fill.
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(want->at(600, 80), (Rgb{24, 41, 90}));
  EXPECT_EQ(want->at(50, 320), (Rgb{132, 82, 33}));
  EXPECT_EQ(want->at(300, 200), (Rgb{189, 165, 140}));
  EXPECT_EQ(want->at(400, 200), (Rgb{132, 140, 165}));
  std::uint32_t differ = 0, first_x = 0, first_y = 0;
  for (std::uint32_t y = 40; y < 520; ++y) {
    for (std::uint32_t x = 0; x < 640; ++x) {
      if (x < 40 && y < 80) continue;  // the overlay's corner
      if (seen->at(x, y) != want->at(x, y) && differ++ == 0) first_x = x, first_y = y;
    }
  }
  EXPECT_EQ(differ, 0u) << "first at (" << first_x << ", " << first_y << "): seen "
                        << int(seen->at(first_x, first_y)[0]) << "," << int(seen->at(first_x, first_y)[1]) << ","
                        << int(seen->at(first_x, first_y)[2]) << " headless " << int(want->at(first_x, first_y)[0])
                        << "," << int(want->at(first_x, first_y)[1]) << "," << int(want->at(first_x, first_y)[2]);
}

// Window pixels that differ from the headless picture's where the headless
// picture has no edge: no neighbour of another colour, an edge being where
// rasterisers may round a boundary differently. The overlay's corner and
// the toolbar are left out.
struct SurfaceDiff {
  std::uint32_t inside = 0, at_edges = 0;
  std::uint32_t first_x = 0, first_y = 0;
};
SurfaceDiff compare_native_area(const Surface& seen, const Surface& want, std::uint32_t toolbar) {
  SurfaceDiff d;
  for (std::uint32_t y = toolbar; y < want.height; ++y) {
    for (std::uint32_t x = 0; x < want.width; ++x) {
      if (x < 40 && y < toolbar + 40) continue;  // the overlay's corner
      if (seen.at(x, y) == want.at(x, y)) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy) {
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const auto nx = static_cast<std::int64_t>(x) + dx, ny = static_cast<std::int64_t>(y) + dy;
          if (nx < 0 || ny < toolbar || nx >= want.width || ny >= want.height) continue;
          edge = want.at(static_cast<std::uint32_t>(nx), static_cast<std::uint32_t>(ny)) != want.at(x, y);
        }
      }
      if (edge) {
        ++d.at_edges;
      } else if (d.inside++ == 0) {
        d.first_x = x, d.first_y = y;
      }
    }
  }
  return d;
}

// The test build in host mode on an X server with the field disc: the
// field program's ticks are captured, resolved against the disc's chunk and
// models and drawn lit through the compositor, and the window's native area
// is the compositor's headless picture of one of those ticks (the program
// stops ticking after a few, so the last one drawn stays on the screen).
TEST(RemasterProgram, HostModeDrawsTheFieldLitAsTheCompositorDoes) {
  if (!kHaveXServer) GTEST_SKIP() << "Xvfb not found";
#ifndef TW_FIELD_PROGRAM
  GTEST_SKIP() << "mipsel-linux-gnu-gcc not found: no field disc was written";
#endif
  if (!std::filesystem::exists("/usr/share/vulkan/icd.d/lvp_icd.x86_64.json")) {
    GTEST_SKIP() << "lavapipe (mesa-vulkan-drivers) not found: no CPU Vulkan device to draw with";
  }
  // One picture a tick, so that every picture shown is a tick's own.
  const auto host = run_disc_in_host_mode(TW_FIELD_DISC, {"--fps", "30"});
  ASSERT_TRUE(host);

  const auto run = run_guest_ticks(TW_FIELD_DISC, testing::kFieldTicks);
  ASSERT_TRUE(run.has_value() && !run->ticks.empty()) << "the field program made no tick in this process";
  const auto seen = read_png(host->screenshot, 640, 520);
  ASSERT_TRUE(seen.has_value()) << "the screenshot could not be read as 640 x 520";
  // The ticks differ only in their frame number (the water's ripples move
  // with it): the window shows the last tick the player drew, whichever of
  // the program's that was (a tick that comes while the player is busy with
  // an earlier one, loading the disc's assets say, is dropped).
  std::optional<SurfaceDiff> best;
  for (auto tick = run->ticks.rbegin(); tick != run->ticks.rend(); ++tick) {
    std::vector<std::string> validation;
    const auto want = headless_window(*tick, TW_FIELD_DISC, 2, 640, 520, 40, validation);
    ASSERT_TRUE(want.has_value()) << "the compositor drew no picture";
    EXPECT_TRUE(validation.empty()) << validation.front();
    // The field fills the native area's lower part; the display's fill shows above it.
    std::uint32_t drawn = 0;
    for (std::uint32_t y = 40; y < 520; ++y) {
      for (std::uint32_t x = 0; x < 640; ++x) drawn += want->at(x, y) != std::array<std::uint8_t, 3>{24, 41, 90};
    }
    EXPECT_GT(drawn, 100000u);
    const SurfaceDiff d = compare_native_area(*seen, *want, 40);
    if (!best || d.inside < best->inside) best = d;
    if (d.inside == 0) break;
  }
  ASSERT_TRUE(best.has_value());
  EXPECT_EQ(best->inside, 0u) << "first at (" << best->first_x << ", " << best->first_y << ")";
  EXPECT_LT(best->at_edges, 640u * 480 / 100);
}

TEST(RemasterProgram, AReportOrScreenshotThatCannotBeWrittenIsSaid) {
  if (!kHaveXServer) GTEST_SKIP() << "Xvfb not found";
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
  if (!kHaveXServer) GTEST_SKIP() << "Xvfb not found";
  const Ended e = run_player({"--host"}, Screen::x_server_without_gpu);
  EXPECT_NE(e.err.find("tw-remaster: surface: "), std::string::npos) << e.err;
  EXPECT_EQ(e.exit, (ChildExit{1, std::nullopt}));
}

}  // namespace
}  // namespace tw::remaster
