#pragma once
// A built disc opened as the editor opens one: image, volume, boot
// executable and file table, without hashing.

#include <memory>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::testing {

// Fails the calling test (and returns null) when the image does not open.
std::shared_ptr<const fs::OpenDisc> open_built_disc(const BuiltDisc& built, const char* name = "game.bin");

}  // namespace tw::core::testing
