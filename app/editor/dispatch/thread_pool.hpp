#pragma once
// A pool of named threads that grows on demand: a job posted while no thread
// is idle starts a new one (up to a limit), and a thread idle for longer than
// the keep-alive ends. No thread exists until the first job.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tw::editor::dispatch {

class ThreadPool {
 public:
  // Threads are named "{prefix}-{n}", n counting from 1.
  ThreadPool(std::string prefix, std::size_t max_threads, std::chrono::milliseconds keep_alive);
  // Lets queued jobs run, then waits for every thread to end.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // Runs `job` on a thread of the pool. A job must not throw.
  void post(std::function<void()> job);

  // Threads alive now.
  std::size_t thread_count() const;

  // Waits at most `limit` until no thread is alive (an idle thread ends once
  // its keep-alive has passed with no job): whether none is.
  bool wait_until_no_threads(std::chrono::milliseconds limit) const;

 private:
  struct Shared;
  static void run(std::shared_ptr<Shared> shared, std::string name);
  std::shared_ptr<Shared> shared_;
};

}  // namespace tw::editor::dispatch
