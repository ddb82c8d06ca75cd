/*
 * Turns the command line into one options record in a single left-to-right walk. The caller first
 * needs the mode and the settings path, which have their own scans of the arguments, because both
 * feed the base record that the walk then overwrites. Each option checks its value before storing
 * it, and the first bad one returns a message in place of the record. The number and aspect
 * readers are shared with the settings file.
 */
#include "app/config/options.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>


namespace tw::remaster {

bool any_argument_is(std::span<const std::string> all, std::initializer_list<std::string_view> names) {
  return std::ranges::any_of(all, [&](const std::string& a) { return std::ranges::find(names, a) != names.end(); });
}

std::expected<std::optional<std::filesystem::path>, std::string> find_settings_path(
    std::span<const std::string> args) {
  const auto at = std::ranges::find(args, std::string_view("--settings"));
  if (at == args.end()) return std::nullopt;
  // The walk in `parse_options` steps over a trailing --settings without complaint, so this is
  // where the missing file is refused.
  if (at + 1 == args.end()) return std::unexpected(std::string("--settings takes a file"));
  return std::filesystem::path(*(at + 1));
}

RemasterOptions default_options(bool host, ViewSettings view) {
  RemasterOptions o;
  o.host = host;
  o.view = view;
  o.window_height = host ? 760 : 520;
  return o;
}

namespace {

std::optional<std::pair<double, double>> parse_size(std::string_view text) {
  const auto x = text.find('x');
  // Only a lower-case x separates the two numbers, and the first one splits: 640x480x2 leaves
  // 480x2 as the height, which `parse_decimal` refuses.
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = parse_decimal(text.substr(0, x));
  const auto h = parse_decimal(text.substr(x + 1));
  // NaN fails both comparisons.
  if (!w || !h || !(*w >= 200) || !(*h >= 150)) return std::nullopt;
  return std::pair{*w, *h};
}

}  // namespace

std::expected<RemasterOptions, std::string> parse_options(std::span<const std::string> args, RemasterOptions o) {
  using std::unexpected;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The next argument, whatever it looks like.
    auto value = [&]() -> std::optional<std::string_view> {
      // The `++i` below moves the outer loop's own index, so a consumed value isn't read again as
      // an option: `--title --mute` sets the title to --mute and leaves sound on. With no argument
      // left the index stays put.
      if (i + 1 >= args.size()) return std::nullopt;
      return std::string_view(args[++i]);
    };
    auto refuse = [](std::string_view message) { return unexpected(std::string(message)); };
    // `o.host` keeps what the base record says; the flag itself changes nothing here.
    if (arg == "--host") continue;
    if (arg == "--settings") {
      // Steps over the path as well, so it is taken neither for an option nor for the disc image.
      ++i;
      continue;
    }
    if (arg == "--mute") {
      o.mute = true;
    } else if (arg == "--new-game") {
      o.new_game = true;
    } else if (arg == "--title") {
      const auto v = value();
      if (!v) return refuse("--title takes a name");
      o.title = std::string(*v);
    } else if (arg == "--retail-exe") {
      const auto v = value();
      // The null test must stay first, since the tests after it dereference `v`.
      if (!v || v->size() != 40 || v->find_first_not_of("0123456789abcdef") != std::string_view::npos) {
        return refuse("--retail-exe takes a SHA-1 in 40 lower-case hex digits");
      }
      o.retail_exe = std::string(*v);
    } else if (arg == "--keys") {
      const auto v = value();
      if (!v) return refuse("--keys takes button=Code pairs");
      o.keys = std::string(*v);
    } else if (arg == "--scale") {
      const auto v = value();
      // A missing value and a malformed one both leave `n` empty, so they share one message.
      const auto n = v ? parse_unsigned(*v) : std::nullopt;
      if (!n || *n < 1 || *n > 7) return refuse("--scale takes 1 to 7");
      o.scale = *n;
    } else if (arg == "--fps") {
      const auto v = value();
      const auto n = v ? parse_fps(*v) : std::nullopt;
      if (!n) return refuse("--fps takes 30, 60 or 120");
      o.view.fps = *n;
    } else if (arg == "--look") {
      const auto v = value();
      if (!v || (*v != "lit" && *v != "original")) return refuse("--look takes lit or original");
      o.view.look_lit = *v == "lit";
    } else if (arg == "--view") {
      const auto v = value();
      if (!v || (*v != "both" && *v != "native")) return refuse("--view takes both or native");
      o.view.view_native = *v == "native";
    } else if (arg == "--aspect") {
      const auto v = value();
      const auto a = v ? aspect_by_name(*v) : std::nullopt;
      if (!a) return refuse("--aspect takes 4:3, 16:10, 16:9, 21:9 or window");
      o.view.aspect = *a;
    } else if (arg == "--distance") {
      const auto v = value();
      const auto d = v ? parse_decimal(*v) : std::nullopt;
      // Written as "not inside the range" so that NaN, which fails both comparisons, is refused;
      // testing for below 1 or above 4 would let it through.
      if (!d || !(*d >= 1.0 && *d <= 4.0)) return refuse("--distance takes 1 to 4");
      o.view.distance = *d;
    } else if (arg == "--size") {
      const auto v = value();
      const auto size = v ? parse_size(*v) : std::nullopt;
      if (!size) return refuse("--size takes WxH");
      o.window_width = size->first;
      o.window_height = size->second;
    } else if (arg == "--quit-after") {
      const auto v = value();
      const auto d = v ? parse_decimal(*v) : std::nullopt;
      // There is no range check, so a negative number such as -1 is accepted and stored.
      if (!d) return refuse("--quit-after takes seconds");
      o.quit_after = *d;
    } else if (arg == "--report") {
      const auto v = value();
      if (!v) return refuse("--report takes a file");
      o.report_file = std::filesystem::path(*v);
    } else if (arg == "--screenshot") {
      const auto v = value();
      if (!v) return refuse("--screenshot takes a file");
      o.screenshot_file = std::filesystem::path(*v);
    } else if (arg.size() >= 2 && arg.starts_with("--")) {
      // A bare -- also lands here, while an argument with a single dash, such as -x, is taken as a
      // path.
      return unexpected(fmt::format("unknown option {}", arg));
    } else {
      // A later positional argument replaces an earlier one, so the last is kept.
      o.disc_image = arg;
    }
  }
  return o;
}

}  // namespace tw::remaster
