#include "editor/dispatch/thread_pool.hpp"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "editor/platform/threads.hpp"

namespace tw::editor::dispatch {

struct ThreadPool::Shared {
  Shared(std::string prefix, std::size_t max_threads, std::chrono::milliseconds keep_alive)
      : prefix(std::move(prefix)), max_threads(max_threads == 0 ? 1 : max_threads), keep_alive(keep_alive) {}

  // Threads that have left their loop, taken out to be joined.
  std::vector<std::thread> take_finished() {
    std::vector<std::thread> out;
    for (const auto id : finished) {
      auto it = threads.find(id);
      out.push_back(std::move(it->second));
      threads.erase(it);
    }
    finished.clear();
    return out;
  }

  const std::string prefix;
  const std::size_t max_threads;
  const std::chrono::milliseconds keep_alive;
  // Guards everything below; a condition variable needs the bare mutex.
  std::mutex mutex;
  std::condition_variable work;
  std::condition_variable all_ended;
  std::deque<std::function<void()>> jobs;
  std::map<std::thread::id, std::thread> threads;
  std::vector<std::thread::id> finished;
  std::size_t running = 0;  // threads inside their loop
  std::size_t idle = 0;
  std::size_t started = 0;
  bool stopping = false;
};

namespace {
// The pool whose thread this is, so that a pool dropped by one of its own
// jobs does not wait for that job's thread.
thread_local const void* t_pool = nullptr;

void join_all(std::vector<std::thread> threads) {
  for (auto& t : threads) t.join();
}
}  // namespace

// The loop of one pool thread. It holds the shared block itself, so the block
// outlives the pool object until the thread has let go of it.
void ThreadPool::run(std::shared_ptr<Shared> s, std::string name) {
  platform::set_current_thread_name(name);
  t_pool = s.get();
  std::unique_lock lock(s->mutex);
  for (;;) {
    if (!s->jobs.empty()) {
      auto job = std::move(s->jobs.front());
      s->jobs.pop_front();
      lock.unlock();
      job();
      job = nullptr;  // captured state goes before the thread counts as idle
      lock.lock();
      continue;
    }
    if (s->stopping) break;
    ++s->idle;
    const bool woken = s->work.wait_for(lock, s->keep_alive, [&] { return !s->jobs.empty() || s->stopping; });
    --s->idle;
    if (!woken) break;
  }
  --s->running;
  s->finished.push_back(std::this_thread::get_id());
  s->all_ended.notify_all();
}

ThreadPool::ThreadPool(std::string prefix, std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : shared_(std::make_shared<Shared>(std::move(prefix), max_threads, keep_alive)) {}

ThreadPool::~ThreadPool() {
  std::unique_lock lock(shared_->mutex);
  shared_->stopping = true;
  shared_->work.notify_all();
  const bool on_own_thread = t_pool == shared_.get();
  const std::size_t self = on_own_thread ? 1 : 0;
  shared_->all_ended.wait(lock, [&] { return shared_->running == self; });
  std::vector<std::thread> ended = shared_->take_finished();
  if (on_own_thread) {
    // This thread cannot join itself; it ends on its own once its job returns.
    shared_->threads.at(std::this_thread::get_id()).detach();
  }
  lock.unlock();
  join_all(std::move(ended));
}

void ThreadPool::post(std::function<void()> job) {
  std::unique_lock lock(shared_->mutex);
  shared_->jobs.push_back(std::move(job));
  std::vector<std::thread> ended = shared_->take_finished();
  // A job waits only when every thread is busy and the pool is at its limit.
  if (shared_->idle < shared_->jobs.size() && shared_->running < shared_->max_threads) {
    const std::string name = shared_->prefix + "-" + std::to_string(++shared_->started);
    // Started under the lock: the thread registers nothing before it has it.
    std::thread t(&ThreadPool::run, shared_, name);
    const auto id = t.get_id();
    shared_->threads.emplace(id, std::move(t));
    ++shared_->running;
  } else {
    shared_->work.notify_one();
  }
  lock.unlock();
  join_all(std::move(ended));
}

std::size_t ThreadPool::thread_count() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

bool ThreadPool::wait_until_no_threads(std::chrono::milliseconds limit) const {
  std::unique_lock lock(shared_->mutex);
  return shared_->all_ended.wait_for(lock, limit, [&] { return shared_->running == 0; });
}

}  // namespace tw::editor::dispatch
