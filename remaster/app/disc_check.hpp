#pragma once
// Is this disc the retail USA game? The native renderer hooks that release's
// boot executable at fixed addresses, so every disc is checked before it is
// drawn from: at start-up in disc mode, and on the native thread each time a
// disc is loaded. Messages start with a label (the image path, or "The
// game's disc").

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/raw_disc.hpp"
#include "tw-core/disc/image.hpp"

namespace tw::remaster {

// The SHA-1 of the executable of an image verified as the USA release, as
// `--retail-exe` gave it; set once at start-up, before any thread starts.
void set_seen_usa_exe_sha1(std::string digest);
// That digest; none when not given. The build's own digest
// (`core::layout::kRetailUsaExeSha1`) is taken besides it.
std::optional<std::string_view> configured_usa_exe_sha1();

// The SHA-1s of synthetic test executables a test build of the player takes
// as the retail one. Only a test program's own object defines this table
// (program/test_build_discs.cpp); the shipped program links none, so nothing
// it reads at run time can add an executable.
std::span<const std::string_view> test_build_exe_sha1s() __attribute__((weak));

// The accepted release's name, or the refusal.
std::expected<std::string, std::string> check_game_disc(const core::disc::DiscImage& source, std::string_view label,
                                                        std::optional<std::string_view> expected_exe_sha1);

// Opens the image at `path` and checks it; every failure is one message.
std::expected<std::string, std::string> open_and_check_disc(const std::filesystem::path& path,
                                                            std::optional<std::string_view> expected_exe_sha1);

// A running disc (with its sector patches) as an image named "the game's disc".
core::Result<core::disc::DiscImage> running_disc_image(std::shared_ptr<const host::RawDisc> disc);

}  // namespace tw::remaster
