#pragma once
// The kernel's part of guest RAM: the call tables and stub words, the table
// of tables at 0x100, the kernel heap with its control blocks, and the
// installation of the assembled kernel with its vectors and interrupt
// chains. Every word lives in guest RAM and is saved with it.

#include <cstdint>

namespace corvane {

struct Bus;


// stub(table, n): the BREAK word that marks a BIOS entry.
[[nodiscard]] constexpr std::uint32_t bios_stub_word(std::uint32_t table, std::uint32_t n) {
    return 0x02C0000Du | (table << 14) | ((n & 0xFF) << 6);
}
[[nodiscard]] constexpr bool is_bios_stub_word(std::uint32_t w) { return (w & ~0xFFC0u) == 0x02C0000Du; }

inline constexpr std::uint32_t kExitBufferDefault = 0x3000;
inline constexpr std::uint32_t kSyscallElement = 0x3040;
inline constexpr std::uint32_t kRcntElement0 = 0x3050;
inline constexpr std::uint32_t kDefIntElement = 0x3090;
inline constexpr std::uint32_t kDefIntTable = 0x30A0;
inline constexpr std::uint32_t kPadElement = 0x3160;
inline constexpr std::uint32_t kCardElement = 0x3170;

// Copies the kernel image into RAM and wires the vectors, table entries,
// exit buffer and interrupt chains.
void install_hle_kernel(Bus& bus);
// C(07h): the vector words at 0x80 and 0x00, then the word 3 at 0x00.
void install_exception_handlers(Bus& bus);
// C(00h) with (a0, true); the installation with (1, false).
void enqueue_timer_and_vblank_irqs(Bus& bus, std::uint32_t priority, bool reset);
// C(0Ch) with a0; the installation with 3.
void init_def_int(Bus& bus, std::uint32_t priority);
void unlink_from_all_chains(Bus& bus, std::uint32_t element);
// Links `element` first on chain `priority` (nothing when [0x100] is 0).
void link_on_chain(Bus& bus, std::uint32_t element, std::uint32_t priority);

// The whole kernel-memory set-up of a boot.
void prepare_kernel_memory(Bus& bus, std::uint32_t tcb_count, std::uint32_t event_count, std::uint32_t stack);
// The kernel heap, the four control-block arrays, 0x100-0x124 and
// 0xA10-0xA18 (also SetConf's).
void init_kernel_control_blocks(Bus& bus, std::uint32_t tcb_count, std::uint32_t event_count, std::uint32_t stack);
void reset_card_driver_state(Bus& bus);
void reset_card_file_state(Bus& bus);

}  // namespace corvane
