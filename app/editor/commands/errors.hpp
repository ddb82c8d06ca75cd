#pragma once
// Errors more than one command answers with the same code and sentence.

#include <string>
#include <utility>

#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

// A command that reads the disc, asked while none is open.
inline const core::CommandError kNoDisc{"NO_DISC", "No disc is open."};

// A call to the emulator program that failed, in the host client's words.
inline core::CommandError inproc_failed(std::string text) { return core::CommandError{"INPROC_FAILED", std::move(text)}; }

}  // namespace tw::editor::commands
