#pragma once
// Errors more than one command answers with the same code and sentence.

#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

// A command that reads the disc, asked while none is open.
inline const core::CommandError kNoDisc{"NO_DISC", "No disc is open."};

}  // namespace tw::editor::commands
