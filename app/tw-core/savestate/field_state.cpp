/*
 * Judges whether the game is on a loaded field and idle, from a FieldState read either from text
 * or from a save state's RAM and scratchpad. It also keeps one process-wide set of game addresses
 * behind a mutex: relocate_game_addresses replaces the set, current_game_addresses hands out a
 * copy, and page_read_ranges turns such a set into the flag memory to read. Both readers take the
 * warp and transition flags from bit 7 of a value, so their results can be compared.
 */
#include "tw-core/savestate/field_state.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/layout/registry.hpp"

namespace tw::core::savestate {

namespace {

constexpr std::uint32_t kRamMirrorMask = 0x1FFFFF;
constexpr std::uint32_t kEmptySlot = 0xFFFF;
// These three are scratchpad offsets read without a bounds check, so each must stay below
// kScratchpadBytes.
constexpr std::size_t kWarpByte = 0x51;
constexpr std::size_t kTransitionByte = 0xDF;
constexpr std::size_t kModeByte = 0x43;

}  // namespace

bool field_state_on_field(const FieldState& s) {
  // A chunk has one possible slot: chunk 5 is looked for in slot 1, and a copy in another slot
  // doesn't count.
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
  // The initialisers go by position and the addresses share one type, so their order must follow
  // GameAddresses; a swap would still compile.
  GameAddresses a{layout::layout_translate_address(l, kRetailChunkSlotTable),
                  layout::layout_translate_address(l, kRetailKnightRecord),
                  layout::layout_translate_address(l, kRetailEventFlags),
                  layout::layout_translate_address(l, kRetailScriptState),
                  layout::layout_translate_address(l, kRetailLoadedPack),
                  layout::layout_translate_address(l, kRetailPackRequest),
                  std::nullopt};
  // The upper area's address is taken from the layout as it stands, without translation.
  if (l != nullptr && l->event_flags_hi.present) a.upper_flags = FlagArea{l->event_flags_hi.address, l->event_flags_hi.count};
  return a;
}

namespace {

std::mutex& flags_mutex() {
  static std::mutex m;  // "flags lock"
  return m;
}
// Callers must hold flags_mutex while they use the reference. The default member values make it
// start with the retail addresses.
GameAddresses& stored_addresses() {
  static GameAddresses a;
  return a;
}

// Accepts one leading plus, then digits up to the end: "+1" is 1, while "-1", "1x" and
// "4294967296", which overflows 32 bits, give none.
std::optional<std::uint32_t> decimal(std::string_view t) {
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint32_t v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// Keeps empty parts, so "1,,3" gives three parts and an empty text gives one.
std::vector<std::string_view> split(std::string_view text, char by) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = text.find(by, at);
    parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) return parts;
    at = next + 1;
  }
}

}  // namespace

void relocate_game_addresses(const layout::Layout* layout) {
  // Worked out before the lock is taken, so the lock is held just for the assignment.
  const GameAddresses moved = game_addresses_for_layout(layout);
  const std::lock_guard lock(flags_mutex());
  stored_addresses() = moved;
}

GameAddresses current_game_addresses() {
  const std::lock_guard lock(flags_mutex());
  return stored_addresses();
}

std::optional<FieldState> parse_field_state(std::string_view text) {
  std::vector<std::string_view> tokens;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r\n\f\v", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find_first_of(" \t\r\n\f\v", start), text.size());
    tokens.push_back(text.substr(start, end - start));
    at = end;
  }
  if (tokens.size() < 3) return std::nullopt;
  FieldState s;
  const auto cur = decimal(tokens[0]);
  if (!cur) return std::nullopt;
  s.cur = *cur;
  const auto ids = split(tokens[1], ',');
  const auto loaded = split(tokens[2], ',');
  if (ids.size() != 4 || loaded.size() != 4) return std::nullopt;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto id = decimal(ids[i]);
    if (!id) return std::nullopt;
    s.ids[i] = *id;
    s.loaded[i] = loaded[i] != "0";
  }
  const auto byte = [&](std::size_t i) { return i < tokens.size() ? decimal(tokens[i]) : std::nullopt; };
  s.warp_waiting = (byte(3).value_or(0) & 0x80) != 0;
  s.transition = (byte(4).value_or(0) & 0x80) != 0;
  const auto mode = byte(5);
  // A mode above 255 becomes 0 instead of being cut to 8 bits, where 258 would turn into 2.
  s.mode = mode && *mode <= 255 ? static_cast<std::uint8_t>(*mode) : 0;
  return s;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> page_read_ranges(const GameAddresses& a) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges{{a.flags, 16}};
  if (a.upper_flags && a.upper_flags->words != 0) ranges.emplace_back(a.upper_flags->address, std::min(a.upper_flags->words, 5u));
  return ranges;
}

std::optional<FieldState> field_state_from_save_state(const ReduxSaveState& state, std::uint32_t chunk_slot_table) {
  const ByteSpan ram = save_state_ram(state);
  const ByteSpan pad = save_state_scratchpad(state);
  const std::size_t o = chunk_slot_table & kRamMirrorMask;
  // The table is 12 bytes: four 16-bit ids, then four loaded bytes. The retail address 0x801CE800
  // masks to offset 0x1CE800.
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
