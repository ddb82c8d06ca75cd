#pragma once
// Seed corpora for the fuzz targets. A target `<name>_fuzz.cpp` may have a
// `<name>_seeds.cpp` beside it that writes its seeds under
// `TW_FUZZ_SEEDS(<name>) { ... }` (or takes another target's seeds with
// `TW_FUZZ_SEEDS_SAME_AS(<name>, <other>);`). Every seeds file is compiled
// into the one program `fuzz_seeds`, which ctest runs as `fuzz_seeds <name>
// <folder>` before the target to fill its corpus folder. Seeds are made by
// the shared test builders at test time, so they follow the formats as the
// code does.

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

using Writer = Seeds (*)();

// Files `writer` as the seeds of the target `name` (called while the program
// starts; a name filed twice makes the program refuse to run).
bool file_seeds(const char* name, Writer writer);

}  // namespace tw::fuzz_seeds

// Each seeds file is compiled in a batch with others: the names below carry
// the target's name, so they stay apart.
#define TW_FUZZ_SEEDS(name)                                                                        \
  tw::fuzz_seeds::Seeds tw_fuzz_seeds_##name();                                                    \
  [[maybe_unused]] static const bool tw_fuzz_seeds_filed_##name =                                  \
      tw::fuzz_seeds::file_seeds(#name, &tw_fuzz_seeds_##name);                                    \
  tw::fuzz_seeds::Seeds tw_fuzz_seeds_##name()

#define TW_FUZZ_SEEDS_SAME_AS(name, other)                                                         \
  tw::fuzz_seeds::Seeds tw_fuzz_seeds_##other();                                                   \
  [[maybe_unused]] static const bool tw_fuzz_seeds_filed_##name =                                  \
      tw::fuzz_seeds::file_seeds(#name, &tw_fuzz_seeds_##other)
