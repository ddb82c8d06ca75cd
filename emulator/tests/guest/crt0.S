# Entry of C guest programs: stack, main, failure count, done marker.
        .include "report.inc"
        .section .text.start
        .globl  _start
_start:
        li      $sp, 0x801FFF00
        move    $s7, $zero
        jal     main
        nop
        move    $s7, $v0
        DONE
