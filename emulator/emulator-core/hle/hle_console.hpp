#pragma once
// Guest console output: putchar, puts, printf and the tty device's writes.
// Bytes go to the machine's console sink (`bus.hle.console`), by default the
// process's standard output, flushed per call. Nothing is read.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

struct Bus;

// Hands bytes to the machine's sink (standard output and a flush when none).
void console_write(Bus& bus, std::string_view bytes);

void hle_putchar(Bus& bus, std::uint32_t a0);
void hle_puts(Bus& bus, std::uint32_t address);
// The text printf writes for the format at regs[a0] with a1-a3 and the
// stack (regs is the CPU register file).
[[nodiscard]] std::string hle_format(const Bus& bus, const std::array<std::uint32_t, 32>& regs);
void hle_printf(Bus& bus, const std::array<std::uint32_t, 32>& regs);
// K(20h): the tty device's transfer routine; the bytes written, or 0.
[[nodiscard]] std::uint32_t kernel_tty_io(Bus& bus, std::uint32_t fcb, std::uint32_t direction);

}  // namespace corvane
