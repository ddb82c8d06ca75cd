// Any bytes patched into a well-formed chunk at an offset they choose:
// parse_chunk answers a model or a CHUNK_* error, and a model that encodes
// parses again to the same heights after a second write, which changes no
// byte outside the walk-height section. (A lone positive height is written
// as 0 in a word of its own, so the second write may cut fewer words.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"

namespace {

using namespace tw::core;

const Bytes& base() {
  static const Bytes b = *edit::encode_chunk(edit::new_flat_ground_chunk(3));
  return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    if (edit::parse_chunk(ByteSpan(data, size))) std::abort();
    return 0;
  }
  Bytes file = base();
  const std::uint32_t at = load_u32le(data) % world::kChunkBytes;
  std::memcpy(file.data() + at, data + 4, std::min<std::size_t>(size - 4, world::kChunkBytes - at));
  auto model = edit::parse_chunk(file);
  if (!model) {
    if (model.error().code.rfind("CHUNK_", 0) != 0 || model.error().message.empty()) std::abort();
    return 0;
  }
  edit::measure_chunk(*model);
  auto bytes = edit::encode_chunk(*model);
  if (!bytes) return 0;
  auto again = edit::parse_chunk(*bytes);
  if (!again) std::abort();
  auto bytes2 = edit::encode_chunk(*again);
  if (!bytes2) std::abort();
  auto third = edit::parse_chunk(*bytes2);
  if (!third || third->heights != again->heights) std::abort();
  if (std::memcmp(bytes2->data(), bytes->data(), world::kHeightTable) != 0 ||
      std::memcmp(bytes2->data() + world::kZoneTable, bytes->data() + world::kZoneTable,
                  world::kChunkBytes - world::kZoneTable) != 0)
    std::abort();
  return 0;
}
