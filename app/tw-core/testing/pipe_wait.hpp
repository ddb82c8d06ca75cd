#pragma once
// For tests of code that must never wait on a named pipe: runs the code on a
// thread of its own and waits for it a minute at most. Past that, a writer
// opens the pipe, which lets an open that waits for one go, so a fault fails
// the test instead of hanging it.

#include <filesystem>
#include <functional>

namespace tw::core::testing {

// Whether `body` ended within a minute; `body` has ended when this returns.
bool ends_without_waiting_on(const std::filesystem::path& pipe, const std::function<void()>& body);

}  // namespace tw::core::testing
