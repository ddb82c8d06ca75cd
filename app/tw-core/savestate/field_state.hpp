#pragma once
// The game's field state (current chunk, the four chunk slots, warp and
// transition bits, game mode), the tests made on it, and the game RAM
// addresses it is read from.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/layout/layout.hpp"
#include "tw-core/savestate/redux_state.hpp"

namespace tw::core::savestate {

struct FieldState {
  std::uint32_t cur = 0;              // the current chunk
  std::array<std::uint32_t, 4> ids{};  // chunk id held by each slot
  std::array<bool, 4> loaded{};        // whether each slot finished loading
  bool warp_waiting = false;           // a warp request not taken yet
  bool transition = false;             // a transition loads or fades
  std::uint8_t mode = 0;               // the game mode
  friend bool operator==(const FieldState&, const FieldState&) = default;
};

// The current chunk is a chunk id, held loaded in its slot (cur mod 4), and
// the game isn't in mode 2.
bool field_state_on_field(const FieldState& s);
// No warp waiting, no transition, and every slot empty (0xFFFF) or loaded.
bool field_state_idle(const FieldState& s);

// Game RAM addresses of the USA executable.
inline constexpr std::uint32_t kRetailChunkSlotTable = 0x801CE800;
inline constexpr std::uint32_t kRetailKnightRecord = 0x80146600;
inline constexpr std::uint32_t kRetailEventFlags = 0x801CE810;
inline constexpr std::uint32_t kRetailScriptState = 0x801FD628;  // 16 bytes
inline constexpr std::uint32_t kRetailLoadedPack = 0x801FDAE4;   // u32
inline constexpr std::uint32_t kRetailPackRequest = 0x801D7338;  // u16

// A further area of event flag words a base's executable may declare.
struct FlagArea {
  std::uint32_t address = 0;
  std::uint32_t words = 0;
  friend bool operator==(const FlagArea&, const FlagArea&) = default;
};

struct GameAddresses {
  std::uint32_t chunk_slots = kRetailChunkSlotTable;
  std::uint32_t knight = kRetailKnightRecord;
  std::uint32_t flags = kRetailEventFlags;
  std::uint32_t script_state = kRetailScriptState;
  std::uint32_t loaded_pack = kRetailLoadedPack;
  std::uint32_t pack_request = kRetailPackRequest;
  std::optional<FlagArea> upper_flags;
  friend bool operator==(const GameAddresses&, const GameAddresses&) = default;
};

// The retail addresses moved through an executable's layout (none: retail),
// with the layout's upper flag area.
GameAddresses game_addresses_for_layout(const layout::Layout* layout);

// The process-wide addresses the live tools use: set from the layout in force
// when a disc is opened or a base mounted; retail until then.
void relocate_game_addresses(const layout::Layout* layout);
GameAddresses current_game_addresses();

// The field-state text "cur ids loaded warp transition mode" (six tokens, as
// "1 0,1,65535,3 1,1,0,1 0 0 2"); none when the first three don't parse.
std::optional<FieldState> parse_field_state(std::string_view text);

// The event-flag memory a story page reads, as (address, 32-bit words):
// the flag words (16), then up to 5 words of the upper area when there is one.
std::vector<std::pair<std::uint32_t, std::uint32_t>> page_read_ranges(const GameAddresses& addresses);

// The field state held in the state's RAM (slot table at `chunk_slot_table`)
// and scratchpad; none when the RAM is too short for the table.
std::optional<FieldState> field_state_from_save_state(const ReduxSaveState& state,
                                                      std::uint32_t chunk_slot_table = kRetailChunkSlotTable);

}  // namespace tw::core::savestate
