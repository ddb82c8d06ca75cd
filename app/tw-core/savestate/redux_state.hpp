#pragma once
// Reading a PCSX-Redux save state far enough to find the emulated machine's
// main RAM and scratchpad: a protocol-buffer message, optionally gzip-wrapped,
// walked field by field without a schema.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::core::savestate {

inline constexpr std::size_t kRamBytes = 0x800000;
inline constexpr std::size_t kScratchpadBytes = 1024;
// The only format version Redux loads.
inline constexpr std::uint64_t kSupportedVersion = 4;
// Inflated states are cut off here: one byte past 64 MiB.
inline constexpr std::size_t kInflateCap = (std::size_t{64} << 20) + 1;
// A save-state file is read only up to this size: a stored state past it
// (plain or gzip-wrapped) is no PCSX-Redux state either.
inline constexpr std::uint64_t kStateFileCap = std::uint64_t{64} << 20;
// Scratchpad offset of the game's current chunk (16 bits, little-endian).
inline constexpr std::size_t kCurrentChunkOffset = 0xE8;

struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct ReduxSaveState {
  Bytes bytes;              // the whole state, inflated; written or sent as it is
  std::string header_text;  // header field 1, invalid UTF-8 replaced; empty when absent
  ByteRange ram;            // always kRamBytes long
  ByteRange scratchpad;     // at least kScratchpadBytes long
};

// The payload of the first field numbered `wanted` with wire type 2 (length-
// delimited) in a protocol-buffer message: its range in `message`, none when
// no such field comes before the end, or SAVESTATE_BAD "The save state is cut
// short or damaged." when a field before it cannot be read. Fields after the
// one found are not looked at.
CommandResult<std::optional<ByteRange>> find_length_delimited_field(ByteSpan message, std::uint64_t wanted);

// The state, or SAVESTATE_BAD with a sentence saying what is wrong.
CommandResult<ReduxSaveState> read_redux_save_state(ByteSpan input);
// The same for a file's bytes taken over: a plain state keeps them as they
// are, without a copy.
CommandResult<ReduxSaveState> read_redux_save_state(Bytes&& input);

// Views into the state's bytes.
ByteSpan save_state_ram(const ReduxSaveState& state);
// The first kScratchpadBytes of the scratchpad block.
ByteSpan save_state_scratchpad(const ReduxSaveState& state);
// The game's current chunk when the state was saved.
std::uint16_t save_state_chunk(const ReduxSaveState& state);

}  // namespace tw::core::savestate
