// Seeds for the save-state target: no edit (the running machine's payload as
// saved), and small edits at each anchor that keep the payload readable.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(load_state) {
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"as-saved", {}});
  // Overwrite one byte with the value it most likely holds (0) at each
  // anchor, so the mutator starts from edits that land in each record.
  for (std::uint8_t anchor = 0; anchor < 4; ++anchor) {
    for (const std::uint16_t offset : {0, 9, 40, 200}) {
      seeds.push_back({"zero-" + std::to_string(anchor) + "-" + std::to_string(offset),
                       {anchor, static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8), 0, 1, 0}});
    }
  }
  // Several edits in one input: small register values written over the CPU
  // record, the bus fields, the GPU and SPU tails, so longer inputs start
  // from something that still reads.
  std::vector<std::uint8_t> several;
  for (std::uint8_t anchor = 0; anchor < 4; ++anchor) {
    for (const std::uint8_t offset : {3, 60, 120}) {
      several.insert(several.end(), {anchor, offset, 0, 0, 4, 0x01, 0x00, 0x7F, 0x00});
    }
  }
  seeds.push_back({"several", several});
  // Trailing bytes after the bus record.
  seeds.push_back({"trailing", {4, 0, 0, 1, 3, 0x02, 0xFF, 0x7F}});
  return seeds;
}
