#pragma once
// A test machine for the scene capture: game memory and GTE registers set
// directly, and the capture's hooks fired as the CPU would fire them, with
// the call's arguments and return address in the registers.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "emulator-core/testing/mips_asm.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::testing {

class GuestScene {
 public:
  GuestScene();

  corvane::Cpu& cpu() { return m_.cpu; }
  corvane::Bus& bus() { return m_.bus; }

  void put_u8(std::uint32_t address, std::uint8_t value);
  void put_u16(std::uint32_t address, std::uint16_t value);
  void put_u32(std::uint32_t address, std::uint32_t value);
  void put_bytes(std::uint32_t address, std::span<const std::uint8_t> bytes);
  // A MATRIX block (32 bytes) at `address`.
  void put_matrix(std::uint32_t address, const scene::FixedTransform& t);
  // An SVECTOR array (8 bytes each).
  void put_short_vectors(std::uint32_t address, std::span<const scene::ShortVector> vectors);
  // A 60-byte part record: one primitive count of 1 (unless `empty`), the
  // vertex address at 44 and the count at 56.
  void put_part_record(std::uint32_t address, std::uint32_t vertices, std::uint16_t count, bool empty = false);
  // A torch-flame table of 16-byte records (byte 8 the kind) and its pointer and count.
  struct FlameRecord {
    std::int16_t x = 0, y = 0, z = 0;
    std::uint8_t kind = 5;
  };
  void put_flame_table(std::uint32_t address, std::span<const FlameRecord> records, std::uint16_t count);
  // Reads of this machine's memory; with `lengths`, each read's length is noted there.
  std::function<std::vector<std::uint8_t>(std::uint32_t, std::uint32_t)> reader(
      std::vector<std::uint32_t>* lengths = nullptr);

  // A TMD file (offsets from its object table) written scattered: header and
  // table at `address`, then each object's vertex, normal and primitive
  // blocks at `blocks`, each block `gap` bytes after the end of the one
  // before; with `fixp` the table holds absolute addresses and flags bit 0.
  void put_scattered_tmd(std::uint32_t address, std::span<const std::uint8_t> file, std::uint32_t blocks,
                         std::uint32_t gap, bool fixp);
  // The first words of the hooked routines and the callers the capture tests.
  void put_capture_guards();

  void set_gte_transform(const scene::FixedTransform& t);
  void set_gte_control(std::uint32_t reg, std::uint32_t value);
  // The projection registers: OFX, OFY in whole pixels and H.
  void set_projection(std::int32_t ofx, std::int32_t ofy, std::uint16_t h);

  // Loads every PT_LOAD segment of a 32-bit little-endian MIPS ELF file
  // into RAM and points the CPU at its entry; false when the file is not one.
  bool load_elf(const std::string& path);

  // a0 to a3 and the return address of the next firing.
  void set_call(std::uint32_t ra, std::initializer_list<std::uint32_t> args = {});
  // Fires capture hook `index` at its address.
  scene::HookAnswer fire(scene::CaptureState& state, std::uint32_t index);
  // Runs `fn` with a context for `index`, as a handler would get it.
  template <typename F>
  auto with_context(std::uint32_t index, F&& fn) {
    std::vector<corvane::QueuedWrite> writes;
    corvane::HookContext ctx{index, index, entries_[index].address, m_.cpu, m_.bus, writes, entries_[index].name};
    return fn(ctx);
  }

 private:
  corvane::testing::TestMachine m_;
  std::vector<scene::HookEntry> entries_;
};

}  // namespace tw::remaster::testing
