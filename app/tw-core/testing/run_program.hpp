#pragma once
// Runs an outside tool a test checks our output with (ffmpeg, xmllint, ...):
// no shell, output discarded.

#include <string>
#include <vector>

namespace tw::core::testing {

// `args[0]` is the program's path; answers its exit status, or -1 when it
// could not be started or did not exit normally.
int run_program_quietly(std::vector<std::string> args);

}  // namespace tw::core::testing
