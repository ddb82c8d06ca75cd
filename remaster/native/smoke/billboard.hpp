#pragma once
// Particle billboards: the flat textured quads whose four corners the game's
// particle routines project with RotTransPers4 or RotAverage4. At each such
// call from a known particle routine the renderer records the corners twice
// (the GTE's exact screen words and depths, and sub-pixel positions from the
// same transform in doubles) with their camera-space positions, so that it
// can redraw the quads finer and move them between ticks. When the game
// submits its ordering table, the captured quads it keeps out of the table
// are read back as extra primitives with their place in the table's list.
// All of this runs on the emulator thread while the CPU is stopped at a hook.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "native/gte/replay.hpp"
#include "scene/hooks.hpp"

namespace tw::remaster::smoke {

struct BillboardCorner {
    float sx = 0;            // sub-pixel projection
    float sy = 0;
    std::uint32_t sxy = 0;   // the GTE's screen word: SY << 16 | SX
    std::uint16_t sz = 0;    // the GTE's depth
    friend bool operator==(const BillboardCorner&, const BillboardCorner&) = default;
};

struct BillboardCapture {
    std::string_view routine;                // the calling routine's static name
    std::array<std::uint32_t, 4> out_addr{}; // where the four screen words go, in KSEG0 form
    std::array<BillboardCorner, 4> corner{};
    std::array<gte::Double3, 4> camera{};    // camera-space corners
    std::int32_t ofx = 0;                    // 16.16
    std::int32_t ofy = 0;
    std::uint32_t return_address = 0;        // as read
    std::uint32_t gte_flag = 0;              // the four FLAG words ORed
    std::uint16_t h = 0;
    friend bool operator==(const BillboardCapture&, const BillboardCapture&) = default;
};

// No overflow or saturation flag other than the colour and IR0 ones.
inline constexpr std::uint32_t kUncleanProjectionFlags = 0x7FC7E000;
[[nodiscard]] constexpr bool projected_cleanly(const BillboardCapture& c) {
    return (c.gte_flag & kUncleanProjectionFlags) == 0;
}

// The routines whose billboards are captured.
inline constexpr std::array<std::string_view, 10> kBillboardRoutines{
    "FUN_801821ac",          "func_801FB9E0",           "func_801E2F84",
    "func_801E5330",         "Dust_DrawPuffs",          "Npc_DrawIfVisible",
    "DustTrail_DrawParticles", "BabyTransform_DrawSparkles", "Particle_BuildBillboardPrim",
    "Weather_UpdateRainParticles"};

// A code overlay of the game, loaded when both guard words are in RAM.
struct OverlayGuard {
    std::uint32_t address_a = 0, word_a = 0;
    std::uint32_t address_b = 0, word_b = 0;
    std::uint32_t start = 0, size = 0;
    std::uint8_t overlay = 0;
};
extern const std::array<OverlayGuard, 25> kOverlayGuardTable;

// The routine holding a code address, in the resident code or in whichever
// overlay's guards match at that address; none when no routine is known.
[[nodiscard]] std::optional<std::string_view> routine_at_return_address(const scene::HookContext& ctx,
                                                                       std::uint32_t address);

// The capture of a RotTransPers4 / RotAverage4 call, when a listed routine made it.
[[nodiscard]] std::optional<BillboardCapture> capture_billboard_projection(const scene::HookContext& ctx);

// Appends a capture to a tick's list, first dropping the oldest 2048 when it
// already holds more than 4095.
void append_billboard_capture(std::vector<BillboardCapture>& list, BillboardCapture capture);

// One primitive of the submitted ordering table, as the hook dispatcher walks it.
struct OrderingTableEntry {
    std::vector<std::uint32_t> words;  // the command words after the tag
    std::uint32_t address = 0;         // the primitive's PS1 address
    std::uint32_t bucket = 0;
    std::uint8_t flag = 0;
};

// A captured quad the ordering table does not hold, read back from game
// memory, drawn before entry `insert_before` of the table's list.
struct ExtraBillboardQuad {
    std::uint64_t insert_before = 0;
    std::vector<std::uint32_t> words;  // the nine command words after the tag
    std::uint32_t address = 0;
    std::uint32_t bucket = 0;
    std::uint16_t reserved = 0;
    friend bool operator==(const ExtraBillboardQuad&, const ExtraBillboardQuad&) = default;
};

// The call site inside FUN_801821ac whose quads may be left out of the table.
inline constexpr std::uint32_t kUnlinkedQuadReturn = 0x80183000;

using GuestReader = std::function<std::vector<std::uint8_t>(std::uint32_t address, std::uint32_t length)>;

// The extra quads of a tick, sorted by insertion position (capture order
// among equals).
[[nodiscard]] std::vector<ExtraBillboardQuad> collect_unlinked_billboard_quads(
    std::span<const BillboardCapture> captures, std::span<const OrderingTableEntry> entries,
    const GuestReader& read);

// The bucket of a quad placed by its own depth: min(SZ) / 4, held to 2..3071.
[[nodiscard]] std::uint32_t unlinked_quad_bucket(const BillboardCapture& capture);

}  // namespace tw::remaster::smoke
