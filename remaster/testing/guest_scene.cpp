/*
 * Builds a machine state by hand and fires capture hooks on it. Every memory write ends in put_u8,
 * so the wider helpers need no alignment and overwrite whatever was there. A test lays out memory,
 * sets the GTE registers, names the call's arguments with set_call and then calls fire; registers
 * and memory persist between firings.
 */
#include "testing/guest_scene.hpp"

#include "emulator-core/bus/peek_poke.hpp"
#include "testing/guest_elf.hpp"

namespace tw::remaster::testing {

// The hook list is taken once, so the index given to fire and the guards written by
// put_capture_guards refer to the same entries.
GuestScene::GuestScene() : entries_(scene::capture_hook_entries()) {}

void GuestScene::put_u8(std::uint32_t address, std::uint8_t value) { corvane::poke_byte(m_.bus, address, value); }

void GuestScene::put_u16(std::uint32_t address, std::uint16_t value) {
  put_u8(address, static_cast<std::uint8_t>(value));
  put_u8(address + 1, static_cast<std::uint8_t>(value >> 8));
}

void GuestScene::put_u32(std::uint32_t address, std::uint32_t value) {
  put_u16(address, static_cast<std::uint16_t>(value));
  put_u16(address + 2, static_cast<std::uint16_t>(value >> 16));
}

void GuestScene::put_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) put_u8(address + static_cast<std::uint32_t>(i), bytes[i]);
}

// The nine rotation halfwords fill bytes 0 to 17; the padding at 18 is zeroed so that the
// translation words start aligned at 20.
void GuestScene::put_matrix(std::uint32_t address, const scene::FixedTransform& t) {
  for (std::uint32_t k = 0; k < 9; ++k) put_u16(address + 2 * k, static_cast<std::uint16_t>(t.rotation[k]));
  put_u16(address + 18, 0);
  for (std::uint32_t k = 0; k < 3; ++k) put_u32(address + 20 + 4 * k, static_cast<std::uint32_t>(t.translation[k]));
}

// Vector i starts at address + 8 * i, so vector 2 is at +16, and its unused fourth halfword at +22
// is zeroed.
void GuestScene::put_short_vectors(std::uint32_t address, std::span<const scene::ShortVector> vectors) {
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const std::uint32_t at = address + 8 * static_cast<std::uint32_t>(i);
    for (std::uint32_t k = 0; k < 3; ++k) put_u16(at + 2 * k, static_cast<std::uint16_t>(vectors[i][k]));
    put_u16(at + 6, 0);
  }
}

// All 60 bytes are cleared first, so a record rewritten in place keeps no count from its earlier
// use.
void GuestScene::put_part_record(std::uint32_t address, std::uint32_t vertices, std::uint16_t count, bool empty) {
  for (std::uint32_t i = 0; i < 60; ++i) put_u8(address + i, 0);
  if (!empty) put_u16(address + 6, 1);
  put_u32(address + 44, vertices);
  put_u16(address + 56, count);
}

// The count is stored as given, not taken from the records, so a test can make the two differ.
// Each call replaces the one table pointer and count.
void GuestScene::put_flame_table(std::uint32_t address, std::span<const FlameRecord> records, std::uint16_t count) {
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::uint32_t at = address + 16 * static_cast<std::uint32_t>(i);
    for (std::uint32_t b = 0; b < 16; ++b) put_u8(at + b, 0);
    put_u16(at, static_cast<std::uint16_t>(records[i].x));
    put_u16(at + 2, static_cast<std::uint16_t>(records[i].y));
    put_u16(at + 4, static_cast<std::uint16_t>(records[i].z));
    put_u8(at + 8, records[i].kind);
  }
  put_u32(0x801FD638, address);
  put_u16(0x801FD758, count);
}

std::function<std::vector<std::uint8_t>(std::uint32_t, std::uint32_t)> GuestScene::reader(
    std::vector<std::uint32_t>* lengths) {
  // The function holds this machine and the lengths list by pointer, so both must outlive it. It
  // reads memory as it is at the time of each call.
  return [this, lengths](std::uint32_t address, std::uint32_t length) {
    if (lengths != nullptr) lengths->push_back(length);
    return scene::read_guest_bytes(m_.bus, address, length);
  };
}

void GuestScene::put_scattered_tmd(std::uint32_t address, std::span<const std::uint8_t> file, std::uint32_t blocks,
                                   std::uint32_t gap, bool fixp) {
  const auto u32 = [&](std::size_t at) {
    return std::uint32_t{file[at]} | (std::uint32_t{file[at + 1]} << 8) | (std::uint32_t{file[at + 2]} << 16) |
           (std::uint32_t{file[at + 3]} << 24);
  };
  // Offsets in the file count from the object table, which follows the 12-byte header, hence the +
  // 12 wherever one becomes a file position.
  const std::uint32_t nobj = u32(8);
  put_u32(address, 0x41);
  put_u32(address + 4, fixp ? 1 : 0);
  put_u32(address + 8, nobj);
  // Table entries are stored relative to this base. With the header at 0x80100000 and a block at
  // 0x80110000, the entry is 0xFFF4, or 0x80110000 itself with fixp.
  const std::uint32_t base = fixp ? 0 : address + 12;
  std::uint32_t at = blocks;
  for (std::uint32_t k = 0; k < nobj; ++k) {
    // An object entry is 28 bytes: offset and count pairs for vertices, normals and primitives,
    // then the scale. Vertices and normals take 8 bytes each, but primitives vary in size, so
    // their block's length comes from where it ends.
    const std::size_t e = 12 + 28 * std::size_t{k};
    const std::uint32_t sizes[3] = {8 * u32(e + 4), 8 * u32(e + 12), 0};
    // The primitive block runs to the next object's vertices, or the file's end.
    const std::uint32_t prim_start = u32(e + 16) + 12;
    const std::uint32_t prim_end = k + 1 < nobj ? u32(e + 28) + 12 : static_cast<std::uint32_t>(file.size());
    const std::uint32_t starts[3] = {u32(e) + 12, u32(e + 8) + 12, prim_start};
    const std::uint32_t lengths[3] = {sizes[0], sizes[1], prim_end - prim_start};
    for (std::size_t b = 0; b < 3; ++b) {
      put_bytes(at, file.subspan(starts[b], lengths[b]));
      // The three offsets sit 8 bytes apart, at 0, 8 and 16 of the entry; the counts between them
      // are copied after the loop.
      put_u32(address + 12 + 28 * k + 8 * static_cast<std::uint32_t>(b), at - base);
      at += lengths[b] + gap;
    }
    put_u32(address + 12 + 28 * k + 4, u32(e + 4));
    put_u32(address + 12 + 28 * k + 12, u32(e + 12));
    put_u32(address + 12 + 28 * k + 20, u32(e + 20));
    put_u32(address + 12 + 28 * k + 24, u32(e + 24) + 1);  // another scale: not part of the key
  }
}

void GuestScene::put_capture_guards() {
  for (const scene::HookEntry& e : entries_) {
    // Entries without a guard word leave memory at their address untouched.
    if (e.guard) put_u32(e.address, *e.guard);
  }
  // Callers whose first words tell the overlay loaded.
  put_u32(0x801E249C, 0x27BDFFD0);
  put_u32(0x801E2A3C, 0x27BDFFD8);
  put_u32(0x80132074, 0x27BDFFA8);
  put_u32(0x80144B48, 0x27BDFF10);
  put_u32(0x8014B4A4, 0x27BDFFC0);
}

void GuestScene::set_gte_transform(const scene::FixedTransform& t) {
  const auto pair = [](std::int16_t lo, std::int16_t hi) {
    // Each half goes through an unsigned 16-bit cast so that a negative low half can't spread its
    // sign into the high one: (-1, 1) packs to 0x0001FFFF.
    return std::uint32_t{static_cast<std::uint16_t>(lo)} | (std::uint32_t{static_cast<std::uint16_t>(hi)} << 16);
  };
  // Control registers 0 to 3 take the rotation two elements at a time in row order, register 4 the
  // ninth alone, and 5 to 7 the translation.
  for (std::uint32_t k = 0; k < 4; ++k) set_gte_control(k, pair(t.rotation[2 * k], t.rotation[2 * k + 1]));
  set_gte_control(4, static_cast<std::uint16_t>(t.rotation[8]));
  for (std::uint32_t k = 0; k < 3; ++k) set_gte_control(5 + k, static_cast<std::uint32_t>(t.translation[k]));
}

void GuestScene::set_gte_control(std::uint32_t reg, std::uint32_t value) {
  corvane::gte_write_control(m_.cpu.gte, reg, value);
}

void GuestScene::set_projection(std::int32_t ofx, std::int32_t ofy, std::uint16_t h) {
  // The screen offsets are 16.16 fixed point, so 160 pixels is stored as 0x00A00000; H is a plain
  // integer.
  set_gte_control(24, static_cast<std::uint32_t>(ofx) << 16);
  set_gte_control(25, static_cast<std::uint32_t>(ofy) << 16);
  set_gte_control(26, h);
}

bool GuestScene::load_elf(const std::string& path) {
  const std::optional<GuestElf> elf = read_guest_elf(path);
  // A file that is refused leaves memory and the program counter as they were.
  if (!elf) return false;
  for (const auto& [address, bytes] : elf->segments) put_bytes(address, bytes);
  m_.cpu.pc = elf->entry;
  return true;
}

void GuestScene::set_call(std::uint32_t ra, std::initializer_list<std::uint32_t> args) {
  m_.cpu.regs[31] = ra;
  std::uint32_t reg = 4;
  // Arguments fill registers 4 upward, so more than four would run past a3. Argument registers not
  // named keep their earlier values.
  for (std::uint32_t a : args) m_.cpu.regs[reg++] = a;
}

scene::HookAnswer GuestScene::fire(scene::CaptureState& state, std::uint32_t index) {
  // The context and its list of queued writes live only for this call, while the capture state
  // belongs to the caller and carries over between firings.
  return with_context(index, [&](corvane::HookContext& ctx) { return scene::capture_hook(state, ctx); });
}

}  // namespace tw::remaster::testing
