/*
 * Builds the checked table that ties code addresses to hook entries, and serves handlers while the
 * game is stopped. Entries go through new_hook_table first, and the accepted table's addresses are
 * then handed to the CPU by install_hook_addresses. Memory reads all end in read_guest_bytes,
 * while writes are just queued in the context, so a handler does not read back what it has queued.
 */
#include "scene/hooks.hpp"

#include <cstring>
#include <fmt/format.h>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/step.hpp"

namespace tw::remaster::scene {

namespace {

constexpr std::uint32_t kRamBytes = 0x200000;

// Drops the segment and mirror bits, leaving the word's index within 2 MiB: 0x801E080C and
// 0x001E080C both give 0x78203.
std::uint32_t word_number(std::uint32_t address) { return (address >> 2) & 0x7FFFF; }

// Two entries clash if one instruction word could satisfy both; a missing guard accepts any word.
bool guards_clash(const HookEntry& a, const HookEntry& b) { return !a.guard || !b.guard || *a.guard == *b.guard; }

std::uint32_t register_value(const corvane::Cpu& cpu, unsigned reg) {
  // During a load's delay slot regs still holds the old value.
  if (cpu.pending_load && (cpu.pending_load->reg & 31) == reg) return cpu.pending_load->value;
  return cpu.regs[reg];
}

}  // namespace

HookEntry hook_entry(std::string name, std::uint32_t address, std::optional<std::uint32_t> guard, bool replaces) {
  HookEntry e;
  e.guard = guard;
  e.replaces_function = replaces;
  e.name = std::move(name);
  e.address = address;
  return e;
}

std::expected<HookTable, std::string> new_hook_table(std::vector<HookEntry> entries) {
  HookTable table;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    HookEntry& e = entries[i];
    // The mask tests alignment (bits 0 and 1) and bits 23 to 28. Bits 21 and 22 pass, so RAM
    // mirrors are accepted and word_number folds them together.
    if ((e.address & 0x1F800003u) != 0) {
      return std::unexpected(fmt::format("{}: 0x{:08x} is not code in main RAM", e.name, e.address));
    }
    std::vector<std::uint32_t>& at_word = table.by_word[word_number(e.address)];
    if (e.replaces_function) {
      for (std::uint32_t earlier : at_word) {
        const HookEntry& other = entries[earlier];
        if (other.replaces_function && guards_clash(other, e)) {
          return std::unexpected(fmt::format("{} and {} would both replace the function at 0x{:08x}", other.name,
                                             e.name, e.address));
        }
      }
    }
    // Indexes, unlike pointers, stay valid when entries is moved into the table, and each list
    // keeps entry order.
    at_word.push_back(static_cast<std::uint32_t>(i));
    e.identity = i;
    e.hits = e.guard_mismatches = e.replacements = 0;
  }
  table.entries = std::move(entries);
  return table;
}

void install_hook_addresses(const HookTable& table, corvane::Cpu& cpu) {
  std::vector<std::uint32_t> addresses;
  addresses.reserve(table.entries.size());
  for (const HookEntry& e : table.entries) addresses.push_back(e.address);
  corvane::set_hook_bitmap(cpu, addresses);
}

std::vector<std::uint8_t> read_guest_bytes(const corvane::Bus& bus, std::uint32_t address, std::uint32_t length) {
  std::vector<std::uint8_t> out(length);
  const std::uint32_t offset = address & 0x1FFFFF;
  // The sum is 64-bit so that a huge length cannot wrap and pass the test.
  if ((address & 0x1F800000u) == 0 && std::uint64_t{offset} + length <= kRamBytes) {
    // An empty vector may have a null data(), which memcpy should not be given.
    if (length != 0) std::memcpy(out.data(), bus.ram.get() + offset, length);
    return out;
  }
  for (std::uint32_t i = 0; i < length; ++i) out[i] = corvane::peek_byte(bus, address + i).value_or(0);
  return out;
}

std::uint32_t hook_argument(const HookContext& ctx, std::uint8_t n) {
  if (n < 4) return register_value(ctx.cpu, 4u + n);
  const std::uint32_t sp = register_value(ctx.cpu, 29);
  // The calling convention reserves stack slots for a0 to a3 too, so argument 4 is at sp + 16.
  return hook_read_u32(ctx, sp + 4u * n);
}

std::vector<std::uint8_t> hook_read_bytes(const HookContext& ctx, std::uint32_t address, std::uint32_t length) {
  return read_guest_bytes(ctx.bus, address, length);
}

std::uint16_t hook_read_u16(const HookContext& ctx, std::uint32_t address) {
  const std::vector<std::uint8_t> b = read_guest_bytes(ctx.bus, address, 2);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

std::uint32_t hook_read_u32(const HookContext& ctx, std::uint32_t address) {
  const std::vector<std::uint8_t> b = read_guest_bytes(ctx.bus, address, 4);
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}

void queue_guest_write(HookContext& ctx, std::uint32_t address, std::span<const std::uint8_t> bytes) {
  ctx.writes.push_back(GuestWrite{address, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
}

}  // namespace tw::remaster::scene
