/* What a root counter's read costs, measured the way the console's timers
   program measured its counters, as a compiler with filled delay slots
   builds it:

   - span: a halfword read of the counter, a call to a delay routine whose
     loop runs cycles / 4 turns of four instructions, the address made
     again after the call, a second halfword read; the difference of the
     two readings. 1,010 instructions lie between the two loads at 1,000
     cycles; the third and fourth after the first are plain arithmetic, the
     fifth a store.
   - turns: the console's program's loop, 123 instructions a turn: a call
     of its delay routine for 100 cycles (`jal` with its slot, then 103
     instructions: 25 turns of four and three more), two calls of its
     halfword reader (`jal` with its slot, then `lhu; jr; andi`), the first
     of the counter, the second of the mode register, whose value is then
     tested, the store of the reading (to the scratchpad) and the branch
     back; the readings of consecutive turns.

   Every timer runs from the system clock (mode 0); the turns also run on
   timer 2 in synchronisation mode 1, which counts freely. All code runs
   from the instruction cache.

   RESULTS[0..5]: span of timer 0, 1, 2 at 1,000 cycles, then at 5,000;
   RESULTS[8 + 16 k .. 8 + 16 k + 15]: 16 readings of turn run k (timer 0,
   1, 2 in mode 0, then timer 2 in mode 0x0003). */
#include "console.h"

__asm__(
    "        .set push\n"
    "        .set noreorder\n"
    "        .set noat\n"
    "        .text\n"
    "        .align 4\n"
    /* delay: $t0 turns of four instructions; counts its calls in $t1 and
       keeps the count and its cycles at 0($a2) and 4($a2) (the
       scratchpad, where a store costs nothing). */
    "timer_delay:\n"
    "        addiu $t1, $t1, 1\n"
    "        sll   $t2, $t0, 2\n"
    "        sw    $t1, 0($a2)\n"
    "        sw    $t2, 4($a2)\n"
    "1:      addiu $t0, $t0, -1\n"
    "        nop\n"
    "        bnez  $t0, 1b\n"
    "        nop\n"
    "        jr    $ra\n"
    "        nop\n"
    "\n"
    /* timer_span(timer offset 16 t, cycles, scratch) */
    "        .globl timer_span\n"
    "timer_span:\n"
    "        move  $t5, $ra\n"
    "        move  $t8, $a0\n"
    "        lui   $t6, 0x1F80\n"
    "        addu  $t6, $t6, $t8\n"
    "        lhu   $t3, 0x1100($t6)\n"
    "        jal   timer_delay\n"
    "        srl   $t0, $a1, 2\n"
    "        lui   $t6, 0x1F80\n"
    "        addu  $t6, $t6, $t8\n"
    "        lhu   $t4, 0x1100($t6)\n"
    "        move  $ra, $t5\n"
    "        subu  $v0, $t4, $t3\n"
    "        jr    $ra\n"
    "        andi  $v0, $v0, 0xFFFF\n"
    "\n"
    /* read16(address): the halfword there, as the console's program reads
       a register. */
    "timer_read16:\n"
    "        lhu   $v0, 0($a0)\n"
    "        jr    $ra\n"
    "        andi  $v0, $v0, 0xFFFF\n"
    "\n"
    /* The console's program's delay (a multiple of 4 cycles): 3 + cycles
       instructions. Uses $t0. */
    "timer_console_delay:\n"
    "        srl   $t0, $a0, 2\n"
    "5:      addiu $t0, $t0, -1\n"
    "        nop\n"
    "        bnez  $t0, 5b\n"
    "        nop\n"
    "        jr    $ra\n"
    "        nop\n"
    "\n"
    /* timer_turns(timer offset 16 t, out, scratch, turns) */
    "        .globl timer_turns\n"
    "timer_turns:\n"
    "        move  $t5, $ra\n"
    "        lui   $t6, 0x1F80\n"
    "        addu  $t6, $t6, $a0\n"
    "        addiu $t6, $t6, 0x1100\n"   /* the counter */
    "        addiu $t7, $t6, 4\n"        /* its mode register */
    "        move  $t8, $zero\n"
    "        move  $t9, $a1\n"
    "2:      jal   timer_console_delay\n"
    "        li    $a0, 100\n"
    "        jal   timer_read16\n"
    "        move  $a0, $t6\n"
    "        move  $a0, $t7\n"
    "        jal   timer_read16\n"
    "        move  $t3, $v0\n"
    "        andi  $v0, $v0, 0x1800\n"
    "        bnez  $v0, 3f\n"
    "        addiu $t8, $t8, 1\n"
    "4:      sw    $t3, 0($t9)\n"
    "        sltu  $at, $t8, $a3\n"
    "        bnez  $at, 2b\n"
    "        addiu $t9, $t9, 4\n"
    "        jr    $t5\n"
    "        nop\n"
    "3:      b     4b\n"
    "        sw    $v0, 8($a2)\n"
    "        .set pop\n");

u32 timer_span(u32 offset, u32 cycles, volatile u32* scratch);
void timer_turns(u32 offset, volatile u32* out, volatile u32* scratch, u32 turns);

/* Scratchpad stores cost no time and never wait for RAM refresh. */
#define SCRATCH ((volatile u32*)0x1F800000u)
#define READINGS (SCRATCH + 16)

static void set_mode(u32 timer, u32 mode) { IO(0x104 + 16 * timer) = mode; }

int main(void) {
    /* Every routine once first, so all of it is in the instruction cache. */
    set_mode(2, 0);
    (void)timer_span(32, 100, SCRATCH);
    timer_turns(32, READINGS, SCRATCH, 2);
    for (u32 d = 0; d < 2; ++d) {
        for (u32 t = 0; t < 3; ++t) {
            set_mode(t, 0);
            RESULTS[3 * d + t] = timer_span(16 * t, d == 0 ? 1000 : 5000, SCRATCH);
        }
    }
    static const u32 kTurnRuns[4][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 0x0003}};
    for (u32 k = 0; k < 4; ++k) {
        set_mode(kTurnRuns[k][0], kTurnRuns[k][1]);
        timer_turns(16 * kTurnRuns[k][0], READINGS, SCRATCH, 16);
        for (u32 i = 0; i < 16; ++i) {
            RESULTS[8 + 16 * k + i] = READINGS[i];
        }
    }
    return 0;
}
