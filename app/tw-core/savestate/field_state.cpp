#include "tw-core/savestate/field_state.hpp"

#include <algorithm>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/layout/registry.hpp"

namespace tw::core::savestate {

namespace {

constexpr std::uint32_t kRamMirrorMask = 0x1FFFFF;
constexpr std::uint32_t kEmptySlot = 0xFFFF;
constexpr std::size_t kWarpByte = 0x51;
constexpr std::size_t kTransitionByte = 0xDF;
constexpr std::size_t kModeByte = 0x43;

}  // namespace

bool field_state_on_field(const FieldState& s) {
  const std::size_t slot = s.cur % 4;
  return fs::is_chunk_id(s.cur) && s.ids[slot] == s.cur && s.loaded[slot] && s.mode != 2;
}

bool field_state_idle(const FieldState& s) {
  if (s.warp_waiting || s.transition) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (s.ids[i] != kEmptySlot && !s.loaded[i]) return false;
  }
  return true;
}

GameAddresses game_addresses_for_layout(const layout::Layout* l) {
  return {layout::layout_translate_address(l, kRetailChunkSlotTable),
          layout::layout_translate_address(l, kRetailKnightRecord),
          layout::layout_translate_address(l, kRetailEventFlags)};
}

std::optional<FieldState> field_state_from_save_state(const ReduxSaveState& state, std::uint32_t chunk_slot_table) {
  const ByteSpan ram = save_state_ram(state);
  const ByteSpan pad = save_state_scratchpad(state);
  const std::size_t o = chunk_slot_table & kRamMirrorMask;
  if (ram.size() < o + 12) return std::nullopt;
  FieldState s;
  for (std::size_t i = 0; i < 4; ++i) {
    s.ids[i] = load_u16le(ram.data() + o + 2 * i);
    s.loaded[i] = ram[o + 8 + i] != 0;
  }
  s.cur = load_u16le(pad.data() + kCurrentChunkOffset);
  s.warp_waiting = (pad[kWarpByte] & 0x80) != 0;
  s.transition = (pad[kTransitionByte] & 0x80) != 0;
  s.mode = pad[kModeByte];
  return s;
}

}  // namespace tw::core::savestate
