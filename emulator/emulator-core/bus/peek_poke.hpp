#pragma once
// Guest memory access without device side effects and without cycles, for
// everything that is not the processor: the HLE BIOS, the host, the hooks.
// Every RAM write bumps the written page's generation counter.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace corvane {

struct Bus;

// RAM, scratchpad (any segment), BIOS, the io_mirror copy of the I/O page,
// 0xFF for the expansion regions; nothing elsewhere.
[[nodiscard]] std::optional<std::uint8_t> peek_byte(const Bus& bus, std::uint32_t address) noexcept;
// Four peek_byte reads combined little-endian; missing bytes read 0.
[[nodiscard]] std::uint32_t peek_word(const Bus& bus, std::uint32_t address) noexcept;
// RAM and scratchpad only; false elsewhere.
bool poke_byte(Bus& bus, std::uint32_t address, std::uint8_t value) noexcept;
void poke_word(Bus& bus, std::uint32_t address, std::uint32_t value) noexcept;
// min(length, 2 MiB) zero bytes from RAM offset address & 0x1FFFFF, wrapping.
void ram_fill_zero(Bus& bus, std::uint32_t address, std::uint32_t length) noexcept;
// Copies bytes into RAM from offset address & 0x1FFFFF, wrapping; of a source
// longer than 2 MiB only its last 2 MiB.
void ram_copy_in(Bus& bus, std::uint32_t address, std::span<const std::uint8_t> bytes) noexcept;
// Latin-1 text from peek_byte at base + 0x3221 + i for i in [start, end),
// at most 64 KiB of it.
[[nodiscard]] std::string guest_text_at(const Bus& bus, std::uint32_t base, std::uint32_t start, std::uint32_t end);

}  // namespace corvane
