// Any bytes as a meta.json: read or refused with CHUNK_OBJ_META; what reads
// writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/edit/area/obj_reader.hpp"
#include "tw-core/json/record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto meta = tw::core::edit::read_chunk_meta(text);
  if (!meta) {
    if (meta.error().code != "CHUNK_OBJ_META") std::abort();
    return 0;
  }
  auto again = tw::core::edit::read_chunk_meta(tw::core::json::to_text(*meta));
  if (!again || !(*again == *meta)) std::abort();
  return 0;
}
