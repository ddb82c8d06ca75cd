#pragma once
// Where the running game keeps its field state, chunk slots and characters,
// and how to change them safely: every change first reads the field state,
// refuses while the game isn't idle, and sends pokes that the host applies
// only while the bytes that made the game idle are unchanged.
//
// Addresses outside the scratchpad are arguments (the callers hold the game's
// addresses, moved through a mounted base's layout).

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "protocol/messages.hpp"
#include "tw-emu/host_client.hpp"

namespace tw::emu {

inline constexpr std::uint32_t kScratchpad = 0x1F800000;
inline constexpr std::uint32_t kScratchpadRead = 256;
inline constexpr std::uint32_t kSlotTableBytes = 12;
inline constexpr std::uint32_t kCharacterRecordBytes = 56;
inline constexpr std::uint32_t kWarpRequest = kScratchpad + 0x50;
inline constexpr std::uint32_t kWarpByte = kScratchpad + 0x51;
inline constexpr std::uint32_t kScriptByte = kScratchpad + 0xDE;
inline constexpr std::uint32_t kTransitionByte = kScratchpad + 0xDF;
inline constexpr std::uint32_t kControlOffset = 18;
inline constexpr std::uint32_t kProgramOffset = 40;

struct RawFieldState {
  std::array<std::uint16_t, 4> ids{};
  std::array<std::uint8_t, 4> loaded{};
  std::uint16_t cur = 0;
  std::uint8_t warp_byte = 0;
  std::uint8_t transition_byte = 0;
  std::uint8_t mode = 0;
  bool operator==(const RawFieldState&) const = default;
};

struct ScriptState {
  std::uint32_t at = 0;
  std::uint32_t base = 0;
  std::uint32_t entry = 0;
  bool running = false;
  bool operator==(const ScriptState&) const = default;
};

// The scratchpad bytes (at least 234) and the slot table's 12.
RawFieldState decode_scratchpad(std::span<const std::uint8_t> scratchpad, std::span<const std::uint8_t> slots);
// "cur ids loaded warp transition mode", e.g. "1 0,1,65535,3 1,1,0,1 0 0 2".
std::string field_state_text(const RawFieldState& state);
bool raw_field_state_idle(const RawFieldState& state);
ScriptState decode_script_state(std::span<const std::uint8_t> record, std::uint8_t script_byte);

// The three compares that keep a change to an idle game: the warp byte, the
// transition byte and the slot table, each against what was read.
std::vector<protocol::BatchItem> idle_guard(std::span<const std::uint8_t> scratchpad, std::uint32_t slots_address,
                                            std::span<const std::uint8_t> slots);

// The field state as one read of the scratchpad and the slot table.
struct FieldRead {
  protocol::Bytes scratchpad;
  protocol::Bytes slots;
  RawFieldState state;
};

// The guarded batches, from what the first batch read.
std::vector<protocol::BatchItem> warp_batch(const FieldRead& read, std::uint32_t slots_address, std::uint32_t chunk,
                                            std::span<const std::uint32_t> reload);
std::vector<protocol::BatchItem> place_batch(const FieldRead& read, std::uint32_t slots_address,
                                             std::uint32_t knight_address, std::int16_t x, std::int16_t height,
                                             std::int16_t z);
// `program` none: the record keeps its own program (an actor's start).
std::vector<protocol::BatchItem> start_program_batch(const FieldRead& read, std::uint32_t slots_address,
                                                     std::uint32_t record_address, std::uint8_t control,
                                                     std::optional<std::uint32_t> program);

// The most frequent (program address − offset) over the pairs of records and
// offsets after the first two; ties go to the larger difference.
std::optional<std::uint32_t> most_common_delta(std::span<const std::uint8_t> records,
                                               std::span<const std::uint32_t> offsets);
std::optional<std::uint32_t> find_actor_by_program(std::span<const std::uint8_t> records, std::uint32_t program);

// Operations on the running game; failures are the client's texts. Guarded
// changes answer whether the host applied them.
std::expected<FieldRead, std::string> read_field_state(const HostClient& client, std::uint32_t slots_address);
std::expected<ScriptState, std::string> read_script_state(const HostClient& client, std::uint32_t script_address);
std::expected<bool, std::string> request_warp(const HostClient& client, std::uint32_t slots_address,
                                              std::uint32_t chunk, std::span<const std::uint32_t> reload);
std::expected<bool, std::string> place_knight(const HostClient& client, std::uint32_t slots_address,
                                              std::uint32_t knight_address, std::int16_t x, std::int16_t height,
                                              std::int16_t z);
std::expected<bool, std::string> start_record_program(const HostClient& client, std::uint32_t slots_address,
                                                      std::uint32_t record_address, std::uint32_t program);
std::expected<bool, std::string> start_actor_program(const HostClient& client, std::uint32_t slots_address,
                                                     std::uint32_t table_address, std::uint32_t index);

}  // namespace tw::emu
