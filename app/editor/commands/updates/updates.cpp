/*
 * Answers the editor's four update commands by putting an updater between the settings, the update
 * server and the caller. A check and an install each build their own updater inside a blocking
 * job, turn its failures into command errors through map_update_error, and return the job's
 * result. An install also streams progress records to the caller's channel and ends by restarting
 * the program. Two pieces of state are shared process-wide: the hooks, guarded by a mutex, and a
 * flag that admits one install at a time.
 */
#include "editor/commands/updates/updates.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "editor/settings/settings.hpp"
#include "editor/shell/app_info.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
using updater::UpdateErrorKind;

std::mutex& hooks_mutex() {
  static std::mutex m;
  return m;
}
UpdateHooks& hooks() {
  static UpdateHooks h;
  return h;
}
// Returns a copy made under the lock, so a caller can use the hooks unlocked and a later
// set_update_hooks doesn't change them under it.
UpdateHooks current_hooks() {
  std::lock_guard lock(hooks_mutex());
  return hooks();
}

// One install at a time: a second would write the same program file.
std::atomic<bool>& install_running() {
  static std::atomic<bool> running{false};
  return running;
}

UpdateStatus status_from(const settings::Settings& s) {
  return UpdateStatus{std::string(kVersion), s.updates.auto_check, true};
}

std::expected<updater::Updater, updater::UpdateError> make_updater() {
  updater::UpdaterConfig config = updater::configured(std::string(kVersion));
  // The hook's target goes in before create, which takes the finished config.
  config.install_target = current_hooks().install_target;
  return updater::Updater::create(std::move(config));
}

// The code point starting at `s[i]`, advancing `i`; U+FFFD for a bad sequence.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  // Counts the continuation bytes the lead byte asks for. 0x80 to 0xBF can't start a sequence and
  // gives -1.
  const int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  // Keeps the lead byte's payload bits. For E3 80 80, more is 2 and the mask 0x0F, which leaves 3;
  // two shifts by six bits then give U+3000.
  char32_t cp = b & (0x3F >> more);
  for (int k = 0; k < more; ++k) {
    // The byte that breaks a sequence is not consumed, so the next call starts at it.
    if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  }
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

void send_progress(const shell::Channel& channel, std::uint64_t downloaded, std::optional<std::uint64_t> total) {
  channel.send_json(fmt::format(R"({{"kind":"progress","downloaded":{},"total":{}}})", downloaded,
                                total ? std::to_string(*total) : std::string("null")));
}

}  // namespace

bool is_blank(std::string_view text) {
  // The loop has no step of its own because next_code_point moves `i` by at least one byte. A bad
  // sequence yields U+FFFD, which is not white space, so such text is not blank; empty text is.
  for (std::size_t i = 0; i < text.size();) {
    if (!is_white_space(next_code_point(text, i))) return false;
  }
  return true;
}

CommandError map_update_error(const updater::UpdateError& error) {
  switch (error.kind) {
    case UpdateErrorKind::NotFound:
      return {"UPDATE_NOT_FOUND", "The update server has no release listed."};
    case UpdateErrorKind::Offline:
      return {"UPDATE_OFFLINE", "Couldn\u2019t reach the update server. Check your connection and try again."};
    case UpdateErrorKind::NoBuild:
      return {"UPDATE_NO_BUILD", "The new version has no build for this computer yet."};
    case UpdateErrorKind::Signature:
      return {"UPDATE_SIGNATURE",
              "The download didn\u2019t match Tarnwick\u2019s signature, so nothing was installed."};
    // This kind has no fixed sentence: the updater's own message is passed on below.
    case UpdateErrorKind::Failed:
      break;
  }
  return {"UPDATE_FAILED", error.message};
}

void set_update_hooks(UpdateHooks h) {
  std::lock_guard lock(hooks_mutex());
  hooks() = std::move(h);
}

UpdateStatus update_status(dispatch::CallContext&) { return status_from(settings::load_settings()); }

CommandResult<UpdateStatus> update_set_auto_check(dispatch::CallContext&, bool on) {
  auto saved = settings::update_settings([on](settings::Settings& s) { s.updates.auto_check = on; });
  if (!saved) return std::unexpected(std::move(saved.error()));
  // Reads the settings back instead of echoing `on`, so the answer shows what was stored.
  return status_from(settings::load_settings());
}

CommandResult<std::optional<UpdateInfo>> update_check(dispatch::CallContext& ctx) {
  auto job = ctx.blocking([]() -> CommandResult<std::optional<updater::Release>> {
    auto made = make_updater();
    if (!made) return std::unexpected(map_update_error(made.error()));
    auto found = made->check();
    if (!found) return std::unexpected(map_update_error(found.error()));
    return std::move(*found);
  });
  // Two layers can fail: the outer result is the blocking call itself, the inner one is what the
  // job returned.
  if (!job) return std::unexpected(std::move(job.error()));
  if (!*job) return std::unexpected(std::move(job->error()));
  const std::optional<updater::Release>& release = **job;
  // No release means the program is up to date, which is a successful answer without a value.
  if (!release) return std::optional<UpdateInfo>{};
  UpdateInfo info{release->version, release->current_version, std::nullopt, release->pub_date};
  if (release->notes && !is_blank(*release->notes)) info.notes = release->notes;
  return std::optional<UpdateInfo>(std::move(info));
}

CommandResult<void> update_install(dispatch::CallContext& ctx, shell::Channel on_event) {
  // exchange sets the flag and returns its old value in one step, so two calls at once can't both
  // see false.
  if (install_running().exchange(true)) {
    return std::unexpected(CommandError{"UPDATE_FAILED", "An update is already being installed."});
  }
  // Clears the flag on every return below. It is declared after the refusal above, so a refused
  // call doesn't clear the flag of the install still running.
  struct Release {
    ~Release() { install_running().store(false); }
  } release_flag;

  const UpdateHooks hooks_now = current_hooks();
  auto job = ctx.blocking([&]() -> CommandResult<std::filesystem::path> {
    auto made = make_updater();
    if (!made) return std::unexpected(map_update_error(made.error()));
    auto found = made->check();
    if (!found) return std::unexpected(map_update_error(found.error()));
    if (!*found) return std::unexpected(CommandError{"UPDATE_NONE", "Tarnwick is already up to date."});

    std::uint64_t downloaded = 0;
    auto installed = made->download_and_install(
        **found,
        [&](std::uint64_t length, std::optional<std::uint64_t> total) {
          // The callback gets the size of one piece, while the record carries the sum: pieces of
          // 100 and 50 send 100, then 150.
          downloaded += length;
          send_progress(on_event, downloaded, total);
        },
        [&] { on_event.send_json(R"({"kind":"installing"})"); });
    if (!installed) return std::unexpected(map_update_error(installed.error()));
    return made->config().install_target;
  });
  if (!job) return std::unexpected(std::move(job.error()));
  if (!*job) return std::unexpected(std::move(job->error()));

  const std::filesystem::path& program = **job;
  const std::optional<std::string> failed =
      hooks_now.restart ? hooks_now.restart(program) : std::optional(updater::restart_program(program));
  // Reached when the restart has not ended this process, as with a test's hook. The new program is
  // already in place by now, so the error text says so.
  if (!failed) return {};
  return std::unexpected(CommandError{
      "UPDATE_FAILED", fmt::format("The update is installed, but Tarnwick couldn't restart: {}. Open Tarnwick again "
                                   "to use the new version.",
                                   *failed)});
}

void register_updates_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::channel;
  table.add_inline("update_status", &update_status);
  table.add_inline("update_set_auto_check", &update_set_auto_check, arg<bool>("on"));
  table.add_async("update_check", &update_check);
  table.add_async("update_install", &update_install, channel("onEvent"));
}

}  // namespace tw::editor::commands
