#pragma once
// The hook layer: a checked hook table over the emulator core's, the hand-over
// of its addresses to the CPU, and what a handler reads of the stopped game
// (its call's arguments, its memory) and queues to write back.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/hooks.hpp"

namespace tw::remaster::scene {

using corvane::HookAction;
using corvane::HookAnswer;
using corvane::HookContext;
using corvane::HookEntry;
using corvane::HookHandler;
using corvane::HookTable;
using GuestWrite = corvane::QueuedWrite;

// A value used as an address, in KSEG0 form.
constexpr std::uint32_t kseg0(std::uint32_t address) { return (address & 0x1FFFFFFFu) | 0x80000000u; }

// A hook entry from its name, address, guard and whether it may replace the routine.
HookEntry hook_entry(std::string name, std::uint32_t address, std::optional<std::uint32_t> guard, bool replaces);

// The table of `entries` in their order (an entry's position is its hook
// index), with every counter zero; or the sentence why an entry is refused:
// an address that is not a word of main RAM, or two entries that would both
// replace the routine at one address under the same (or no) guard.
std::expected<HookTable, std::string> new_hook_table(std::vector<HookEntry> entries);

// Hands the address of every entry, in entry order, to the CPU's hook bitmap.
void install_hook_addresses(const HookTable& table, corvane::Cpu& cpu);

// Exactly `length` bytes of game memory from `address`: one copy for main RAM
// that does not cross its end, otherwise byte by byte (wrapping at 2^32)
// with unreadable bytes as 0.
std::vector<std::uint8_t> read_guest_bytes(const corvane::Bus& bus, std::uint32_t address, std::uint32_t length);

// Argument n of the hooked call as the routine will see it: a0 to a3, then
// the stack words at sp + 4n; a pending delayed load into the register read
// wins over the register's value.
std::uint32_t hook_argument(const HookContext& ctx, std::uint8_t n);
std::vector<std::uint8_t> hook_read_bytes(const HookContext& ctx, std::uint32_t address, std::uint32_t length);
std::uint16_t hook_read_u16(const HookContext& ctx, std::uint32_t address);
std::uint32_t hook_read_u32(const HookContext& ctx, std::uint32_t address);
// Queues a copy of `bytes` for `address`; written after every handler at the
// hooked address has returned.
void queue_guest_write(HookContext& ctx, std::uint32_t address, std::span<const std::uint8_t> bytes);

}  // namespace tw::remaster::scene
