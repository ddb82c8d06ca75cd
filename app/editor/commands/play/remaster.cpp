/*
 * Moves a running game between the normal emulator host and the Remastered program, in either
 * direction, while its PlaySession stays the same. set_remastered does the work inside
 * InProc::change_running: it starts the other program, moves the machine over, starts a new pad
 * thread and swaps the host. The old host is stopped after that. The command and
 * take_back_from_remaster both go through it, and remaster_arguments builds the command line for
 * the way in.
 */
#include "editor/commands/play/remaster.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/play/play_input.hpp"
#include "editor/commands/play/play_start.hpp"
#include "editor/project/project_store.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/release/release.hpp"
#include "tw-emu/gamepad.hpp"
#include "tw-emu/move_machine.hpp"

namespace tw::editor::commands {

namespace fs = std::filesystem;

// An option whose value is absent is left out together with its flag. A title that is present but
// empty is still passed.
std::vector<std::string> remaster_arguments(const std::optional<std::string>& title,
                                            const std::map<std::string, std::string>& keys,
                                            const std::optional<fs::path>& settings_file,
                                            std::string_view retail_exe_sha1) {
  std::vector<std::string> args{"--host"};
  if (title) {
    args.emplace_back("--title");
    args.push_back(*title);
  }
  std::string joined;
  for (const auto& [name, code] : kept_key_overrides(keys)) {  // std::map: ascending byte order
    // Overrides of a to x and b to y become "a=x,b=y" in a single argument.
    joined += (joined.empty() ? "" : ",") + name + "=" + code;
  }
  if (!joined.empty()) {
    args.emplace_back("--keys");
    args.push_back(std::move(joined));
  }
  if (settings_file) {
    args.emplace_back("--settings");
    args.push_back(settings_file->string());
  }
  if (!retail_exe_sha1.empty()) {
    args.emplace_back("--retail-exe");
    args.emplace_back(retail_exe_sha1);
  }
  return args;
}

// A digest already in the settings wins and is returned whatever the disc is. One is computed only
// when none is stored and the disc's fingerprint names the Usa release; otherwise the result is
// empty, and remaster_arguments then leaves out --retail-exe.
std::string seen_retail_exe_sha1(const core::fs::OpenDisc& disc) {
  std::string seen = settings::load_settings().inproc.retail_exe_sha1;
  const bool verified_usa = disc.fingerprint && disc.fingerprint->release == core::release::ReleaseId::Usa;
  if (!verified_usa || !seen.empty()) return seen;
  seen = core::digest::sha1_hex(disc.exe.bytes);
  auto saved = settings::update_settings([&](settings::Settings& s) {
    // Checked again inside the update, because another writer may have stored a digest since the
    // load above. The stored one is kept, and `seen` takes it over so that both agree.
    if (s.inproc.retail_exe_sha1.empty()) s.inproc.retail_exe_sha1 = seen;
    seen = s.inproc.retail_exe_sha1;
  });
  if (!saved) {
    // Unsaved, the digest still serves this run.
    std::fprintf(stderr, "[tw-emu] recording the verified disc's executable: %s\n", saved.error().message.c_str());
  }
  return seen;
}

// Asking for the mode the game is already in succeeds without starting anything or sending an
// event. `app` may be null; it is only used to find the title.
core::CommandResult<void> set_remastered(InProc& inproc, const shell::EventSink& events, state::AppState* app,
                                         bool on) {
  // Kept outside the callback so that the old host can be stopped once the change is complete.
  std::optional<emu::HostClient> old_host;
  auto changed = inproc.change_running([&](std::optional<RunningSession>& running) -> core::CommandResult<bool> {
    if (!running) return std::unexpected(core::CommandError{"INPROC_NOT_RUNNING", "Start the game on the Play screen first."});
    PlaySession& session = *running->session;
    if (session.remastered.load() == on) return false;

    fs::path program;
    std::vector<std::string> args;
    if (on) {
      // Refusals come before any program is started, so the running game is left as it was.
      if (auto reason = remaster_availability(session.exe_refusal)) {
        return std::unexpected(core::CommandError{"REMASTER_BLOCKED", *reason});
      }
      auto found = remaster_program_path();
      if (!found) return std::unexpected(std::move(found.error()));
      program = *found;
      std::optional<std::string> title;
      if (app != nullptr) {
        // The lock on the project is held just long enough to copy the name.
        auto slot = app->project().lock();
        if (*slot) title = (*slot)->file.name;
      }
      std::optional<fs::path> settings_file;
      if (auto data = project::app_data_dir()) {
        std::error_code ec;
        // The error is ignored: without the folder the switch still goes on, and the path is
        // passed all the same.
        fs::create_directories(*data / "emu", ec);
        settings_file = *data / "emu" / "remaster.txt";
      }
      args = remaster_arguments(title, settings::load_settings().inproc.keys, settings_file, session.retail_exe_sha1);
    } else {
      auto found = emu_host_program_path();
      if (!found) return std::unexpected(std::move(found.error()));
      program = *found;
    }

    // The slot is filled once the host has started: a program that fails to
    // start is no game's, and its end stops nothing.
    auto slot = std::make_shared<SessionSlot>();
    auto host = emu::start_emu_host(program, args, host_event_handler(inproc.weak_from_this(), events, slot));
    if (!host) return std::unexpected(core::CommandError{"REMASTER_START", std::move(host.error())});
    slot->set(running->session);

    emu::MoveBoot boot{session.disc_path.string(), session.sectors, {}};
    {
      // The patches are copied under their lock, which is released before the move starts.
      const std::lock_guard lock(session.patches_mutex);
      for (const auto& [lba, sector] : session.patches) {
        boot.patches.push_back(protocol::SectorPatch{lba, protocol::Bytes(sector.begin(), sector.end())});
      }
    }
    const PlaySound sound = inproc.sound_state();
    // The last value is the paused flag negated, so a paused session passes false.
    const emu::MoveSettings settings{sound.volume, session.picture_every.load(), sound.muted, !session.paused.load()};
    auto moved = emu::move_machine(running->host, *host, std::move(boot), settings);
    if (!moved) {
      // The slot is emptied before the new host is stopped, so that its end isn't taken for the
      // end of the session's game. running->host hasn't been replaced yet and still names the old
      // host.
      slot->set(nullptr);
      (void)host->stop_host();
      return std::unexpected(core::CommandError{"REMASTER_MOVE", "The game couldn't move: " + moved.error()});
    }
    // The old pad thread is stopped before the new one starts, so the session never has two at
    // once.
    if (running->pad_thread) running->pad_thread->stop();
    running->pad_thread.reset();
    auto pad = start_pad_thread(*host, running->session);
    if (!pad) {
      slot->set(nullptr);
      (void)host->stop_host();
      return std::unexpected(std::move(pad.error()));
    }
    running->pad_thread = *pad;
    // The old host's late events (its last card image among them) are dropped.
    if (running->events) running->events->set(nullptr);
    // From here on running->host is the new program; the old client is kept for the stop after the
    // callback.
    old_host = std::exchange(running->host, *host);
    running->events = slot;
    // Set after the last step that can return an error, so the flag changes only together with the
    // host.
    session.remastered = on;
    {
      const std::lock_guard lock(session.stats_mutex);
      session.stats.host = host->host();
      session.stats.host_pid = static_cast<std::uint32_t>(host->host_pid());
    }
    return true;
  });
  if (!changed) return std::unexpected(std::move(changed.error()));
  // False means that nothing changed: there is no old host to stop and no event to send.
  if (!*changed) return {};
  if (old_host) (void)old_host->stop_host();
  events.emit(kRemasteredEvent, on ? "true" : "false");
  return {};
}

// There is no caller to answer, so a failure is only logged. The null app costs nothing, because
// the title is read only on the way in.
void take_back_from_remaster(InProc& inproc, const shell::EventSink& events) {
  if (auto back = set_remastered(inproc, events, nullptr, false); !back) {
    std::fprintf(stderr, "[tw-emu] taking the game back from the Remastered window: %s\n",
                 back.error().message.c_str());
  }
}

core::CommandResult<PlayStatus> inproc_remaster(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc,
                                                bool on) {
  if (auto done = set_remastered(inproc, ctx.events(), &app, on); !done) return std::unexpected(std::move(done.error()));
  return session_status(inproc);
}

core::CommandResult<dispatch::JsonText> inproc_remaster_show(dispatch::CallContext&, InProc& inproc) {
  auto running = inproc.running_session();
  if (!running) return std::unexpected(std::move(running.error()));
  // The flag is checked first because RaiseWindow goes to whichever host is running, and only with
  // the flag set is that the Remastered program.
  if (!running->session->remastered.load()) {
    return std::unexpected(core::CommandError{"REMASTER_OFF", "The game isn't in the Remastered window."});
  }
  if (auto ok = running->host.call_expect_ok(protocol::request::RaiseWindow{}); !ok) {
    return std::unexpected(inproc_failed(std::move(ok.error())));
  }
  return dispatch::JsonText{"null"};
}

void register_remaster_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  // The states and the argument are listed in the order of the handler's parameters after the
  // context.
  table.add_async("inproc_remaster", &inproc_remaster, dispatch::state<state::AppState>("state"), inproc,
                  arg<bool>("on"));
  table.add_inline("inproc_remaster_show", &inproc_remaster_show, inproc);
}

}  // namespace tw::editor::commands
