# Entry of C guest programs: the registers the program was started with
# (kept in guest_entry_regs: a0, a1, gp, sp, fp), stack, main, failure
# count, done marker.
        .include "report.inc"
        .section .text.start
        .globl  _start
_start:
        lui     $t0, %hi(guest_entry_regs)
        addiu   $t0, $t0, %lo(guest_entry_regs)
        sw      $a0, 0($t0)
        sw      $a1, 4($t0)
        sw      $gp, 8($t0)
        sw      $sp, 12($t0)
        sw      $fp, 16($t0)
        li      $sp, 0x801FFF00
        move    $s7, $zero
        jal     main
        nop
        move    $s7, $v0
        DONE

        .data
        .globl  guest_entry_regs
        .align  2
guest_entry_regs:
        .word   0, 0, 0, 0, 0
