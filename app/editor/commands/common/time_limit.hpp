#pragma once
// Work that may hang on a file system that stops answering (a network share,
// a device gone away): it runs on a thread of its own, and the caller waits
// for it no longer than a time limit. Work still running then is left to
// finish on its own and its result is dropped; it must own everything it
// touches.

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace tw::editor::commands {

// The job's result, or none when it did not end within `limit`.
template <class F>
auto within_time_limit(std::chrono::milliseconds limit, F job) -> std::optional<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<R> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, job = std::move(job)]() mutable {
    R result = job();
    {
      std::lock_guard lock(shared->mutex);
      shared->result.emplace(std::move(result));
    }
    shared->done.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, limit, [&] { return shared->result.has_value(); })) return std::nullopt;
  return std::move(shared->result);
}

}  // namespace tw::editor::commands
