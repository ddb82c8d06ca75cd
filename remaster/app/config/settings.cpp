/*
 * Reads and writes the view settings as key=value text, and holds the number readers behind it.
 * Loading starts from the mode's defaults and lays each usable line over them, so a damaged file
 * costs only the settings it spoils. Saving formats the whole record and replaces the file in one
 * step. The readers report bad input as an empty optional, leaving the caller to keep the old
 * value or refuse.
 */
#include "app/config/settings.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::remaster {

std::optional<std::uint8_t> aspect_by_name(std::string_view name) {
  for (std::size_t i = 0; i < kAspectPresets.size(); ++i) {
    // The index returned is what `ViewSettings::aspect` stores, so the order of the presets
    // matters, and `kWindowAspect` must stay the index of the Window row.
    if (core::text::equal_ignoring_ascii_case(name, kAspectPresets[i].name)) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

ViewSettings default_view_settings(bool host) {
  ViewSettings s;
  if (host) {
    // Only these three fields depend on the mode; the others keep their member initialisers.
    s.aspect = kWindowAspect;
    s.view_native = true;
    s.stats = false;
  }
  return s;
}

std::optional<std::uint32_t> parse_unsigned(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // Widened to 64 bits so that the overflow can be seen before narrowing: for 4294967296 the
    // last step is 429496729 * 10 + 6, one above the limit, and the text is refused.
    const std::uint64_t next = std::uint64_t{value} * 10 + static_cast<std::uint32_t>(c - '0');
    if (next > 0xFFFFFFFFu) return std::nullopt;
    value = static_cast<std::uint32_t>(next);
  }
  return value;
}

std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // One sign has been removed already. `from_chars` would accept another minus by itself, so
  // without this test +-5 would read as -5.
  if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
  const std::string_view word = text;
  if (core::text::equal_ignoring_ascii_case(word, "inf") || core::text::equal_ignoring_ascii_case(word, "infinity")) {
    return negative ? -INFINITY : INFINITY;
  }
  if (core::text::equal_ignoring_ascii_case(word, "nan")) return NAN;
  // Digits, one point and an exponent only: the library reader also takes
  // hexadecimal and "nan(...)" forms, which are no decimal numbers.
  for (char c : text) {
    // This is only a filter on characters. Text such as 1e or 1.2.3 passes it and is refused
    // below, when the reader stops before the end.
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range: the standard reader rounds to infinity or zero.
  if (ec == std::errc::result_out_of_range && end == text.data() + text.size()) {
    const auto e = text.find_first_of("eE");
    // A negative exponent marks a value too small to hold: 1e-400 becomes 0, while 1e400 becomes
    // infinity. The sign is put back at the end.
    const bool tiny = e != std::string_view::npos && text.substr(e + 1).starts_with('-');
    value = tiny ? 0.0 : INFINITY;
  } else if (ec != std::errc{} || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<std::uint32_t> parse_fps(std::string_view text) {
  const auto v = parse_unsigned(text);
  if (v && (*v == 30 || *v == 60 || *v == 120)) return v;
  return std::nullopt;
}

ViewSettings read_view_settings(std::string_view text, ViewSettings s) {
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // The rest of the text is set before any `continue`, so a skipped line can't stall the loop. A
    // last line without a newline is still read.
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Splits at the first '='; a line without one is ignored, and so is an unknown key further
    // down.
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = core::disc::trim_unicode_space(line.substr(0, eq));
    const std::string_view value = core::disc::trim_unicode_space(line.substr(eq + 1));
    if (key == "look") {
      // An unexpected value isn't ignored here: anything but original means lit, and below
      // anything but both means native.
      s.look_lit = value != "original";
    } else if (key == "view") {
      s.view_native = value != "both";
    } else if (key == "shadows") {
      // Only the exact word on switches this and the other flags on; On, true or an empty value
      // switch them off.
      s.shadows = value == "on";
    } else if (key == "lamps") {
      s.lamps = value == "on";
    } else if (key == "water") {
      s.water = value == "on";
    } else if (key == "stats") {
      s.stats = value == "on";
    } else if (key == "toolbar") {
      s.toolbar = value == "on";
    } else if (key == "aspect") {
      // Aspect, distance and fps keep their present value when the text is bad. For a repeated key
      // the last usable line counts.
      if (auto a = aspect_by_name(value)) s.aspect = *a;
    } else if (key == "distance") {
      const auto d = parse_decimal(value);
      if (d && *d >= 1.0 && *d <= 4.0) s.distance = *d;
    } else if (key == "fps") {
      if (auto f = parse_fps(value)) s.fps = *f;
    }
  }
  return s;
}

std::string format_distance(double distance) {
  // Fixed notation can run to over 300 digits for the largest doubles, which is why the buffer is
  // so big for a value normally between 1 and 4.
  char buf[400];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, distance, std::chars_format::fixed);
  if (ec != std::errc{}) return "1";
  return std::string(buf, end);
}

std::string format_view_settings(const ViewSettings& s) {
  auto on = [](bool b) { return b ? "on" : "off"; };
  std::string out;
  out += "look=";
  out += s.look_lit ? "lit" : "original";
  out += "\nshadows=";
  out += on(s.shadows);
  out += "\nlamps=";
  out += on(s.lamps);
  out += "\nwater=";
  out += on(s.water);
  out += "\naspect=";
  // The index is checked because a record with a number beyond the table would read past its end;
  // such a record is written as 4:3.
  out += kAspectPresets[s.aspect < kAspectPresets.size() ? s.aspect : 0].name;
  out += "\nfps=" + std::to_string(s.fps);
  out += "\ndistance=" + format_distance(s.distance);
  out += "\nview=";
  out += s.view_native ? "native" : "both";
  out += "\nstats=";
  out += on(s.stats);
  out += "\ntoolbar=";
  out += on(s.toolbar);
  out += '\n';
  return out;
}

ViewSettings load_view_settings(const std::optional<std::filesystem::path>& path, bool host) {
  ViewSettings s = default_view_settings(host);
  if (!path) return s;
  std::ifstream in(*path, std::ios::binary);
  if (!in) return s;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checked before any line is applied, so text that isn't valid UTF-8 gives pure defaults, not a
  // mixture.
  if (in.bad() || !core::disc::is_valid_utf8(text)) return s;
  return read_view_settings(text, s);
}

std::expected<void, std::string> save_view_settings(const std::filesystem::path& path, const ViewSettings& settings) {
  const std::string text = format_view_settings(settings);
  auto written = core::disc::write_file_atomic(
      path, core::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (written) return {};
  // The caller names the path; keep only the reason.
  std::string message = written.error().message();
  // Must match the start of the writer's message exactly; if the wording differs, the message is
  // passed on whole.
  const std::string prefix = "could not write " + path.string() + ": ";
  if (message.starts_with(prefix)) message.erase(0, prefix.size());
  return std::unexpected(std::move(message));
}

}  // namespace tw::remaster
