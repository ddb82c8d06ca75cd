/*
 * Finds which routine holds a code address by three binary searches over a constant table. The
 * rows are grouped by a key, 0 for the main executable and overlay + 1 for an overlay, because two
 * overlays can occupy the same addresses. The first two searches cut out the rows of the asked
 * group and the third picks the last row that starts at or before the address. The rows must stay
 * sorted by key and then by start, or the searches give wrong answers without any error.
 */
#include "scene/routines.hpp"

#include <algorithm>
#include <array>

namespace tw::remaster::scene {

namespace {

constexpr GameRoutine main_row(std::string_view name, std::uint32_t start, std::uint32_t size) {
  return {name, start, size, false, 0};
}
constexpr GameRoutine overlay_row(std::uint8_t overlay, std::string_view name, std::uint32_t start,
                                  std::uint32_t size) {
  return {name, start, size, true, overlay};
}

// The routines the player's hooks and callers name, with the last routine of
// each group whose extent is known.
constexpr std::array kRows{
    main_row("main", 0x80177D48, 0x2DC),
    main_row("ExecTaskTree", 0x8017B600, 0xC0),
    main_row("ProcessLoadRequestQueue", 0x80199AEC, 0xF8),
    main_row("FUN_8019dd68", 0x8019DD68, 0x8),
    main_row("Model_DrawParts", 0x8019DD70, 0x1570),
    main_row("SetDrawMove", 0x801A8D48, 0x60),
    main_row("Pad_HasSerialTimeoutExpired", 0x801B41F8, 0xA0),
    overlay_row(1, "C_011_OBJ_948", 0x800133AC, 0x1A8),
    overlay_row(2, "WorldChunk_DrawObjects", 0x801E080C, 0x100),
    overlay_row(2, "WorldChunk_DrawObjectMesh", 0x801E090C, 0x10A4),
    overlay_row(2, "Event_ActorApproachKnightTask", 0x801E249C, 0x41C),
    overlay_row(2, "Event_ActorFlickerInTask", 0x801E2A3C, 0x180),
    overlay_row(2, "Npc_DrawIfVisible", 0x801E9E90, 0x6B0),
    overlay_row(2, "Field_DrawTorchFlames", 0x801EB4AC, 0x4A4),
    overlay_row(2, "func_801FB9E0", 0x801FB9E0, 0x964),
    overlay_row(3, "FUN_80144b48", 0x80144B48, 0xC88),
    overlay_row(3, "func_8014B4A4", 0x8014B4A4, 0x14D8),
    overlay_row(3, "FUN_8014c97c", 0x8014C97C, 0x604),
    overlay_row(3, "Baby_TurnDispatch", 0x8014DF48, 0x300),
    overlay_row(4, "Camera_UpdateTask", 0x801FD83C, 0x148),
    overlay_row(5, "MemCard_WaitCardReadySync", 0x80157864, 0x54),
    overlay_row(24, "func_80132074", 0x80132074, 0x18A0),
    overlay_row(24, "func_80133914", 0x80133914, 0x1138),
    overlay_row(24, "Ovr24_LoadColorMatrix", 0x80134D04, 0x70),
    overlay_row(25, "func_8015046C", 0x8015046C, 0x9A0),
};

// Must give the same key for a row as routine_group_key gives for the overlay asked for; the two
// are compared directly in the searches.
std::uint16_t key_of(const GameRoutine& r) {
  return r.in_overlay ? static_cast<std::uint16_t>(r.overlay + 1) : std::uint16_t{0};
}

}  // namespace

// The result is 16 bits wide so that overlay 255 gives 256; in 8 bits it would wrap to 0 and match
// the main executable's rows.
std::uint16_t routine_group_key(std::optional<std::uint8_t> overlay) {
  return overlay ? static_cast<std::uint16_t>(*overlay + 1) : std::uint16_t{0};
}

std::span<const GameRoutine> game_routine_map() { return kRows; }

std::optional<RoutineHit> routine_in(std::span<const GameRoutine> rows, std::optional<std::uint8_t> overlay,
                                     std::uint32_t address) {
  const std::uint16_t key = routine_group_key(overlay);
  const auto first = std::partition_point(rows.begin(), rows.end(), [&](const GameRoutine& r) { return key_of(r) < key; });
  if (first == rows.end()) return std::nullopt;
  const auto last = std::partition_point(first, rows.end(), [&](const GameRoutine& r) { return key_of(r) == key; });
  if (first == last) return std::nullopt;
  // `after` is the first row starting past the address. For 0x8019DD6C in the main executable that
  // is Model_DrawParts, so the candidate is FUN_8019dd68, at offset 4.
  const auto after = std::partition_point(first, last, [&](const GameRoutine& r) { return r.start <= address; });
  if (after == first) return std::nullopt;
  const GameRoutine& candidate = *(after - 1);
  const std::uint32_t offset = address - candidate.start;
  // Catches addresses in a gap or past the group's last routine: 0x801B4298 is 0xA0 past its
  // candidate's start, equal to the size, so nothing holds it.
  if (offset >= candidate.size) return std::nullopt;
  // The hit points into `rows`, so the caller's table must outlive it.
  return RoutineHit{&candidate, offset};
}

std::optional<RoutineHit> game_routine_at(std::optional<std::uint8_t> overlay, std::uint32_t address) {
  return routine_in(kRows, overlay, address);
}

}  // namespace tw::remaster::scene
