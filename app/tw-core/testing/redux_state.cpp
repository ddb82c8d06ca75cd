/*
 * Encodes protocol-buffer fields into byte buffers. Each nested message is built in a buffer of
 * its own first, because its length goes before its payload. put_field_state has to run before
 * redux_state_bytes, which copies the parts out.
 */
#include "tw-core/testing/redux_state.hpp"

namespace tw::core::testing {

// Seven bits a byte, lowest first, bit 7 set on each but the last: 300 gives 0xAC 0x02, and 0
// still gives one byte.
void pb_varint(Bytes& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

void pb_uint(Bytes& out, std::uint64_t number, std::uint64_t value) {
  pb_varint(out, number << 3);
  pb_varint(out, value);
}

void pb_bytes(Bytes& out, std::uint64_t number, ByteSpan payload) {
  pb_varint(out, number << 3 | 2);
  pb_varint(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

Bytes redux_state_bytes(const ReduxStateParts& parts) {
  Bytes header;
  pb_bytes(header, 1, ByteSpan(reinterpret_cast<const std::uint8_t*>(parts.header_text.data()), parts.header_text.size()));
  pb_uint(header, 2, parts.version);
  Bytes memory;
  pb_bytes(memory, 1, parts.ram);
  pb_bytes(memory, 2, Bytes(16, 0xAB));
  pb_bytes(memory, 4, parts.scratchpad);
  Bytes out;
  pb_bytes(out, 1, header);
  pb_bytes(out, 2, Bytes(32, 0x11));
  pb_bytes(out, 3, memory);
  pb_uint(out, 4, 0x1234);
  return out;
}

void put_field_state(ReduxStateParts& parts, const FieldStateBytes& s, std::uint32_t chunk_slot_table) {
  // Turns the address into a RAM offset: 0x801CE800 becomes 0x1CE800.
  const std::size_t o = chunk_slot_table & 0x1FFFFF;
  for (std::size_t i = 0; i < 4; ++i) {
    store_u16le(parts.ram.data() + o + 2 * i, s.ids[i]);
    parts.ram[o + 8 + i] = s.loaded[i];
  }
  store_u16le(parts.scratchpad.data() + 0xE8, s.cur);
  // The false values are non-zero with bit 7 clear, so a reader merely testing for non-zero would
  // take them for true.
  parts.scratchpad[0x51] = s.warp_waiting ? 0x80 : 0x01;
  parts.scratchpad[0xDF] = s.transition ? 0x80 : 0x7F;
  parts.scratchpad[0x43] = s.mode;
}

}  // namespace tw::core::testing
