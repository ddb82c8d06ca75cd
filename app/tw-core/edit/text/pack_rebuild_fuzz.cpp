// Two arbitrary packs as retail and project: deriving the layers and
// rebuilding from them stays inside the bytes, and whatever the rebuild
// accepts is a whole number of sectors under the loader's cap whose layers
// derive again.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/text/pack_edits.hpp"

using namespace tw::core;
using namespace tw::core::edit::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::size_t split = std::min<std::size_t>(size - 4, load_u32le(data));
  const ByteSpan retail(data + 4, split);
  const ByteSpan project(data + 4 + split, size - 4 - split);
  auto edits = diff_pack_edits(retail, project);
  if (!edits) return 0;
  auto rebuilt = rebuild_pack_text_section(retail, project, *edits);
  if (!rebuilt) return 0;
  if (rebuilt->bytes.size() % 2048 != 0 || rebuilt->bytes.size() > 0x31000) __builtin_trap();
  if (!diff_pack_edits(retail, rebuilt->bytes)) __builtin_trap();
  (void)pack_edits_reproduce(retail, project);
  return 0;
}
