/*
 * Builds a processor at reset with the environment switches copied into it, and turns a failed
 * step's error record into one line of text for the host.
 */
#include "emulator-core/cpu/cpu.hpp"

#include <cstdio>

#include "emulator-core/switches/switches.hpp"

namespace corvane {

Cpu new_cpu() {
    Cpu cpu;
    const switches::CpuSwitches sw = switches::read_cpu_switches();
    // Stored inverted: a Cpu built without new_cpu has false here, which leaves the read latency
    // on.
    cpu.gte_read_latency_off = !sw.gte_read_latency;
    cpu.v0x_stale = sw.gte_v0x_stale;
    cpu.v0x_window = sw.gte_v0x_window;
    cpu.block_cache_enabled = sw.block_cache_enabled;
    return cpu;
}

bool read_block_cache_switch() { return switches::read_block_cache_switch(); }

std::string step_error_text(const StepError& e) {
    char buf[192];
    switch (e.kind) {
        case StepError::Kind::UnimplementedPrimary:
            std::snprintf(buf, sizeof buf, "unimplemented primary opcode 0x%02x at pc=0x%08x (instr=0x%08x)", e.code,
                          e.address, e.word);
            return buf;
        case StepError::Kind::UnimplementedSpecial:
            std::snprintf(buf, sizeof buf, "unimplemented SPECIAL funct 0x%02x at pc=0x%08x (instr=0x%08x)", e.code,
                          e.address, e.word);
            return buf;
        // Leaves the switch, because this text is built in pieces below.
        case StepError::Kind::UnimplementedHle:
            break;
        case StepError::Kind::DiagnosticStop:
            return e.message;
    }
    std::snprintf(buf, sizeof buf, "unimplemented HLE BIOS call %c(%02Xh) ", e.letter, e.function);
    std::string text = buf;
    // The name is a string_view, which need not end in a null, so it is appended instead of going
    // through snprintf, and its length cannot overrun buf.
    text.append(e.name);
    std::snprintf(buf, sizeof buf, " (ra=0x%08x)", e.return_address);
    text += buf;
    return text;
}

}  // namespace corvane
