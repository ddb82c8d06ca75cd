#pragma once
// Pointing a project at its disc image again after the image moved: the
// chosen image is checked against the disc the project records (writing
// nothing), and only then do the project's local settings take it.

#include <optional>
#include <string>

#include "tw-core/error/core_error.hpp"
#include "tw-core/identity/identity.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::project {

// The code of an image that isn't the project's disc.
inline constexpr std::string_view kDiscMismatch = "PROJECT_DISC_MISMATCH";
// The code of a chosen image that can't be read (IO on the image, not on the
// project): the sentence is the system's.
inline constexpr std::string_view kDiscUnreadable = "PROJECT_DISC_UNREADABLE";

// An image found to be the disc `record` describes.
struct CheckedImage {
  std::string path;  // as chosen: a cue sheet or the raw image
  core::project::DiscRef record;
  // The image's identity when it was hashed (the record keeps a fingerprint
  // that doesn't vouch for this file as it is).
  std::optional<core::identity::DiscIdentity> hashed;
};

// Checks `image` against `record`: the same release, and, when the record
// keeps a fingerprint, the same size and, unless the record vouches for the
// file unchanged, the same CRC-32 and SHA-1 (the image is hashed whole).
// Writes nothing. PROJECT_DISC_MISMATCH with a sentence naming what differs;
// PROJECT_DISC_UNREADABLE when the image can't be read; the image's other
// open errors (CUE_NO_BINARY, DISC_NOT_RAW…).
core::CommandResult<CheckedImage> check_relink_image(const core::project::DiscRef& record, const std::string& image);

// Records a checked image (its record must be the project's): local.json
// names it, the fingerprint takes the file's time when it was hashed (so the
// next open needs no hashing) and the history notes "disc.relinked". IO when
// local.json can't be written, and then nothing was written.
core::CommandResult<void> record_relink(core::project::Project& project, const CheckedImage& checked);

}  // namespace tw::editor::project
