#pragma once
// Pointing a project at its disc image again after the image moved: the
// chosen image is checked against the disc the project records before the
// project's local settings take it.

#include <string>

#include "tw-core/error/core_error.hpp"
#include "tw-core/project/project.hpp"

namespace tw::editor::project {

// The code of an image that isn't the project's disc.
inline constexpr std::string_view kDiscMismatch = "PROJECT_DISC_MISMATCH";

// Checks `image` (a cue sheet or the raw image) against the project's disc:
// the same release, and, when the project keeps a fingerprint, the same size,
// CRC-32 and SHA-1 (the image is hashed whole). When it is that disc, the
// project's local.json names it, the fingerprint takes the file's time (so
// the next open needs no hashing) and the history notes "disc.relinked".
// PROJECT_DISC_MISMATCH with a sentence naming what differs; the image's own
// open errors (IO, CUE_NO_BINARY, DISC_NOT_RAW…); IO when local.json can't be
// written. Nothing is written unless the check passes.
core::CommandResult<void> relink_project_disc(core::project::Project& project, const std::string& image);

}  // namespace tw::editor::project
