/* The game of the Play tests: 320 x 240 at 60 frames a second. Each frame
   clears the screen, draws the frame count as a row of 16 cells along the
   top (bit 15 first; lit = 1) and a 32 x 32 block that pad 1's directions
   move by 2 pixels a frame. The count and the block's place are also kept
   at PLAY_STATE (frame, x, y) for tests that read memory. Holding L1, R1,
   L2 and R2 together runs an instruction the console doesn't have (SPECIAL
   funct 0x01), for tests of a game that faults. */
#include "bios_calls.h"

BIOS_FN(bios_open_event, 0xB0, 0x08)
BIOS_FN(bios_wait_event, 0xB0, 0x0A)
BIOS_FN(bios_enable_event, 0xB0, 0x0C)
BIOS_FN(bios_init_pad, 0xB0, 0x12)
BIOS_FN(bios_start_pad, 0xB0, 0x13)

i32 bios_open_event(u32 event_class, u32 spec, u32 mode, u32 handler);
i32 bios_wait_event(i32 event);
i32 bios_enable_event(i32 event);
i32 bios_init_pad(void* buf1, u32 size1, void* buf2, u32 size2);
i32 bios_start_pad(void);

#define GP0 (*(volatile u32*)0x1F801810)
#define GP1 (*(volatile u32*)0x1F801814)
#define GPUSTAT (*(volatile u32*)0x1F801814)
#define PLAY_STATE ((volatile u32*)0x80100000)

#define WIDTH 320
#define HEIGHT 240
#define BLOCK 32
#define TOP 16 /* the block stays under the counter row */

static unsigned char pad1[34];
static unsigned char pad2[34];

static void critical_section(u32 call) {
    register u32 a0 __asm__("$a0") = call;
    __asm__ volatile("syscall" : "+r"(a0) : : "v0", "v1", "memory");
}

static void gp0(u32 word) {
    while (!(GPUSTAT & (1u << 26))) {
    }
    GP0 = word;
}

static u32 xy(u32 x, u32 y) { return (y << 16) | x; }

/* A flat rectangle; colours are 0xBBGGRR. */
static void rect(u32 colour, u32 x, u32 y, u32 w, u32 h) {
    gp0(0x60000000 | colour);
    gp0(xy(x, y));
    gp0(xy(w, h));
}

/* The held buttons of pad 1, one bit each (set = held), as the wire's
   complement; 0 while no pad answered. */
static u32 held_buttons(void) {
    if (pad1[0] != 0) {
        return 0;
    }
    return ~((u32)pad1[2] | ((u32)pad1[3] << 8)) & 0xFFFF;
}

int main(void) {
    GP1 = 0x00000000;                                   /* reset */
    GP1 = 0x08000001;                                   /* 320 x 240, NTSC, 15 bit */
    GP1 = 0x06000000 | (0xC60 << 12) | 0x260;           /* horizontal range */
    GP1 = 0x07000000 | ((16 + HEIGHT) << 10) | 16;      /* vertical range */
    GP1 = 0x05000000;                                   /* display starts at (0, 0) */
    GP1 = 0x03000000;                                   /* display on */
    gp0(0xE1000400);                                    /* drawing to the shown area */
    gp0(0xE3000000);
    gp0(0xE4000000 | ((HEIGHT - 1) << 10) | (WIDTH - 1));
    gp0(0xE5000000);

    critical_section(1);
    bios_init_pad(pad1, sizeof pad1, pad2, sizeof pad2);
    bios_start_pad();
    const i32 vblank = bios_open_event(0xF2000003, 0x0002, 0x2000, 0);
    bios_enable_event(vblank);
    critical_section(2);

    u32 frame = 0;
    u32 x = (WIDTH - BLOCK) / 2;
    u32 y = (HEIGHT - BLOCK) / 2;
    for (;;) {
        bios_wait_event(vblank);
        ++frame;
        const u32 held = held_buttons();
        if ((held & 0x0F00) == 0x0F00) __asm__ volatile(".word 0x00000001"); /* all four shoulders */
        if ((held & 0x0080) && x >= 2) x -= 2;                      /* left */
        if ((held & 0x0020) && x + BLOCK + 2 <= WIDTH) x += 2;      /* right */
        if ((held & 0x0010) && y >= TOP + 2) y -= 2;                /* up */
        if ((held & 0x0040) && y + BLOCK + 2 <= HEIGHT) y += 2;     /* down */
        PLAY_STATE[0] = frame;
        PLAY_STATE[1] = x;
        PLAY_STATE[2] = y;

        gp0(0x02402010); /* clear to dark blue */
        gp0(xy(0, 0));
        gp0(xy(WIDTH, HEIGHT));
        for (u32 bit = 0; bit < 16; ++bit) {
            const u32 lit = (frame >> (15 - bit)) & 1;
            rect(lit ? 0xFFFFFF : 0x404040, 32 + bit * 16, 2, 14, 10);
        }
        rect(0x00FFFF, x, y, BLOCK, BLOCK); /* yellow */
    }
    return 0;
}
