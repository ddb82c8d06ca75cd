/* How long the same work of the processor takes while a GPU linked list
   runs: with no list, with a list that ends (three nodes of drawing-state
   commands, started just before the work) and with a list that loops for
   ever (one empty node pointing at itself, started well before the work).
   The work mixes RAM loads and stores with arithmetic, from the instruction
   cache; root counter 2 (the system clock) times it.

   RESULTS[0] = the cycles with no list, RESULTS[1] with the list that ends,
   RESULTS[2] with the looping list; RESULTS[3] = CHCR2 after the work with
   the list that ends, RESULTS[4] = CHCR2 after the work with the looping
   list, RESULTS[5] = CHCR2 once the program stopped the looping list. */
#include "console.h"

#define D2_MADR IO(0x0A0)
#define D2_BCR IO(0x0A4)
#define D2_CHCR IO(0x0A8)
#define T2_COUNT IO(0x120)
#define T2_MODE IO(0x124)

static volatile u32 ended_list[8] __attribute__((aligned(4)));
static volatile u32 looping_list[1] __attribute__((aligned(4)));
static volatile u32 data[64];

/* About 16,000 cycles of work: each turn loads, adds and stores back. */
static u32 work(void) {
    T2_MODE = 0;
    u32 sum = 0;
    for (u32 i = 0; i < 800; ++i) {
        const u32 v = data[i & 63];
        sum = (sum << 1) ^ (v + i);
        data[(i + 7) & 63] = sum;
    }
    const u32 cycles = T2_COUNT & 0xFFFFu;
    RESULTS[8] += sum; /* keeps the work */
    return cycles;
}

static void start_list(u32 address) {
    D2_MADR = address & 0xFFFFFF;
    D2_BCR = 0;
    D2_CHCR = 0x01000401u;
}

static void pause(u32 cycles) {
    const u32 from = PORT_CYCLES;
    while (PORT_CYCLES - from < cycles) {
    }
}

int main(void) {
    console_start();
    GP1 = 0x04000002u; /* DMA direction 2 */
    DPCR |= 0x800u;
    for (u32 i = 0; i < 64; ++i) {
        data[i] = i * 2654435761u;
    }
    const u32 ended = (u32)ended_list & 0xFFFFFF;
    ended_list[0] = (2u << 24) | ((ended + 12) & 0xFFFFFF);
    ended_list[1] = 0xE1000200u;
    ended_list[2] = 0xE2000000u;
    ended_list[3] = (2u << 24) | ((ended + 24) & 0xFFFFFF);
    ended_list[4] = 0xE3000000u;
    ended_list[5] = 0xE4000000u | (239u << 10) | 319u;
    ended_list[6] = (1u << 24) | 0xFFFFFFu;
    ended_list[7] = 0xE5000000u;
    looping_list[0] = (u32)looping_list & 0xFFFFFF;

    (void)work(); /* the code into the instruction cache */
    RESULTS[0] = work();

    start_list((u32)ended_list);
    RESULTS[1] = work();
    RESULTS[3] = D2_CHCR;

    start_list((u32)looping_list);
    pause(5000); /* the channel is well into the list */
    RESULTS[2] = work();
    RESULTS[4] = D2_CHCR;
    D2_CHCR = 0x00000401u; /* stops the list */
    RESULTS[5] = D2_CHCR;
    return 0;
}
