/* Draws one scene of every primitive family through a DMA linked list built
   on an ordering table cleared by DMA channel 6, uploads a texture by a DMA
   block transfer, and reads VRAM back through GPUREAD (by the CPU and by
   DMA) to check the pixels whose values are exact.

   VRAM regions, 128 x 128 each, from column 0: fills, polygons, lines,
   rectangles, copies and uploads; the 16 x 16 texture sits at (640, 0). */
#include <stdarg.h>

#include "guest.h"

#define GP0 (*(volatile u32*)0x1F801810)
#define GP1 (*(volatile u32*)0x1F801814)
#define GPUREAD (*(volatile u32*)0x1F801810)
#define GPUSTAT (*(volatile u32*)0x1F801814)
#define D2_MADR (*(volatile u32*)0x1F8010A0)
#define D2_BCR (*(volatile u32*)0x1F8010A4)
#define D2_CHCR (*(volatile u32*)0x1F8010A8)
#define D6_MADR (*(volatile u32*)0x1F8010E0)
#define D6_BCR (*(volatile u32*)0x1F8010E4)
#define D6_CHCR (*(volatile u32*)0x1F8010E8)
#define DPCR (*(volatile u32*)0x1F8010F0)

#define OT_LEN 16
#define TEX_X 640

static u32 ot[OT_LEN];
static u32 packets[1024];
static u32 used;
static u32 texture[128]; /* 16 x 16 pixels, two per word */
static u32 readback[2];

static u32 xy(u32 x, u32 y) { return (y << 16) | x; }
static u32 rgb15(u32 r, u32 g, u32 b) { return r | (g << 5) | (b << 10); }
static u32 texel(u32 u, u32 v) { return (u == 0 && v == 0) ? 0 : rgb15(u * 2, v * 2, 10); }

static void wait_dma(volatile u32* chcr) {
    while (*chcr & (1u << 24)) {
    }
}

static void wait_ready(void) {
    while (!(GPUSTAT & (1u << 26))) {
    }
}

/* A packet of n words linked in front of ordering-table entry i. */
static u32* prim(u32 i, u32 n) {
    u32* p = &packets[used];
    used += n + 1;
    p[0] = (n << 24) | (ot[i] & 0xFFFFFF);
    ot[i] = (u32)p & 0xFFFFFF;
    return p + 1;
}

/* A packet of the n words that follow, linked in front of entry i. */
static void put(u32 i, u32 n, ...) {
    u32* p = prim(i, n);
    va_list words;
    va_start(words, n);
    for (u32 k = 0; k < n; ++k) {
        p[k] = va_arg(words, u32);
    }
    va_end(words);
}

static u32 read_pixel(u32 x, u32 y) {
    wait_ready();
    GP0 = 0xC0000000;
    GP0 = xy(x, y);
    GP0 = xy(1, 1);
    while (!(GPUSTAT & (1u << 27))) {
    }
    return GPUREAD & 0xFFFF;
}

static void build_scene(void) {
    /* Fills (drawn first: entry 15 is walked first). */
    put(15, 3, 0x02FF0000, xy(0, 0), xy(64, 64));
    put(15, 3, 0x0200FF00, xy(64, 64), xy(32, 32));
    put(15, 3, 0x02FF0000, xy(448, 64), xy(32, 32));

    /* Polygons. */
    put(10, 4, 0x200000FF, xy(130, 4), xy(190, 4), xy(130, 64));
    put(10, 6, 0x300000FF, xy(196, 4), 0x0000FF00, xy(252, 4), 0x00FF0000, xy(224, 60));
    put(10, 5, 0x28FFFF00, xy(132, 70), xy(180, 70), xy(132, 118), xy(180, 118));
    /* raw textured quad, 2x magnified */
    put(10, 9, 0x2D808080, xy(196, 70), 0x00000000, xy(228, 70), ((TEX_X / 64) | (2u << 7)) << 16 | 0x0010,
        xy(196, 102), 0x1000, xy(228, 102), 0x1010);
    /* gouraud textured triangle */
    put(10, 9, 0x340000FF, xy(200, 106), 0x00000000, 0x0000FF00, xy(250, 106),
        ((TEX_X / 64) | (2u << 7)) << 16 | 0x000F, 0x00FF0000, xy(225, 126), 0x0F08);

    /* Lines. */
    put(10, 3, 0x40FFFFFF, xy(260, 10), xy(380, 10));
    put(10, 4, 0x500000FF, xy(260, 20), 0x00FF0000, xy(380, 100));
    put(10, 6, 0x4800FFFF, xy(270, 120), xy(300, 40), xy(330, 120), xy(360, 40), 0x55555555);
    put(10, 7, 0x58FF00FF, xy(262, 60), 0x0000FF00, xy(300, 80), 0x00FFFF00, xy(262, 100), 0x55555555);

    /* Rectangles and sprites. */
    put(10, 3, 0x60F800F8, xy(390, 4), xy(40, 20));
    put(10, 2, 0x68FFFFFF, xy(440, 4));
    put(10, 2, 0x7000F8F8, xy(450, 4));
    put(10, 2, 0x78F8F800, xy(470, 4));
    put(10, 4, 0x65808080, xy(390, 40), 0x0000, xy(16, 16)); /* raw textured rectangle, 16 x 16 */
    put(10, 3, 0x7C404040, xy(420, 40), 0x0000);             /* 16 x 16 sprite, texels halved */
    put(2, 3, 0x620000F8, xy(456, 72), xy(16, 16));          /* semi-transparent, over the blue fill */

    /* Copy and upload. */
    put(10, 4, 0x80000000, xy(TEX_X, 0), xy(520, 10), xy(16, 16));
    put(10, 7, 0xA0000000, xy(560, 10), xy(4, 2), 0x00020001, 0x00040003, 0x00060005, 0x00080007);
}

int main(void) {
    GP1 = 0x00000000;
    GP1 = 0x04000002;
    DPCR = (8u << 8) | (8u << 24); /* channels 2 and 6 */

    /* The texture, by a DMA block transfer after its CPU-to-VRAM command. */
    for (u32 i = 0; i < 128; ++i) {
        u32 u = (2 * i) & 15, v = (2 * i) >> 4;
        texture[i] = texel(u, v) | (texel(u + 1, v) << 16);
    }
    wait_ready();
    GP0 = 0xA0000000;
    GP0 = xy(TEX_X, 0);
    GP0 = xy(16, 16);
    D2_MADR = (u32)texture & 0xFFFFFF;
    D2_BCR = (8u << 16) | 16u;
    D2_CHCR = 0x01000201;
    wait_dma(&D2_CHCR);

    /* Drawing state: full draw area, no offset, 15-bit page at the texture. */
    wait_ready();
    GP0 = 0xE1000000 | (TEX_X / 64) | (2u << 7) | (1u << 10);
    GP0 = 0xE3000000;
    GP0 = 0xE4000000 | (511u << 10) | 1023u;
    GP0 = 0xE5000000;

    /* The ordering table, cleared by DMA, then the scene linked into it. */
    D6_MADR = (u32)&ot[OT_LEN - 1] & 0xFFFFFF;
    D6_BCR = OT_LEN;
    D6_CHCR = 0x11000002;
    wait_dma(&D6_CHCR);
    check(1, ot[0], 0x00FFFFFF);
    check(2, ot[5], ((u32)&ot[4]) & 0xFFFFFF);
    build_scene();

    D2_MADR = (u32)&ot[OT_LEN - 1] & 0xFFFFFF;
    D2_BCR = 0;
    D2_CHCR = 0x01000401;
    wait_dma(&D2_CHCR);

    /* Exact pixels read back through GPUREAD. */
    check(10, read_pixel(10, 10), 0x7C00);
    check(11, read_pixel(70, 70), 0x03E0);
    check(12, read_pixel(140, 14), 0x001F);
    check(13, read_pixel(150, 90), 0x7FE0);
    check(14, read_pixel(300, 10), 0x7FFF);
    check(15, read_pixel(400, 10), 0x7C1F);
    check(16, read_pixel(440, 4), 0x7FFF);
    check(17, read_pixel(457, 11), 0x03FF);
    check(18, read_pixel(391, 41), texel(1, 1));
    check(19, read_pixel(390, 40), 0);
    check(20, read_pixel(460, 76), 0x3C0F);
    check(21, read_pixel(521, 11), texel(1, 1));
    check(22, read_pixel(561, 10), 2);
    check(23, read_pixel(563, 11), 8);
    check(24, read_pixel(423, 43), rgb15(3, 3, 5));

    /* Two pixels read back by a DMA block from GPUREAD. */
    wait_ready();
    GP1 = 0x04000003;
    GP0 = 0xC0000000;
    GP0 = xy(62, 0);
    GP0 = xy(4, 1);
    D2_MADR = (u32)readback & 0xFFFFFF;
    D2_BCR = (1u << 16) | 2u;
    D2_CHCR = 0x01000200;
    wait_dma(&D2_CHCR);
    check(30, readback[0], 0x7C007C00);
    check(31, readback[1], 0);
    return (int)guest_failures;
}
