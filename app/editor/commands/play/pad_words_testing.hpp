#pragma once
// For the Play tests: the pad words a fake host started with "pads" was sent.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "tw-emu/host_client.hpp"

namespace tw::editor::commands::testing {

// The fake host's notices ("pad N", "interval N"), in arrival order.
struct PadWords {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> words;

  emu::HostEventHandler handler() {
    return [this](emu::HostEvent&& event) {
      if (auto* log = std::get_if<emu::host_event::Log>(&event)) {
        const std::lock_guard lock(mutex);
        words.push_back(log->text);
        changed.notify_all();
      }
    };
  }
  // Waits a minute at most for `word` as the last word told.
  bool last_is(std::uint16_t word) { return last_text_is("pad " + std::to_string(word)); }
  // Waits a minute at most for `text` as the last notice.
  bool last_text_is(const std::string& text) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::minutes(1), [&] { return !words.empty() && words.back() == text; });
  }
};

}  // namespace tw::editor::commands::testing
