/* GPUSTAT bit 26 ("ready for a command word") while an image load into VRAM
   (GP0 0xA0, 64 x 64 pixels: 2,048 words) waits for its words: 0 from the
   load's start until its last word came, however those words come and
   however long the load waits, then 1 again. A block DMA transfer of fewer
   words than the load holds (682 blocks of 3 words: 2,046) leaves it at 0;
   one of exactly as many (128 blocks of 16) leaves it at 1.

   Reports: 1 idle, 2 after 100 words by stores, 3 after the rest by stores,
   4 at once after the short transfer, 5 20,000 cycles later, 6 after the
   two words it owed by stores, 7 after the exact transfer (each bit 26);
   the result is the number of reads that differed. */
#include "console.h"

#define D2_MADR IO(0x0A0)
#define D2_BCR IO(0x0A4)
#define D2_CHCR IO(0x0A8)

#define WORDS 2048u
static u32 image[WORDS];

static u32 ready(void) { return (GPUSTAT >> 26) & 1u; }

static void wait_cycles(u32 n) {
    const u32 from = cycles();
    while (cycles() - from < n) {
    }
}

static void start_load(void) {
    GP0 = 0xA0000000u;
    GP0 = 0x00000100u;       /* at (256, 0) */
    GP0 = (64u << 16) | 64u; /* 64 x 64 */
}

/* One block transfer of `blocks` blocks of `size` words, to its end. */
static void send_blocks(u32 blocks, u32 size) {
    D2_MADR = (u32)image & 0xFFFFFFu;
    D2_BCR = (blocks << 16) | size;
    D2_CHCR = 0x01000201u;
    while (D2_CHCR & (1u << 24)) {
    }
}

int main(void) {
    console_start();
    GP1 = 0;
    GP1 = 0x04000002u; /* DMA direction: CPU to GP0 */
    DPCR |= 0x800u;
    for (unsigned i = 0; i < WORDS; ++i) {
        image[i] = 0x7C1F03E0u ^ i;
    }
    wait_cycles(2000);
    check(1, ready(), 1);

    start_load();
    for (unsigned i = 0; i < 100; ++i) {
        GP0 = image[i];
    }
    check(2, ready(), 0);
    for (unsigned i = 100; i < WORDS; ++i) {
        GP0 = image[i];
    }
    wait_cycles(2000);
    check(3, ready(), 1);

    start_load();
    send_blocks(682, 3);
    check(4, ready(), 0);
    wait_cycles(20000);
    check(5, ready(), 0);
    GP0 = 0;
    GP0 = 0;
    wait_cycles(2000);
    check(6, ready(), 1);

    start_load();
    send_blocks(WORDS / 16, 16);
    wait_cycles(2000);
    check(7, ready(), 1);

    GP1 = 0x04000000u;
    return (int)guest_failures;
}
