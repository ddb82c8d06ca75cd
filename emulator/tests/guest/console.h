/* Shared by the guest programs that repeat the console's recorded runs:
   accesses of an exact width (the compiler may not merge or split them), an
   exception handler that records the exception and resumes, the cycle
   counter, and the I/O registers they touch. */
#ifndef CONSOLE_H
#define CONSOLE_H

#include "guest.h"

typedef unsigned short u16;
typedef unsigned char u8;

/* Where the programs leave their results for the test to read, and where
   the test leaves the conditions of the runs it asks for. */
#define RESULTS ((volatile u32*)0x80180000u)
#define CONDITIONS ((const volatile u32*)0x80170000u)

#define IO(offset) (*(volatile u32*)(0x1F801000u + (offset)))
#define IO16(offset) (*(volatile u16*)(0x1F801000u + (offset)))
#define I_STAT IO(0x070)
#define I_MASK IO(0x074)
#define DPCR IO(0x0F0)
#define DICR IO(0x0F4)
#define GP0 IO(0x810)
#define GP1 IO(0x814)
#define GPUSTAT IO(0x814)

/* What the handler saw last; `resume` (0 = the faulting instruction + 4) is
   where it returns to, and is cleared as it is used. */
struct ExceptionRecord {
    u32 count;
    u32 cause;
    u32 epc;
    u32 badvaddr;
    u32 resume;
};
extern volatile struct ExceptionRecord console_exception;
volatile struct ExceptionRecord console_exception;

/* The handler uses only $k0 and $k1. A fault in a branch delay slot would
   resume after the branch, so the programs never fault there. */
__asm__(
    "        .set push\n"
    "        .set noreorder\n"
    "        .set noat\n"
    "        .text\n"
    "        .globl console_exception_handler\n"
    "console_exception_handler:\n"
    "        lui   $k0, %hi(console_exception)\n"
    "        addiu $k0, $k0, %lo(console_exception)\n"
    "        mfc0  $k1, $13\n"
    "        nop\n"
    "        sw    $k1, 4($k0)\n"
    "        mfc0  $k1, $14\n"
    "        nop\n"
    "        sw    $k1, 8($k0)\n"
    "        mfc0  $k1, $8\n"
    "        nop\n"
    "        sw    $k1, 12($k0)\n"
    "        lw    $k1, 0($k0)\n"
    "        nop\n"
    "        addiu $k1, $k1, 1\n"
    "        sw    $k1, 0($k0)\n"
    "        lw    $k1, 16($k0)\n"
    "        nop\n"
    "        bnez  $k1, 1f\n"
    "        nop\n"
    "        mfc0  $k1, $14\n"
    "        nop\n"
    "        addiu $k1, $k1, 4\n"
    "1:      sw    $zero, 16($k0)\n"
    "        jr    $k1\n"
    "        rfe\n"
    "        .set pop\n");

void console_exception_handler(void);

/* "lui k0, hi; ori k0, lo; jr k0; nop" at the general exception vector. */
static inline void install_exception_handler(void) {
    volatile u32* vector = (volatile u32*)0x80000080u;
    const u32 handler = (u32)console_exception_handler;
    vector[0] = 0x3C1A0000u | (handler >> 16);
    vector[1] = 0x375A0000u | (handler & 0xFFFFu);
    vector[2] = 0x03400008u;
    vector[3] = 0;
}

/* What the program found at its start: DICR and I_STAT. */
#define START_STATE ((volatile u32*)0x8016FFF0u)

/* Keeps DICR and I_STAT as the program found them, then acknowledges the
   DMA flags a disc boot leaves set (channels 2 and 3), as the console's
   programs do at their start: until then no DMA completion raises an
   interrupt and every DICR write keeps the flags. */
static inline void console_start(void) {
    const u32 dicr = DICR;
    START_STATE[0] = dicr;
    START_STATE[1] = I_STAT;
    DICR = dicr & 0x7F000000u;
}

/* Loads and stores of exactly one instruction each. */
static inline u32 load32(u32 a) {
    u32 v;
    __asm__ volatile(".set push\n.set noreorder\nlw %0, 0(%1)\nnop\n.set pop" : "=r"(v) : "r"(a) : "memory");
    return v;
}
static inline u32 load16(u32 a) {
    u32 v;
    __asm__ volatile(".set push\n.set noreorder\nlhu %0, 0(%1)\nnop\n.set pop" : "=r"(v) : "r"(a) : "memory");
    return v;
}
static inline u32 load8(u32 a) {
    u32 v;
    __asm__ volatile(".set push\n.set noreorder\nlbu %0, 0(%1)\nnop\n.set pop" : "=r"(v) : "r"(a) : "memory");
    return v;
}
/* A word at any address: LWR and LWL, as the compiler reads an unaligned
   word. */
static inline u32 load32_unaligned(u32 a) {
    u32 v = 0;
    __asm__ volatile(".set push\n.set noreorder\nlwr %0, 0(%1)\nlwl %0, 3(%1)\nnop\n.set pop"
                     : "+r"(v)
                     : "r"(a)
                     : "memory");
    return v;
}
static inline void store32(u32 a, u32 v) { __asm__ volatile("sw %0, 0(%1)" : : "r"(v), "r"(a) : "memory"); }
static inline void store16(u32 a, u32 v) { __asm__ volatile("sh %0, 0(%1)" : : "r"(v), "r"(a) : "memory"); }
static inline void store8(u32 a, u32 v) { __asm__ volatile("sb %0, 0(%1)" : : "r"(v), "r"(a) : "memory"); }

/* Cycles by the debug port (its read costs the same every time). */
static inline u32 cycles(void) { return PORT_CYCLES; }

/* Waits for the next vertical blank (I_STAT bit 0) and acknowledges it. */
static inline void wait_vblank(void) {
    I_STAT = ~1u;
    while (!(I_STAT & 1)) {
    }
    I_STAT = ~1u;
}

#endif
