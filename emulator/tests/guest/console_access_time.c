/* Cycles per processor load of 8, 16 and 32 bits from each memory region
   and I/O register, as the console's run measured them: how much longer a
   run of 25 loads of one width from one address, each followed by four
   instructions that do not wait for it, takes than the same run without the
   loads. The load instruction's own cycle counts; the part of its time
   that the following instructions hide does not. A word load of a
   halfword address (SPU control's) is the pair `lwl` + `lwr` there with an
   `addiu` between them, as the console's program read it (a compiler
   reading a word it cannot take to be aligned); both loads count, and the
   `addiu` is in the run without the loads too.

   RESULTS[3 * segment + width] (width 0: 8 bits, 1: 16, 2: 32), in
   hundredths of a cycle. */
#include "console.h"

#define SEGMENTS 17

static const u32 kSegments[SEGMENTS] = {
    0x80000000u, /* RAM */
    0xBFC00000u, /* BIOS */
    0x1F800000u, /* scratchpad */
    0x1F000000u, /* expansion 1 */
    0x1F802000u, /* expansion 2 */
    0x1FA00000u, /* expansion 3 */
    0x1F8010F0u, /* DMA control */
    0x1F801044u, /* controller port status */
    0x1F801054u, /* serial port status */
    0x1F801060u, /* RAM size */
    0x1F801070u, /* interrupt status */
    0x1F801100u, /* timer 0 counter */
    0x1F801800u, /* CD-ROM status */
    0x1F801814u, /* GPU status */
    0x1F801824u, /* MDEC status */
    0x1F801DAAu, /* SPU control */
    0xFFFE0130u, /* cache control */
};

/* Cycles of a run, between two reads of the cycle counter. */
#define TIMED_RUN(body)                                                                          \
    __asm__ volatile(".set push\n.set noreorder\n"                                               \
                     "lw   %0, 0(%2)\n"                                                          \
                     "nop\n"                                                                     \
                     ".rept 25\n" body "nop\nnop\nnop\nnop\n.endr\n"                            \
                     "lw   %1, 0(%2)\n"                                                          \
                     "nop\n"                                                                     \
                     ".set pop\n"                                                                \
                     : "=&r"(before), "=&r"(after)                                               \
                     : "r"(0x1F802F08u), "r"(address)                                            \
                     : "t0", "t1", "memory")

/* Not inlined: the warming run and the measured run are the same code. */
__attribute__((noinline)) static u32 run_of_loads(u32 address, unsigned width) {
    u32 before, after;
    if (width == 0) {
        TIMED_RUN("lbu $t0, 0(%3)\n");
    } else if (width == 1) {
        TIMED_RUN("lhu $t0, 0(%3)\n");
    } else if (address & 3) {
        TIMED_RUN("lwl $t0, 3(%3)\naddiu $t1, $t1, 1\nlwr $t0, 0(%3)\n");
    } else {
        TIMED_RUN("lw $t0, 0(%3)\n");
    }
    return after - before;
}

/* The same run without the loads: for the pair at a halfword address, its
   `addiu` stays, as it is the program's own work, not the loads'. */
__attribute__((noinline)) static u32 run_without_loads(u32 address, unsigned width) {
    u32 before, after;
    if (width == 2 && (address & 3)) {
        TIMED_RUN("addiu $t1, $t1, 1\n");
    } else {
        TIMED_RUN("");
    }
    return after - before;
}

int main(void) {
    console_start();
    for (unsigned s = 0; s < SEGMENTS; ++s) {
        for (unsigned w = 0; w < 3; ++w) {
            const u32 address = kSegments[s];
            /* The first runs fill the instruction cache. */
            run_of_loads(address, w);
            run_without_loads(address, w);
            const u32 without = run_without_loads(address, w);
            RESULTS[3 * s + w] = 4 * (run_of_loads(address, w) - without);
        }
    }
    return 0;
}
