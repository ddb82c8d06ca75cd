#include "editor/platform/threads.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

namespace tw::editor::platform {
namespace {

TEST(Threads, NamesAreKeptUpToTheSystemLimit) {
  std::string short_name, long_name;
  std::thread([&] {
    set_current_thread_name("tw-call-3");
    short_name = current_thread_name();
    set_current_thread_name("a-very-long-thread-name");
    long_name = current_thread_name();
  }).join();
  EXPECT_EQ(short_name, "tw-call-3");
  EXPECT_EQ(long_name, "a-very-long-thr");
}

TEST(Threads, TerminationSignalsWakeTheWaiterInsteadOfEndingTheProcess) {
  catch_termination_signals();
  for (int signal : {SIGTERM, SIGINT}) {
    auto waited = std::async(std::launch::async, [] { return wait_for_termination(); });
    // Raised on another thread than the waiter's: whichever thread the
    // signal lands on, the waiter learns of it.
    std::thread([signal] { std::raise(signal); }).join();
    ASSERT_EQ(waited.wait_for(std::chrono::minutes(1)), std::future_status::ready);
    EXPECT_EQ(waited.get(), signal);
  }
}

}  // namespace
}  // namespace tw::editor::platform
