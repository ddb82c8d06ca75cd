/* Plays one looping voice through the reverb: uploads a square-wave ADPCM
   sample to sound RAM by DMA channel 4, reads it back by DMA (each block of
   the read starts with 0xFFFF while the SPU delay register's bits 24-27 are
   clear), sets the reverb work area, keys the voice on with the IRQ address
   on its sample, keys it off after about 6,000 samples and waits while the
   reverb tail sounds. The harness collects the output frames.

   Time is counted by SPUSTAT bit 11, which flips every 256 samples. */
#include "guest.h"

#define SPU_REG(off) (*(volatile unsigned short*)(0x1F801C00 + (off)))
#define VOICE(v, r) SPU_REG(16 * (v) + (r))
#define MAIN_L SPU_REG(0x180)
#define MAIN_R SPU_REG(0x182)
#define REV_OUT_L SPU_REG(0x184)
#define REV_OUT_R SPU_REG(0x186)
#define KON_LO SPU_REG(0x188)
#define KOFF_LO SPU_REG(0x18C)
#define EON_LO SPU_REG(0x198)
#define ENDX_LO SPU_REG(0x19C)
#define REV_BASE SPU_REG(0x1A2)
#define IRQ_ADDR SPU_REG(0x1A4)
#define XFER_ADDR SPU_REG(0x1A6)
#define SPUCNT SPU_REG(0x1AA)
#define XFER_CTRL SPU_REG(0x1AC)
#define SPUSTAT SPU_REG(0x1AE)
#define REVERB(k) SPU_REG(0x1C0 + 2 * (k))

#define D4_MADR (*(volatile u32*)0x1F8010C0)
#define D4_BCR (*(volatile u32*)0x1F8010C4)
#define D4_CHCR (*(volatile u32*)0x1F8010C8)
#define DPCR (*(volatile u32*)0x1F8010F0)
#define I_STAT (*(volatile u32*)0x1F801070)

#define SAMPLE_ADDR 0x1000
#define BLOCKS 16

static u32 sample[BLOCKS * 4];
static u32 readback[BLOCKS * 4];

static const unsigned short reverb_setup[32] = {
    0x033D, 0x0231, 0x7E00, 0x5000, 0xB400, 0xB000, 0x4C00, 0xB000, 0x6000, 0x5400, 0x1ED6,
    0x1A31, 0x1D14, 0x183B, 0x1BC2, 0x16B2, 0x1A32, 0x15EF, 0x15EE, 0x1055, 0x1334, 0x0F2D,
    0x11F6, 0x0C5D, 0x1056, 0x0AE1, 0x0AE0, 0x07A2, 0x0464, 0x0232, 0x8000, 0x8000,
};

static void set_mode(u32 cnt) {
    SPUCNT = (unsigned short)cnt;
    while ((SPUSTAT & 0x3F) != (cnt & 0x3F)) {
    }
}

/* Waits for n flips of the capture-half bit (256 samples each). */
static void wait_flips(u32 n) {
    u32 last = SPUSTAT & 0x800;
    while (n) {
        u32 now = SPUSTAT & 0x800;
        if (now != last) {
            last = now;
            --n;
        }
    }
}

static void dma4(u32* buf, u32 chcr) {
    D4_MADR = (u32)buf & 0xFFFFFF;
    D4_BCR = ((BLOCKS * 4 / 16) << 16) | 16;
    D4_CHCR = chcr;
    while (D4_CHCR & (1u << 24)) {
    }
}

int main(void) {
    u32 b, i, env;
    for (b = 0; b < BLOCKS; ++b) {
        u32 flags = b == 0 ? 4 : b == BLOCKS - 1 ? 3 : 0;
        sample[4 * b] = 0x04u | (flags << 8) | 0x77770000u; /* shift 4, filter 0 */
        sample[4 * b + 1] = 0x77777777u;
        sample[4 * b + 2] = 0x99999977u;
        sample[4 * b + 3] = 0x99999999u;
    }
    DPCR = 8u << 16; /* channel 4 */
    set_mode(0);
    XFER_CTRL = 4;

    /* Upload by DMA write, read back by DMA read. */
    XFER_ADDR = SAMPLE_ADDR / 8;
    set_mode(0x20);
    dma4(sample, 0x01000201);
    check(1, XFER_ADDR, (SAMPLE_ADDR + BLOCKS * 16) / 8);
    set_mode(0);
    XFER_ADDR = SAMPLE_ADDR / 8;
    set_mode(0x30);
    dma4(readback, 0x01000200);
    set_mode(0);
    check(2, readback[0], 0x04040000u | 0xFFFFu);
    check(3, readback[1], sample[0] >> 16 | sample[1] << 16);

    /* Reverb: work area at the top of sound RAM, writes enabled. */
    for (i = 0; i < 32; ++i) {
        REVERB(i) = reverb_setup[i];
    }
    REV_BASE = 0xE128;
    REV_OUT_L = 0x5000;
    REV_OUT_R = 0x5000;
    MAIN_L = 0x3FFF;
    MAIN_R = 0x3FFF;
    EON_LO = 1;

    /* The voice: full attack at once, sustain at the top, instant release. */
    VOICE(0, 0x0) = 0x3FFF;
    VOICE(0, 0x2) = 0x3FFF;
    VOICE(0, 0x4) = 0x1000;
    VOICE(0, 0x6) = SAMPLE_ADDR / 8;
    VOICE(0, 0x8) = 0x000F;
    VOICE(0, 0xA) = 0x0000;
    IRQ_ADDR = (SAMPLE_ADDR + 5 * 16) / 8;
    I_STAT = ~0x200u;
    set_mode(0xC0C0); /* enable, unmute, reverb writes, IRQ */
    ENDX_LO = 0xFFFF;
    KON_LO = 1;
    wait_flips(24);
    env = VOICE(0, 0xC);
    check(4, env, 0x7FFF);
    check(5, ENDX_LO & 1, 1);
    check(6, (I_STAT >> 9) & 1, 1);
    check(7, (SPUSTAT >> 6) & 1, 1);
    set_mode(0xC080); /* IRQ acknowledged */
    check(8, (SPUSTAT >> 6) & 1, 0);

    KOFF_LO = 1;
    wait_flips(1);
    check(9, VOICE(0, 0xC), 0);
    text("voice off, reverb tail");
    wait_flips(8);
    return (int)guest_failures;
}
