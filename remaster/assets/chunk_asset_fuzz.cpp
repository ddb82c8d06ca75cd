// A chunk file comes from a disc the user chose and a group's bytes from game
// memory: neither may crash the group index or the check of a group seen in
// RAM, and a group read back from the file always matches itself.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "assets/chunk_asset.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::remaster::assets;
  const std::span<const std::uint8_t> input(data, size);
  // The input over a chunk of zeros, so that short inputs still decode.
  std::vector<std::uint8_t> file(tw::core::world::kChunkBytes, 0);
  std::copy_n(input.begin(), std::min(input.size(), file.size()), file.begin());
  const auto geometry = tw::core::world::decode_chunk_geometry(file);
  if (!geometry) return 0;
  ChunkAsset asset;
  asset.chunk = 401;
  asset.geometry.assign(file.begin(), file.begin() + 0x2E000);
  asset.group_index = index_chunk_groups(file, *geometry);
  asset.groups = group_summaries(file, *geometry);
  for (const auto& [offset, span] : asset.group_index) {
    if (span.start > span.end || span.end > file.size()) std::abort();
    if (span.end <= asset.geometry.size()) {
      const std::span<const std::uint8_t> ram(asset.geometry.data() + span.start, span.end - span.start);
      const auto matched = match_ram_group(asset, offset, ram);
      if (!matched || *matched != span.group) std::abort();
    }
    (void)match_ram_group(asset, offset, input);
  }
  (void)match_ram_group(asset, size, input);
  return 0;
}
