/* GPUSTAT bits 25-28 before, while and after the GPU draws, as the console's
   run read them: a 128 x 128 rectangle sent by processor stores, two such
   tiles sent by a linked-list DMA transfer, and an 8 KiB image sent to VRAM
   by a block DMA transfer with DMA direction 1 and 2.

   Bit 25: DMA request (direction 0: 0; 1: ready for a word; 2: bit 28;
   3: bit 27). Bit 26: ready for a command word. Bit 27: ready to send VRAM
   to the CPU. Bit 28: ready for a DMA block.

   Before and after (the GPU long idle) bits 26 and 28 read 1, bit 25 as the
   direction says. The "while" reads come at once after the last store or
   the CHCR store, as the console's program made them: bit 26 reads 0, and
   while a linked list feeds the GPU bits 25 and 28 too. The console's log
   says no more than "pass" for the block transfers: there only bit 26 is
   checked.

   RESULTS[i] = 1 when test i passed, in the order of the log (CPU, linked
   list, block with direction 1, block with direction 2; each before,
   during, after); RESULTS[16 + i] = the GPUSTAT word the test read. */
#include "console.h"

#define D2_MADR IO(0x0A0)
#define D2_BCR IO(0x0A4)
#define D2_CHCR IO(0x0A8)

#define B25 (1u << 25)
#define B26 (1u << 26)
#define B27 (1u << 27)
#define B28 (1u << 28)

/* A 128 x 128 monochrome rectangle at (0, 0). */
static const u32 kRect[3] = {0x60204080u, 0x00000000u, 0x00800080u};

/* Two nodes, each a 128 x 128 tile; the second ends the list. */
static u32 list[8];

/* 8 KiB of pixels: a 64 x 64 image, 16 words a block. */
#define IMAGE_WORDS 2048u
#define IMAGE_BLOCK 16u
static u32 image[IMAGE_WORDS];

static unsigned test;

/* Records the status word read for the next test and whether the bits in
   `ones` read 1 and those in `zeros` read 0. */
static void expect(u32 status, u32 ones, u32 zeros) {
    RESULTS[test] = (status & ones) == ones && (status & zeros) == 0;
    RESULTS[16 + test] = status;
    ++test;
}

/* Waits until the GPU has long drawn everything: two vertical blanks (a
   tile takes a fraction of a frame), then until it is ready for a command
   and channel 2 is idle. */
static void wait_idle(void) {
    wait_vblank();
    wait_vblank();
    for (u32 n = 0; n < 2000000u; ++n) {
        if ((GPUSTAT & B26) && !(D2_CHCR & (1u << 24))) {
            return;
        }
    }
}

static void set_direction(u32 direction) {
    GP1 = 0x04000000u | direction;
    for (volatile u32 n = 0; n < 8; ++n) { /* the change shows a few cycles later */
    }
}

/* The image to VRAM at (256, 0): the command by processor stores, the
   pixels by one block transfer with `direction`. */
static void block_transfer(u32 direction, u32 ones_before) {
    set_direction(direction);
    expect(GPUSTAT, ones_before | B26 | B28, 0);
    GP0 = 0xA0000000u;
    GP0 = 0x00000100u;
    GP0 = (64u << 16) | 64u;
    D2_MADR = (u32)image & 0xFFFFFF;
    D2_BCR = ((IMAGE_WORDS / IMAGE_BLOCK) << 16) | IMAGE_BLOCK;
    D2_CHCR = 0x01000201u;
    const u32 during = GPUSTAT;
    /* The log says only that these passed: the GPU takes the pixels, so it
       takes no command. */
    expect(during, 0, B26);
    wait_idle();
    expect(GPUSTAT, ones_before | B26 | B28, 0);
}

int main(void) {
    console_start();
    GP1 = 0;
    GP0 = 0xE3000000u;                        /* drawing area from (0, 0) */
    GP0 = 0xE4000000u | (511u << 10) | 1023u; /* to (1023, 511) */
    GP0 = 0xE5000000u;                        /* no drawing offset */
    DPCR |= 0x800u;                           /* channel 2 on */
    for (unsigned i = 0; i < IMAGE_WORDS; ++i) {
        image[i] = 0x7C1F03E0u ^ i;
    }
    wait_idle();

    /* The processor stores the rectangle (DMA direction 0). */
    expect(GPUSTAT, B26 | B28, B25 | B27);
    for (unsigned i = 0; i < 3; ++i) {
        GP0 = kRect[i];
    }
    const u32 drawing = GPUSTAT;
    expect(drawing, 0, B26);
    wait_idle();
    expect(GPUSTAT, B26 | B28, 0);

    /* A linked list of two tiles (DMA direction 2). */
    list[0] = (3u << 24) | (((u32)&list[4]) & 0xFFFFFFu);
    list[4] = (3u << 24) | 0xFFFFFFu;
    for (unsigned i = 0; i < 3; ++i) {
        list[1 + i] = kRect[i];
        list[5 + i] = kRect[i];
    }
    set_direction(2);
    expect(GPUSTAT, B25 | B26 | B28, 0);
    D2_MADR = (u32)list & 0xFFFFFF;
    D2_BCR = 0;
    D2_CHCR = 0x01000401u;
    const u32 fed = GPUSTAT;
    expect(fed, 0, B25 | B26 | B28);
    wait_idle();
    expect(GPUSTAT, B25 | B26 | B28, 0);

    block_transfer(1, 0);
    block_transfer(2, B25);
    set_direction(0);
    return 0;
}
