/* How long block transfers from RAM to VRAM take at the block sizes the
   test asks for, about 8 KiB each: as many whole blocks of the size as fit
   in 2048 words, the image's last pixels then stored by the processor.
   Each case stores the image's GP0 0xA0 command, resets root counter 2
   (the system clock), stores CHCR and reads the counter once CHCR bit 24
   reads 0; the counter's own reset-and-read cost is measured first.

   CONDITIONS[0] = the number of cases (at most 256), CONDITIONS[1 + i] =
   case i's words a block (1-2048). RESULTS[0] = the cost of resetting and
   reading the counter; for case i, RESULTS[1 + 2 i] = the words sent and
   RESULTS[2 + 2 i] = the counter's cycles. */
#include "console.h"

#define D2_MADR IO(0x0A0)
#define D2_BCR IO(0x0A4)
#define D2_CHCR IO(0x0A8)
#define T2_COUNT IO(0x120)
#define T2_MODE IO(0x124)
#define B26 (1u << 26)

#define IMAGE_WORDS 2048u
static u32 image[IMAGE_WORDS];

static void wait_ready(void) {
    while (!(GPUSTAT & B26)) {
    }
}

int main(void) {
    console_start();
    GP1 = 0;
    GP1 = 0x04000002u; /* DMA direction 2 */
    DPCR |= 0x800u;    /* channel 2 on */
    for (unsigned i = 0; i < IMAGE_WORDS; ++i) {
        image[i] = 0x7FFF0000u | i;
    }
    wait_vblank();

    T2_MODE = 0;
    RESULTS[0] = T2_COUNT & 0xFFFFu;

    const u32 cases = CONDITIONS[0] > 256 ? 256 : CONDITIONS[0];
    for (u32 c = 0; c < cases; ++c) {
        u32 size = CONDITIONS[1 + c];
        if (size == 0 || size > IMAGE_WORDS) {
            size = IMAGE_WORDS;
        }
        const u32 blocks = IMAGE_WORDS / size;
        const u32 words = blocks * size;
        wait_ready();
        GP0 = 0xA0000000u;
        GP0 = 0x01000000u;        /* to (0, 256) */
        GP0 = (64u << 16) | 64u;  /* 64 x 64 pixels, 2048 words */
        D2_MADR = (u32)image & 0xFFFFFF;
        D2_BCR = (blocks << 16) | size;
        T2_MODE = 0;
        D2_CHCR = 0x01000201u;
        while (D2_CHCR & (1u << 24)) {
        }
        const u32 cycles = T2_COUNT & 0xFFFFu;
        for (u32 w = words; w < IMAGE_WORDS; ++w) {
            GP0 = image[w];
        }
        RESULTS[1 + 2 * c] = words;
        RESULTS[2 + 2 * c] = cycles;
    }
    wait_ready();
    return 0;
}
