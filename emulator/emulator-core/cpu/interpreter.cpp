/*
 * Gives the inline instruction code of the detail namespace ordinary functions, so that callers
 * can run an instruction without including that code themselves.
 */
#include "emulator-core/cpu/interpreter.hpp"

#include "emulator-core/cpu/execute_inline.hpp"

namespace corvane {

std::optional<StepError> cpu_execute(Cpu& cpu, std::uint32_t word, std::uint32_t address, bool delay_slot, Bus& bus) {
    // execute signals failure by returning false and describes it through this pointer; on success
    // the default-built error is dropped and the caller gets an empty optional.
    StepError error;
    if (!detail::execute(cpu, word, address, delay_slot, bus, &error)) {
        return error;
    }
    return std::nullopt;
}

// The last argument selects sign extension: byte 0x81 loads as 0xFFFFFF81 with true and as
// 0x00000081 with false.
void exec_lb(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_lb(cpu, word, bus, true); }
void exec_lbu(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_lb(cpu, word, bus, false); }
void exec_lh(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_lh(cpu, word, bus, true); }
void exec_lhu(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_lh(cpu, word, bus, false); }
void exec_lw(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_lw(cpu, word, bus); }
void exec_lwl(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_lwl(cpu, word, bus); }
void exec_lwr(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_lwr(cpu, word, bus); }
void exec_sb(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_sb(cpu, word, bus); }
void exec_sh(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_sh(cpu, word, bus); }
void exec_sw(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_sw(cpu, word, bus); }
void exec_swl(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_swl(cpu, word, bus); }
void exec_swr(Cpu& cpu, std::uint32_t word, Bus& bus) { detail::do_swr(cpu, word, bus); }
bool exec_regimm(Cpu& cpu, std::uint32_t word, std::uint32_t address) { return detail::do_regimm(cpu, word, address); }

}  // namespace corvane
