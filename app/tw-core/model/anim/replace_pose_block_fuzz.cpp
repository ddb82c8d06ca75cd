// Pose block replacement on arbitrary model files: a replacement that
// succeeds reads back with the poses it was given, and never passes its
// budgets.

#include <cstddef>
#include <cstdint>

#include "tw-core/model/anim/pose_import.hpp"

using namespace tw::core;
using namespace tw::core::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto kind = static_cast<ModelFileKind>(data[0] % 7);
  const ByteSpan file(data + 1, size - 1);
  auto old = read_pose_block(kind, file);
  std::vector<Pose> poses = old ? *old : std::vector<Pose>{};
  poses.push_back(trim_zero_anim_records({{0, 0, 0}, {1, -1, 2}}));
  auto replaced = replace_pose_block(kind, file, poses, static_cast<std::uint32_t>(file.size()));
  if (!replaced) return 0;
  auto back = read_pose_block(kind, replaced->file);
  if (!back || back->size() != poses.size() || back->back() != poses.back()) __builtin_trap();
  for (const Budget& b : replaced->report.budgets)
    if (b.used > b.cap) __builtin_trap();
  return 0;
}
