/*
 * Builds the kernel's data in guest RAM, so that guest code and the emulator's handlers share one
 * set of tables. prepare_kernel_memory drives a boot: it clears low memory, writes stubs and call
 * tables, makes the control blocks, then installs the kernel image and devices. Interrupt handlers
 * hang on four chains whose heads are in the block at word 0x100, so that block must exist before
 * anything is linked. Later BIOS calls reuse the smaller functions to rebuild one part at a time.
 */
#include "emulator-core/hle/hle_kernel.hpp"

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_card_fs.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_files.hpp"
#include "emulator-core/hle/hle_guest.hpp"
#include "emulator-core/hle/hle_heap.hpp"

namespace corvane {

namespace {

using namespace hle_guest;

// One line of the default-interrupt table, stored in the guest as three words: the interrupt bit,
// the event class to deliver, and the address of the word that turns on auto-acknowledge.
struct DefIntEntry {
    std::uint32_t mask;
    std::uint32_t event_class;
    std::uint32_t flag;
};

// IRQ6 delivers the class of IRQ5 (0xF0000006), and IRQ8 comes last: games
// rely on the table as the firmware has it.
constexpr DefIntEntry kDefIntEntries[] = {
    {0x001, 0xF0000001, 0x0A60}, {0x002, 0xF0000002, 0x0A64}, {0x004, 0xF0000003, 0x0A68},
    {0x008, 0xF0000004, 0x0A6C}, {0x010, 0xF0000005, 0x0A70}, {0x020, 0xF0000006, 0x0A74},
    {0x040, 0xF0000006, 0x0A78}, {0x080, 0xF0000008, 0x0A7C}, {0x200, 0xF0000009, 0x0A84},
    {0x400, 0xF000000A, 0x0A88}, {0x100, 0xF000000B, 0x0A80},
};

// An element is four words with the next link first. The link is zeroed here, so writing an
// element that is already on a chain would cut off everything behind it; write first, link
// afterwards.
void write_element(Bus& bus, std::uint32_t at, std::uint32_t handler, std::uint32_t verifier) {
    poke_word(bus, at, 0);
    poke_word(bus, at + 4, handler);
    poke_word(bus, at + 8, verifier);
    poke_word(bus, at + 12, 0);
}

void clear_words(Bus& bus, std::uint32_t from, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        poke_word(bus, from + 4 * i, 0);
    }
}

// Clamps instead of wrapping. With 0x80000000 thread blocks of 192 bytes the 32-bit product would
// be 0, and the heap would grant a tiny block for a huge count; 0xFFFFFFFF makes the allocation
// fail.
std::uint32_t product_or_max(std::uint32_t a, std::uint32_t b) {
    const std::uint64_t p = std::uint64_t{a} * b;
    return p > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(p);
}

}  // namespace

// Does not check the priority: the block at word 0x100 holds four heads of 8 bytes, so callers
// must keep it in 0 to 3. The element must not be on a chain already, or its old link is
// overwritten and that chain changes too.
void link_on_chain(Bus& bus, std::uint32_t element, std::uint32_t priority) {
    const std::uint32_t table = peek_word(bus, 0x100);
    if (table == 0) {
        return;
    }
    const std::uint32_t head = table + 8 * priority;
    poke_word(bus, element, peek_word(bus, head));
    poke_word(bus, head, element);
}

// Walks by the address of the word that points at an element, not by the element. A chain head and
// an element's first word have the same form, so one write removes the element at either place. At
// most one occurrence is removed from each chain.
void unlink_from_all_chains(Bus& bus, std::uint32_t element) {
    const std::uint32_t table = peek_word(bus, 0x100);
    if (table == 0) {
        return;
    }
    for (std::uint32_t p = 0; p < 4; ++p) {
        std::uint32_t slot = table + 8 * p;
        // Guest memory may hold a chain that loops; the limit ends the walk, and the next chain is
        // still searched.
        for (int step = 0; step < 256; ++step) {
            const std::uint32_t value = peek_word(bus, slot);
            if (value == 0) {
                break;
            }
            if (value == element) {
                poke_word(bus, slot, peek_word(bus, element));
                break;
            }
            slot = value;  // the element's next word
        }
    }
}

void install_exception_handlers(Bus& bus) {
    const auto vector = exception_vector_words();
    for (std::uint32_t i = 0; i < 4; ++i) {
        poke_word(bus, 0x80 + 4 * i, vector[i]);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
        poke_word(bus, 4 * i, vector[i]);
    }
    // Must follow the loop above, which has just put the first vector word at address 0.
    poke_word(bus, 0, 3);
}

void enqueue_timer_and_vblank_irqs(Bus& bus, std::uint32_t priority, bool reset) {
    if (reset) {
        const std::uint32_t mask = bus_read32(bus, kIMask, kIMask);
        // Clears bits 0, 4, 5 and 6, the vertical blank and the three timers, and keeps the
        // others: 0x7FF becomes 0x78E.
        bus_write32(bus, kIMask, kIMask, mask & 0xFFFFFF8Eu);
        for (std::uint32_t i = 0; i < 3; ++i) {
            const std::uint32_t base = 0x1F801100 + 16 * i;
            bus_write16(bus, base + 4, base + 4, 0);
            bus_write16(bus, base + 8, base + 8, 0);
            bus_write16(bus, base, base, 0);
        }
    }
    unlink_from_all_chains(bus, kRcntElement0);
    // Also keeps an out-of-range priority away from link_on_chain, which would write past the four
    // heads.
    if (priority > 3) {
        for (std::uint32_t n = 1; n < 4; ++n) {
            unlink_from_all_chains(bus, kRcntElement0 + 16 * n);
        }
        return;
    }
    link_on_chain(bus, kRcntElement0, priority);
    // Each link goes to the front, so the chain ends up as elements 3, 2, 1, 0. Unlinking first
    // keeps an element from being on two chains when the priority changes.
    for (std::uint32_t n = 1; n < 4; ++n) {
        unlink_from_all_chains(bus, kRcntElement0 + 16 * n);
        link_on_chain(bus, kRcntElement0 + 16 * n, priority);
    }
}

void init_def_int(Bus& bus, std::uint32_t priority) {
    // The auto-acknowledge flags of all eleven table entries, 0x0A60 to 0x0A88; they are reset
    // even when the priority only unlinks.
    clear_words(bus, 0x0A60, 11);
    unlink_from_all_chains(bus, kDefIntElement);
    if (priority <= 3) {
        link_on_chain(bus, kDefIntElement, priority);
    }
}

// Needs the call tables and control blocks in place: it replaces single table entries, and with
// word 0x100 still 0 the chain links would silently do nothing.
void install_hle_kernel(Bus& bus) {
    const KernelLayout& k = hle_kernel_image_once();
    for (std::size_t i = 0; i < k.words.size(); ++i) {
        poke_word(bus, KERNEL_CODE + 4 * static_cast<std::uint32_t>(i), k.words[i]);
    }
    for (std::size_t i = 0; i < k.handler.size(); ++i) {
        poke_word(bus, EXCEPTION_HANDLER + 4 * static_cast<std::uint32_t>(i), k.handler[i]);
    }
    // Entries of the call tables: 0x890 is 0x874 + 4 x 7, B(07h), and 0x30C is 0x200 + 4 x 0x43,
    // A(43h). They now lead to assembled code instead of a stub.
    poke_word(bus, 0x890, k.deliver_event);
    poke_word(bus, 0x8D0, k.return_from_exception);
    poke_word(bus, 0x30C, k.exec);
    poke_word(bus, 0x474, k.get_conf);

    clear_words(bus, kExitBufferDefault, 12);
    poke_word(bus, kExitBufferDefault, k.return_from_exception);
    poke_word(bus, kExitBufferDefault + 4, 0x25FC);
    poke_word(bus, 0xA44, kExitBufferDefault);
    poke_word(bus, 0xA48, 0x2600);

    write_element(bus, kSyscallElement, 0, 0x150C);
    for (std::uint32_t n = 0; n < 4; ++n) {
        write_element(bus, kRcntElement0 + 16 * n, 0x1510 + 4 * n, k.rcnt[n]);
        // Nonzero makes this root-counter element acknowledge its own interrupt.
        poke_word(bus, 0xA50 + 4 * n, 1);
    }
    write_element(bus, kDefIntElement, 0, k.defint);

    std::uint32_t at = kDefIntTable;
    for (const DefIntEntry& e : kDefIntEntries) {
        poke_word(bus, at, e.mask);
        poke_word(bus, at + 4, e.event_class);
        poke_word(bus, at + 8, e.flag);
        at += 12;
    }
    // A zero mask ends the table, at 0x30A0 + 11 x 12 = 0x3124.
    poke_word(bus, at, 0);
    poke_word(bus, 0xC00, 0);
    clear_words(bus, 0x3128, 6);

    install_exception_handlers(bus);
    unlink_from_all_chains(bus, kSyscallElement);
    link_on_chain(bus, kSyscallElement, 0);
    enqueue_timer_and_vblank_irqs(bus, 1, false);
    init_def_int(bus, 3);
}

// Starts the kernel heap afresh, so addresses from an earlier call no longer hold. The allocation
// order fixes where each block lies. A failed allocation leaves address 0 in the table but still
// records the requested size.
void init_kernel_control_blocks(Bus& bus, std::uint32_t tcb_count, std::uint32_t event_count, std::uint32_t stack) {
    heap_init(bus, HeapIndex::Kernel, 0xA000E000, 0x2000);
    const std::uint32_t evcb_size = product_or_max(event_count, 28);
    const std::uint32_t tcb_size = product_or_max(tcb_count, 192);
    const std::uint32_t exccb = heap_alloc(bus, HeapIndex::Kernel, 32);
    const std::uint32_t evcb = heap_alloc(bus, HeapIndex::Kernel, evcb_size);
    const std::uint32_t pcb = heap_alloc(bus, HeapIndex::Kernel, 4);
    const std::uint32_t tcb = heap_alloc(bus, HeapIndex::Kernel, tcb_size);
    const auto clear = [&](std::uint32_t address, std::uint32_t size) {
        // Skips a failed allocation and a range that would run past the end of the address space.
        if (address == 0 || std::uint64_t{address} + size > 0xFFFFFFFFu) {
            return;
        }
        for (std::uint32_t i = 0; i < size; ++i) {
            poke_byte(bus, address + i, 0);
        }
    };
    clear(exccb, 32);
    clear(evcb, evcb_size);
    clear(pcb, 4);
    clear(tcb, tcb_size);
    poke_word(bus, 0x100, exccb);
    poke_word(bus, 0x104, 32);
    poke_word(bus, 0x108, pcb);
    poke_word(bus, 0x10C, 4);
    poke_word(bus, 0x110, tcb);
    poke_word(bus, 0x114, tcb_size);
    poke_word(bus, 0x120, evcb);
    poke_word(bus, 0x124, evcb_size);
    if (pcb != 0) {
        poke_word(bus, pcb, tcb);
    }
    // The heap returns a real address even for 0 bytes, so the count has to be tested too. Thread
    // 0 is marked as in use, 0x4000, and the rest as free, 0x1000.
    if (tcb != 0 && tcb_count != 0) {
        poke_word(bus, tcb, 0x4000);
        for (std::uint32_t i = 1; i < tcb_count; ++i) {
            poke_word(bus, tcb + 192 * i, 0x1000);
        }
    }
    poke_word(bus, 0xA14, event_count);
    poke_word(bus, 0xA10, tcb_count);
    poke_word(bus, 0xA18, stack);
}

void reset_card_driver_state(Bus& bus) {
    clear_words(bus, 0x3B00, 24);
    poke_word(bus, 0x3B10, 1);
    poke_word(bus, 0x3B14, 1);
    write_element(bus, kCardElement, 0x15CC, 0x15C8);
}

void reset_card_file_state(Bus& bus) {
    clear_words(bus, 0x3B80, 26);
    card_clear_cache(bus, 0);
    card_clear_cache(bus, 1);
}

void prepare_kernel_memory(Bus& bus, std::uint32_t tcb_count, std::uint32_t event_count, std::uint32_t stack) {
    for (std::uint32_t a = 0x100; a < 0x180; ++a) {
        poke_byte(bus, a, 0);
    }
    // Wipes the kernel heap area at 0xE000 as well, so it has to come before the control blocks
    // are made.
    ram_fill_zero(bus, 0x200, 0x10000 - 0x200);
    poke_word(bus, 0x60, 2);
    poke_word(bus, 0x64, 0);
    poke_word(bus, 0x68, 0xFF);
    for (std::uint32_t n = 0; n < 0xC0; ++n) {
        poke_word(bus, 0x1000 + 4 * n, bios_stub_word(0, n));
        poke_word(bus, 0x200 + 4 * n, 0x1000 + 4 * n);
    }
    for (std::uint32_t n = 0; n < 0x60; ++n) {
        poke_word(bus, 0x1300 + 4 * n, bios_stub_word(1, n));
        poke_word(bus, 0x874 + 4 * n, 0x1300 + 4 * n);
    }
    for (std::uint32_t n = 0; n < 0x20; ++n) {
        poke_word(bus, 0x1480 + 4 * n, bios_stub_word(2, n));
        poke_word(bus, 0x674 + 4 * n, 0x1480 + 4 * n);
    }
    for (std::uint32_t n = 0; n < 0x40; ++n) {
        poke_word(bus, 0x1500 + 4 * n, bios_stub_word(3, n));
    }
    // Replaces the stub address for C(06h), 0x674 + 4 x 6, so it must follow the loop that fills
    // that table.
    poke_word(bus, 0x68C, EXCEPTION_HANDLER);
    poke_word(bus, 0x43D0, bios_stub_word(1, 0x5B));
    // B(5Bh), 0x874 + 4 x 0x5B: the table now points at the stub copy at 0x43D0.
    poke_word(bus, 0x9E0, 0x43D0);
    for (std::uint32_t a : {0x47A8u, 0x48ACu, 0x4964u, 0x49FCu, 0x4D98u, 0x5D58u}) {
        poke_word(bus, a, 0x24000000);
    }
    poke_word(bus, 0x4B70, bios_stub_word(3, 0x02));
    poke_word(bus, 0x4C54, bios_stub_word(3, 0x00));
    poke_word(bus, 0x4C64, bios_stub_word(3, 0x01));
    poke_word(bus, 0xA1C, 1);
    poke_word(bus, 0x140, 0x8648);
    poke_word(bus, 0x144, 0x2C0);
    poke_word(bus, 0x150, 0x6EE0);
    poke_word(bus, 0x154, 0x320);
    init_kernel_control_blocks(bus, tcb_count, event_count, stack);
    install_hle_kernel(bus);
    // Follows the kernel installation, whose syscall element is already on chain 0; what the
    // devices link there comes in front of it.
    install_builtin_devices(bus);
    write_element(bus, kPadElement, 0x15C4, 0x15C0);
    clear_words(bus, 0xB80, 10);
    reset_card_driver_state(bus);
    reset_card_file_state(bus);
}

}  // namespace corvane
