// The Play commands that change the running game, on the fake game in a real
// tw-emu-host, each printed as a share of one frame of the game measured in
// the same run (the time the fake game's frame counter takes to count, paced
// by the host at about 1/60 s):
//   warp share       one guarded request: the field read and the guarded
//                    batch (goal at most 0.25)
//   slot save share  inproc_state_save (goal at most 2)
//   slot load share  inproc_state_load, the same sectors as at the save
//                    (goal at most 1)
//   sync share       the sector comparison of a sync with nothing changed
//                    over 2,000 patched sectors (goal at most 0.1)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "editor/commands/disc/disc.hpp"
#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/fake_game_disc.hpp"
#include "editor/commands/play/slot_files.hpp"
#include "editor/commands/play/slots.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/commands/play/sync.hpp"
#include "editor/commands/play/play_start.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/call_context.hpp"
#include "run_timing.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-emu/game_memory.hpp"

using namespace tw;
using namespace tw::editor;
using namespace tw::editor::commands;

namespace {

std::uint32_t frame_count(const emu::HostClient& host) {
  auto b = host.read_range(testing::kFakeGameFrame, 4);
  if (!b) std::abort();
  return (*b)[0] | ((*b)[1] << 8) | ((*b)[2] << 16) | (static_cast<std::uint32_t>((*b)[3]) << 24);
}

}  // namespace

int main() {
#if !defined(TW_EMU_HOST_PROGRAM) || !defined(TW_FAKE_GAME_BIN)
  std::fprintf(stderr, "built without tw-emu-host or the fake game\n");
  return 0;
#else
  auto disc = testing::fake_game_disc();
  if (!disc) {
    std::fprintf(stderr, "the fake game was not built\n");
    return 0;
  }
  core::testing::TempDir home;
  ::setenv("HOME", home.path().c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("TW_EMU_HOST", TW_EMU_HOST_PROGRAM, 1);
  core::testing::place_tables_by_builtin_layouts();
  std::filesystem::create_directories(home / "disc");
  const auto written = disc->build().write(home / "disc");

  auto app = make_app(shell::EventSink([](std::string_view, std::string_view) {}));
  state::AppState& state = *app->states.find<state::AppState>();
  InProc& inproc = *app->states.find<InProc>();
  dispatch::CallContext ctx = dispatch::inner_call_context(*app, "bench");
  if (auto opened = disc_open(ctx, state, written.cue.string(), false, shell::Channel()); !opened) {
    std::fprintf(stderr, "%s\n", opened.error().message.c_str());
    return 1;
  }
  auto started = inproc_start(ctx, state, inproc, false, std::nullopt);
  if (!started) {
    std::fprintf(stderr, "%s\n", started.error().message.c_str());
    return 1;
  }
  RunningSession running = *inproc.running_session();
  const emu::HostClient& host = running.host;
  (void)write_game_memory(host, {{testing::kFakeGameControl, {testing::kFakeGameGoField, 0, 0, 0}}});

  // The anchor: one frame of the running game, over about a second.
  const std::uint32_t f0 = frame_count(host);
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::uint32_t f1 = frame_count(host);
  const double frame = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / std::max(1u, f1 - f0);

  // A guarded request whose compare fails: the read and the batch, no poke.
  const double warp = bench::seconds_per_run([&] {
    auto read = emu::read_field_state(host, 0x801CE800);
    if (!read) std::abort();
    read->scratchpad[0x51] ^= 0x01;
    auto items = emu::warp_batch(*read, 0x801CE800, 79, {});
    if (!host.run_batch(std::move(items))) std::abort();
  });
  const double save = bench::seconds_per_run([&] {
    if (!inproc_state_save(ctx, inproc, 1)) std::abort();
  });
  const double load = bench::seconds_per_run([&] {
    if (!inproc_state_load(ctx, inproc, 1)) std::abort();
  });
  SectorMap sectors;
  for (std::uint32_t lba = 100'000; lba < 102'000; ++lba) {
    core::cdrom::RawSector s{};
    s[16] = static_cast<std::uint8_t>(lba);
    sectors.emplace(lba, s);
  }
  if (!replace_sector_patches(host, *running.session, sectors)) std::abort();
  // The comparison a sync makes under "patches lock" (the new map is moved
  // in from the image it built, never copied).
  const double sync = bench::seconds_per_run([&] {
    const std::lock_guard lock(running.session->patches_mutex);
    if (!sector_difference(running.session->patches, sectors).empty()) std::abort();
  });
  // Of the save, the host's state and picture alone.
  const double state_trip = bench::seconds_per_run([&] {
    if (!host.call(protocol::request::SaveState{}, emu::kCallLimit)) std::abort();
    if (!current_picture(host)) std::abort();
  });
  // Of the load, the state file read and loaded alone, and the status read after it.
  const auto slot_state = slot_paths(running.session->states_dir, 1).state;
  const double load_trip = bench::seconds_per_run([&] {
    if (!load_state_file(host, *running.session, slot_state)) std::abort();
  });
  const double status_trip = bench::seconds_per_run([&] { (void)session_status(inproc); });
  stop_session(inproc);

  std::printf("frame of the game (the anchor)   %8.3f ms\n", frame * 1e3);
  std::printf("warp share (guarded request)     %8.3f ms = %.3f of a frame (goal at most 0.25)\n", warp * 1e3, warp / frame);
  tw::bench::judge_goal(warp / frame <= 0.25, "warp within a quarter of a frame");
  std::printf("slot save share                  %8.3f ms = %.3f of a frame (goal at most 2)\n", save * 1e3, save / frame);
  tw::bench::judge_goal(save / frame <= 2, "slot save within 2 frames");
  std::printf("  of which the host's state and picture %8.3f ms\n", state_trip * 1e3);
  std::printf("slot load share                  %8.3f ms = %.3f of a frame (goal at most 1)\n", load * 1e3, load / frame);
  tw::bench::judge_goal(load / frame <= 1, "slot load within a frame");
  std::printf("  of which the file read and loaded %8.3f ms, the status %8.3f ms\n", load_trip * 1e3, status_trip * 1e3);
  std::printf("sync share (2,000 sectors, none changed) %8.3f ms = %.3f of a frame (goal at most 0.1)\n", sync * 1e3,
              sync / frame);
  tw::bench::judge_goal(sync / frame <= 0.1, "sync within 0.1 of a frame");
  return 0;
#endif
}
