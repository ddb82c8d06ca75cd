#include "tw-core/world/map/parallel_chunk_job.hpp"

#include <algorithm>

namespace tw::core::world {

std::uint32_t chunk_job_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return 4;
  return std::min<std::uint32_t>(n, 8);
}

}  // namespace tw::core::world
