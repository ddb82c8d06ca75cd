# A CPU-bound loop for the benchmark: ALU work, loads, stores and branches
# over a small array, run from cached RAM. It never finishes.
        .set noreorder
        .section .text.start
        .globl  _start
_start:
        li      $t0, 0x800              # enable the instruction cache
        lui     $t1, 0xFFFE
        sw      $t0, 0x0130($t1)
        la      $s0, buffer
        li      $s1, 0
1:      move    $t2, $s0
        li      $t3, 16
2:      lw      $t4, 0($t2)
        addiu   $s1, $s1, 3
        xor     $t4, $t4, $s1
        sll     $t5, $t4, 2
        addu    $t5, $t5, $t4
        srl     $t6, $t5, 3
        sw      $t6, 0($t2)
        addiu   $t3, $t3, -1
        bne     $t3, $zero, 2b
        addiu   $t2, $t2, 4
        andi    $t7, $s1, 0xFF
        beq     $t7, $zero, 3f
        nop
        b       1b
        nop
3:      sb      $t7, 64($s0)
        b       1b
        nop

        .align 4
buffer: .space  80
