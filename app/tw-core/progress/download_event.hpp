#pragma once
// The progress record every long job sends to the page that started it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tw::core::progress {

// The job's title and the names of its steps, in order.
struct Started {
  std::string title;
  std::vector<std::string> steps;
  friend bool operator==(const Started&, const Started&) = default;
};

// `done` out of `total` units inside step `step` (counted from 0).
struct Progress {
  std::uint64_t step = 0;
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  std::optional<std::string> detail;
  friend bool operator==(const Progress&, const Progress&) = default;
};

// Step `step` is complete; `detail` is a short result text.
struct StepDone {
  std::uint64_t step = 0;
  std::optional<std::string> detail;
  friend bool operator==(const StepDone&, const StepDone&) = default;
};

struct Finished {
  friend bool operator==(const Finished&, const Finished&) = default;
};

// The job failed with this command error.
struct Failed {
  std::string code;
  std::string message;
  friend bool operator==(const Failed&, const Failed&) = default;
};

using DownloadEvent = std::variant<Started, Progress, StepDone, Finished, Failed>;

// Receives each record as soon as it is made; an empty sink drops them.
using ProgressSink = std::function<void(const DownloadEvent&)>;

}  // namespace tw::core::progress
