// Any bytes as a toy file: the ability block reader and the asset splitter
// stay inside the bytes, every section lies in the file, sequences hold at
// most 32 pairs, and the JSON forms read back as the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/gamedata/toy_asset.hpp"
#include "tw-core/gamedata/toys.hpp"
#include "tw-core/json/record.hpp"

namespace gd = tw::core::gamedata;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const tw::core::ByteSpan bytes(data, size);
  for (const bool wide : {false, true}) {
    // The reported size may be larger than the bytes held (a disc file's last sector).
    for (const std::uint32_t reported : {static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size) + 2048}) {
      auto file = gd::parse_toy_header("toy/1", reported, bytes, wide);
      if (!file) continue;
      if (gd::ability_block_offset(bytes).value() + std::uint64_t{gd::kAbilityBlockSize} > size) std::abort();
      auto back = tw::core::json::from_text<gd::ToyFile>(tw::core::json::to_text(*file));
      if (!back || *back != *file) std::abort();
    }
  }
  if (auto asset = gd::read_toy_asset(bytes)) {
    if (asset->size != size || asset->sections.size() != gd::kToySectionCount) std::abort();
    for (const auto& s : asset->sections) {
      if (std::uint64_t{s.offset} + s.len > size || s.offset < 32) std::abort();
    }
    for (const auto& seq : asset->sequences) {
      if (seq.entries.empty() || seq.entries.size() > gd::kToySequenceMaxPairs || seq.index >= 6) std::abort();
    }
    auto back = tw::core::json::from_text<gd::ToyAsset>(tw::core::json::to_text(*asset));
    if (!back || *back != *asset) std::abort();
  }
  return 0;
}
