#pragma once
// The player's view settings: their defaults by mode, the five aspect
// choices, and the `remaster.txt` file of ten key=value lines that keeps
// them between runs. Also the strict number readers the command line and
// the file share.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tw::remaster {

struct AspectPreset {
  std::string_view name;
  std::optional<double> ratio;  // none: follows the window's shape
};

inline constexpr std::array<AspectPreset, 5> kAspectPresets = {{
    {"4:3", 4.0 / 3.0},
    {"16:10", 1.6},
    {"16:9", 16.0 / 9.0},
    {"21:9", 7.0 / 3.0},
    {"Window", std::nullopt},
}};
inline constexpr std::uint8_t kWindowAspect = 4;

// The row whose name equals `name` in any ASCII case.
std::optional<std::uint8_t> aspect_by_name(std::string_view name);

struct ViewSettings {
  std::uint8_t aspect = 0;
  double distance = 1.0;
  std::uint32_t fps = 60;
  bool shadows = true;
  bool lamps = true;
  bool water = true;
  bool look_lit = true;
  bool view_native = false;
  bool stats = true;
  bool toolbar = true;
  friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

// Disc mode: 4:3, both pictures, stats on. Host mode: Window, native only, stats off.
ViewSettings default_view_settings(bool host);

// An optional "+", then decimal digits only, at most 4294967295.
std::optional<std::uint32_t> parse_unsigned(std::string_view text);
// A decimal number as the standard floating-point reader takes it: optional
// sign, digits with an optional point and exponent, or inf / infinity / nan
// in any case; nothing else around it.
std::optional<double> parse_decimal(std::string_view text);
// 30, 60 or 120 through `parse_unsigned`.
std::optional<std::uint32_t> parse_fps(std::string_view text);

// The base record with every valid line of the text applied in order.
ViewSettings read_view_settings(std::string_view text, ViewSettings base);
// The ten lines: look, shadows, lamps, water, aspect, fps, distance, view, stats, toolbar.
std::string format_view_settings(const ViewSettings& settings);
// The shortest decimal that reads back to the same value, never an exponent.
std::string format_distance(double distance);

// The defaults for the mode with the file's lines applied; a missing,
// unreadable or non-UTF-8 file leaves the defaults.
ViewSettings load_view_settings(const std::optional<std::filesystem::path>& path, bool host);
// Replaces the file's whole content through a temporary file beside it, so a
// crash never leaves a cut file; the error names the path.
std::expected<void, std::string> save_view_settings(const std::filesystem::path& path, const ViewSettings& settings);

}  // namespace tw::remaster
