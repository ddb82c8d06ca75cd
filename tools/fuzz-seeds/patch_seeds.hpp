#pragma once
// Seeds for targets that patch their input into a well-formed file at an
// offset the input's first four bytes choose: the places where another
// well-formed file differs from the target's base, as (offset, that file's
// bytes there) inputs, so that the patch makes a different valid file.

#include <algorithm>
#include <cstddef>
#include <string>

#include "fuzz_seeds.hpp"

namespace tw::fuzz_seeds {

// Up to `max_seeds` differing runs (joined when closer than `gap` bytes),
// each written as at most `max_bytes` bytes.
inline void add_patch_seeds(Seeds& seeds, const std::string& name, const std::vector<std::uint8_t>& base,
                            const std::vector<std::uint8_t>& other, std::size_t max_seeds = 6,
                            std::size_t max_bytes = 4096, std::size_t gap = 64) {
  const std::size_t n = std::min(base.size(), other.size());
  std::size_t i = 0;
  std::size_t made = 0;
  while (i < n && made < max_seeds) {
    while (i < n && base[i] == other[i]) ++i;
    if (i == n) break;
    const std::size_t start = i;
    std::size_t last = i;
    while (i < n && i - last <= gap && i - start < max_bytes) {
      if (base[i] != other[i]) last = i;
      ++i;
    }
    std::vector<std::uint8_t> input;
    put_u32le(input, static_cast<std::uint32_t>(start));
    input.insert(input.end(), other.begin() + static_cast<std::ptrdiff_t>(start),
                 other.begin() + static_cast<std::ptrdiff_t>(last + 1));
    seeds.push_back({name + "-" + std::to_string(made++), std::move(input)});
    i = last + 1;
  }
}

}  // namespace tw::fuzz_seeds
