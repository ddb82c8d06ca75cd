/* Stores of 8, 16 and 32 bits to each memory region and I/O register, read
   back with 32, 16 and 8 bits, as the console's run recorded them: the
   register holding 0x12345678 is stored with the width of the column, then
   the address is read with the width of the table.

   Results: RESULTS[2 * (100 * table + 4 * segment + column)] the value
   read and [... + 1] 1 when the store raised an exception (a word store to
   a halfword address). Table 0: 32-bit reads after 8/16/32-bit stores,
   table 1: 16-bit reads after 8/16-bit stores, table 2: 8-bit reads after
   8-bit stores. */
#include "console.h"

#define SEGMENTS 18

static const u32 kSegments[SEGMENTS] = {
    0x80080000u, /* RAM */
    0xBFC00000u, /* BIOS */
    0x1F800000u, /* scratchpad */
    0x1F802000u, /* expansion 2 */
    0x1FA00000u, /* expansion 3 */
    0x1F801080u, /* DMA channel 0 address */
    0x1F8010F0u, /* DMA control */
    0x1F8010F4u, /* DMA interrupt */
    0x1F801048u, /* controller port mode */
    0x1F80104Au, /* controller port control */
    0x1F801058u, /* serial port mode */
    0x1F80105Au, /* serial port control */
    0x1F801074u, /* interrupt mask */
    0x1F801108u, /* timer 0 target */
    0x1F801800u, /* CD-ROM status and index */
    0x1F801814u, /* GPU status and control */
    0x1F801824u, /* MDEC status and control */
    0x1F801DAAu, /* SPU control */
};

/* The store and the read in one sequence: nothing else reaches the bus
   between them (the last value on the bus shows in some reads). */
#define STORE_THEN_LOAD(store, load)                                                          \
    __asm__ volatile(".set push\n.set noreorder\n" store " %1, 0(%2)\n" load "\nnop\n.set pop" \
                     : "+&r"(v)                                                                \
                     : "r"(0x12345678u), "r"(a)                                               \
                     : "memory")
#define LW "lw %0, 0(%2)"
#define LW_UNALIGNED "lwr %0, 0(%2)\nlwl %0, 3(%2)"
#define LHU "lhu %0, 0(%2)"
#define LBU "lbu %0, 0(%2)"

static u32 store_then_load(u32 a, unsigned store_bits, unsigned load_bits) {
    u32 v = 0;
    const unsigned k = (store_bits << 8) | load_bits | ((a & 3) ? 0x10000 : 0);
    switch (k) {
        case (8 << 8) | 32: STORE_THEN_LOAD("sb", LW); break;
        case (16 << 8) | 32: STORE_THEN_LOAD("sh", LW); break;
        case (32 << 8) | 32: STORE_THEN_LOAD("sw", LW); break;
        case 0x10000 | (8 << 8) | 32: STORE_THEN_LOAD("sb", LW_UNALIGNED); break;
        case 0x10000 | (16 << 8) | 32: STORE_THEN_LOAD("sh", LW_UNALIGNED); break;
        case 0x10000 | (32 << 8) | 32: STORE_THEN_LOAD("sw", LW_UNALIGNED); break;
        case (8 << 8) | 16: case 0x10000 | (8 << 8) | 16: STORE_THEN_LOAD("sb", LHU); break;
        case (16 << 8) | 16: case 0x10000 | (16 << 8) | 16: STORE_THEN_LOAD("sh", LHU); break;
        default: STORE_THEN_LOAD("sb", LBU); break;
    }
    return v;
}

int main(void) {
    console_start();
    static const unsigned kReadBits[3] = {32, 16, 8};
    static const unsigned kStoreBits[3] = {8, 16, 32};
    install_exception_handler();
    /* The GPU as after its reset, on an even field. */
    GP1 = 0;
    wait_vblank();

    for (unsigned table = 0; table < 3; ++table) {
        const unsigned columns = 3 - table;
        for (unsigned s = 0; s < SEGMENTS; ++s) {
            for (unsigned c = 0; c < columns; ++c) {
                const u32 a = kSegments[s];
                if (s == 0 || s == 2) {
                    store32(a, 0); /* memory starts each store cleared */
                }
                /* Nothing touches the bus between the store and the read. */
                const u32 exceptions = console_exception.count;
                const u32 value = store_then_load(a, kStoreBits[c], kReadBits[table]);
                const u32 at = 2 * (100 * table + 4 * s + c);
                RESULTS[at] = value;
                RESULTS[at + 1] = console_exception.count != exceptions;
            }
        }
    }
    return 0;
}
