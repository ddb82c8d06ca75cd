#pragma once
// Fixtures of the Play command and tool tests: a fresh home with the
// scripted emulator host chosen and a builder disc written into it, and the
// `inproc://running` payloads an editor sends.

#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "editor/commands/play/play_start.hpp"
#include "editor/shell/ipc.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands::testing {

// The `inproc://running` payloads (or another event's), in order.
struct RunningEvents {
  explicit RunningEvents(std::string_view name = kRunningEvent) : event_name(name) {}
  std::string event_name;
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> payloads;

  shell::EventSink sink() {
    return shell::EventSink([this](std::string_view event, std::string_view payload) {
      if (event != event_name) return;
      const std::lock_guard lock(mutex);
      payloads.emplace_back(payload);
      changed.notify_all();
    });
  }
  // Whether the last payload is `payload` within a minute.
  bool last_is(std::string_view payload) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(60),
                            [&] { return !payloads.empty() && payloads.back() == payload; });
  }
  std::vector<std::string> seen() {
    const std::lock_guard lock(mutex);
    return payloads;
  }
};

// HOME and the XDG folders in a temporary folder, the scripted host (mode
// `mode`) as the emulator program, and a small builder disc written there.
struct PlayHome {
  explicit PlayHome(const char* mode) {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("TW_EMU_HOST", TW_FAKE_EMU_HOST, 1);
    ::setenv("TW_FAKE_HOST_MODE", mode, 1);
    core::testing::place_tables_by_builtin_layouts();
    std::filesystem::create_directories(home / "disc");
    written = core::testing::DiscBuilder().file("sys/3", core::Bytes(3 * 2048, 7)).build().write(home / "disc");
  }

  core::testing::SavedEnv saved{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TW_EMU_HOST", "TW_FAKE_HOST_MODE"};
  core::testing::TempDir home;
  core::testing::WrittenDisc written;
};

}  // namespace tw::editor::commands::testing
