#pragma once
// Interrupt-chain calls (SysEnqIntRP, SysDeqIntRP, EnqueueSyscallHandler)
// and two kernel routines reached from chain elements: the system-call check
// (critical sections, thread changes) and the CD-ROM DMA completion check.

#include <array>
#include <cstdint>
#include <optional>

#include "emulator-core/hle/hle_events.hpp"

namespace corvane {

struct Bus;

// C(01h)-C(03h); nothing for any other function.
[[nodiscard]] std::optional<std::uint32_t> hle_chain_call_c(Bus& bus, std::uint8_t function,
                                                            const std::array<std::uint32_t, 32>& regs);
// K(03h).
[[nodiscard]] EventCallResult kernel_syscall_check(Bus& bus, std::array<std::uint32_t, 32>& regs);
// K(39h).
[[nodiscard]] EventCallResult kernel_cd_dma_irq(Bus& bus);

}  // namespace corvane
