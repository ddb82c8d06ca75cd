#pragma once
// The takeover: twelve hooks after the scene capture's at the game routines
// whose drawing the native renderer redraws. None replaces its routine:
// each handler reads the hooked call (its arguments, return address, game
// memory and the GPU's state) and records. At Dbg_DrawOTag, when the game
// hands its finished ordering table to the GPU, everything recorded since
// the last one closes into a `TakeoverFrame`; after each emulated frame the
// frames are paired with the capture records of their game ticks. All of it
// runs on the emulator thread between instructions.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "native/smoke/billboard.hpp"
#include "native/smoke/puffs.hpp"
#include "native/smoke/torch_runs.hpp"
#include "native/smoke/torch_smoke.hpp"
#include "scene/capture.hpp"
#include "scene/hooks.hpp"

namespace tw::remaster::takeover {

inline constexpr std::size_t kTakeoverEntryCount = 12;
// Takeover indexes (entry index minus the capture's entry count).
inline constexpr std::uint32_t kArmWorldChunk = 0;
inline constexpr std::uint32_t kArmModelParts = 1;
inline constexpr std::uint32_t kArmModelPartsSecond = 2;
inline constexpr std::uint32_t kArmPutDrawEnv = 3;
inline constexpr std::uint32_t kArmDrawOTag = 4;
inline constexpr std::uint32_t kArmRotTransPers4 = 5;
inline constexpr std::uint32_t kArmRotAverage4 = 6;
inline constexpr std::uint32_t kArmRotTransPers = 7;
inline constexpr std::uint32_t kArmSkyCell = 8;
inline constexpr std::uint32_t kArmLitArena = 9;
inline constexpr std::uint32_t kArmMoveImage = 10;
inline constexpr std::uint32_t kArmFrozenFrame = 11;

inline constexpr std::uint32_t kOrderingTableWords = 3072;
inline constexpr std::uint32_t kMaxOrderingLinks = 1'048'576;
inline constexpr std::size_t kMaxLoadingMoves = 64;
inline constexpr std::size_t kMaxStreamerMoves = 8;
inline constexpr std::size_t kMaxFrozenAddresses = 8;
inline constexpr std::size_t kVramPixels = 1024 * 512;

// Flag bits of a captured packet.
inline constexpr std::uint8_t kPacketReplaced = 1;  // the native 3D draws it
inline constexpr std::uint8_t kPacketHidden = 2;    // an overlay the 2D layer may leave out

// One packet of the ordering table: its words after the tag, its address,
// its bucket (0..3071) and flags.
using CapturedPacket = smoke::OrderingTableEntry;
// A packet for the widened view's margins, with the main packet it precedes.
using MarginPacket = smoke::ExtraBillboardQuad;
// A VRAM-to-VRAM move: source x, y, w, h and destination corner.
using ImageMove = scene::VramMove;

struct DisplayPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    friend bool operator==(const DisplayPicture&, const DisplayPicture&) = default;
};

struct DrawArea {
    std::uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    friend bool operator==(const DrawArea&, const DrawArea&) = default;
};

struct TakeoverFrame {
    std::uint64_t fresh = 0;         // 1: the first frame of its capture's tick
    std::uint64_t capture_tick = 0;  // the tick of its CaptureRecord
    std::vector<CapturedPacket> packets;
    std::vector<std::uint16_t> vram;  // kVramPixels
    std::vector<smoke::BillboardCapture> billboards;
    std::vector<MarginPacket> margin_packets;
    std::vector<smoke::TorchRun> torch_runs;
    std::vector<ImageMove> loading_moves;
    std::vector<ImageMove> streamer_moves;
    std::vector<std::uint32_t> frozen_addresses;
    std::array<std::uint32_t, 6> draw_env{};  // E1 to E6
    std::uint16_t display_x = 0;
    std::uint16_t draw_top = 0;
    std::uint16_t display_width = 0;
    std::uint16_t visible_height = 0;
    std::uint32_t display_x_offset = 0;
    std::int32_t top_offset = 0;
    std::array<std::uint8_t, 4> background{};  // clear flag, R, G, B
    std::uint32_t world_packets = 0;
    std::uint32_t model_packets = 0;
    std::uint16_t has_replaced = 0;
    DrawArea first_replaced_area;
    bool display_24bit = false;
    bool page_changed = false;
    bool sky_seen = false;
    DisplayPicture picture;
};

struct NativeTick {
    TakeoverFrame frame;
    scene::CaptureRecord capture;
};

struct TakeoverState {
    bool world_range_set = false;
    std::uint32_t world_start = 0;
    std::uint32_t world_end = 0;  // exclusive
    std::vector<std::pair<std::uint32_t, std::uint32_t>> model_arenas;
    std::vector<smoke::BillboardCapture> billboards;
    std::vector<smoke::TorchRun> torch_runs;
    bool in_run = false;
    std::vector<std::int16_t> smoke_table;  // read at the first frame with torch runs
    std::vector<ImageMove> loading_moves;
    std::vector<ImageMove> streamer_moves;
    std::vector<std::uint32_t> frozen_addresses;
    bool background_clear = false;
    std::array<std::uint8_t, 3> background_colour{};
    bool has_previous = false;
    std::uint32_t previous_origin = 0;  // x | y << 16
    bool sky_seen = false;
    std::vector<TakeoverFrame> closed;
    std::uint64_t ticks_captured = 0;
    bool frame_stamped = false;
    std::size_t capture_entries = 0;
    // The scene capture behind the first entries, and its records waiting
    // for their frames.
    scene::CaptureState capture;
    std::deque<scene::CaptureRecord> pending;
};

// The twelve entries, none replacing its routine.
[[nodiscard]] std::vector<scene::HookEntry> takeover_table();
// The capture's entries followed by the takeover's.
[[nodiscard]] std::vector<scene::HookEntry> native_hook_entries();

[[nodiscard]] TakeoverState init_takeover_state(std::size_t capture_entries);

// The handler for every entry below capture plus takeover count: the
// capture's answer for its entries, Continue for the takeover's.
scene::HookAnswer dispatch_hook(TakeoverState& state, const scene::HookContext& ctx);
void takeover_hook(TakeoverState& state, std::uint32_t index, const scene::HookContext& ctx);

// The frames closed since the last call with the capture records of their
// ticks, in order; frames without one are dropped.
[[nodiscard]] std::vector<NativeTick> pair_frames_with_captures(TakeoverState& state);

// [address, address + the packet bytes its counts give) of the 44-byte model
// header at `header`.
[[nodiscard]] std::pair<std::uint32_t, std::uint32_t> model_arena(const scene::HookContext& ctx,
                                                                  std::uint32_t header);

// The displayed VRAM area as RGBA: rows y .. y + height - 1 (mod 512),
// columns x .. x + width - 1 (mod 1024), 15-bit or 24-bit.
[[nodiscard]] DisplayPicture display_picture_rgba(const std::uint16_t* vram, std::uint32_t x, std::uint32_t y,
                                                  std::uint32_t width, std::uint32_t height, bool colour_24bit);
// The same written into `out`, width x height x 4 bytes.
void write_display_picture_rgba(const std::uint16_t* vram, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                std::uint32_t height, bool colour_24bit, std::uint8_t* out);

}  // namespace tw::remaster::takeover
