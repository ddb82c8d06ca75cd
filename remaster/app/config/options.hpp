#pragma once
// The command line of `tw-remaster`: its usage text, version line and the
// walk that turns the arguments into `RemasterOptions` (settings file first,
// then every option over it), or the one message a refusal prints.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/config/settings.hpp"

namespace tw::remaster {

inline constexpr std::string_view kRemasterName = "tw-remaster 0.2.2";

inline constexpr std::string_view kUsage =
    "usage: tw-remaster <disc.bin> [--mute] [--new-game] [options], or tw-remaster --host [--title <name>] "
    "[--keys <button=Code,...>] [options]; options: [--retail-exe <sha1>] [--scale N] [--look lit|original] [--fps 30|60|120] "
    "[--aspect 4:3|16:10|16:9|21:9|window] [--distance 1-4] [--view both|native] [--size WxH] "
    "[--settings <file>] [--quit-after <seconds>] [--report <file>] [--screenshot <png>]";

struct RemasterOptions {
  std::filesystem::path disc_image;
  bool host = false;
  std::optional<std::string> title;
  std::optional<std::string> keys;
  // The SHA-1 of the executable of an image verified as the USA release, as
  // the editor recorded it (40 lower-case hex digits).
  std::optional<std::string> retail_exe;
  std::optional<std::filesystem::path> settings_file;
  std::optional<std::filesystem::path> report_file;
  std::optional<std::filesystem::path> screenshot_file;
  std::optional<double> quit_after;
  ViewSettings view;
  double window_width = 1280;
  double window_height = 520;
  std::uint32_t scale = 2;
  bool mute = false;
  bool new_game = false;
};

// True when any argument, the program path included, equals one of the names.
bool any_argument_is(std::span<const std::string> all, std::initializer_list<std::string_view> names);

// The settings path of the first "--settings" in `args` (after the program
// path), none without one; "--settings takes a file" when it is last.
std::expected<std::optional<std::filesystem::path>, std::string> find_settings_path(std::span<const std::string> args);

// Walks `args` over `base` (its view settings already read from the file).
// The first refusal ends the walk with its message. Does not check that a
// disc image was given.
std::expected<RemasterOptions, std::string> parse_options(std::span<const std::string> args, RemasterOptions base);

// The mode's defaults: window 1280 x 520 (disc) or 1280 x 760 (host), scale 2.
RemasterOptions default_options(bool host, ViewSettings view);

}  // namespace tw::remaster
