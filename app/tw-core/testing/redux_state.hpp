#pragma once
// Synthetic PCSX-Redux save states: protocol-buffer wire pieces and a whole
// plain (uncompressed) state around a given RAM and scratchpad.

#include <array>
#include <cstdint>
#include <string>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

void pb_varint(Bytes& out, std::uint64_t value);
// Field `number` of wire type 0.
void pb_uint(Bytes& out, std::uint64_t number, std::uint64_t value);
// Field `number` of wire type 2.
void pb_bytes(Bytes& out, std::uint64_t number, ByteSpan payload);

struct ReduxStateParts {
  std::string header_text = "SaveState v4";
  std::uint64_t version = 4;
  Bytes ram = Bytes(0x800000);
  Bytes scratchpad = Bytes(1024);
};

// Header {1 text, 2 version}, a thumbnail, memory {1 RAM, 2 other, 4
// scratchpad}, then a register field: the fields a reader has to find or skip.
Bytes redux_state_bytes(const ReduxStateParts& parts);

// The game's field state written into a state's RAM and scratchpad.
struct FieldStateBytes {
  std::uint16_t cur = 0;
  std::array<std::uint16_t, 4> ids{};
  std::array<std::uint8_t, 4> loaded{};
  bool warp_waiting = false;
  bool transition = false;
  std::uint8_t mode = 0;
};
void put_field_state(ReduxStateParts& parts, const FieldStateBytes& s, std::uint32_t chunk_slot_table = 0x801CE800);

}  // namespace tw::core::testing
