#pragma once
// The synthetic BIOS as the processor sees it: the outcome record of a BIOS
// call, the dispatcher that recognises a call (a jump to one of the vectors
// 0xA0, 0xB0, 0xC0 or the execution of a stub word) and answers it natively,
// the name tables, the bookkeeping of calls and the wait detector the idle
// skip uses.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "emulator-core/hle/hle_state.hpp"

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

// Fills the synthetic BIOS contents (the ROM font); the word at offset 0
// stays as stored.
void write_synthetic_bios(std::span<std::uint8_t> bios);

[[nodiscard]] BiosCallOutcome hle_bios_dispatch(std::uint32_t pc, Bus& bus, std::array<std::uint32_t, 32>& regs);

// The wait detector of the idle skip: true when the instruction at pc is a
// call that will answer `blocked`. Reads guest memory only.
[[nodiscard]] bool bios_call_would_block(std::uint32_t pc, const Bus& bus, const std::array<std::uint32_t, 32>& regs);

// The name of a call from the name tables, "?" when there is none.
[[nodiscard]] std::string_view bios_call_name(std::uint8_t table, std::uint8_t function);

// "A(2Ah) memcpy a0=0x... a1=... a2=... a3=... ra=0x... cycle=N".
[[nodiscard]] std::string format_bios_call_record(const BiosCallRecord& record);

// Counts a completed A, B or C call and writes its trace line when
// CORVANE_TRACE_HLE_BIOS is on. Kernel routines are neither counted nor
// traced.
void hle_note_call(Bus& bus, std::uint8_t table, std::uint8_t function);
// Adds or counts the record of an unimplemented call; a new record writes
// "[hle-bios] unimplemented ..." to standard error.
void hle_record_unimplemented(Bus& bus, std::uint8_t table, std::uint8_t function, std::uint8_t status,
                              std::array<std::uint32_t, 4> args, std::uint32_t ra);
// The call log's entry point: counts the call and, for status 2, records it
// as unimplemented.
void hle_log_call(Bus& bus, std::uint8_t table, std::uint8_t function, std::uint8_t status,
                  std::array<std::uint32_t, 4> args, std::uint32_t ra);
// The text of the first unimplemented call, empty when there is none.
[[nodiscard]] std::string first_unimplemented(const Bus& bus);

// The word at the address held in RAM word 0x108; 0 when that word is 0.
[[nodiscard]] std::uint32_t current_tcb_pointer(const Bus& bus);

}  // namespace corvane
