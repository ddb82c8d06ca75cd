#pragma once
// For tests of code that reaps its own children: waits until a process has
// ended, without reaping it, so the code under test still finds its exit.

#include <chrono>
#include <sys/types.h>

namespace tw::core::testing {

// Whether process `pid` (a child of this process) ended within `limit`.
bool wait_until_ended(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(1));

}  // namespace tw::core::testing
