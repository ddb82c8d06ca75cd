/* Decodes a 32x32 frame of four colour macroblocks by DMA: resets the MDEC,
   uploads the quantisation tables by DMA channel 0 and the scale table by
   register writes, starts the output channel (which waits for output), then
   the input channel with the coded frame; both channels complete once the
   input is used up. Every pixel is checked, then one monochrome block is
   decoded through the data register.

   The scale table's row 0 is 32767 and the rest 0, so a block that has only
   its DC term (quantiser 0) comes out flat: DC 33 gives 16, -4 gives -2,
   -32 gives -16, 7 gives 3, -200 gives -100, 201 gives 100. */
#include "guest.h"

#define MDEC_DATA (*(volatile u32*)0x1F801820)
#define MDEC_CTRL (*(volatile u32*)0x1F801824)
#define D0_MADR (*(volatile u32*)0x1F801080)
#define D0_BCR (*(volatile u32*)0x1F801084)
#define D0_CHCR (*(volatile u32*)0x1F801088)
#define D1_MADR (*(volatile u32*)0x1F801090)
#define D1_BCR (*(volatile u32*)0x1F801094)
#define D1_CHCR (*(volatile u32*)0x1F801098)
#define DPCR (*(volatile u32*)0x1F8010F0)
#define DICR (*(volatile u32*)0x1F8010F4)
#define I_STAT (*(volatile u32*)0x1F801070)

#define START (1u << 24)
#define MACROBLOCKS 4
#define CODED_WORDS 32
#define PIXEL_WORDS (MACROBLOCKS * 128)

static u32 quant[32];
static u32 coded[CODED_WORDS];
static u32 pixels[PIXEL_WORDS];

/* DC values (Cr, Cb, Y) of each macroblock and the 15-bit pixel expected
   with bit 15 set. */
static const int dc[MACROBLOCKS][3] = {{0, 0, 33}, {33, 0, -4}, {-32, 33, 33}, {-200, 201, 7}};
static const u32 expected[MACROBLOCKS] = {0xCA52, 0xC1D3, 0xDA6F, 0xFEA0};

static u32 block_word(int v) { return 0xFE000000u | ((u32)v & 0x3FF); }

int main(void) {
    u32 i, mb, bad, status;

    MDEC_CTRL = 0x80000000u;
    for (i = 0; i < 10; ++i) {
        (void)MDEC_CTRL;
    }
    MDEC_CTRL = 0x60000000u; /* data-in and data-out requests */
    DPCR = DPCR | 0x88u;      /* channels 0 and 1 on */
    DICR = (1u << 23) | (3u << 16);

    /* Quantisation tables by DMA (the decode below uses quantiser 0, so
       only their arrival is checked). */
    for (i = 0; i < 32; ++i) {
        quant[i] = 0x01010101u * (i + 1);
    }
    MDEC_DATA = 0x40000001u;
    D0_MADR = (u32)quant & 0xFFFFFF;
    D0_BCR = (1u << 16) | 32;
    D0_CHCR = 0x01000201u;
    while (D0_CHCR & START) {
    }
    check(1, MDEC_CTRL & 0x20000000u, 0);
    check(2, D0_MADR, ((u32)quant & 0xFFFFFF) + 128);

    /* The scale table through the data register. */
    MDEC_DATA = 0x60000000u;
    for (i = 0; i < 32; ++i) {
        MDEC_DATA = i < 4 ? 0x7FFF7FFFu : 0;
    }
    check(3, MDEC_CTRL & 0x2000FFFFu, 0xFFFF);

    for (mb = 0; mb < MACROBLOCKS; ++mb) {
        coded[6 * mb + 0] = block_word(dc[mb][0]);
        coded[6 * mb + 1] = block_word(dc[mb][1]);
        for (i = 2; i < 6; ++i) {
            coded[6 * mb + i] = block_word(dc[mb][2]);
        }
    }
    for (i = 6 * MACROBLOCKS; i < CODED_WORDS; ++i) {
        coded[i] = 0xFE00FE00u;
    }
    for (i = 0; i < PIXEL_WORDS; ++i) {
        pixels[i] = 0x12345678u;
    }

    /* Decode, 15-bit with bit 15 set: output channel first, then input. */
    MDEC_DATA = 0x20000000u | (3u << 27) | (1u << 25) | CODED_WORDS;
    D1_MADR = (u32)pixels & 0xFFFFFF;
    D1_BCR = ((PIXEL_WORDS / 32) << 16) | 32;
    D1_CHCR = 0x01000200u;
    D0_MADR = (u32)coded & 0xFFFFFF;
    D0_BCR = ((CODED_WORDS / 32) << 16) | 32;
    D0_CHCR = 0x01000201u;
    while (D1_CHCR & START) {
    }
    while (D0_CHCR & START) {
    }
    status = MDEC_CTRL;
    check(4, status & 0xA0000000u, 0x80000000u); /* not busy, output empty */
    check(5, (DICR >> 24) & 3, 3);
    check(6, (I_STAT >> 3) & 1, 1);
    check(7, D1_MADR, ((u32)pixels & 0xFFFFFF) + 4 * PIXEL_WORDS);

    /* Every pixel: macroblock mb is words 128 mb .. 128 mb + 127. */
    bad = 0;
    for (i = 0; i < PIXEL_WORDS; ++i) {
        u32 want = expected[i / 128];
        if (pixels[i] != (want | (want << 16))) {
            ++bad;
        }
    }
    check(8, bad, 0);

    /* One monochrome 8-bit block through the data register: 16 -> 0x90. */
    MDEC_DATA = 0x20000000u | (1u << 27) | 1;
    MDEC_DATA = block_word(33);
    bad = 0;
    for (i = 0; i < 16; ++i) {
        if (MDEC_DATA != 0x90909090u) {
            ++bad;
        }
    }
    check(9, bad, 0);
    check(10, MDEC_CTRL >> 31, 1);
    return (int)guest_failures;
}
