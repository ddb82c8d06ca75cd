#pragma once
// The benchmarks' timing loop: one warm-up run, then runs until half a
// second has passed.

#include <chrono>
#include <cstdint>

namespace tw::bench {

// Seconds per run of `step`.
template <class Step>
double seconds_per_run(Step step) {
  using clock = std::chrono::steady_clock;
  step();
  const auto start = clock::now();
  std::uint64_t runs = 0;
  double seconds = 0;
  do {
    step();
    ++runs;
    seconds = std::chrono::duration<double>(clock::now() - start).count();
  } while (seconds < 0.5);
  return seconds / static_cast<double>(runs);
}

}  // namespace tw::bench
