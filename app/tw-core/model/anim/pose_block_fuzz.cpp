// Pose blocks on arbitrary bytes: a block that parses is written back to the
// bytes it was read from, up to the end of its last record.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tw-core/model/anim/pose_block.hpp"

using namespace tw::core;
using namespace tw::core::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto poses = parse_pose_block(ByteSpan(data, size));
  if (!poses) return 0;
  const Bytes written = write_pose_block(*poses);
  bool whole = true;
  for (const Pose& p : *poses) whole = whole && !p.deltas.empty();
  if (whole && (written.size() > size || std::memcmp(written.data(), data, written.size()) != 0)) __builtin_trap();
  (void)summarise_pose_block(ByteSpan(data, size));
  return 0;
}
