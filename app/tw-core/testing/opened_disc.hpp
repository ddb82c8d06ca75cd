#pragma once
// A built disc or an image file opened as the editor opens one: image, volume, boot
// executable and file table, without hashing unless asked.

#include <filesystem>
#include <memory>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

// Throws when the image does not open.
std::shared_ptr<const fs::OpenDisc> open_built_disc(const BuiltDisc& built, const char* name = "game.bin");
// The same from an image file (a written disc, or one a build wrote); with
// `hashed`, its fingerprint taken as a checked open takes it.
std::shared_ptr<const fs::OpenDisc> open_disc_file(const std::filesystem::path& bin, bool hashed = false);

}  // namespace tw::core::testing
