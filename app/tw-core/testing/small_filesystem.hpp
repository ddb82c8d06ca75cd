#pragma once
// A small empty file system for the writes of one test: a disk that fills
// up, so a writer meets "No space left on device" as it would for real.

#include <cstdint>
#include <filesystem>
#include <functional>

namespace tw::core::testing {

// Runs `body` on a thread of its own that sees an empty in-memory file
// system of about `bytes` mounted over the folder `at`, as do the threads it
// starts; nothing else in the process or outside it sees the mount. False,
// with `body` not run, where the system lets this process mount none (it
// needs the right to mount, as root has in a container): the test skips.
bool with_small_filesystem(const std::filesystem::path& at, std::uint64_t bytes, const std::function<void()>& body);

}  // namespace tw::core::testing
