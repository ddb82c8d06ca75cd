/*
 * Starts the emulator as a child process, waits until its web server answers, then checks the
 * game, attaches and, if asked, loads a state. launch_emulator settles the setup and the image
 * before it stops the emulator that runs, and then calls launch_redux, which tries a second port
 * if the first never answers. Once started, the child belongs to the Launcher, behind a lock, and
 * a stop may take it out at any time. The code here therefore knows its child by pid and looks
 * again before it reports success.
 */
#include "editor/redux/launch.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "editor/platform/loopback_socket.hpp"
#include "editor/settings/settings.hpp"
#include "editor/redux/setup.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/platform/child_process.hpp"

namespace tw::editor::redux {

// Each path is an argument of its own, so blanks in it need no quoting. `port` must be the one the
// caller goes on to poll and record.
std::vector<std::string> redux_arguments(const LaunchOrder& order, const ReduxProfilePaths& paths, Port port) {
  std::vector<std::string> args{"-portable", paths.profile.string(), "-iso",     order.image.string(),
                                "-bios",     order.bios.string(),    "-memcard1", paths.card1.string(),
                                "-memcard2", paths.card2.string(),   "-logfile", paths.log.string(),
                                "-dofile",   paths.script.string(),  "-run",     "-interpreter",
                                "-debugger", "-softgpu",             "-noupdate", "-webserver",
                                "-webserver-port", std::to_string(port)};
  if (order.headless) args.emplace_back("-no-ui");
  return args;
}

// True for an address that is neither loopback nor unspecified. IPv4 counts everything that begins
// with 127 as loopback, IPv6 just ::1. Text that is no address at all gives false.
bool network_address_exposes(std::string_view address) {
  const std::string text(address);
  std::array<std::uint8_t, 16> bytes{};
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) {
    const bool unspecified = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
    return !unspecified && bytes[0] != 127;
  }
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) {
    // With the first 15 bytes zero, a last byte of 0 is the unspecified address and 1 is loopback;
    // both give false.
    bool zero_head = true;
    for (std::size_t i = 0; i < 15; ++i) zero_head = zero_head && bytes[i] == 0;
    return !(zero_head && (bytes[15] == 0 || bytes[15] == 1));
  }
  return false;
}

namespace {

namespace fsys = std::filesystem;
namespace pf = platform;
using Clock = std::chrono::steady_clock;

// A descriptor closed when it goes.
struct LaunchFd {
  int fd = -1;
  LaunchFd() = default;
  explicit LaunchFd(int f) : fd(f) {}
  // No copies: two owners would close the same number twice, and by the second time it could
  // belong to another file.
  LaunchFd(const LaunchFd&) = delete;
  LaunchFd& operator=(const LaunchFd&) = delete;
  ~LaunchFd() {
    if (fd >= 0) ::close(fd);
  }
};

// The recorded emulator taken out of the launcher while it is still the one
// with `pid` (a stop may have taken it already).
std::optional<LaunchedRedux> take_launched(Launcher& launcher, pid_t pid) {
  auto process = launcher.launched.lock();
  if (!*process || (*process)->child.pid() != pid) return std::nullopt;
  std::optional<LaunchedRedux> taken(std::move(**process));
  // After the move the entry still counts as present, so the reset is what leaves the launcher
  // without one. The lock is held from the pid check to here, so the entry can't change in
  // between.
  process->reset();
  return taken;
}

// Gets the child already taken out, so the launcher's lock isn't held while it waits. The wait
// collects the ended process, and none means a stop was quicker.
void kill_launched(std::optional<LaunchedRedux> taken) {
  if (!taken) return;
  taken->child.kill();
  (void)taken->child.wait();
}

constexpr const char* kStoppedWhileStarting = "PCSX-Redux was stopped while it started.";

// While the emulator with `pid` runs and is still recorded: none. Else why
// the start ends: the stop, or its exit text (then it is no longer recorded).
std::optional<std::string> launch_interrupted(Launcher& launcher, pid_t pid, const fsys::path& log) {
  auto process = launcher.launched.lock();
  // No entry, or one with another pid, means ours was taken, perhaps with a new start since.
  if (!*process || (*process)->child.pid() != pid) return std::string(kStoppedWhileStarting);
  // A wait of 0 ms just looks whether the child has ended, so the lock is held only briefly.
  const auto ended = (*process)->child.wait_for(Millis(0));
  if (!ended) return std::nullopt;
  std::string text = redux_exit_text(*ended, log);
  process->reset();
  return text;
}

// Only the passed deadline sets `again`. A failed spawn, an exit, a stop or an exposed server ends
// the launch with its own text.
struct AttemptEnd {
  std::expected<LaunchedInfo, std::string> result;
  bool again = false;  // the web server never answered: try a new port
};

// One try on one port: choose it, open the output log, spawn, record, then poll until the server
// answers or `waits.answer` has passed. Once the child is recorded, success leaves it running and
// recorded, and each failure leaves it ended or already taken by a stop.
AttemptEnd launch_attempt(const LaunchOrder& order, const ReduxProfilePaths& paths, Launcher& launcher) {
  const LaunchWaits& waits = launcher.waits;
  Port port = 0;
  {
    // Port 0 lets the system choose a free one. The listener serves just to learn the number and
    // is closed again, because the emulator has to bind the port itself.
    auto listener = pf::listen_loopback(0);
    if (!listener) return {std::unexpected(fmt::format("no free port on 127.0.0.1: {}", listener.error().text))};
    port = listener->port;
    pf::close_socket(listener->fd);
  }
  // Emptied for each attempt, so the log holds this attempt's output alone. O_NOFOLLOW refuses a
  // symbolic link as the file itself, and a new file is readable by its owner only.
  const LaunchFd out(::open(paths.output_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.fd < 0) return {std::unexpected(fmt::format("{}: {}", paths.output_log.string(), std::strerror(errno)))};
  // A duplicate shares the file position with `out`, so the two streams follow each other in the
  // log. A second open would start at 0 and write over the first.
  const LaunchFd err(::fcntl(out.fd, F_DUPFD_CLOEXEC, 0));
  if (err.fd < 0) return {std::unexpected(std::string(std::strerror(errno)))};

  core::platform::ChildOptions options;
  options.args = redux_arguments(order, paths, port);
  options.output_to = std::pair{out.fd, err.fd};
  options.working_dir = paths.profile;
  auto child = core::platform::ChildProcess::spawn(order.program, options);
  if (!child) {
    std::string reason = child.error();
    // The spawn error may begin with the program's path; it is cut off so that the sentence names
    // the path once.
    const std::string prefix = order.program.string() + ": ";
    if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
    return {std::unexpected(fmt::format("Couldn't start {}: {}", order.program.string(), reason))};
  }
  // Read before the child is moved into the launcher, as the pid is what finds it again
  // afterwards.
  const pid_t pid = child->pid();
  const LaunchedInfo info{static_cast<std::uint32_t>(pid), port, order.image.string(), order.headless};
  // Recorded before the first poll, so that a stop can reach an emulator that is still starting.
  store_launched_redux(launcher, LaunchedRedux{std::move(*child), order.image, paths.output_log, port, order.headless});
  if (waits.recorded) waits.recorded(port);

  const auto start = Clock::now();
  while (Clock::now() - start < waits.answer) {
    // Looked at in each round, so an emulator that exits early is reported with its exit text
    // instead of being waited for until the deadline.
    if (auto ended = launch_interrupted(launcher, pid, paths.output_log)) return {std::unexpected(std::move(*ended))};
    // Tests whether the reply could be read, not the flag inside it: a paused emulator has
    // answered as well.
    if (read_execution_flow(port)) {
      if (waits.exposed ? waits.exposed(port) : web_server_exposed(port)) {
        kill_launched(take_launched(launcher, pid));
        return {std::unexpected(fmt::format(
            "PCSX-Redux's web server answered on this computer's network address, not only on 127.0.0.1:{}. "
            "Tarnwick stopped it.",
            port))};
      }
      // The exposure check takes time, in which the child may have exited or been stopped, so
      // success needs one more look.
      if (auto ended = launch_interrupted(launcher, pid, paths.output_log)) return {std::unexpected(std::move(*ended))};
      return {info};
    }
    std::this_thread::sleep_for(waits.poll);
  }
  kill_launched(take_launched(launcher, pid));
  // Cut to whole seconds: a limit of 2,500 ms would read as 2 s.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(waits.answer).count();
  return {std::unexpected(fmt::format("PCSX-Redux didn't answer on 127.0.0.1:{} within {} s.", port, seconds)), true};
}

}  // namespace

// Finds this computer's own network address and tries to connect to it at `port`. True needs a
// connection that was made; a step that fails on the way gives false.
bool web_server_exposed(Port port) {
  const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (udp < 0) return false;
  const LaunchFd udp_fd(udp);
  sockaddr_in any{};
  any.sin_family = AF_INET;
  if (::bind(udp, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return false;
  sockaddr_in outside{};
  outside.sin_family = AF_INET;
  outside.sin_port = htons(9);
  if (::inet_pton(AF_INET, "192.0.2.1", &outside.sin_addr) != 1) return false;
  // Connecting a UDP socket sends nothing. It makes the system choose a route and with it the
  // local address, which getsockname then reads.
  if (::connect(udp, reinterpret_cast<const sockaddr*>(&outside), sizeof outside) != 0) return false;
  sockaddr_in local{};
  socklen_t size = sizeof local;
  if (::getsockname(udp, reinterpret_cast<sockaddr*>(&local), &size) != 0) return false;
  std::array<char, INET_ADDRSTRLEN> text{};
  if (::inet_ntop(AF_INET, &local.sin_addr, text.data(), text.size()) == nullptr) return false;
  if (!network_address_exposes(text.data())) return false;
  // A connection within 300 ms to that address at the port.
  const int tcp = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (tcp < 0) return false;
  const LaunchFd tcp_fd(tcp);
  // `local` still carries the UDP socket's port, so the web server's takes its place.
  local.sin_port = htons(port);
  if (::connect(tcp, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) return true;
  if (errno != EINPROGRESS) return false;
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(tcp, &writable);
  timeval limit{0, 300'000};
  // 1 means the connect has ended, 0 that the time is up and -1 an error. A refused connect makes
  // the socket writable too, so SO_ERROR has to tell success from failure.
  if (::select(tcp + 1, nullptr, &writable, nullptr, &limit) != 1) return false;
  int error = 0;
  socklen_t length = sizeof error;
  return ::getsockopt(tcp, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

std::expected<LaunchedInfo, std::string> launch_redux(const LaunchOrder& order, const ReduxProfilePaths& paths,
                                                      Launcher& launcher) {
  if (auto prepared = prepare_redux_profile(paths); !prepared) return std::unexpected(prepared.error());
  AttemptEnd end = launch_attempt(order, paths, launcher);
  // The first child has been killed by now. The second result stands whatever it is, so there are
  // at most two attempts.
  if (end.again) end = launch_attempt(order, paths, launcher);
  return std::move(end.result);
}

core::CommandResult<core::build::BuildRecord> find_project_build(state::AppState& app, std::uint32_t number) {
  fsys::path folder;
  {
    // The lock is held just to copy the folder; the records are read from disk after it is
    // released.
    auto slot = app.project().lock();
    if (!*slot) return std::unexpected(core::CommandError{"NO_PROJECT", "Open a project first."});
    folder = (*slot)->folder;
  }
  auto records = core::build::read_build_records(folder);
  const auto found =
      std::ranges::find_if(records, [&](const core::build::BuildRecord& r) { return r.number == number; });
  if (found == records.end()) {
    return std::unexpected(
        core::CommandError{"BUILD_NOT_FOUND", fmt::format("The project has no build #{}.", number)});
  }
  return std::move(*found);
}

core::CommandError build_no_image(std::uint32_t number) {
  return core::CommandError{"BUILD_NO_IMAGE", fmt::format("Build #{} has no disc image on disk any more.", number)};
}

// Needs a record that names both bin and cue, and a bin that is still a regular file. Whether the
// cue exists is left to launch_emulator.
core::CommandResult<fsys::path> build_cue_path(state::AppState& app, std::uint32_t number) {
  auto found = find_project_build(app, number);
  if (!found) return std::unexpected(std::move(found.error()));
  if (found->result && found->result->bin && found->result->cue) {
    std::error_code ec;
    if (fsys::is_regular_file(found->result->bin->path, ec) && !ec) return fsys::path(*found->result->cue);
  }
  return std::unexpected(build_no_image(number));
}

core::CommandResult<LaunchReply> launch_emulator(state::AppState& app, Launcher& launcher, EmuConnection& connection,
                                                 const LaunchImage& image, bool boot_state, bool headless) {
  const auto started = Clock::now();
  const settings::Settings loaded = settings::load_settings();
  const auto release = open_release(app);
  const SetupItem redux = probe_redux_path(loaded.emulator.redux_path);
  const SetupItem bios = probe_bios_path(loaded.emulator.bios_path, release);
  if (!redux.program || !bios.ok) {
    return std::unexpected(core::CommandError{"EMU_SETUP_MISSING", setup_missing_sentence(redux, bios).value_or("")});
  }
  fsys::path cue;
  if (std::holds_alternative<LaunchBase>(image.value)) {
    const auto base = app.current_base();
    if (!base) return std::unexpected(core::CommandError{"BASE_NONE", "This project isn't built on a base."});
    cue = base->image.cue;
  } else {
    auto found = build_cue_path(app, std::get<LaunchBuild>(image.value).number);
    if (!found) return std::unexpected(std::move(found.error()));
    cue = std::move(*found);
  }
  std::error_code ec;
  if (!fsys::exists(cue, ec)) {
    return std::unexpected(core::CommandError{"EMU_NO_IMAGE", fmt::format("{} isn't there.", cue.string())});
  }
  const auto base = app.current_base();

  // Comes after the checks of setup and image, so a launch refused by those leaves the running
  // emulator alone.
  stop_redux_and_forget(launcher, connection);
  clear_last_exit(launcher);
  auto folder = emu_dir();
  if (!folder) return std::unexpected(std::move(folder.error()));
  const ReduxProfilePaths paths = redux_profile_paths(*folder);
  auto launched = launch_redux(LaunchOrder{*redux.program, bios.path.value_or(""), cue, headless}, paths, launcher);
  if (!launched) return std::unexpected(core::CommandError{"EMU_LAUNCH_FAILED", launched.error()});
  forget_redux_addresses(launched->port);

  auto status = check_redux_game(launched->port, release);
  if (!status) {
    // Stops only the emulator this launch started: if another has been recorded since on a
    // different port, it is left running.
    if (launched_port(launcher) == launched->port) (void)stop_launched_redux(launcher);
    return std::unexpected(std::move(status.error()));
  }
  attach_redux(connection, launched->port);
  status->launched = true;

  LaunchReply reply;
  reply.launched = *launched;
  const auto disc = app.current_disc();
  // Without a base or a current disc the request for a state is passed over, and the reply carries
  // neither a state nor an error for it.
  if (boot_state && base && disc) {
    auto loaded_state = load_base_state_into_redux(launched->port, *base, disc->exe.bytes, false);
    if (loaded_state) {
      if (loaded_state->chunk) status->chunk = loaded_state->chunk;
      reply.state = std::move(*loaded_state);
    } else {
      // The emulator is already running and attached, so a state that fails to load is reported in
      // the reply and doesn't fail the launch.
      reply.state_error = LaunchStateError{loaded_state.error().code, loaded_state.error().message};
    }
  }
  reply.status = *status;
  // Counted from the start of the call, so it includes stopping the old emulator, a second attempt
  // and the state load.
  reply.ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  return reply;
}

}  // namespace tw::editor::redux
