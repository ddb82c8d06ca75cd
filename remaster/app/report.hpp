#pragma once
// The run's figures as text: the stats overlay's lines and the run report
// written at the end of a run (`--report`).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/config/settings.hpp"
#include "app/shared_state.hpp"

namespace tw::remaster {

// What the window counts of the pictures it was handed.
struct WindowCounters {
  std::uint64_t last_shown_frame = 0;
  std::uint64_t presented = 0;
  std::uint64_t dropped = 0;
  std::uint64_t native_shown = 0;
  std::uint64_t deepest_queue = 0;
  std::vector<std::pair<double, std::uint64_t>> drops;  // seconds since start, frames skipped
  std::chrono::nanoseconds longest_redraw_gap{0};
  std::chrono::nanoseconds covered_total{0};
  std::optional<std::chrono::steady_clock::time_point> covered_since;

  // A picture with this frame number reached the window: false when it was
  // shown already. Skips count unless this is the first, or after a cover.
  bool note_picture(std::uint64_t frame, double seconds_since_start);
  void note_covered(std::chrono::steady_clock::time_point now);
  void note_uncovered(std::chrono::steady_clock::time_point now);
  std::chrono::nanoseconds covered(std::chrono::steady_clock::time_point now) const;
};

// Everything the lines read besides the statistics.
struct ReportInputs {
  std::string overlay_name;
  bool host = false;
  std::uint32_t scale = 2;
  ViewSettings view;
  double aspect_ratio = 4.0 / 3.0;
  double distance = 1.0;
  bool muted = false;
  std::uint16_t pad_word = 0;
  std::size_t gamepads = 0;
  std::optional<std::string> gpu_name;
  const WindowCounters* counters = nullptr;
};

std::vector<std::string> stats_lines(const ReportInputs& in, const RunStats& stats);
// The overlay's one line when the native view stopped; the reason is in the
// stats lines and the run report.
inline constexpr std::string_view kNativeStoppedLine = "Native view stopped; see the run report.";
// The overlay's lines: the stats, or only the native view's stop, or none.
std::vector<std::string> overlay_lines(const ReportInputs& in, const RunStats& stats);
std::string report_text(const ReportInputs& in, const RunStats& stats, double seconds,
                        std::chrono::nanoseconds covered);

}  // namespace tw::remaster
