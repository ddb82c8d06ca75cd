/*
 * Reads the running game's field state through the host client and builds the batches that change
 * it. A change goes through the same path: read the scratchpad and slot table, stop with false if
 * the game is busy, then send compares followed by pokes. The compares repeat the bytes just read,
 * so the host can refuse when the game has moved on in between. The decoders and batch builders
 * work on plain bytes and need no client; the functions at the end join them to it.
 */
#include "game_memory.hpp"

#include <map>

#include <fmt/format.h>

namespace tw::emu {

namespace {

namespace batch = protocol::batch;

// Low byte first: the bytes 34 12 give 0x1234. There is no bounds check, so the caller must supply
// at least `at` + 2 bytes.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
void put_u16(protocol::Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

protocol::BatchItem compare(std::uint32_t address, protocol::Bytes bytes) {
  return {batch::Compare{address, std::move(bytes)}};
}
protocol::BatchItem poke(std::uint32_t address, protocol::Bytes bytes) { return {batch::Poke{address, std::move(bytes)}}; }

// Keeps two outcomes apart: an error means the batch call failed, while false means the host
// answered but didn't apply the changes.
std::expected<bool, std::string> applied(const HostClient& client, std::vector<protocol::BatchItem> items) {
  auto reply = client.run_batch(std::move(items));
  if (!reply) return std::unexpected(std::move(reply.error()));
  return reply->applied;
}

// Shared by both start functions. The control byte needs its own read because it lies in the
// character record, outside the ranges of read_field_state; start_program_batch compares it again
// to cover the time between the reads.
std::expected<bool, std::string> start_program(const HostClient& client, std::uint32_t slots_address,
                                               std::uint32_t record_address, std::optional<std::uint32_t> program) {
  auto control = client.read_range(record_address + kControlOffset, 1);
  if (!control) return std::unexpected(std::move(control.error()));
  auto read = read_field_state(client, slots_address);
  if (!read) return std::unexpected(std::move(read.error()));
  // Starting a program has a stricter condition than a warp or a placement: the top bit of the
  // script byte, which decode_script_state reports as running, must be clear too.
  if (!raw_field_state_idle(read->state) || (read->scratchpad[kScriptByte - kScratchpad] & 0x80) != 0) return false;
  return applied(client, start_program_batch(*read, slots_address, record_address, control->at(0), program));
}

}  // namespace

// The slot table holds four 16-bit ids in bytes 0 to 7 and four loaded bytes in 8 to 11. The
// highest scratchpad bytes used are 0xE8 and 0xE9, hence the minimum of 234.
RawFieldState decode_scratchpad(std::span<const std::uint8_t> scratchpad, std::span<const std::uint8_t> slots) {
  RawFieldState s;
  for (std::size_t i = 0; i < 4; ++i) {
    s.ids[i] = u16_at(slots, 2 * i);
    s.loaded[i] = slots[8 + i];
  }
  s.cur = u16_at(scratchpad, 0xE8);
  s.warp_byte = scratchpad[0x51];
  s.transition_byte = scratchpad[0xDF];
  s.mode = scratchpad[0x43];
  return s;
}

std::string field_state_text(const RawFieldState& s) {
  return fmt::format("{} {},{},{},{} {},{},{},{} {} {} {}", s.cur, s.ids[0], s.ids[1], s.ids[2], s.ids[3], s.loaded[0],
                     s.loaded[1], s.loaded[2], s.loaded[3], s.warp_byte, s.transition_byte, s.mode);
}

// Busy while the top bit of the warp or transition byte is set, or while a slot names a chunk that
// isn't loaded. An id of 0xFFFF marks an empty slot, so ids 0,1,65535,3 with loaded 1,1,0,1 are
// idle, but the same loaded bytes with id 2 in the third slot are not.
bool raw_field_state_idle(const RawFieldState& s) {
  if ((s.warp_byte & 0x80) != 0 || (s.transition_byte & 0x80) != 0) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    if (s.loaded[i] == 0 && s.ids[i] != 0xFFFF) return false;
  }
  return true;
}

// Needs 16 bytes of record, since the last field occupies bytes 12 to 15. Bytes 8 to 11 are not
// used.
ScriptState decode_script_state(std::span<const std::uint8_t> record, std::uint8_t script_byte) {
  return ScriptState{u32_at(record, 0), u32_at(record, 4), u32_at(record, 12), (script_byte & 0x80) != 0};
}

// `cur` and `mode` are left out, so a change in them alone doesn't stop a batch. `slots` must hold
// at least 12 bytes.
std::vector<protocol::BatchItem> idle_guard(std::span<const std::uint8_t> scratchpad, std::uint32_t slots_address,
                                            std::span<const std::uint8_t> slots) {
  return {compare(kWarpByte, {scratchpad[0x51]}), compare(kTransitionByte, {scratchpad[0xDF]}),
          compare(slots_address, protocol::Bytes(slots.begin(), slots.begin() + kSlotTableBytes))};
}

std::vector<protocol::BatchItem> warp_batch(const FieldRead& read, std::uint32_t slots_address, std::uint32_t chunk,
                                            std::span<const std::uint32_t> reload) {
  auto items = idle_guard(read.scratchpad, slots_address, read.slots);
  // A chunk belongs in slot r % 4, and its id is cleared to 0xFFFF only if that slot holds it now.
  // Reloading chunk 6 looks at slot 2 and pokes the table at offset 4; if another chunk is there,
  // nothing is added.
  for (const std::uint32_t r : reload) {
    const std::uint32_t slot = r % 4;
    if (read.state.ids[slot] == r) items.push_back(poke(slots_address + 2 * slot, {0xFF, 0xFF}));
  }
  // Writes the chunk low byte first, with 0x80 added to the high byte: chunk 0x123 becomes 23 81.
  // The second byte lands on kWarpByte, so its top bit makes the field state read as busy. Chunks
  // must stay below 0x8000, or the addition would wrap and lose that bit.
  items.push_back(poke(kWarpRequest, {static_cast<std::uint8_t>(chunk), static_cast<std::uint8_t>((chunk >> 8) + 0x80)}));
  return items;
}

std::vector<protocol::BatchItem> place_batch(const FieldRead& read, std::uint32_t slots_address,
                                             std::uint32_t knight_address, std::int16_t x, std::int16_t height,
                                             std::int16_t z) {
  auto items = idle_guard(read.scratchpad, slots_address, read.slots);
  protocol::Bytes spot;
  // The order x, height, z is the order in memory, six bytes in all. The cast keeps the two's
  // complement bits, so -2 is stored as FE FF.
  for (const std::int16_t v : {x, height, z}) put_u16(spot, static_cast<std::uint16_t>(v));
  items.push_back(poke(knight_address, std::move(spot)));
  return items;
}

std::vector<protocol::BatchItem> start_program_batch(const FieldRead& read, std::uint32_t slots_address,
                                                     std::uint32_t record_address, std::uint8_t control,
                                                     std::optional<std::uint32_t> program) {
  auto items = idle_guard(read.scratchpad, slots_address, read.slots);
  items.push_back(compare(kScriptByte, {read.scratchpad[kScriptByte - kScratchpad]}));
  // The control byte was read before the field state: it must still be what
  // the poke below builds on.
  items.push_back(compare(record_address + kControlOffset, {control}));
  if (program) {
    items.push_back(poke(record_address + kProgramOffset,
                         {static_cast<std::uint8_t>(*program), static_cast<std::uint8_t>(*program >> 8),
                          static_cast<std::uint8_t>(*program >> 16), static_cast<std::uint8_t>(*program >> 24)}));
  }
  // Sets bit 0 and keeps the other control bits, so 0x04 becomes 0x05. This poke comes after the
  // program address, so the record already has its new program when the bit is set.
  items.push_back(poke(record_address + kControlOffset, {static_cast<std::uint8_t>(control | 1)}));
  return items;
}

// Each usable pair votes for the difference between a record's program address and its offset. The
// result is empty when no pair qualifies.
std::optional<std::uint32_t> most_common_delta(std::span<const std::uint8_t> records,
                                               std::span<const std::uint32_t> offsets) {
  // The division drops an incomplete record at the end, and the shorter list sets the number of
  // pairs.
  const std::size_t pairs = std::min<std::size_t>(records.size() / kCharacterRecordBytes, offsets.size());
  std::map<std::uint32_t, std::size_t> counts;
  for (std::size_t n = 2; n < pairs; ++n) {
    const std::uint32_t o = offsets[n];
    const std::uint32_t p = u32_at(records, n * kCharacterRecordBytes + kProgramOffset);
    // An offset of 0 casts no vote, and requiring p > o keeps the unsigned subtraction from
    // wrapping.
    if (o != 0 && p > o) ++counts[p - o];
  }
  std::optional<std::uint32_t> best;
  std::size_t best_count = 0;
  for (const auto& [delta, count] : counts) {  // ascending: a later tie is larger
    // The >= lets a later equal count win: with 0x100 and 0x200 seen twice each, the answer is
    // 0x200.
    if (count >= best_count) {
      best = delta;
      best_count = count;
    }
  }
  return best;
}

// Returns the index of the first match, so of several records sharing a program the lowest wins.
std::optional<std::uint32_t> find_actor_by_program(std::span<const std::uint8_t> records, std::uint32_t program) {
  for (std::size_t n = 0; n < records.size() / kCharacterRecordBytes; ++n) {
    if (u32_at(records, n * kCharacterRecordBytes + kProgramOffset) == program) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

std::expected<FieldRead, std::string> read_field_state(const HostClient& client, std::uint32_t slots_address) {
  auto batch = client.read_ranges({{kScratchpad, kScratchpadRead}, {slots_address, kSlotTableBytes}});
  if (!batch) return std::unexpected(std::move(batch.error()));
  // The results are taken in the order the ranges were requested: the scratchpad, then the slot
  // table.
  FieldRead read{std::move(batch->reads[0]), std::move(batch->reads[1]), {}};
  read.state = decode_scratchpad(read.scratchpad, read.slots);
  return read;
}

std::expected<ScriptState, std::string> read_script_state(const HostClient& client, std::uint32_t script_address) {
  auto batch = client.read_ranges({{script_address, 16}, {kScriptByte, 1}});
  if (!batch) return std::unexpected(std::move(batch.error()));
  return decode_script_state(batch->reads[0], batch->reads[1][0]);
}

// False can mean that the game was busy at the read, in which case nothing is sent, or that the
// host didn't apply the batch. In both cases the caller may try again with a fresh read.
std::expected<bool, std::string> request_warp(const HostClient& client, std::uint32_t slots_address,
                                              std::uint32_t chunk, std::span<const std::uint32_t> reload) {
  auto read = read_field_state(client, slots_address);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!raw_field_state_idle(read->state)) return false;
  return applied(client, warp_batch(*read, slots_address, chunk, reload));
}

std::expected<bool, std::string> place_knight(const HostClient& client, std::uint32_t slots_address,
                                              std::uint32_t knight_address, std::int16_t x, std::int16_t height,
                                              std::int16_t z) {
  auto read = read_field_state(client, slots_address);
  if (!read) return std::unexpected(std::move(read.error()));
  if (!raw_field_state_idle(read->state)) return false;
  return applied(client, place_batch(*read, slots_address, knight_address, x, height, z));
}

std::expected<bool, std::string> start_record_program(const HostClient& client, std::uint32_t slots_address,
                                                      std::uint32_t record_address, std::uint32_t program) {
  return start_program(client, slots_address, record_address, program);
}

// Records lie 56 bytes apart, so index 3 is at table_address + 168. The index isn't checked
// against the table's size. Passing no program leaves the record's address alone and only sets the
// control bit.
std::expected<bool, std::string> start_actor_program(const HostClient& client, std::uint32_t slots_address,
                                                     std::uint32_t table_address, std::uint32_t index) {
  return start_program(client, slots_address, table_address + kCharacterRecordBytes * index, std::nullopt);
}

}  // namespace tw::emu
