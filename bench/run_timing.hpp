#pragma once
// The benchmarks' timing loops: one warm-up run, then runs until half a
// second has passed; or the best of a number of runs.

#include <algorithm>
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

// The shortest of `rounds` runs of `step`, in seconds.
template <class Step>
double best_of(int rounds, Step&& step) {
  using clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const auto start = clock::now();
    step();
    best = std::min(best, std::chrono::duration<double>(clock::now() - start).count());
  }
  return best;
}

}  // namespace tw::bench
