#pragma once
// The benchmarks' timing loops: one warm-up run, then runs until half a
// second (or a given time) has passed; or the best of a number of runs. And the smoke run:
// with TW_BENCH_SMOKE=1 (as ctest starts every benchmark) a benchmark runs
// its smallest input once, only to show that it still runs; its figures
// mean nothing then, and no goal is judged.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tw::bench {

inline bool smoke_run() {
  static const bool smoke = [] {
    const char* v = std::getenv("TW_BENCH_SMOKE");
    return v != nullptr && *v != '\0' && std::string_view(v) != "0";
  }();
  return smoke;
}

// `full`, or `smoke` in a smoke run: a count of rounds, inputs or repeats.
template <class T>
T sized(T full, T smoke) {
  return smoke_run() ? smoke : full;
}
inline int rounds(int full) { return smoke_run() ? 1 : full; }
// A speed goal, judged the one way every benchmark judges it: the benchmark
// prints its figure beside the goal, and a goal missed adds the line
// "goal missed: <what>" to standard output, which `make bench` gathers at its
// end (never in a smoke run, whose figures mean nothing). A missed goal is
// never a failure: a benchmark exits with one only when it can't run or its
// result is wrong, so a loaded machine fails no run.
inline void judge_goal(bool met, const char* what) {
  if (!met && !smoke_run()) std::printf("goal missed: %s\n", what);
}

// Seconds per run of `step`, over runs until `at_least` seconds have passed.
template <class Step>
double seconds_per_run(Step step, double at_least = 0.5) {
  using clock = std::chrono::steady_clock;
  if (smoke_run()) {
    const auto once = clock::now();
    step();
    return std::chrono::duration<double>(clock::now() - once).count();
  }
  step();
  const auto start = clock::now();
  std::uint64_t runs = 0;
  double seconds = 0;
  do {
    step();
    ++runs;
    seconds = std::chrono::duration<double>(clock::now() - start).count();
  } while (seconds < at_least);
  return seconds / static_cast<double>(runs);
}

// The shortest of `count` runs of `step` (one in a smoke run), in seconds.
template <class Step>
double best_of(int count, Step&& step) {
  using clock = std::chrono::steady_clock;
  double best = 1e30;
  for (int i = 0; i < (smoke_run() ? 1 : count); ++i) {
    const auto start = clock::now();
    step();
    best = std::min(best, std::chrono::duration<double>(clock::now() - start).count());
  }
  return best;
}

}  // namespace tw::bench
