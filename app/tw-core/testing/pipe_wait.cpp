/*
 * Runs a callback on a second thread, which signals its end through a promise, and on a timeout
 * briefly opens the pipe for writing before joining.
 */
#include "tw-core/testing/pipe_wait.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace tw::core::testing {

bool ends_without_waiting_on(const std::filesystem::path& pipe, const std::function<void()>& body) {
  std::promise<void> ended;
  auto done = ended.get_future();
  std::thread runner([&] {
    body();
    ended.set_value();
  });
  const bool in_time = done.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  if (!in_time) {
    // O_NONBLOCK makes this open fail at once when nobody is reading the pipe.
    const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
  }
  runner.join();
  return in_time;
}

}  // namespace tw::core::testing
