/*
 * Picks the worker count for chunk jobs: 6 usable processors give 6, and 12 give 8.
 */
#include "tw-core/world/map/parallel_chunk_job.hpp"

#include <algorithm>

#include "tw-core/platform/cores.hpp"

namespace tw::core::world {

std::uint32_t chunk_job_threads() {
  const std::uint32_t n = platform::usable_cores();
  if (n == 0) return 4;
  return std::min<std::uint32_t>(n, 8);
}

}  // namespace tw::core::world
