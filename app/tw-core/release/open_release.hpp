#pragma once
// Finding the game's boot executable on a disc and reading it.

#include <string>

#include "tw-core/disc/image.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::release {

inline constexpr std::string_view kSystemCnfName = "SYSTEM.CNF";

// The boot file name SYSTEM.CNF gives; none when the volume or that file
// cannot be read or it names nothing.
std::optional<std::string> read_boot_name(const disc::DiscImage& image);

// The boot file's root entry: named by SYSTEM.CNF, else the first of the three
// executable names present (DISC_NO_PVD, SECTOR_OUT_OF_RANGE, IO,
// DISC_FILE_NOT_FOUND, DISC_OTHER_GAME).
Result<iso9660::IsoDirEntry> identify_release(const disc::DiscImage& image);

// The boot executable read whole and parsed (the errors above, EXE_BAD_HEADER).
Result<BootExe> open_release(const disc::DiscImage& image);

}  // namespace tw::core::release
