/*
 * Splits the whole pages of the span among at most `threads` threads, the calling one included,
 * and has each populate its share through madvise. Contents stay as they are, and a failed madvise
 * is ignored because this is only a hint.
 */
#include "tw-core/platform/memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace tw::core::platform {

void prefault_for_writing(std::span<std::uint8_t> memory, unsigned threads) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto round_up = [](std::uintptr_t v, std::uintptr_t to) { return (v + to - 1) / to * to; };
  // Only whole pages inside the memory, never a neighbour's.
  const std::uintptr_t first = round_up(reinterpret_cast<std::uintptr_t>(memory.data()), page);
  // With 4096-byte pages, 12288 bytes at address 4100 give first 8192 and last 16384: two whole
  // pages.
  const std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(memory.data()) + memory.size()) / page * page;
  if (last <= first) return;
  const std::uintptr_t n = std::max(1u, threads);
  // Rounded up to whole pages: ten pages for four threads make shares of 3, 3, 3 and 1.
  const std::uintptr_t share = round_up((last - first + n - 1) / n, page);
  const auto populate = [](std::uintptr_t from, std::uintptr_t to) {
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  };
  std::vector<std::thread> helpers;
  for (std::uintptr_t from = first + share; from < last; from += share) {
    try {
      helpers.emplace_back(populate, from, std::min(last, from + share));
    } catch (const std::system_error&) {
      populate(from, std::min(last, from + share));  // no thread to spare: this one does it
    }
  }
  populate(first, std::min(last, first + share));
  for (auto& t : helpers) t.join();
}

}  // namespace tw::core::platform
