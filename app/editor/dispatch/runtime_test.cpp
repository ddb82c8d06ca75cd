/*
 * Exercises the thread pool directly, then the blocking calls built on it, then the registry that
 * finds states by type. Pool jobs update the test's locals by reference, so each pool test waits
 * for its threads to end before checking the counts. Failures are checked as returned errors,
 * except a second registration, which must end the process.
 */
#include "editor/dispatch/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "editor/dispatch/managed_states.hpp"
#include "editor/dispatch/thread_pool.hpp"

namespace tw::editor::dispatch {
namespace {

using namespace std::chrono_literals;

// Jobs that each wait until all of them are running: they finish only if the
// pool grows to run them at once.
TEST(ThreadPoolTest, GrowsSoWaitingJobsDoNotStarveOthers) {
  constexpr int kJobs = 12;
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
  int finished = 0;
  {
    ThreadPool pool("tw-test", 64, 1s);
    for (int i = 0; i < kJobs; ++i) {
      pool.post([&] {
        std::unique_lock lock(m);
        ++running;
        cv.notify_all();
        // Waiting releases the mutex, which lets the other jobs get in and raise the count.
        cv.wait_for(lock, 60s, [&] { return running == kJobs; });
        ++finished;
      });
    }
  }  // the pool waits for its jobs
  EXPECT_EQ(running, kJobs);
  EXPECT_EQ(finished, kJobs);
}

TEST(ThreadPoolTest, IdleThreadsEnd) {
  ThreadPool pool("tw-test", 4, 50ms);
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) pool.post([&] { ++ran; });
  // A thread leaves only after finding the queue empty for 50 ms, so zero threads also means all
  // three jobs ran.
  EXPECT_TRUE(pool.wait_until_no_threads(60s));
  EXPECT_EQ(ran.load(), 3);
  EXPECT_EQ(pool.thread_count(), 0u);
}

TEST(RuntimeTest, BlockingAnswersTheResultOrTheFailure) {
  Runtime rt;
  EXPECT_EQ(rt.run_blocking([] { return 41 + 1; }).value(), 42);
  EXPECT_TRUE(rt.run_blocking([] {}).has_value());
  // An int carries no text, so the message stops after "panicked", as in "task 3 panicked"; ids
  // are process-wide, so the number goes unchecked.
  auto failed = rt.run_blocking([]() -> int { throw 7; });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "JOB_PANICKED");
  EXPECT_TRUE(failed.error().message.starts_with("task ")) << failed.error().message;
  EXPECT_TRUE(failed.error().message.ends_with(" panicked")) << failed.error().message;
}

TEST(ManagedStatesDeathTest, FindsByTypeAndStopsOnASecondRegistration) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ManagedStates states;
  EXPECT_EQ(states.find<int>(), nullptr);
  states.manage(std::make_shared<int>(5));
  states.manage(std::make_shared<double>(1.5));
  EXPECT_EQ(*states.find<int>(), 5);
  EXPECT_EQ(*states.find<double>(), 1.5);
  EXPECT_DEATH(states.manage(std::make_shared<int>(6)), "is registered twice");
}

}  // namespace
}  // namespace tw::editor::dispatch
