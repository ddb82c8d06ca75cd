#pragma once
// Pieces of the save-state payload that every machine record shares: the
// sizes of its large memory blocks, the stereo sample pair, and the text a
// failed load reports. The payload is the CPU record followed by the bus
// record, written and read by `emu-host/state` from the core's field lists;
// nothing precedes, separates or follows them, and bytes after the bus record
// are ignored.

#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/serialize.hpp"
#include "protocol/wire.hpp"

namespace tw::protocol {

inline constexpr std::size_t kRamBytes = 2'097'152;
inline constexpr std::size_t kScratchpadBytes = 1'024;
inline constexpr std::size_t kIoPageBytes = 4'096;
// Not in the payload: a loaded bus gets a zeroed region of this size.
inline constexpr std::size_t kBiosBytes = 524'288;
inline constexpr std::size_t kVramWords = 524'288;
inline constexpr std::size_t kSoundRamWords = 262'144;
inline constexpr std::size_t kRamPages = 512;  // 4 KiB pages of RAM with write counters

// The bus record's three byte-string blocks.
using RamBlock = FixedBytes<kRamBytes>;
using ScratchpadBlock = FixedBytes<kScratchpadBytes>;
using IoPageBlock = FixedBytes<kIoPageBytes>;

// One stereo sample, in the CD-ROM's audio queue and the SPU's CD input queue.
struct SamplePair {
  std::int16_t left = 0;
  std::int16_t right = 0;
  TW_WIRE_FIELDS(left, right)
  bool operator==(const SamplePair&) const = default;
};

// "the state doesn't read: " and the error's text.
std::string state_read_error_text(DecodeError error);
// What a failed state read reports: "save-state buffer has N bytes, expected
// M" when a memory block had the wrong length, else the text above.
std::string state_read_error_text(const Reader& failed);

}  // namespace tw::protocol
