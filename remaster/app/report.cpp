/*
 * Formats the run's figures and keeps the window's count of shown, skipped and covered pictures.
 * The window side feeds WindowCounters through the note functions; stats_lines then combines those
 * counters with RunStats. overlay_lines and report_text both build on stats_lines, so a change to
 * its lines shows in the overlay and the report alike. Nothing here takes a lock, so the caller
 * must pass statistics that don't change meanwhile.
 */
#include "app/report.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tw::remaster {

bool WindowCounters::note_picture(std::uint64_t frame, double seconds) {
  if (frame == last_shown_frame) return false;
  // A last frame of 0 means there is nothing to compare with, so no gap is counted. Otherwise
  // going from 10 to 13 adds 2 to dropped and one entry to drops. Frames skipped while covered are
  // not drops.
  if (last_shown_frame != 0 && !covered_since && frame > last_shown_frame + 1) {
    const std::uint64_t skipped = frame - last_shown_frame - 1;
    dropped += skipped;
    drops.emplace_back(seconds, skipped);
  }
  last_shown_frame = frame;
  ++presented;
  return true;
}

void WindowCounters::note_covered(std::chrono::steady_clock::time_point now) {
  // A repeated call must not move the start, or the time already covered would be lost.
  if (!covered_since) covered_since = now;
}

void WindowCounters::note_uncovered(std::chrono::steady_clock::time_point now) {
  if (!covered_since) return;
  covered_total += now - *covered_since;
  covered_since.reset();
  // Makes the next picture count as a first one, so the frames missed under the cover are not
  // reported as drops.
  last_shown_frame = 0;
}

std::chrono::nanoseconds WindowCounters::covered(std::chrono::steady_clock::time_point now) const {
  // Adds the cover still in progress without ending it, so this can be asked at any moment.
  return covered_total + (covered_since ? now - *covered_since : std::chrono::nanoseconds(0));
}

namespace {

std::string chunk_identity_text(const RunStats& s, std::string_view none) {
  if (!s.chunk_identity) return std::string(none);
  // The second number is padded to 16 hexadecimal digits: 5 and 0xab give "5 00000000000000ab".
  return fmt::format("{} {:016x}", s.chunk_identity->first, s.chunk_identity->second);
}

std::string_view on_off(bool b) { return b ? "on" : "off"; }

}  // namespace

std::vector<std::string> stats_lines(const ReportInputs& in, const RunStats& s) {
  // Stands in when no counters were given, so the window's figures read 0; it must outlive the
  // reference bound to it.
  const WindowCounters empty;
  const WindowCounters& c = in.counters ? *in.counters : empty;
  std::vector<std::string> lines;
  lines.push_back(fmt::format("Tarnwick Remaster - {}{}", in.overlay_name, in.host ? "  (Tarnwick's Play screen)" : ""));
  // The tick is half the frame number, rounded down: frame 121 is tick 60.
  lines.push_back(fmt::format("frame {}  tick {}  {:.2f} fps  field {:.2f} Hz", s.frames, s.frames / 2, s.fps, s.field_hz));
  lines.push_back(fmt::format("core {:.2f} ms (max {:.2f})  late {}  shown {}  dropped {}", s.core_ms, s.core_max_ms,
                              s.late, c.presented, c.dropped));
  if (in.host) {
    lines.emplace_back("sound and controllers: the Play screen's");
  } else {
    lines.push_back(fmt::format("sound {}{:.0f} ms queued  underruns {}  {}", in.muted ? "MUTED  " : "", s.queued_ms,
                                s.underruns, s.sound_device));
  }
  const ViewSettings& v = in.view;
  std::string lights;
  // The switches are listed only for the lit look, and only when at least one is off.
  if (v.look_lit && !(v.shadows && v.lamps && v.water)) {
    lights = fmt::format(" (shadows {}, lamps {}, water {})", on_off(v.shadows), on_off(v.lamps), on_off(v.water));
  }
  const std::string error = s.native_error ? "  ERROR: " + *s.native_error : "";
  // 0 means no limit applied. A scale of 8 held to 4 reads "native 8x (drawn at 4x: ...)".
  const std::string clamp =
      s.native_scale_clamped != 0 ? fmt::format(" (drawn at {}x: the GPU's image limit)", s.native_scale_clamped) : "";
  // This dropped is the native side's own count, separate from the window's in the core line.
  lines.push_back(fmt::format("native {}x{} {}{}  {:.1f} fps of {}  {} ticks  {:.2f} ms a frame (max {:.2f})  dropped {}{}",
                              in.scale, clamp, v.look_lit ? "lit" : "original", lights, s.native_fps, v.fps, s.native_ticks,
                              s.native_ms, s.native_max_ms, s.dropped, error));
  // The remainder keeps an out-of-range preset number inside the table.
  lines.push_back(fmt::format("view {} ({:.3f}:1)  distance {}{}", kAspectPresets[v.aspect % kAspectPresets.size()].name,
                              in.aspect_ratio, format_distance(in.distance), v.view_native ? "  native only" : ""));
  lines.push_back(fmt::format("assets read {} times (last {:.0f} ms)  chunk {}", s.asset_loads, s.asset_ms,
                              chunk_identity_text(s, "-")));
  std::string hooks;
  for (const auto& [name, count] : s.hook_counters) {
    if (!hooks.empty()) hooks += "  ";
    hooks += fmt::format("{} {}", name, count);
  }
  lines.push_back("hooks: " + hooks);
  lines.push_back(fmt::format("chunk {}  mode {}  pad {:04x}  controllers {}", s.chunk, s.mode, in.pad_word, in.gamepads));
  if (in.gpu_name) lines.push_back("gpu " + *in.gpu_name);
  if (s.halted) lines.push_back("HALTED: " + *s.halted);
  return lines;
}

std::vector<std::string> overlay_lines(const ReportInputs& in, const RunStats& stats) {
  // The full lines already carry the native error, so the short notice is needed only without
  // them.
  if (in.view.stats) return stats_lines(in, stats);
  // One line that fits the narrowest window; the reason is in the run report.
  if (stats.native_error) return {std::string(kNativeStoppedLine)};
  return {};
}

// The stats lines come first, then one "name value" line per figure. The covered time is an
// argument because a cover still open depends on the moment of asking.
std::string report_text(const ReportInputs& in, const RunStats& s, double seconds, std::chrono::nanoseconds covered) {
  const WindowCounters empty;
  const WindowCounters& c = in.counters ? *in.counters : empty;
  std::string out;
  for (const std::string& line : stats_lines(in, s)) out += line + "\n";
  auto key = [&](std::string_view name, const std::string& value) { out += fmt::format("{} {}\n", name, value); };
  key("seconds", fmt::format("{:.1f}", seconds));
  key("frames", std::to_string(s.frames));
  // The run time multiplied by the rate: 10 seconds give 593.
  key("expected_frames", fmt::format("{:.0f}", seconds * 59.29));
  key("late", std::to_string(s.late));
  key("presented", std::to_string(c.presented));
  key("dropped", std::to_string(c.dropped));
  key("native_ticks", std::to_string(s.native_ticks));
  key("native_frames", std::to_string(s.native_frames));
  key("native_ms", fmt::format("{:.2f}", s.native_ms));
  key("native_dropped", std::to_string(s.dropped));
  key("native_shown", std::to_string(c.native_shown));
  key("covered_seconds", fmt::format("{:.1f}", std::chrono::duration<double>(covered).count()));
  key("longest_redraw_gap_ms", fmt::format("{:.1f}", std::chrono::duration<double, std::milli>(c.longest_redraw_gap).count()));
  key("deepest_queue", std::to_string(c.deepest_queue));
  std::string drops;
  // Entries are separated by spaces, such as "1.5s:2 4.0s:1"; without drops the value is empty.
  for (const auto& [at, n] : c.drops) drops += fmt::format("{}{:.1f}s:{}", drops.empty() ? "" : " ", at, n);
  key("drops_at", drops);
  key("audio_underruns", std::to_string(s.underruns));
  key("chunk", std::to_string(s.chunk));
  key("mode", std::to_string(s.mode));
  key("halted", s.halted.value_or("no"));
  key("host", in.host ? "yes" : "no");
  key("native_error", s.native_error.value_or("none"));
  key("assets_loads", std::to_string(s.asset_loads));
  key("assets_ms", fmt::format("{:.0f}", s.asset_ms));
  key("native_chunk", chunk_identity_text(s, "none"));
  std::string characters;
  for (const CharacterEntry& e : s.characters) {
    characters += fmt::format("{}{}:{},{},{}", characters.empty() ? "" : " ", e.id, e.x, e.y, e.z);
  }
  key("native_characters", characters);
  std::string crowd;
  for (std::uint16_t a : s.crowd) crowd += fmt::format("{}{}", crowd.empty() ? "" : " ", a);
  key("native_crowd", crowd);
  std::string view = format_view_settings(in.view);
  // Line breaks in the settings text would break the rule of one line per key.
  std::ranges::replace(view, '\n', ' ');
  key("view", view);
  return out;
}

}  // namespace tw::remaster
