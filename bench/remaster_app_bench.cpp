// The tick hand-over of the remaster player: each finished game tick copies
// main RAM (2 MiB) and the scratchpad (1 KiB) into a message that passes the
// one-slot channel to the native thread. Measured against a plain memcpy of
// the same bytes into a buffer that already exists, in the same run; printed
// as "tick handover R x" (goal: at most 1.5).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/tick.hpp"

using namespace tw::remaster;

namespace {

template <class F>
double best_seconds(int rounds, int per_round, F&& f) {
  double best = 1e9;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < per_round; ++i) f();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / per_round);
  }
  return best;
}

}  // namespace

int main() {
  std::vector<std::uint8_t> ram(kRamBytes);
  std::array<std::uint8_t, kScratchpadBytes> scratchpad{};
  for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(i * 13);
  std::vector<std::uint8_t> into(kRamBytes + kScratchpadBytes);

  const double anchor = best_seconds(7, 200, [&] {
    std::memcpy(into.data(), ram.data(), kRamBytes);
    std::memcpy(into.data() + kRamBytes, scratchpad.data(), kScratchpadBytes);
    asm volatile("" : : "r"(into.data()) : "memory");
  });

  auto [sender, receiver] = tick_channel();
  std::size_t sum = 0;
  const double handover = best_seconds(7, 200, [&] {
    TickMessage m = make_tick_message({}, ram.data(), scratchpad);
    if (sender.offer(m) != Offer::Accepted) std::abort();
    auto got = receiver.try_receive();
    sum += got->ram[12345];
  });

  std::printf("memcpy 2 MiB + 1 KiB  %.1f us\n", anchor * 1e6);
  std::printf("tick handover         %.1f us\n", handover * 1e6);
  std::printf("tick handover %.2f x (goal <= 1.5)\n", handover / anchor);
  return sum == 0 ? 1 : 0;
}
