#pragma once
// The smoke of the torches the game did not draw, rebuilt when the takeover
// closes a frame: for every torch of a run's effect table that no torch call
// of the run showed in the game's own view but that stands within the
// view's height, eight puffs as the game would make them (its 4.12 facing
// rotation from the quarter-wave table, drift, pulse and rise), each a
// margin packet ordered by bucket among the frame's packets and a billboard
// capture named "smoke (rebuilt)". Packets are numbered from 0xF0000000 in
// steps of 40 across the whole frame.

#include <cstdint>
#include <span>
#include <vector>

#include "native/smoke/billboard.hpp"
#include "native/smoke/puffs.hpp"
#include "native/smoke/torch_runs.hpp"

namespace tw::remaster::smoke {

// The game's FLAG bits that keep a torch call out of its drawn set, and
// those that keep a left-out torch from being rebuilt.
inline constexpr std::uint32_t kDrawnTorchFlags = 0x7FC58000;
inline constexpr std::uint32_t kRebuiltTorchFlags = 0x7FC7E000;

// Sine and cosine of a 12-bit angle from the quarter-wave table
// (kSmokeSineEntries values, 4096 = 1.0).
[[nodiscard]] std::int32_t table_sin(std::span<const std::int16_t> table, std::int32_t angle);
[[nodiscard]] std::int32_t table_cos(std::span<const std::int16_t> table, std::int32_t angle);

// The game's rotation from angles about x, y and z, in 4.12.
[[nodiscard]] gte::ShortMatrix rotation_from_angles(std::span<const std::int16_t> table, std::int32_t x,
                                                    std::int32_t y, std::int32_t z);

// The torch indexes of a run's calls shown in the game's own view.
[[nodiscard]] std::vector<std::uint64_t> visible_torch_calls(const TorchRun& run);

// The pulse 0..8..0 of an emitter at a phase counter.
[[nodiscard]] std::int32_t torch_pulse(std::uint32_t phase_counter, std::uint64_t emitter_index);

// The eight puffs of one emitter, addressed from `first_address`.
[[nodiscard]] std::vector<SmokePuff> build_torch_puffs(const TorchRun& run, std::span<const std::int16_t> table,
                                                       const TorchEmitter& emitter, std::int32_t phase,
                                                       std::uint32_t first_address);

struct RebuiltSmoke {
    std::vector<BillboardCapture> captures;
    std::vector<ExtraBillboardQuad> packets;  // sorted by the packet each precedes
};

[[nodiscard]] RebuiltSmoke build_smoke_packets(std::span<const TorchRun> runs, std::span<const std::int16_t> table,
                                               std::span<const OrderingTableEntry> packets);

}  // namespace tw::remaster::smoke
