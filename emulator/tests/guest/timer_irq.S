# Interrupts from the root counters and the vertical blank: timer 2 at its
# target in repeat mode raises IRQ 6 again and again, the handler
# acknowledges I_STAT and returns with RFE; a VBlank (IRQ 0) arrives about
# every 571,236 cycles.
        .include "report.inc"
        .section .text.start
        .globl  _start
_start:
        move    $s7, $zero
        la      $t0, vector_stub
        li      $t1, 0x80000080
        lw      $t2, 0($t0)
        lw      $t3, 4($t0)
        sw      $t2, 0($t1)
        sw      $t3, 4($t1)
        la      $s0, irq_data

        lui     $s1, 0x1F80             # I/O base
        sw      $zero, 0x1070($s1)      # acknowledge everything
        li      $t0, 0x1000
        sw      $t0, 0x1128($s1)        # timer 2 target
        li      $t0, 0x0058             # reset at target, IRQ at target, repeat
        sw      $t0, 0x1124($s1)
        li      $t0, 0x41               # I_MASK: VBlank, timer 2
        sw      $t0, 0x1074($s1)
        li      $t0, 0x40000401         # CU2, IEc, IM2
        mtc0    $t0, $12

        # Spin until five timer interrupts and one VBlank were counted (or give up).
        li      $s2, 400000
1:      lw      $t0, 0($s0)
        lw      $t1, 4($s0)
        sltiu   $t0, $t0, 5
        bne     $t0, $zero, 2f
        nop
        bne     $t1, $zero, 3f
        nop
2:      addiu   $s2, $s2, -1
        bne     $s2, $zero, 1b
        nop
3:      mtc0    $zero, $12              # interrupts off
        nop
        lw      $t0, 0($s0)
        lw      $t1, 4($s0)
        sltiu   $t2, $t0, 5
        xori    $t2, $t2, 1
        CHECK   1, $t2, 1
        CHECK   2, $t1, 1
        lw      $t0, 8($s0)             # CAUSE seen by the handler
        nop
        CHECK   3, $t0, 0x400
        lw      $t0, 12($s0)            # I_STAT bits the handler saw, ORed
        nop
        CHECK   4, $t0, 0x41
        DONE

vector_stub:
        j       handler
        nop

# Counts timer 2 interrupts at +0 and VBlanks at +4, keeps CAUSE at +8 and
# ORs I_STAT into +12, acknowledges the lines it saw and returns to EPC.
handler:
        lui     $k1, %hi(irq_data)
        addiu   $k1, $k1, %lo(irq_data)
        mfc0    $k0, $13
        nop
        sw      $k0, 8($k1)
        lui     $k0, 0x1F80
        lw      $k0, 0x1070($k0)
        nop
        andi    $k0, $k0, 0x41
        sw      $k0, 16($k1)            # lines this time
        lw      $k0, 12($k1)
        nop
        sw      $k0, 20($k1)
        lw      $k0, 16($k1)
        lw      $k1, 20($k1)
        nop
        or      $k1, $k1, $k0
        lui     $k0, %hi(irq_data)
        addiu   $k0, $k0, %lo(irq_data)
        sw      $k1, 12($k0)
        lw      $k1, 16($k0)
        nop
        andi    $k1, $k1, 0x40
        beq     $k1, $zero, 1f
        nop
        lw      $k1, 0($k0)
        nop
        addiu   $k1, $k1, 1
        sw      $k1, 0($k0)
1:      lw      $k1, 16($k0)
        nop
        andi    $k1, $k1, 0x01
        beq     $k1, $zero, 2f
        nop
        lw      $k1, 4($k0)
        nop
        addiu   $k1, $k1, 1
        sw      $k1, 4($k0)
2:      lw      $k1, 16($k0)            # acknowledge: write 0 to the seen bits
        nop
        nor     $k1, $k1, $zero
        lui     $k0, 0x1F80
        sw      $k1, 0x1070($k0)
        mfc0    $k0, $14
        nop
        jr      $k0
        rfe

        .align 2
irq_data:
        .word   0, 0, 0, 0, 0, 0
