/*
 * Counts the bits of the calling thread's affinity mask; a failed call or an empty mask falls
 * through to the standard library's count.
 */
#include "tw-core/platform/cores.hpp"

#include <sched.h>

#include <thread>

namespace tw::core::platform {

std::uint32_t usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<std::uint32_t>(n);
  }
  return std::thread::hardware_concurrency();
}

}  // namespace tw::core::platform
