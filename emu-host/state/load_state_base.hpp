/*
 * Builds one saved machine payload together with offsets to its small device records, then applies
 * an input's edits to a copy of it. The offsets are found by encoding parts of the bus again and
 * adding up their sizes, so they hold only while that sum follows the order in which the record is
 * written.
 */
#pragma once
// The payload the save-state fuzz target edits, and how it applies an input's
// edits (the format is described in load_state_fuzz.cpp). Shared with the
// target's seeds.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/step.hpp"
#include "state/codec.hpp"
#include "state/state.hpp"

namespace tw::state::fuzzing {

struct BasePayload {
  protocol::Bytes bytes;
  std::array<std::size_t, 5> anchors{};
};

// A machine that has run a few frames of its BIOS, saved.
inline BasePayload make_base_payload() {
  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
  for (int i = 0; i < 3; ++i) (void)corvane::cpu_run_frame(cpu, bus);
  BasePayload base;
  base.bytes = save_state(cpu, bus);
  const std::size_t cpu_size = saved_bytes(cpu).size();
  const std::size_t after_io = cpu_size + 4 + corvane::kRamBytes + 2 + corvane::kScratchpadBytes + 2 + corvane::kIoBytes;
  std::size_t gpu_at = after_io + saved_bytes(bus.open_bus).size() + saved_bytes(bus.mem_control).size() +
                       saved_bytes(bus.irq).size() + saved_bytes(bus.timers).size() + saved_bytes(bus.dma).size();
  // Measured by encoding VRAM alone; adding it to gpu_at skips VRAM only if that is the GPU
  // record's first field.
  const std::size_t vram_size = saved_bytes(corvane::saved::word_array(bus.gpu.vram.get(), corvane::kVramWords)).size();
  const std::size_t spu_at = gpu_at + saved_bytes(bus.gpu).size();
  const std::size_t sound_ram_size =
      saved_bytes(corvane::saved::halfword_bytes(bus.spu.ram.get(), corvane::kSpuRamBytes / 2)).size();
  base.anchors = {0, after_io, gpu_at + vram_size, spu_at + sound_ram_size, base.bytes.size()};
  return base;
}

inline protocol::Bytes apply_edits(const BasePayload& base, std::span<const std::uint8_t> in) {
  protocol::Bytes out = base.bytes;
  std::size_t i = 0;
  // A tail shorter than the five-byte header is ignored.
  while (i + 5 <= in.size()) {
    const std::size_t anchor = base.anchors[in[i] % base.anchors.size()];
    // Anchors refer to the unedited payload: after a 3-byte insert at offset 0, later anchors land
    // 3 bytes early in the shifted content. The clamp keeps the insert position valid and lets a
    // cut only shrink the payload.
    const std::size_t at = std::min(out.size(), anchor + (in[i + 1] | (in[i + 2] << 8)));
    const unsigned op = in[i + 3] % 3;
    const std::size_t length = std::min<std::size_t>(in[i + 4], in.size() - (i + 5));
    const std::uint8_t* bytes = in.data() + i + 5;
    i += 5 + length;
    if (op == 2) {
      out.resize(at);
    } else if (op == 1) {
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + length);
    } else {
      // Overwriting stops at the end and never grows the payload.
      for (std::size_t k = 0; k < length && at + k < out.size(); ++k) out[at + k] = bytes[k];
    }
  }
  return out;
}

}  // namespace tw::state::fuzzing
