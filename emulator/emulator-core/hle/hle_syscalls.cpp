/*
 * Edits the kernel's interrupt chains in guest memory and handles two causes found while a chain
 * is walked: system calls and CD-ROM DMA completion. The chains are linked lists whose heads sit
 * in a table addressed by the word at 0x100. The two kernel routines answer Return to let the walk
 * go on, or Jump to leave it for another kernel address, with r4, r5 and ra loaded first when an
 * event is to be delivered.
 */
#include "emulator-core/hle/hle_syscalls.hpp"

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_guest.hpp"
#include "emulator-core/hle/hle_kernel.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

constexpr std::uint32_t kDicr = 0x1F8010F4;

std::uint32_t dequeue(Bus& bus, std::uint32_t priority, std::uint32_t element) {
    const std::uint32_t table = peek_word(bus, 0x100);
    if (priority > 3 || table == 0) {
        return 0;
    }
    // Holds the address of the word that points at the current element, so the head and a middle
    // element are unlinked alike. The step limit ends the search on a chain that loops.
    std::uint32_t link = table + 8 * priority;
    for (int step = 0; step < 256; ++step) {
        const std::uint32_t w = peek_word(bus, link);
        if (w == 0) {
            return 0;
        }
        if (w == element) {
            poke_word(bus, link, peek_word(bus, element));
            return element;
        }
        link = w;
    }
    return 0;
}

EventCallResult jump(std::uint32_t address) { return {EventCallResult::How::Jump, address}; }

}  // namespace

std::optional<std::uint32_t> hle_chain_call_c(Bus& bus, std::uint8_t function, const std::array<std::uint32_t, 32>& r) {
    switch (function) {
        case 0x01:  // EnqueueSyscallHandler
            // Removed first so that the element moves instead of being linked twice; a priority
            // above 3 therefore leaves it on no chain.
            unlink_from_all_chains(bus, kSyscallElement);
            if (r[4] <= 3) {
                link_on_chain(bus, kSyscallElement, r[4]);
            }
            return 0;
        case 0x02:  // SysEnqIntRP
            if (r[4] <= 3) {
                link_on_chain(bus, r[5], r[4]);
            }
            return 0;
        case 0x03:  // SysDeqIntRP
            return dequeue(bus, r[4], r[5]);
        default:
            return std::nullopt;
    }
}

EventCallResult kernel_syscall_check(Bus& bus, std::array<std::uint32_t, 32>& r) {
    const KernelLayout& k = hle_kernel_image_once();
    const std::uint32_t t = current_tcb_pointer(bus);
    // The exception code in bits 2-6 of the saved cause: 0 is an interrupt, 8 a system call.
    const std::uint32_t code = (peek_word(bus, t + 0x98) >> 2) & 0x1F;
    if (code == 0) {
        return {EventCallResult::How::Return, 0};
    }
    if (code != 8) {
        r[4] = 0xF0000010;
        r[5] = 0x1000;
        r[31] = k.unresolved_glue;
        return jump(k.deliver_event);
    }
    // Resumes after the syscall instruction, which would otherwise run again. This must precede
    // case 3, which changes the current thread.
    poke_word(bus, t + 0x88, peek_word(bus, t + 0x88) + 4);
    const std::uint32_t a0 = peek_word(bus, t + 0x18);
    const std::uint32_t sr = peek_word(bus, t + 0x94);
    switch (a0) {
        case 0:
            break;
        case 1:
            // The exception has moved the interrupt enable from bit 0 to bit 2, so 0x404 tests the
            // state before the call.
            poke_word(bus, t + 0x10, (sr & 0x404) == 0x404 ? 1 : 0);
            poke_word(bus, t + 0x94, sr & ~0x404u);
            break;
        case 2:
            poke_word(bus, t + 0x94, sr | 0x404);
            break;
        case 3: {
            poke_word(bus, t + 0x10, 1);
            const std::uint32_t holder = peek_word(bus, 0x108);
            if (holder != 0) {
                poke_word(bus, holder, peek_word(bus, t + 0x1C));
            }
            break;
        }
        default:
            r[4] = 0xF0000010;
            r[5] = 0x4000;
            r[31] = k.return_from_exception;
            return jump(k.deliver_event);
    }
    return jump(k.return_from_exception);
}

EventCallResult kernel_cd_dma_irq(Bus& bus) {
    const std::uint32_t stat = bus_read32(bus, kIStat, kIStat);
    const std::uint32_t mask = bus_read32(bus, kIMask, kIMask);
    const std::uint32_t dicr = bus_read32(bus, kDicr, kDicr);
    if ((dicr & (1u << 27)) == 0 || (stat & 8) == 0 || (mask & 8) == 0) {
        return {EventCallResult::How::Return, 0};
    }
    // DICR flags clear when written as 1, so the mask passes only channel 3's flag.
    bus_write32(bus, kDicr, kDicr, dicr & 0x08FFFFFF);
    // The shared DMA line is acknowledged only once no channel's flag remains.
    if ((bus_read32(bus, kDicr, kDicr) & 0x7F000000) == 0) {
        bus_write32(bus, kIStat, kIStat, ~8u);
    }
    return jump(hle_kernel_image_once().return_from_exception);
}

}  // namespace corvane
