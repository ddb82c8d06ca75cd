/*
 * Runs the life of a launched emulator process and of the attached port, both held in lock-guarded
 * optionals. A stored child is either found ended by a reap, which turns its exit and log into the
 * last exit text, or moved out under the lock and quit afterwards. The moves matter: quitting
 * sends a request and may sleep for seconds, so it works on a local record with no lock held.
 * Stopping hands back the port so that a connection to that same emulator can be dropped too.
 */
#include "editor/redux/records.hpp"

#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/capped_read.hpp"

namespace tw::editor::redux {

namespace {

std::string exit_status_text(const core::platform::ChildExit& exit) {
  if (exit.status) return fmt::format("exit code: {}", *exit.status);
  if (exit.signal) return fmt::format("exit code: none, signal {}", *exit.signal);
  return "exit code: unknown";
}

// A log larger than this gives no tail.
constexpr std::uint64_t kLogReadCap = 16 * 1024 * 1024;

// The last 6 non-blank lines of the log, trailing blanks removed.
std::string log_tail(const std::filesystem::path& log) {
  auto bytes = core::platform::read_file_capped(log, kLogReadCap);
  if (!bytes) return {};
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!core::disc::is_valid_utf8(text)) return {};
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\f' || line.back() == '\v')) {
      line.remove_suffix(1);
    }
    if (!line.empty()) lines.push_back(line);
    // Without a final newline, end is the text's size, so start lands one past it and the loop
    // stops.
    start = end + 1;
  }
  const std::size_t first = lines.size() > 6 ? lines.size() - 6 : 0;
  std::string tail;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (!tail.empty()) tail += '\n';
    tail += lines[i];
  }
  return tail;
}

}  // namespace

std::string redux_exit_text(const core::platform::ChildExit& exit, const std::filesystem::path& output_log) {
  const std::string tail = log_tail(output_log);
  if (tail.empty()) return fmt::format("PCSX-Redux exited ({}).", exit_status_text(exit));
  return fmt::format("PCSX-Redux exited ({}):\n{}", exit_status_text(exit), tail);
}

std::optional<LaunchedInfo> reap_launched_redux(Launcher& launcher) {
  auto process = launcher.launched.lock();
  if (!*process) return std::nullopt;
  LaunchedRedux& running = **process;
  // A zero wait only looks, so the lock isn't held up by a program that is still running.
  const auto ended = running.child.wait_for(std::chrono::milliseconds(0));
  if (!ended) {
    return LaunchedInfo{static_cast<std::uint32_t>(running.child.pid()), running.port, running.image.string(),
                        running.headless};
  }
  // running refers into the guarded optional, so the text is built before the reset destroys the
  // record. The last_exit lock is then taken while launched is still held, so code that needs both
  // must take them in this order.
  std::string text = redux_exit_text(*ended, running.output_log);
  process->reset();
  *launcher.last_exit.lock() = std::move(text);
  return std::nullopt;
}

core::platform::ChildExit quit_launched_redux(LaunchedRedux& launched, QuitWaits waits) {
  if (const auto ended = launched.child.wait_for(std::chrono::milliseconds(0))) return *ended;
  (void)redux_request(launched.port, "POST", "/api/v1/lua/tw_quit", {}, kQuitLimit);
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // The clock is checked before the child, so a grace of 0 goes straight to the kill.
    if (std::chrono::steady_clock::now() - start >= waits.grace) break;
    if (const auto ended = launched.child.wait_for(std::chrono::milliseconds(0))) return *ended;
    std::this_thread::sleep_for(waits.poll);
  }
  launched.child.kill();
  return launched.child.wait();
}

std::optional<Port> stop_launched_redux(Launcher& launcher, QuitWaits waits) {
  std::optional<LaunchedRedux> taken;
  {
    auto process = launcher.launched.lock();
    if (!*process) return std::nullopt;
    taken.emplace(std::move(**process));
    // A moved-from optional still counts as holding a value, so without the reset launched_port
    // would go on reporting a record whose child has been taken out.
    process->reset();
  }
  (void)quit_launched_redux(*taken, waits);
  return taken->port;
}

void store_launched_redux(Launcher& launcher, LaunchedRedux launched) {
  std::optional<LaunchedRedux> previous;
  {
    auto process = launcher.launched.lock();
    if (*process) previous.emplace(std::move(**process));
    process->reset();
    process->emplace(std::move(launched));
  }
  // The new emulator is recorded and the lock released before the old one is quit, which with the
  // default waits can take seconds.
  if (previous) (void)quit_launched_redux(*previous);
}

void clear_last_exit(Launcher& launcher) { launcher.last_exit.lock()->reset(); }

std::optional<std::string> read_last_exit(Launcher& launcher) { return *launcher.last_exit.lock(); }

std::optional<Port> launched_port(Launcher& launcher) {
  auto process = launcher.launched.lock();
  if (!*process) return std::nullopt;
  return (*process)->port;
}

core::CommandResult<Port> connected_redux_port(EmuConnection& connection) {
  const auto port = *connection.port.lock();
  if (!port) return std::unexpected(kNotConnected);
  return *port;
}

void attach_redux(EmuConnection& connection, Port port) { *connection.port.lock() = port; }

void forget_redux_connection(EmuConnection& connection) { connection.port.lock()->reset(); }

void forget_redux_connection_to(EmuConnection& connection, Port port) {
  auto held = connection.port.lock();
  // An empty optional never equals a port, so with nothing attached nothing happens.
  if (*held == port) held->reset();
}

void stop_redux_and_forget(Launcher& launcher, EmuConnection& connection, QuitWaits waits) {
  if (const auto stopped = stop_launched_redux(launcher, waits)) forget_redux_connection_to(connection, *stopped);
}

}  // namespace tw::editor::redux
