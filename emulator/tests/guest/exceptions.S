# Exceptions and RFE: SYSCALL, BREAK, overflow, address errors and
# coprocessor-unusable enter the vector with the right CAUSE, EPC and
# BADVADDR; RFE restores SR; a SYSCALL in a delay slot sets BD and points EPC
# at the branch.
        .include "report.inc"
        .section .text.start
        .globl  _start
_start:
        move    $s7, $zero
        # Install "j handler; nop" at the exception vector.
        la      $t0, vector_stub
        li      $t1, 0x80000080
        lw      $t2, 0($t0)
        lw      $t3, 4($t0)
        sw      $t2, 0($t1)
        sw      $t3, 4($t1)
        la      $s0, exc_data
        li      $s1, 0x40000401         # CU2, interrupts enabled (none unmasked)
        mtc0    $s1, $12

        # 1-4: SYSCALL
sys1:   syscall
        lw      $t0, 0($s0)
        lw      $t1, 4($s0)
        la      $t2, sys1
        subu    $t1, $t1, $t2
        CHECK   1, $t0, 0x20
        CHECK   2, $t1, 0
        lw      $t0, 12($s0)
        mfc0    $t1, $12
        nop
        CHECK   3, $t0, 0x40000404      # kernel mode, interrupts off inside the handler
        CHECK   4, $t1, 0x40000401      # RFE restored the pair

        # 5: BREAK
        break   0x12
        lw      $t0, 0($s0)
        nop
        CHECK   5, $t0, 0x24

        # 6-7: ADD overflow leaves rd unchanged
        li      $t3, 0x7FFFFFFF
        li      $t4, 1
        li      $t5, 0x5A
        add     $t5, $t3, $t4
        lw      $t0, 0($s0)
        nop
        CHECK   6, $t0, 0x30
        CHECK   7, $t5, 0x5A

        # 8-9: misaligned LW
        la      $t3, exc_data
        addiu   $t3, $t3, 2
        lw      $t6, 0($t3)
        lw      $t0, 0($s0)
        lw      $t1, 8($s0)
        nop
        subu    $t1, $t1, $t3
        CHECK   8, $t0, 0x10
        CHECK   9, $t1, 0

        # 10: misaligned SH
        sh      $t6, 1($t3)
        lw      $t0, 0($s0)
        nop
        CHECK   10, $t0, 0x14

        # 11: COP2 with CU2 clear
        li      $t1, 0x00000401
        mtc0    $t1, $12
        nop
        mfc2    $t2, $0
        mtc0    $s1, $12
        lw      $t0, 0($s0)
        nop
        CHECK   11, $t0, 0x2000002C

        # 12-13: SYSCALL in the delay slot of JR: BD set, EPC at the JR
        la      $t1, after_jr
        sw      $t1, 20($s0)            # the handler resumes there
jr1:    jr      $t1
        syscall
        nop
after_jr:
        lw      $t0, 0($s0)
        lw      $t1, 4($s0)
        la      $t2, jr1
        subu    $t1, $t1, $t2
        CHECK   12, $t0, 0x80000020
        CHECK   13, $t1, 0

        # 14: exceptions counted
        lw      $t0, 16($s0)
        nop
        CHECK   14, $t0, 7
        DONE

vector_stub:
        j       handler
        nop

# Records CAUSE, EPC, BADVADDR, SR and a count; resumes at the word at +20
# when set (clearing it), else after the faulting instruction.
handler:
        mfc0    $k0, $13
        lui     $k1, %hi(exc_data)
        addiu   $k1, $k1, %lo(exc_data)
        sw      $k0, 0($k1)
        mfc0    $k0, $14
        nop
        sw      $k0, 4($k1)
        mfc0    $k0, $8
        nop
        sw      $k0, 8($k1)
        mfc0    $k0, $12
        nop
        sw      $k0, 12($k1)
        lw      $k0, 16($k1)
        nop
        addiu   $k0, $k0, 1
        sw      $k0, 16($k1)
        lw      $k0, 20($k1)
        nop
        bne     $k0, $zero, 1f
        sw      $zero, 20($k1)
        mfc0    $k0, $14
        nop
        addiu   $k0, $k0, 4
1:      jr      $k0
        rfe

        .align 2
exc_data:
        .word   0, 0, 0, 0, 0, 0
