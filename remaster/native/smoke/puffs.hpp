#pragma once
// The torch flames' smoke, rebuilt: one puff per particle of an emitter, in
// the same two forms as a captured particle quad, a textured four-point
// primitive for the 2D layer (nine command words and a bucket) and a
// billboard capture named "smoke (rebuilt)", so that the puffs are blended
// and drawn finely like the game's own particles. Each puff's sub-pixel
// corners come from the puff's own GTE transform, so they land within a
// pixel of its exact screen words.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "native/gte/replay.hpp"
#include "native/smoke/billboard.hpp"

namespace tw::remaster::smoke {

inline constexpr std::string_view kRebuiltSmokeRoutine = "smoke (rebuilt)";
inline constexpr std::uint32_t kSmokeSineAddress = 0x8017602C;
inline constexpr std::size_t kSmokeSineEntries = 1025;  // a quarter wave, mirrored and negated in use
inline constexpr std::uint32_t kSmokeAddressBase = 0xF0000000;
inline constexpr std::uint32_t kSmokePuffStride = 40;
inline constexpr std::size_t kSmokeMaxParticles = 8;

// What the particles of one emitter share. `phase` is advanced by every puff.
struct SmokeEmitter {
    std::int32_t phase = 0;                    // starts at the emitter's timer, 0..15
    std::span<const std::int16_t> sine;        // kSmokeSineEntries values
    std::int32_t rise = 0;
    gte::ShortVector base{};                   // the emitter's position
    std::int32_t sway_x = 0;
    std::int32_t sway_z = 0;
    gte::ProjectionTransform record;           // the emitter's transform, OFX, OFY and H
    gte::ShortMatrix puff_rotation{};          // 4.12
    std::array<gte::ShortVector, 4> corners{}; // in the puff's own space
    std::uint32_t address_base = kSmokeAddressBase;
};

struct SmokePuff {
    std::vector<std::uint32_t> words;  // nine command words
    BillboardCapture capture;
    std::uint32_t bucket = 0;
};

// The emitter's rotation times the puff's, and its rotation times the puff's
// position plus its translation, in the GTE's fixed-point arithmetic; OFX,
// OFY and H the emitter's. The result has no double form.
[[nodiscard]] gte::ProjectionTransform compose_smoke_transform(const gte::ProjectionTransform& emitter,
                                                               const gte::ShortMatrix& puff_rotation,
                                                               const std::array<std::int32_t, 3>& position);

// The age bucket 0..3 of a phase, its palette (CLUT word) and its sway sine.
[[nodiscard]] std::int32_t smoke_age(std::int32_t phase);
[[nodiscard]] std::uint16_t smoke_clut(std::int32_t phase);
[[nodiscard]] std::int32_t smoke_sway(std::span<const std::int16_t> sine, std::int32_t phase);

// Puff `particle` (0..7) of an emitter; moves the phase on by 16.
[[nodiscard]] SmokePuff build_smoke_puff(SmokeEmitter& emitter, std::size_t particle);

}  // namespace tw::remaster::smoke
