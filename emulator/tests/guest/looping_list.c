/* A GPU linked list that loops for ever over two empty nodes, started after
   one node that draws. While the channel walks it the program reads the
   channel's control word and the cycle counter, turns the DMA direction off
   and on again and disables and enables the channel, until the channel
   gives up at its node limit. Results: RESULTS[0] the readings taken while
   busy, RESULTS[1] the cycle the channel was first seen idle, RESULTS[2]
   DICR then, RESULTS[3 + i] the cycle of the i-th change (up to 8). */
#include "console.h"

#define D2_MADR IO(0x0A0)
#define D2_BCR IO(0x0A4)
#define D2_CHCR IO(0x0A8)

static volatile u32 list[8] __attribute__((aligned(4)));

int main(void) {
    console_start();
    const u32 base = (u32)list & 0xFFFFFF;
    /* One node drawing a texture page setting, then two empty ones that
       point at each other. */
    list[0] = (1u << 24) | ((base + 8) & 0xFFFFFF);
    list[1] = 0xE1000200u;
    list[2] = (base + 12) & 0xFFFFFF;
    list[3] = (base + 8) & 0xFFFFFF;
    GP1 = 0x04000002u;
    DPCR |= 0x800u;
    DICR = (1u << 23) | (1u << 18); /* channel 2's flag enabled */
    D2_MADR = base;
    D2_BCR = 0;
    D2_CHCR = 0x01000401u;

    u32 readings = 0;
    unsigned changes = 0;
    u32 next_change = cycles() + 20000000u;
    while (D2_CHCR & (1u << 24)) {
        ++readings;
        if (changes < 8 && (i32)(cycles() - next_change) >= 0) {
            switch (changes % 4) {
                case 0: GP1 = 0x04000000u; break;      /* direction off: the walk waits */
                case 1: GP1 = 0x04000002u; break;      /* and on */
                case 2: DPCR &= ~0x800u; break;         /* the channel disabled */
                default: DPCR |= 0x800u; break;         /* and enabled */
            }
            RESULTS[3 + changes] = cycles();
            ++changes;
            next_change += 3000000u + 777u * changes;
        }
    }
    RESULTS[1] = cycles();
    RESULTS[2] = DICR;
    RESULTS[0] = readings;
    return 0;
}
