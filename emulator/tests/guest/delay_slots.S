# Load and branch delays: the instruction after a load sees the old value, a
# later write cancels a delayed load, LWL/LWR merge with a load in flight,
# branch delay slots run, JAL/JALR/BLTZAL link, multiply/divide results.
        .include "report.inc"
        .section .text.start
        .globl  _start
_start:
        move    $s7, $zero
        la      $s0, data

        # 1: the instruction after LW reads the old register.
        li      $t0, 0x11
        lw      $t0, 0($s0)            # data[0] = 0xCAFEBABE
        addu    $t1, $t0, $zero        # old value
        addu    $t2, $t0, $zero        # loaded value
        CHECK   1, $t1, 0x11
        CHECK   2, $t2, 0xCAFEBABE

        # 3: a write in the delay slot cancels the delayed load.
        lw      $t3, 0($s0)
        ori     $t3, $zero, 5
        nop
        CHECK   3, $t3, 5

        # 4: LWL then LWR back to back assemble an unaligned word.
        li      $t4, 0
        lwl     $t4, 4($s0)            # bytes 1..4 of data: little-endian word at data+1
        lwr     $t4, 1($s0)
        nop
        CHECK   4, $t4, 0x44CAFEBA

        # 5: a taken branch runs its delay slot; the skipped instruction does not run.
        li      $t5, 0
        beq     $zero, $zero, 1f
        addiu   $t5, $t5, 1            # delay slot: runs
        addiu   $t5, $t5, 0x10         # skipped
1:      CHECK   5, $t5, 1

        # 6: a not-taken branch falls through, still running its slot once.
        li      $t5, 0
        bne     $zero, $zero, 2f
        addiu   $t5, $t5, 1
        addiu   $t5, $t5, 0x10
2:      CHECK   6, $t5, 0x11

        # 7: BLTZAL with rs >= 0 still links.
        li      $ra, 0
        bltzal  $zero, 3f
        nop
3:      la      $t6, 3b
        subu    $t7, $ra, $t6          # ra = address of bltzal + 8 = label 3
        CHECK   7, $t7, 0

        # 8: JALR links to the instruction after its delay slot.
        la      $t6, 4f
        jalr    $t7, $t6
        nop
4:      la      $t6, 4b
        subu    $t7, $t7, $t6
        CHECK   8, $t7, 0

        # 9-12: DIV by zero and the overflow case.
        li      $t0, 7
        div     $zero, $t0, $zero
        mflo    $t1
        mfhi    $t2
        CHECK   9, $t1, 0xFFFFFFFF
        CHECK   10, $t2, 7
        li      $t0, 0x80000000
        li      $t3, -1
        div     $zero, $t0, $t3
        mflo    $t1
        mfhi    $t2
        CHECK   11, $t1, 0x80000000
        CHECK   12, $t2, 0

        # 13: MFHI right after DIV waits for the divider (>= 37 cycles in all).
        CYCLES  $s1
        div     $zero, $t0, $t3
        mfhi    $t2
        CYCLES  $s2
        subu    $s2, $s2, $s1
        sltiu   $t4, $s2, 38
        xori    $t4, $t4, 1
        CHECK   13, $t4, 1

        # 14: a load whose result is overwritten by the next instruction is lost.
        li      $t0, 1
        lw      $t0, 0($s0)
        lw      $t0, 8($s0)            # data[2] = 0x12345678; the first load is lost
        nop
        CHECK   14, $t0, 0x12345678

        DONE

        .align 2
data:   .word   0xCAFEBABE, 0x33221144, 0x12345678
