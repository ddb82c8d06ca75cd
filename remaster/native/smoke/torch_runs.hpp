#pragma once
// The torch flames as the game's Field_DrawTorchFlames draws them: one run
// per pass over the torches, started at its first RotTransPers call with
// what the pass shares (the GTE's projection, the effect table's torches,
// the view matrix, the phase counter and the smoke's facing and drift), and
// one call per torch it projects. The smoke of the torches it leaves out is
// rebuilt from these. Recorded on the emulator thread at the hook.

#include <array>
#include <cstdint>
#include <vector>

#include "native/gte/fixed_maths.hpp"
#include "scene/fixed.hpp"
#include "scene/hooks.hpp"

namespace tw::remaster::smoke {

inline constexpr std::uint32_t kEffectTablePointer = 0x801FD638;
inline constexpr std::uint32_t kEffectTableCount = 0x801FD758;
inline constexpr std::uint32_t kEffectTableMaxEntries = 1024;
inline constexpr std::uint8_t kTorchKind = 5;
inline constexpr std::uint32_t kSmokeRecord = 0x801CDBD8;
// The caller's stack frame: 184 bytes from 316 below RotTransPers's third argument.
inline constexpr std::uint32_t kTorchFrameBelow = 316;
inline constexpr std::uint32_t kTorchFrameBytes = 184;

struct TorchEmitter {
    std::uint64_t index = 0;  // in the effect table
    gte::ShortVector position{};
    std::uint8_t extra = 0;   // byte 9 of the entry, carried along
    friend bool operator==(const TorchEmitter&, const TorchEmitter&) = default;
};

struct TorchCall {
    std::uint64_t torch = 0;  // effect-table index
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    std::uint32_t flag = 0;
    friend bool operator==(const TorchCall&, const TorchCall&) = default;
};

struct TorchRun {
    gte::GteSnapshot snapshot;
    std::vector<TorchEmitter> emitters;
    std::vector<TorchCall> calls;
    scene::FixedTransform view;
    std::uint32_t phase = 0;
    bool hi_res = false;  // the 512-wide display
    std::array<std::int16_t, 3> facing{};
    std::int16_t puff_size = 0;
    std::int16_t drift_angle = 0;
    friend bool operator==(const TorchRun&, const TorchRun&) = default;
};

// (first argument - the effect table's address) >> 4.
[[nodiscard]] std::uint64_t torch_index(const scene::HookContext& ctx);

// A run from the call's frame, the smoke record, the effect table (at most
// 1024 entries read, its torches kept in order) and the GTE's registers.
[[nodiscard]] TorchRun start_torch_run(const scene::HookContext& ctx);

// The call's torch projected with the run's snapshot, appended to the run.
void add_torch_call(TorchRun& run, const scene::HookContext& ctx);

}  // namespace tw::remaster::smoke
