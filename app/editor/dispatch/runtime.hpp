#pragma once
// The async runtime: worker threads that run asynchronous commands, and the
// blocking pool their heavy parts are handed to. Both start their threads
// when first used. A heavy part that throws is reported the way a failed
// task is ("task 7 panicked with message \"...\""), and the program goes on.

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "editor/dispatch/thread_pool.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::dispatch {

inline constexpr std::string_view kJobPanicked = "JOB_PANICKED";

class Runtime {
 public:
  Runtime();
  ~Runtime();

  // Runs an asynchronous command's task on a worker.
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool and waits for it. Its result, or
  // JOB_PANICKED with the failure's text when it throws.
  template <class F>
  auto run_blocking(F&& job) -> std::expected<std::invoke_result_t<F&>, core::CommandError> {
    using R = std::invoke_result_t<F&>;
    const std::uint64_t id = next_task_id();
    // The pool's job owns the task, so its shared state outlives the
    // pool thread's last touch of it whenever this caller wakes.
    auto task = std::make_shared<std::packaged_task<R()>>(std::ref(job));
    auto done = task->get_future();
    blocking_.post([task] { (*task)(); });
    try {
      if constexpr (std::is_void_v<R>) {
        done.get();
        return {};
      } else {
        return done.get();
      }
    } catch (...) {
      return std::unexpected(panic_error(id, std::current_exception()));
    }
  }

  // Numbers the tasks that can fail, from 1.
  std::uint64_t next_task_id();

  // JOB_PANICKED for task `id` that ended with `failure`:
  // "task {id} panicked with message \"{what}\"", or "task {id} panicked"
  // when the failure carries no text.
  static core::CommandError panic_error(std::uint64_t id, std::exception_ptr failure);

 private:
  ThreadPool workers_;
  ThreadPool blocking_;
};

}  // namespace tw::editor::dispatch
