#pragma once
// The synthetic BIOS as the processor sees it: the outcome record of a BIOS
// call and the entry points the step and the exception code use. The
// kernel, the call implementations and the ROM font come later; until then
// the BIOS region holds only its first word and no address is a BIOS call.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace corvane {

struct Bus;

enum class BiosTable : std::uint8_t { A = 0, B = 1, C = 2, Kernel = 3 };

enum class BiosCallKind : std::uint32_t { Jump = 0, Return = 1, NotBios = 2 };

// What the dispatcher answers for an instruction address, in declaration
// order; `check_interrupts` asks the step to sample interrupts after the call.
struct BiosCallOutcome {
    BiosCallKind kind = BiosCallKind::NotBios;
    std::uint32_t v0 = 0;
    std::uint32_t target = 0;
    std::uint32_t cycles = 0;
    std::uint8_t flush_code = 0;
    std::uint8_t blocked = 0;
    std::uint8_t status = 0;  // 0 handled, 2 unimplemented
    std::uint8_t table = 0;
    std::uint8_t function = 0;
    std::uint8_t check_interrupts = 0;
};

inline constexpr std::uint8_t kBiosStatusUnimplemented = 2;

// Fills the synthetic BIOS contents; the word at offset 0 stays as stored.
void write_synthetic_bios(std::span<std::uint8_t> bios);

[[nodiscard]] BiosCallOutcome hle_bios_dispatch(std::uint32_t pc, Bus& bus, std::array<std::uint32_t, 32>& regs);

// The name of a call from the name tables, "?" when there is none.
[[nodiscard]] std::string_view bios_call_name(std::uint8_t table, std::uint8_t function);

// The word at the address held in RAM word 0x108; 0 when that word is 0.
[[nodiscard]] std::uint32_t current_tcb_pointer(const Bus& bus);

}  // namespace corvane
