/* The root counters as the console's run read them: a counter's mode is
   written (which resets it) and the counter is read on a schedule of exact
   cycle delays; or read once a vertical blank later; or polled many times
   in reset-at-target mode to see which values it takes.

   The test leaves the runs at CONDITIONS: the number of runs, then per run
   kRunWords words (struct Run). RESULTS[32 * run + i] holds reading i; a
   target run leaves the count of each value 0-15 and then the mode word.
   After each mode write of a scheduled run the program leaves a marker
   (value id 1) whose cycle the test compares with the run's position. */
#include "console.h"

enum { kScheduled = 0, kAfterVblank = 1, kTargetCounts = 2 };

struct Run {
    u32 kind;
    u32 timer;    /* 0-2 */
    u32 mode;     /* written to the mode register */
    u32 target;   /* written to the target register first */
    u32 display;  /* a GP1 0x08 word, or 0 */
    u32 position; /* scheduled: the mode write's cycle modulo `period` */
    u32 first;    /* scheduled: delay before the first read */
    u32 step;     /* scheduled: delay between reads */
    u32 reads;    /* 1-16 readings, or the number of polls of a target run */
    u32 period;   /* scheduled: 2172 (a line) or 571,236 (a frame) */
    u32 align;    /* scheduled: cycles from the cycle counter's read to the mode
                     write besides the computed wait (the test measures them) */
};
#define RUN_WORDS 11

/* Scratchpad stores cost no time and never wait for RAM refresh. */
#define SCRATCH ((volatile u32*)0x1F800000u)

/* timed_run(run, scratch): waits until the cycle counter modulo `period`
   is `position` at the mode write (given `align`), writes the mode, leaves
   the marker, then reads the counter `reads` times, `first` cycles after
   the write and `step` cycles apart (delays in cycles of the delay
   routine, whose own cost the test folds into them), into
   scratch[0..reads). Every instruction runs from the instruction cache,
   so each costs one cycle.

   delay(a0 >= 4): returns exactly a0 cycles later than delay(0) would,
   were that allowed: a0 / 4 turns of a four-cycle loop, then a0 % 4
   single-cycle instructions. Uses $t0-$t2. */
__asm__(
    "        .set push\n"
    "        .set noreorder\n"
    "        .set noat\n"
    "        .text\n"
    "        .align 4\n"
    "        .globl delay\n"
    "delay:\n"
    "        srl   $t0, $a0, 2\n"
    "        andi  $t1, $a0, 3\n"
    "        sll   $t1, $t1, 2\n"
    "        lui   $t2, %hi(9f)\n"
    "        addiu $t2, $t2, %lo(9f)\n"
    "        subu  $t2, $t2, $t1\n"
    "1:      addiu $t0, $t0, -1\n"
    "        nop\n"
    "        bnez  $t0, 1b\n"
    "        nop\n"
    "        jr    $t2\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "        nop\n"
    "9:      jr    $ra\n"
    "        nop\n"
    "\n"
    "        .globl timed_run\n"
    "timed_run:\n"
    "        lw    $t3, 4($a0)\n"        /* timer */
    "        lw    $t4, 8($a0)\n"        /* mode */
    "        lw    $t5, 20($a0)\n"       /* position */
    "        lw    $t6, 24($a0)\n"       /* first */
    "        lw    $t7, 28($a0)\n"       /* step */
    "        lw    $t8, 32($a0)\n"       /* reads */
    "        lw    $t9, 36($a0)\n"       /* period */
    "        lw    $a0, 40($a0)\n"       /* align */
    "        sll   $t3, $t3, 4\n"
    "        lui   $v1, 0x1F80\n"
    "        addu  $v1, $v1, $t3\n"      /* counter at 0x1100($v1) */
    "        lui   $v0, 0x1F80\n"        /* debug port at 0x2F00($v0) */
    "        lui   $a2, 0x0400\n"
    "        ori   $a2, $a2, 1\n"        /* marker: value, id 1 */
    "        move  $a3, $ra\n"
    /* Reading a counter register waits for queued RAM writes: none is left
       to delay the readings below. A target read changes nothing. */
    "        lhu   $zero, 0x1108($v1)\n"
    /* n = (position - cycle - align) mod period, one period more when below 4 */
    "        lw    $t0, 0x2F08($v0)\n"
    "        nop\n"
    "        divu  $zero, $t0, $t9\n"
    "        mfhi  $t1\n"
    "        addu  $t2, $t5, $t9\n"
    "        addu  $t2, $t2, $t9\n"
    "        subu  $t2, $t2, $t1\n"
    "        subu  $t2, $t2, $a0\n"
    "        divu  $zero, $t2, $t9\n"
    "        mfhi  $a0\n"
    "        sltiu $t1, $a0, 4\n"
    "        subu  $t1, $zero, $t1\n"
    "        and   $t1, $t1, $t9\n"
    "        jal   delay\n"
    "        addu  $a0, $a0, $t1\n"
    "        sw    $t4, 0x1104($v1)\n"   /* the mode write */
    "        sw    $a2, 0x2F00($v0)\n"   /* the marker */
    "        jal   delay\n"
    "        move  $a0, $t6\n"
    "2:      lhu   $t0, 0x1100($v1)\n"
    "        addiu $t8, $t8, -1\n"
    "        sw    $t0, 0($a1)\n"
    "        beqz  $t8, 3f\n"
    "        addiu $a1, $a1, 4\n"
    "        jal   delay\n"
    "        move  $a0, $t7\n"
    "        b     2b\n"
    "        nop\n"
    "3:      jr    $a3\n"
    "        nop\n"
    "\n"
    /* target_counts(counter address, polls, counts): counts[value]++ for
       each of `polls` reads of the counter below 16; a fixed number of
       cycles per poll. */
    "        .globl target_counts\n"
    "target_counts:\n"
    "4:      lhu   $t0, 0($a0)\n"
    "        addiu $a1, $a1, -1\n"
    "        sltiu $t1, $t0, 16\n"
    "        sll   $t0, $t0, 2\n"
    "        andi  $t0, $t0, 0x3C\n"
    "        addu  $t0, $t0, $a2\n"
    "        lw    $t2, 0($t0)\n"
    "        nop\n"
    "        addu  $t2, $t2, $t1\n"
    "        nop\n"                     /* 17 cycles a poll (the read takes 3), */
    "        nop\n"                     /* prime to the 12 values */
    "        nop\n"
    "        nop\n"
    "        bnez  $a1, 4b\n"
    "        sw    $t2, 0($t0)\n"
    "        jr    $ra\n"
    "        nop\n"
    "        .set pop\n");

void delay(u32 cycles);
void timed_run(const volatile u32* run, volatile u32* scratch);
void target_counts(u32 counter, u32 polls, volatile u32* counts);

static u32 timer_register(u32 timer, u32 offset) { return 0x1F801100u + 16 * timer + offset; }

/* Each reading a vertical blank after the mode write: at the blank the
   counter is read and the mode written again at once, so each reading but
   the first spans a whole frame. */
static void after_vblank(const volatile u32* run, volatile u32* out) {
    const u32 timer = run[1];
    volatile u32* counter = (volatile u32*)timer_register(timer, 0);
    volatile u32* mode = (volatile u32*)timer_register(timer, 4);
    I_STAT = ~1u;
    *mode = run[2];
    (void)*mode; /* clears the reached-target and reached-0xFFFF bits */
    for (u32 i = 0; i < run[8]; ++i) {
        while (!(I_STAT & 1)) {
        }
        const u32 value = *counter & 0xFFFF;
        const u32 wrapped = *mode & 0x1000;
        *mode = run[2];
        I_STAT = ~1u;
        /* As the console's program printed it: bit 12 (0xFFFF reached) as a
           seventeenth bit. */
        out[i] = value | (wrapped << 4);
    }
}

int main(void) {
    /* Every way through the delay routine once, so that all of it is in the
       instruction cache before the first run. */
    for (u32 n = 4; n < 8; ++n) {
        delay(n);
    }
    const u32 runs = CONDITIONS[0];
    for (u32 r = 0; r < runs; ++r) {
        const volatile u32* run = &CONDITIONS[1 + RUN_WORDS * r];
        volatile u32* out = &RESULTS[32 * r];
        if (run[4] != 0) {
            GP1 = run[4];
        }
        *(volatile u32*)timer_register(run[1], 8) = run[3];
        if (run[0] == kScheduled) {
            timed_run(run, SCRATCH);
            for (u32 i = 0; i < run[8] && i < 16; ++i) {
                out[i] = SCRATCH[i];
            }
        } else if (run[0] == kAfterVblank) {
            after_vblank(run, out);
        } else {
            for (u32 i = 0; i < 16; ++i) {
                SCRATCH[i] = 0;
            }
            *(volatile u32*)timer_register(run[1], 4) = run[2];
            (void)*(volatile u32*)timer_register(run[1], 4); /* bits 11-12 from earlier runs */
            target_counts(timer_register(run[1], 0), run[8], SCRATCH);
            for (u32 i = 0; i < 16; ++i) {
                out[i] = SCRATCH[i];
            }
            out[16] = *(volatile u32*)timer_register(run[1], 4);
        }
    }
    return 0;
}
