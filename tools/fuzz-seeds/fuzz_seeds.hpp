#pragma once
// Seed corpora for the fuzz targets. A target `<name>_fuzz.cpp` may have a
// `<name>_seeds.cpp` beside it that defines `tw_fuzz_seeds()`; the build
// links it with this folder's main into `fuzz_seeds_<name>`, which ctest runs
// before the target to fill its corpus folder. Seeds are made by the shared
// test builders at test time, so they follow the formats as the code does.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::fuzz_seeds {

struct Seed {
  std::string name;  // file name in the corpus folder (letters, digits, '-', '_', '.')
  std::vector<std::uint8_t> bytes;
};
using Seeds = std::vector<Seed>;

inline Seed text_seed(std::string name, std::string_view text) {
  return {std::move(name), std::vector<std::uint8_t>(text.begin(), text.end())};
}

inline void put_u16le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void put_u32le(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put_u16le(out, v & 0xFFFF);
  put_u16le(out, v >> 16);
}

// Two inputs in one: the first one's length as a u32, then both (the split
// the two-pack targets read).
inline std::vector<std::uint8_t> length_split(const std::vector<std::uint8_t>& first,
                                              const std::vector<std::uint8_t>& second) {
  std::vector<std::uint8_t> out;
  put_u32le(out, static_cast<std::uint32_t>(first.size()));
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  return out;
}

}  // namespace tw::fuzz_seeds

// Defined by each `<name>_seeds.cpp`.
tw::fuzz_seeds::Seeds tw_fuzz_seeds();
