/* How long the GPU takes for 400 full-screen (320 x 240) draws of each kind,
   counted in horizontal blanks by root counter 1, as the console's run
   counted them: VRAM to CPU and CPU to VRAM by DMA block transfers, VRAM to
   VRAM copies, fills, monochrome rectangles (opaque and semi-transparent),
   4-bit textured rectangles, flat quadrilaterals, 15-bit textured
   quadrilaterals over the whole 256 x 256 texture, and quadrilaterals a
   quarter and half off the screen. Each draw waits until GPUSTAT bit 26
   (ready for a command) reads 1; the count stops once the last one is
   drawn. Results: RESULTS[i] the blanks of case i, in the log's order. */
#include "console.h"

#define D2_MADR IO(0x0A0)
#define D2_BCR IO(0x0A4)
#define D2_CHCR IO(0x0A8)
#define T1_COUNT IO(0x110)
#define T1_MODE IO(0x114)
#define B26 (1u << 26)
#define B27 (1u << 27)

#define DRAWS 400
#define SCREEN_W 320u
#define SCREEN_H 240u
#define PIXELS (SCREEN_W * SCREEN_H)

/* One screen of pixels for the transfers. */
#define BUFFER ((volatile u32*)0x800A0000u)

static void wait_ready(void) {
    while (!(GPUSTAT & B26)) {
    }
}

static void wait_dma(void) {
    while (D2_CHCR & (1u << 24)) {
    }
}

/* Counter 1 from 0, counting horizontal blanks. */
static void start_count(void) { T1_MODE = 0x100u; }

static u32 stop_count(void) {
    wait_dma();
    wait_ready();
    return T1_COUNT & 0xFFFFu;
}

static void send(const u32* words, unsigned n) {
    wait_ready();
    for (unsigned i = 0; i < n; ++i) {
        GP0 = words[i];
    }
}

static u32 draws(const u32* words, unsigned n) {
    start_count();
    for (unsigned d = 0; d < DRAWS; ++d) {
        send(words, n);
    }
    return stop_count();
}

static u32 vram_to_cpu(void) {
    static const u32 kRead[3] = {0xC0000000u, 0x00000000u, (SCREEN_H << 16) | SCREEN_W};
    GP1 = 0x04000003u;
    start_count();
    for (unsigned d = 0; d < DRAWS; ++d) {
        send(kRead, 3);
        while (!(GPUSTAT & B27)) {
        }
        D2_MADR = (u32)BUFFER & 0xFFFFFF;
        D2_BCR = ((PIXELS / 2 / 16) << 16) | 16u;
        D2_CHCR = 0x01000200u;
        wait_dma();
    }
    const u32 n = stop_count();
    GP1 = 0x04000000u;
    return n;
}

static u32 cpu_to_vram(void) {
    static const u32 kWrite[3] = {0xA0000000u, 0x00000000u, (SCREEN_H << 16) | SCREEN_W};
    GP1 = 0x04000002u;
    start_count();
    for (unsigned d = 0; d < DRAWS; ++d) {
        send(kWrite, 3);
        D2_MADR = (u32)BUFFER & 0xFFFFFF;
        D2_BCR = ((PIXELS / 2 / 16) << 16) | 16u;
        D2_CHCR = 0x01000201u;
        wait_dma();
    }
    const u32 n = stop_count();
    GP1 = 0x04000000u;
    return n;
}

#define XY(x, y) ((((u32)(y) & 0x7FFu) << 16) | ((u32)(x) & 0x7FFu))

int main(void) {
    console_start();
    GP1 = 0;
    GP1 = 0x03000000u;                           /* display on */
    GP0 = 0xE3000000u;                           /* drawing area from (0, 0) */
    GP0 = 0xE4000000u | (239u << 10) | 319u;     /* to (319, 239) */
    GP0 = 0xE5000000u;                           /* no drawing offset */
    DPCR |= 0x800u;                              /* channel 2 on */
    for (unsigned i = 0; i < PIXELS / 2; ++i) {
        BUFFER[i] = 0x7FFF7FFFu;
    }

    static const u32 kCopy[4] = {0x80000000u, 0x00000000u, XY(0, 256), (SCREEN_H << 16) | SCREEN_W};
    static const u32 kFill[3] = {0x02204080u, 0x00000000u, (SCREEN_H << 16) | SCREEN_W};
    static const u32 kRect[3] = {0x60204080u, 0x00000000u, (SCREEN_H << 16) | SCREEN_W};
    static const u32 kRectSemi[3] = {0x62204080u, 0x00000000u, (SCREEN_H << 16) | SCREEN_W};
    /* Texture page at (512, 0), 4 bits, palette at (0, 480). */
    static const u32 kRectTextured[5] = {0xE1000008u, 0x64808080u, 0x00000000u, 0x78000000u,
                                         (SCREEN_H << 16) | SCREEN_W};
    static const u32 kRectTexturedSemi[5] = {0xE1000008u, 0x66808080u, 0x00000000u, 0x78000000u,
                                             (SCREEN_H << 16) | SCREEN_W};
    static const u32 kQuad[5] = {0x28204080u, XY(0, 0), XY(320, 0), XY(0, 240), XY(320, 240)};
    static const u32 kQuadSemi[5] = {0x2A204080u, XY(0, 0), XY(320, 0), XY(0, 240), XY(320, 240)};
    /* Texture page at (512, 0), 15 bits: the whole 256 x 256 texture. */
#define PAGE15 ((0x100u | 8u) << 16)
    static const u32 kQuadTextured[9] = {0x2C808080u, XY(0, 0),   0x00000000u, XY(320, 0), PAGE15 | 0x00FFu,
                                         XY(0, 240),  0x0000FF00u, XY(320, 240), 0x0000FFFFu};
    static const u32 kQuadTexturedSemi[9] = {0x2E808080u, XY(0, 0),   0x00000000u, XY(320, 0), PAGE15 | 0x00FFu,
                                             XY(0, 240),  0x0000FF00u, XY(320, 240), 0x0000FFFFu};
    static const u32 kQuadQuarterOff[5] = {0x28204080u, XY(-160, 0), XY(160 + 160 / 2, 0), XY(-160, 240),
                                           XY(160 + 160 / 2, 240)};
    static const u32 kQuadHalfOff[5] = {0x28204080u, XY(-160, 0), XY(160, 0), XY(-160, 240), XY(160, 240)};

    unsigned i = 0;
    RESULTS[i++] = vram_to_cpu();
    RESULTS[i++] = cpu_to_vram();
    RESULTS[i++] = draws(kCopy, 4);
    RESULTS[i++] = draws(kFill, 3);
    RESULTS[i++] = draws(kRect, 3);
    RESULTS[i++] = draws(kRectSemi, 3);
    RESULTS[i++] = draws(kRectTextured, 5);
    RESULTS[i++] = draws(kRectTexturedSemi, 5);
    RESULTS[i++] = draws(kQuad, 5);
    RESULTS[i++] = draws(kQuadSemi, 5);
    RESULTS[i++] = draws(kQuadTextured, 9);
    RESULTS[i++] = draws(kQuadTexturedSemi, 9);
    RESULTS[i++] = draws(kQuadQuarterOff, 5);
    RESULTS[i++] = draws(kQuadHalfOff, 5);
    return 0;
}
