#pragma once
// Per-chunk work spread over worker threads: the world index, the world map
// sheets and the overworld scene. Workers take list positions from one shared
// counter; the results come back in an order that depends on timing, so the
// caller sorts them.

#include <atomic>
#include <cstdint>
#include <exception>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace tw::core::world {

// The one place the worker count is set: the processors this program may
// run on, at most 8; 4 when it can't tell.
std::uint32_t chunk_job_threads();

// Runs `work(id)` once for every id on `threads` workers (at least one) and
// returns the (id, result) pairs, worker by worker in start order. When a
// worker throws, the others still finish and the first exception (in start
// order) is thrown then; a thread that can't start throws std::system_error
// once the started ones have ended.
template <class Result, class Work>
std::vector<std::pair<std::uint32_t, Result>> parallel_chunk_job(std::span<const std::uint32_t> ids, Work&& work,
                                                                 std::uint32_t threads = chunk_job_threads()) {
  if (threads == 0) threads = 1;
  using Pairs = std::vector<std::pair<std::uint32_t, Result>>;
  std::atomic<std::size_t> next{0};
  std::vector<Pairs> lists(threads);
  std::vector<std::exception_ptr> failures(threads);
  {
    std::vector<std::jthread> workers;
    workers.reserve(threads);
    for (std::uint32_t t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        try {
          for (;;) {
            const std::size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= ids.size()) break;
            lists[t].emplace_back(ids[i], work(ids[i]));
          }
        } catch (...) {
          failures[t] = std::current_exception();
        }
      });
    }
  }  // every worker joined here, in start order
  for (const auto& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  Pairs all;
  for (auto& list : lists) {
    for (auto& pair : list) all.push_back(std::move(pair));
  }
  return all;
}

}  // namespace tw::core::world
