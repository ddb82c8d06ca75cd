#include "tw-core/platform/memory.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace tw::core::platform {
namespace {

// Ready pages keep what they hold, whatever the edges and the threads; the
// bytes around the span are never touched.
TEST(PrefaultForWriting, KeepsWhatTheMemoryHolds) {
  std::vector<std::uint8_t> memory((3u << 20) + 123);
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>(i * 7 + 1);
  const std::vector<std::uint8_t> before = memory;
  for (const unsigned threads : {0u, 1u, 3u, 64u}) {
    prefault_for_writing(std::span(memory).subspan(5, memory.size() - 9), threads);
    ASSERT_EQ(memory, before) << threads;
  }
  prefault_for_writing({}, 4);
  prefault_for_writing(std::span(memory).first(10), 4);
  EXPECT_EQ(memory, before);
}

}  // namespace
}  // namespace tw::core::platform
