/*
 * Checks that the locks keep threads apart and that poisoning depends on how a guard ends: by an
 * exception unwinding past it, not by one caught while it lives. The death tests lock a poisoned
 * mutex again and match the printed name.
 */
#include "editor/state/named_mutex.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tw::editor::state {
namespace {

TEST(NamedMutexTest, GuardsItsValueAcrossThreads) {
  NamedMutex<int> counter("counter lock", 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // The temporary guard lives until the full expression ends, so the increment runs under the
      // lock; 4 threads times 10000 give 40000.
      for (int i = 0; i < 10000; ++i) ++*counter.lock();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(*counter.lock(), 40000);
  EXPECT_FALSE(counter.poisoned());
}

TEST(NamedMutexTest, AnExceptionCaughtInsideTheHolderDoesNotPoison) {
  NamedMutex<std::string> m("text lock");
  {
    // Declared outside the try block, so it is released normally after the handler.
    auto g = m.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::exception&) {
    }
    *g = "kept";
  }
  EXPECT_FALSE(m.poisoned());
  EXPECT_EQ(*m.lock(), "kept");
}

TEST(NamedMutexDeathTest, APoisonedLockStopsTheProgramWithItsName) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NamedMutex<int> m("disc lock", 1);
  try {
    // Declared inside the try block, so unwinding destroys it while one more exception is in
    // flight than at its construction.
    auto g = m.lock();
    *g = 2;
    throw std::runtime_error("holder failed");
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(m.poisoned());
  EXPECT_DEATH((void)m.lock(), "lock poisoned: disc lock");
}

TEST(NamedSharedMutexDeathTest, OnlyAFailedWriterPoisons) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  NamedSharedMutex<int> m("overlay lock", 1);
  try {
    auto r = m.read();
    throw std::runtime_error("reader failed");
  } catch (const std::exception&) {
  }
  EXPECT_FALSE(m.poisoned());
  EXPECT_EQ(*m.read(), 1);
  try {
    auto w = m.write();
    throw std::runtime_error("writer failed");
  } catch (const std::exception&) {
  }
  EXPECT_TRUE(m.poisoned());
  EXPECT_DEATH((void)m.read(), "lock poisoned: overlay lock");
  EXPECT_DEATH((void)m.write(), "lock poisoned: overlay lock");
}

}  // namespace
}  // namespace tw::editor::state
