// Seeds for the docks target: dock lists with the current file whole, cut
// short of the slot 1 entry, and patched over the mark.

#include "fuzz_seeds.hpp"
#include "tw-core/container/pack_tables.hpp"

namespace c = tw::core::container;

TW_FUZZ_SEEDS(docks) {
  tw::fuzz_seeds::Seeds seeds;
  auto seed = [&](std::string name, std::vector<std::uint8_t> docks, std::uint32_t length, std::uint32_t at,
                  std::vector<std::uint8_t> patch) {
    std::vector<std::uint8_t> b;
    b.push_back(static_cast<std::uint8_t>(docks.size() / 4));
    b.insert(b.end(), docks.begin(), docks.end());
    tw::fuzz_seeds::put_u32le(b, length);
    tw::fuzz_seeds::put_u32le(b, at);
    b.insert(b.end(), patch.begin(), patch.end());
    seeds.push_back({std::move(name), std::move(b)});
  };
  seed("two-docks", {0, 10, 20, 0, 1, 3, 0, 2}, c::kDockTableMinBytes + 32, 0, {});
  seed("no-docks", {}, c::kDockTableMinBytes, 0, {1, 2, 3});
  seed("short", {0, 10, 20, 0}, c::kDockTableMinBytes - 1, 0, {});
  seed("mark-patched", {1, 31, 31, 7}, c::kDockTableMinBytes + 32, c::kDockTableMarkOffset, {0xFF, 0xFF});
  return seeds;
}
