/*
 * Compares usable_cores() with the calling thread's affinity mask, first as inherited and then
 * from a thread that has narrowed itself to one or two of the allowed processors.
 */
#include "tw-core/platform/cores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace tw::core::platform {
namespace {

// A thread narrowed to some of the processors it had counts only those.
TEST(UsableCores, CountsTheProcessorsTheThreadMayUse) {
  cpu_set_t mine;
  CPU_ZERO(&mine);
  ASSERT_EQ(::sched_getaffinity(0, sizeof mine, &mine), 0);
  std::vector<int> allowed;
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &mine)) allowed.push_back(c);
  }
  ASSERT_FALSE(allowed.empty());
  EXPECT_EQ(usable_cores(), allowed.size());
  for (const std::size_t keep : {std::size_t{1}, std::size_t{2}}) {
    if (keep > allowed.size()) continue;
    std::uint32_t seen = 0;
    // With pid 0 sched_setaffinity changes the calling thread, so a short-lived thread is narrowed
    // and the test's own mask stays whole. The join makes `seen` ready to read.
    std::thread([&] {
      cpu_set_t narrow;
      CPU_ZERO(&narrow);
      for (std::size_t i = 0; i < keep; ++i) CPU_SET(allowed[i], &narrow);
      ASSERT_EQ(::sched_setaffinity(0, sizeof narrow, &narrow), 0);
      seen = usable_cores();
    }).join();
    EXPECT_EQ(seen, keep);
  }
}

}  // namespace
}  // namespace tw::core::platform
