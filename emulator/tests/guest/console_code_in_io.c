/* Code run from memory and from I/O registers, as the console's run did:
   two instruction words ("jr" back and a nop) are put where the registers
   hold them and called. From RAM, the SPU's voice registers, the DMA
   channel 0 registers and the DMA control registers the code runs and
   returns; from the scratchpad, the MDEC and the interrupt controller the
   fetch raises an instruction bus error (exception code 6).

   RESULTS[i] = 1 when test i passed, in the order of the log: RAM,
   scratchpad, MDEC, interrupt controller, SPU, DMA channel 0, DMA control;
   RESULTS[8 + i] = the number of exceptions the call raised and
   RESULTS[16 + i] their last CAUSE. */
#include "console.h"

#define JR_RA 0x03E00008u
#define JR_A3 0x00E00008u /* fits the 24 bits of a DMA address register */
#define NOP 0u

static u32 code_in_ram[4];

/* Calls `address` with $ra and $a3 both pointing after the call; an
   exception resumes there too. Returns the exceptions it raised. */
static u32 call_at(u32 address) {
    const u32 before = console_exception.count;
    __asm__ volatile(
        ".set push\n"
        ".set noreorder\n"
        "la    $a3, 1f\n"
        "sw    $a3, %1\n"
        "jalr  %0\n"
        "nop\n"
        "1:\n"
        ".set pop\n"
        :
        : "r"(address), "m"(console_exception.resume)
        : "a3", "ra", "memory");
    console_exception.resume = 0;
    return console_exception.count - before;
}

static void record(unsigned test, u32 exceptions, u32 expect_exception) {
    const u32 code = (console_exception.cause >> 2) & 0x1F;
    const u32 passed = expect_exception ? (exceptions == 1 && code == 6) : exceptions == 0;
    RESULTS[test] = passed;
    RESULTS[8 + test] = exceptions;
    RESULTS[16 + test] = exceptions ? console_exception.cause : 0;
}

static u32 uncached(u32 address) { return (address & 0x1FFFFFFFu) | 0xA0000000u; }

int main(void) {
    console_start();
    install_exception_handler();
    I_MASK = 0;

    code_in_ram[0] = JR_RA;
    code_in_ram[1] = NOP;
    record(0, call_at(uncached((u32)code_in_ram)), 0);

    *(volatile u32*)0x1F800000u = JR_RA;
    *(volatile u32*)0x1F800004u = NOP;
    record(1, call_at(0x1F800000u), 1);

    record(2, call_at(0xBF801820u), 1);
    record(3, call_at(0xBF801070u), 1);

    /* Voice 0: volumes, pitch and start address are plain 16-bit registers. */
    IO16(0xC00) = JR_RA & 0xFFFF;
    IO16(0xC02) = JR_RA >> 16;
    IO16(0xC04) = NOP;
    IO16(0xC06) = NOP;
    record(4, call_at(0xBF801C00u), 0);

    IO(0x080) = JR_A3;
    IO(0x084) = NOP;
    record(5, call_at(0xBF801080u), 0);

    const u32 dpcr = DPCR;
    DPCR = JR_RA;
    DICR = NOP;
    record(6, call_at(0xBF8010F0u), 0);
    DPCR = dpcr;
    return 0;
}
