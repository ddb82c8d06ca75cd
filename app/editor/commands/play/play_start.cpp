/*
 * Starts a game in a separate emulator process and stops it again. start_session prepares the disc
 * image, launches the host, sends it volume, disc, card and perhaps a snapshot, and then stores
 * the session in InProc; stop_session takes it out and saves the final card. What the host reports
 * meanwhile comes through host_event_handler, which finds the session in a SessionSlot that stays
 * empty until the session is fully set up. Listeners learn of starts and stops through
 * kRunningEvent.
 */
#include "editor/commands/play/play_start.hpp"

#include <cstdio>
#include <mutex>
#include <thread>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/play/remaster.hpp"
#include "editor/commands/play/play_image.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-emu/state_container.hpp"

namespace tw::editor::commands {

namespace {

// The host's link ended without the editor asking.
void host_gone(InProc& inproc, const shell::EventSink& events, const std::string& reason) {
  // The session may already have been taken by a stop, in which case there is nothing to flag, but
  // the reason and the event still go out. Setting stop ends the pad thread.
  if (auto taken = inproc.take_running_if_dead()) taken->session->stop = true;
  std::fprintf(stderr, "[tw-emu] the emulator program stopped: %s\n", reason.c_str());
  inproc.set_stopped(stopped_sentence(reason));
  events.emit(kRunningEvent, "false");
}

// What the start boots: the disc path, its length, the sectors laid over it
// and the boot executable.
struct BootImage {
  // Path, sectors and patches go to the host in the Boot request. The executable stays on this
  // side, where it identifies snapshots and is checked against the retail one.
  std::filesystem::path path;
  std::uint32_t sectors = 0;
  std::map<std::uint32_t, core::cdrom::RawSector> patches;
  core::Bytes exe;
};

// With a build number the finished image is opened as it is and patches stay empty. Without one,
// the open disc is used and the project's changed sectors are laid over it, so no new image file
// has to be named.
core::CommandResult<BootImage> boot_image(state::AppState& app, std::optional<std::uint32_t> build,
                                          std::uint32_t min_sectors) {
  BootImage out;
  if (build) {
    if (!app.current_disc()) return std::unexpected(kNoDisc);
    auto path = build_image_path(app, *build);
    if (!path) return std::unexpected(std::move(path.error()));
    auto image = core::disc::DiscImage::open(*path);
    if (!image) return std::unexpected(core::to_command_error(std::move(image.error())));
    auto exe = core::release::open_release(*image);
    if (!exe) return std::unexpected(core::to_command_error(std::move(exe.error())));
    out.path = *path;
    // A build keeps its own length; min_sectors is applied only to the play image below.
    out.sectors = image->sector_count();
    out.exe = std::move(exe->bytes);
    return out;
  }
  auto image = build_play_image(app);
  if (!image) return std::unexpected(std::move(image.error()));
  out.path = image->disc->image.path();
  // min_sectors can only lengthen the disc: 1000 sectors with a minimum of 1200 give 1200, and the
  // 0 passed by inproc_start changes nothing.
  out.sectors = std::max(image->sectors, min_sectors);
  out.patches = std::move(image->sector_map);
  out.exe = std::move(image->exe);
  return out;
}

// Copies the sectors, in rising order of address, because the session keeps the map itself after
// the boot request is made.
std::vector<protocol::SectorPatch> sector_patches(const std::map<std::uint32_t, core::cdrom::RawSector>& map) {
  std::vector<protocol::SectorPatch> out;
  out.reserve(map.size());
  for (const auto& [lba, sector] : map) out.push_back({lba, protocol::Bytes(sector.begin(), sector.end())});
  return out;
}


}  // namespace

// The handler is passed in before any session exists, so it gets the shared slot instead. It holds
// InProc weakly because InProc stores the client this handler serves, and a strong pointer could
// keep the two alive through each other.
emu::HostEventHandler host_event_handler(std::weak_ptr<InProc> inproc, shell::EventSink events,
                                         std::shared_ptr<SessionSlot> slot) {
  return [inproc = std::move(inproc), events = std::move(events), slot = std::move(slot)](emu::HostEvent&& event) {
    if (auto* exited = std::get_if<emu::host_event::Exited>(&event)) {
      // A host whose start failed before its session existed is no game.
      if (exited->expected || !slot->get()) return;
      if (auto alive = inproc.lock()) host_gone(*alive, events, exited->message);
      return;
    }
    // The copied pointer keeps the session alive while this event is handled. Events that arrive
    // before the slot is filled are dropped, log lines included.
    const auto session = slot->get();
    if (!session) return;
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, emu::host_event::Picture>) {
            deliver_frame_to_views(*session, e.header, e.pixels);
          } else if constexpr (std::is_same_v<E, emu::host_event::Stats>) {
            record_host_report(*session, e.stats);
          } else if constexpr (std::is_same_v<E, emu::host_event::CardChanged>) {
            session->card.save(e.card);
          } else if constexpr (std::is_same_v<E, emu::host_event::Fault>) {
            // This runs on the host's reader, so the text is replaced under the lock that guards
            // it against other threads.
            const std::lock_guard lock(session->error_mutex);
            session->error = e.text;
          } else if constexpr (std::is_same_v<E, emu::host_event::Log>) {
            std::fprintf(stderr, "[tw-emu-host] %s\n", e.text.c_str());
          } else if constexpr (std::is_same_v<E, emu::host_event::WindowClosed>) {
            // The remaster window closed: the game comes back on a thread of
            // its own, never on the host's reader.
            if (auto alive = inproc.lock()) {
              // The detached thread may outlive this call and the handler, so it carries its own
              // strong pointer and its own copy of events.
              std::thread([alive, events] { take_back_from_remaster(*alive, events); }).detach();
            }
          }
        },
        event);
  };
}


std::string stopped_sentence(const std::string& reason) { return "The emulator program stopped (" + reason + ")."; }

core::CommandResult<PlayStatus> start_session(state::AppState& app, InProc& inproc, const shell::EventSink& events,
                                              bool state_load, std::optional<std::uint32_t> build,
                                              std::uint32_t min_sectors) {
  // Held until the function returns, so starts run one after another. A second start that waited
  // here then finds the first one's session and returns its status instead of launching another
  // host.
  const auto starting = inproc.lock_starts();
  if (inproc.running_session()) return session_status(inproc);
  inproc.set_stopped(std::nullopt);
  // Remembered before the slow work, to be compared with the open disc just before the session is
  // stored.
  const state::DiscHandle opened = app.current_disc();

  auto image = boot_image(app, build, min_sectors);
  if (!image) return std::unexpected(std::move(image.error()));
  auto program = emu_host_program_path();
  if (!program) return std::unexpected(std::move(program.error()));
  auto slot = std::make_shared<SessionSlot>();
  auto host = emu::start_emu_host(*program, {}, host_event_handler(inproc.weak_from_this(), events, slot));
  if (!host) return std::unexpected(core::CommandError{"INPROC_HOST", std::move(host.error())});
  // From here a failure drops the last copy of the client, which ends the child.

  const PlaySound sound = inproc.sound_state();
  // Sent before Boot and Resume, so the game's first sound already has the user's volume and
  // muting.
  if (auto ok = host->call_expect_ok(protocol::request::SetVolume{sound.volume, sound.muted}); !ok) {
    return std::unexpected(inproc_failed(std::move(ok.error())));
  }
  auto folder = play_folder(app);
  if (!folder) return std::unexpected(std::move(folder.error()));
  const auto card_file = *folder / "card1.mcd";
  auto card = core::project::read_file_bytes(card_file);
  // A card file that is missing or can't be read does not stop the start: the host is given empty
  // bytes instead.
  protocol::request::Boot boot{image->path.string(), image->sectors, sector_patches(image->patches),
                               card ? std::move(*card) : protocol::Bytes{}};
  if (auto ok = host->call_expect_ok(boot); !ok) return std::unexpected(inproc_failed(std::move(ok.error())));

  // Built from the host's core and the booted executable, so a snapshot made with a different core
  // or game code is not taken for this one. The core is known only once the host runs.
  const std::string identity = emu::state_identity(host->core(), image->exe);
  // Asked for again because the disc may have been closed while the host was starting.
  const auto disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto state_file = village_state_path(*disc, identity);
  if (!state_file) return std::unexpected(std::move(state_file.error()));
  if (state_load) {
    // A missing file or a header that doesn't match the identity is no error: the load is skipped
    // and the game runs on from the disc boot above.
    if (auto bytes = core::project::read_file_bytes(*state_file)) {
      if (auto contents = emu::read_state_header(*bytes, identity)) {
        const protocol::request::LoadState load{contents->frame,
                                                protocol::Bytes(contents->state.begin(), contents->state.end())};
        if (auto ok = host->call_expect_ok(load); !ok) {
          // A snapshot the host can't load would block every start: the game
          // boots from the disc instead.
          std::fprintf(stderr, "[tw-emu] the village snapshot %s could not be loaded (%s); booting from the disc\n",
                       state_file->string().c_str(), ok.error().c_str());
          if (auto again = host->call_expect_ok(boot); !again) {
            return std::unexpected(inproc_failed(std::move(again.error())));
          }
        }
      }
    }
  }

  auto session = std::make_shared<PlaySession>(card_file);
  session->state_file = *state_file;
  session->state_identity = identity;
  session->states_dir = *folder / "states";
  session->disc_path = image->path;
  session->build = build;
  session->sectors = image->sectors;
  session->retail_exe_sha1 = seen_retail_exe_sha1(*disc);
  if (auto refusal = core::layout::retail_exe_refusal(core::digest::sha1_hex(image->exe), session->retail_exe_sha1)) {
    session->exe_refusal = std::string(*refusal);
  } else {
    session->exe_refusal = std::nullopt;
  }
  session->gamepads = inproc.shared_gamepads();
  session->views = inproc.views();
  session->patches = std::move(image->patches);
  session->stats.host = host->host();
  session->stats.host_pid = static_cast<std::uint32_t>(host->host_pid());
  // Counts the start as a report, so the time since the last one is measured from now and not from
  // zero.
  session->last_report_ns = std::chrono::steady_clock::now().time_since_epoch().count();
  // Must follow the lines that fill the session: from here the host's reader can reach it from
  // another thread. It must also precede Resume, or the first pictures and card changes of the
  // running game would find no session and be lost.
  slot->set(session);

  if (auto ok = host->call_expect_ok(protocol::request::Resume{}); !ok) {
    return std::unexpected(inproc_failed(std::move(ok.error())));
  }
  auto pad = start_pad_thread(*host, session);
  if (!pad) return std::unexpected(std::move(pad.error()));
  // A disc opened while this game started would leave it playing a disc no longer open.
  const bool stored = inproc.change_running([&](std::optional<RunningSession>& running) {
    if (!state::same_disc_image(app.current_disc(), opened)) return false;
    running = RunningSession{*host, session, *pad, slot};
    return true;
  });
  if (!stored) {
    // The pad thread is already running and watches this flag. The host needs no call of its own,
    // since returning drops the clients.
    session->stop = true;
    return std::unexpected(core::CommandError{"INPROC_DISC_CHANGED", "Another disc was opened while the game started; start it again."});
  }
  inproc.update_picture_interval();
  // Sent after the session is stored, so a listener that asks for the status at once finds the
  // game running.
  events.emit(kRunningEvent, "true");
  return session_status(inproc);
}

// Returns false when nothing was running. Taking the session out first means that of two stops at
// the same time only one goes on to end the host and save the card.
bool stop_session(InProc& inproc) {
  auto running = inproc.take_running();
  if (!running) return false;
  running->session->stop = true;
  // The pad thread ends before the host does, so it doesn't send to a process that is going away.
  if (running->pad_thread) running->pad_thread->stop();
  // Stopping the host returns its card as it stands at the end, and saving that keeps changes made
  // since the last CardChanged event. An empty card is not written.
  const auto card = running->host.stop_host();
  running->session->card.save(card);
  return true;
}

// Does nothing when no game runs, so an earlier reason isn't overwritten and no event is sent.
void stop_for_reason(InProc& inproc, const shell::EventSink& events, std::string_view why) {
  if (!stop_session(inproc)) return;
  inproc.set_stopped(std::string(why));
  events.emit(kRunningEvent, "false");
}

core::CommandResult<PlayStatus> inproc_start(dispatch::CallContext& ctx, state::AppState& app, InProc& inproc,
                                             bool state_load, std::optional<std::uint32_t> build) {
  return start_session(app, inproc, ctx.events(), state_load, build, 0);
}

void inproc_stop(dispatch::CallContext& ctx, InProc& inproc) {
  stop_session(inproc);
  // Sent even if no game was running, unlike in stop_for_reason, so the caller's view is set to
  // stopped either way.
  ctx.events().emit(kRunningEvent, "false");
}

void register_play_start_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto inproc = dispatch::state<InProc>("inproc");
  constexpr auto app = dispatch::state<state::AppState>("state");
  // The bindings after the function follow the order of its parameters behind the call context:
  // app, inproc, stateLoad, build. Changing the signature means changing this list too.
  table.add_async("inproc_start", &inproc_start, app, inproc, arg<bool>("stateLoad"),
                  arg<std::optional<std::uint32_t>>("build"));
  table.add_async("inproc_stop", &inproc_stop, inproc);
}

}  // namespace tw::editor::commands
