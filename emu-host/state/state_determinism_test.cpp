// A machine saved at frame k and loaded into a fresh machine runs on exactly
// as the machine that never saved: every picture, every sound sample, the
// console and, at the end, the whole payload are equal. Each guest works one
// device hard: the disc boot reads the CD through the kernel, the others
// draw through DMA lists, play voices with reverb, decode MDEC macroblocks,
// write the memory card and leave a GPU list looping (saved while its walk
// sleeps, woken by GP1 and DPCR writes after the load).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "emulator-core/cdrom/cdrom.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/hle/hle_boot.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/pad/sio.hpp"
#include "emulator-core/testing/disc_fixtures.hpp"
#include "harness/guest_harness.hpp"
#include "state/state.hpp"
#include "state/codec.hpp"

namespace tw::state {
namespace {

using corvane::testing::GuestMachine;

struct GuestRun {
  GuestMachine m{corvane::new_bus(), corvane::new_cpu()};
  std::string console;
  GuestRun() {
    m.bus.hle.console = [this](std::string_view s) { console.append(s); };
  }
};

struct Frame {
  std::string error;
  corvane::Picture picture;
  std::vector<corvane::SamplePair> samples;
};

Frame run_frame(GuestRun& run) {
  Frame f;
  const auto r = corvane::cpu_run_frame(run.m.cpu, run.m.bus);
  if (!r) f.error = r.error();
  f.picture = corvane::gpu_display_picture(run.m.bus.gpu, 0);
  f.samples = corvane::spu_take_samples(run.m.bus.spu);
  return f;
}

// Runs `setup`'s machine for `k` frames, saves, loads the payload into a
// fresh machine (holding the same disc), and runs both for `after` frames.
// Gives whether the loaded machine's card was written after the load.
bool expect_resumes_exactly(const std::function<bool(GuestRun&)>& setup, int k, int after) {
  GuestRun never_saved;
  if (!setup(never_saved)) {
    ADD_FAILURE() << "the guest machine could not be set up";
    return false;
  }
  for (int i = 0; i < k; ++i) (void)run_frame(never_saved);

  const protocol::Bytes payload = save_state(never_saved.m.cpu, never_saved.m.bus);
  GuestRun loaded;
  if (never_saved.m.bus.cdrom.disc) loaded.m.bus.cdrom.disc = never_saved.m.bus.cdrom.disc;
  if (!load_state(loaded.m.cpu, loaded.m.bus, payload)) {
    ADD_FAILURE() << "the payload does not load";
    return false;
  }
  // The card is the host's: the one the saved machine holds goes in.
  const auto& card = never_saved.m.bus.sio0.ports[0].card;
  if (card && !card->fresh) {
    corvane::insert_memory_card(loaded.m.bus.sio0, card->image);
  } else {
    corvane::insert_memory_card(loaded.m.bus.sio0, {});
  }
  const std::size_t console_at = never_saved.console.size();

  for (int i = 0; i < after; ++i) {
    const Frame a = run_frame(never_saved);
    const Frame b = run_frame(loaded);
    if (!(a.error == b.error)) {
      ADD_FAILURE() << "frame " << k + i;
      return false;
    }
    if (!(a.picture.width == b.picture.width)) {
      ADD_FAILURE() << "frame " << k + i;
      return false;
    }
    if (!(a.picture.height == b.picture.height)) {
      ADD_FAILURE() << "frame " << k + i;
      return false;
    }
    if (!(a.picture.rgba == b.picture.rgba)) {
      ADD_FAILURE() << "frame " << k + i;
      return false;
    }
    if (!(a.samples == b.samples)) {
      ADD_FAILURE() << "frame " << k + i;
      return false;
    }
  }
  EXPECT_EQ(never_saved.console.substr(console_at), loaded.console);
  EXPECT_TRUE(save_state(never_saved.m.cpu, never_saved.m.bus) == save_state(loaded.m.cpu, loaded.m.bus));
  const auto card_a = corvane::take_changed_card(never_saved.m.bus.sio0);
  const auto card_b = corvane::take_changed_card(loaded.m.bus.sio0);
  EXPECT_TRUE(card_a == card_b);
  return card_b.has_value();
}

std::function<bool(GuestRun&)> exe_guest(const char* name, bool kernel) {
  return [name, kernel](GuestRun& run) {
    const auto dir = corvane::testing::guest_program_dir();
    if (!dir) return false;
    auto image = corvane::testing::read_file(*dir / name);
    if (!image) return false;
    run.m = corvane::testing::make_machine();
    run.m.bus.hle.console = [&run](std::string_view s) { run.console.append(s); };
    if (kernel) {
      corvane::prepare_kernel_memory(run.m.bus, 4, 16, 0);
      run.m.bus.hle_booted = true;
      // A loaded machine has no card in port 2; the card driver probes it.
      run.m.bus.sio0.ports[1].card.reset();
    }
    return corvane::testing::load_psx_exe(run.m, *image).has_value();
  };
}

// Guest programs need the mipsel toolchain and the disc needs xorriso: a
// machine without them skips, CI fails.
#define SKIP_WITHOUT(condition, why)                                     \
  if (!(condition)) {                                                    \
    if (corvane::testing::ci_requires_tools()) FAIL() << why << " and CI=true"; \
    GTEST_SKIP() << why;                                                 \
  }

TEST(StateDeterminism, GuestsResumeExactlyAfterALoad) {
  SKIP_WITHOUT(corvane::testing::guest_program_dir(), "guest programs were not built (no mipsel toolchain)");
  struct Case {
    const char* guest;
    bool kernel;
    int k;
    int after;
  };
  for (const Case& c : {Case{"gpu_dma_draw.exe", false, 3, 40}, Case{"spu_voice_reverb.exe", false, 2, 40},
                        Case{"mdec_frame.exe", false, 1, 30}, Case{"card_save.exe", true, 2, 200},
                        Case{"looping_list.exe", false, 30, 340}}) {
    SCOPED_TRACE(c.guest);
    const bool card_written = expect_resumes_exactly(exe_guest(c.guest, c.kernel), c.k, c.after);
    EXPECT_EQ(card_written, std::string(c.guest) == "card_save.exe");
  }
}

// A machine drawing on worker threads runs exactly as one drawing inline:
// the same VRAM after every frame and the same saved state at the end; and
// a state it saves mid-run loads into a machine that goes on drawing on
// workers exactly as well.
TEST(StateDeterminism, DrawingWorkersChangeNothingAGuestOrAStateShows) {
  SKIP_WITHOUT(corvane::testing::guest_program_dir(), "guest programs were not built (no mipsel toolchain)");
  for (const char* guest : {"gpu_dma_draw.exe", "looping_list.exe", "fake_game.exe"}) {
    SCOPED_TRACE(guest);
    GuestRun inline_run;
    GuestRun threaded;
    if (!exe_guest(guest, false)(inline_run) || !exe_guest(guest, false)(threaded)) {
      ADD_FAILURE() << "the guest machine could not be set up";
      continue;
    }
    corvane::gpu_set_draw_workers(threaded.m.bus.gpu, 3);
    for (int frame = 0; frame < 60; ++frame) {
      (void)corvane::cpu_run_frame(inline_run.m.cpu, inline_run.m.bus);
      (void)corvane::cpu_run_frame(threaded.m.cpu, threaded.m.bus);
      if (!std::equal(inline_run.m.bus.gpu.vram.get(), inline_run.m.bus.gpu.vram.get() + corvane::kVramWords,
                      threaded.m.bus.gpu.vram.get())) {
        ADD_FAILURE() << "VRAM differs after frame " << frame;
        break;
      }
      if (frame == 30) {
        // Out through a state and back in: the workers stay on.
        const protocol::Bytes payload = save_state(threaded.m.cpu, threaded.m.bus);
        ASSERT_TRUE(load_state(threaded.m.cpu, threaded.m.bus, payload));
        EXPECT_EQ(corvane::gpu_draw_workers(threaded.m.bus.gpu), 3u);
      }
    }
    EXPECT_TRUE(save_state(inline_run.m.cpu, inline_run.m.bus) == save_state(threaded.m.cpu, threaded.m.bus));
    EXPECT_EQ(inline_run.console, threaded.console);
  }
}

TEST(StateDeterminism, BootedDiscResumesExactlyMidRead) {
  SKIP_WITHOUT(corvane::testing::guest_program_dir(), "guest programs were not built (no mipsel toolchain)");
  SKIP_WITHOUT(std::system("command -v xorriso >/dev/null 2>&1") == 0, "xorriso not found");
  corvane::testing::ScratchDir scratch("state_determinism");
  auto setup = [&scratch](GuestRun& run) {
    const auto dir = corvane::testing::guest_program_dir();
    if (!dir) return false;
    auto first = corvane::testing::read_file(*dir / "boot_disc.exe");
    auto second = corvane::testing::read_file(*dir / "hle_cd_second.exe");
    if (!first || !second) return false;
    const std::string cnf = "BOOT = cdrom:\\BOOT.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
    std::vector<std::uint8_t> data(5000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7 + 1 + (i >> 11)) & 0xFF);
    const auto iso = corvane::testing::make_iso(scratch, {{"SYSTEM.CNF", std::vector<std::uint8_t>(cnf.begin(), cnf.end())},
                                                          {"BOOT.EXE", *first},
                                                          {"SECOND.EXE", *second},
                                                          {"DATA/FILE.BIN", data}});
    if (iso.empty()) return false;
    const auto image = corvane::testing::raw_mode2_image(iso, corvane::testing::mode2(true));
    const corvane::Disc disc = corvane::disc_from_sector_source(corvane::testing::memory_source(image));
    if (!corvane::boot_from_disc(run.m.bus, run.m.cpu, disc)) return false;
    corvane::cdrom_insert_disc(run.m.bus.cdrom, disc);
    return true;
  };
  // Saved while the kernel reads the file, and again while timer events run.
  for (const int k : {2, 6}) {
    SCOPED_TRACE(k);
    expect_resumes_exactly(setup, k, 60);
  }
}

}  // namespace
}  // namespace tw::state
