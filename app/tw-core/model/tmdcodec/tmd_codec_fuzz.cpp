// The TMD codec on arbitrary bytes: a model that parses encodes to bytes that
// parse back to the same objects and encode to the same bytes again.

#include <cstddef>
#include <cstdint>

#include "tw-core/model/tmdcodec/tmd_codec.hpp"

using namespace tw::core;
using namespace tw::core::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto model = parse_tmd(ByteSpan(data, size));
  if (!model) return 0;
  for (const TmdObject& o : model->objects)
    for (const TmdPrimitive& p : o.primitives) (void)decode_tmd_primitive(p);
  (void)tmd_model_stats(*model);
  const Bytes bytes = encode_tmd(*model);
  auto again = parse_tmd(bytes);
  if (!again || again->objects != model->objects) __builtin_trap();
  if (encode_tmd(*again) != bytes) __builtin_trap();
  return 0;
}
