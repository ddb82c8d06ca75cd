# A game as the player's host mode sees it: each video frame one tick of the
# capture's routines (from capture_ticks.S), then a frame drawn the way the
# game draws: the ordering table cleared, four polygons added to it, the
# drawing environment put (with its background fill) and the table sent to
# the GPU by DMA from Dbg_DrawOTag; then a wait for the vertical blank. The
# drawing and display areas are both at (0, 0), 320 x 240, so no frame
# changes the page. The chunk routine is entered with its packet buffer
# (0x80120000, a second argument the takeover reads as the world's packets)
# apart from this program's own packets, which the 2D layer draws.
# Assembled with TW_FIELD_FRAMES, the ticks are field_ticks.S's and the
# frames hold the background fill alone: the native 3D draws the field.
        .set noreorder
        .set noat

#ifdef TW_FIELD_FRAMES
#include "field_ticks.S"
#else
#define TW_GUEST_OWN_MAIN
#include "capture_ticks.S"
#endif

#define OT_WORDS 3072
#define GP0 0x1810
#define GP1 0x1814

        .section .main, "ax"
        .globl main
main:
        lui     $sp, 0x801F
        ori     $sp, $sp, 0xFF00
        jal     gpu_setup
        nop
#ifdef TW_FIELD_FRAMES
        jal     field_setup
        nop
        la      $t0, SCENE + 0x148      # the ticks to run
        lw      $s7, 0($t0)
#else
        move    $s7, $zero              # ticks for ever (as good as)
#endif
        j       tick
        lui     $a1, 0x0012             # the chunk's packet buffer, below
        .org    0x100
tick:                                   # 0x80177E48: the call of the task runner
        jal     0x8017B600
        nop
        jal     0x80199AEC              # 0x80177E50: the load queue
        nop
        jal     draw_frame
        nop
        jal     wait_vblank
        nop
        addiu   $s7, $s7, -1
        bnez    $s7, tick
        lui     $a1, 0x0012             # the chunk's packet buffer, below
idle:                                   # the ticks run: frames without them
        jal     wait_vblank
        nop
        b       idle
        nop

        .section .frame, "ax"
# The display: on, 320 x 240 from VRAM (0, 0); GPU DMA from the CPU.
gpu_setup:
        lui     $t0, 0x1F80
        sw      $zero, GP1($t0)         # reset
        li      $t1, 0x04000002         # DMA: CPU to GP0
        sw      $t1, GP1($t0)
        li      $t1, 0x05000000         # display start (0, 0)
        sw      $t1, GP1($t0)
        li      $t1, 0x06C60260         # horizontal range
        sw      $t1, GP1($t0)
        li      $t1, 0x07040010         # vertical range, lines 16 to 256
        sw      $t1, GP1($t0)
        li      $t1, 0x08000001         # 320 x 240, NTSC, 15-bit
        sw      $t1, GP1($t0)
        li      $t1, 0x03000000         # display on
        sw      $t1, GP1($t0)
        lw      $t1, 0x10F0($t0)        # DPCR: channel 2 on
        nop
        ori     $t1, $t1, 0x0800
        sw      $t1, 0x10F0($t0)
        jr      $ra
        nop

# Waits for the vertical blank's interrupt flag and acknowledges it.
wait_vblank:
        lui     $t0, 0x1F80
1:      lw      $t1, 0x1070($t0)
        nop
        andi    $t1, $t1, 1
        beqz    $t1, 1b
        nop
        li      $t1, -2
        sw      $t1, 0x1070($t0)
        jr      $ra
        nop

# AddPrim: a1 = packet, a2 = its words, a0 = the table entry.
add_prim:
        lw      $t0, 0($a0)
        sll     $t1, $a2, 24
        sll     $t0, $t0, 8
        srl     $t0, $t0, 8
        or      $t0, $t0, $t1
        sw      $t0, 0($a1)
        sll     $t0, $a1, 8
        srl     $t0, $t0, 8
        jr      $ra
        sw      $t0, 0($a0)

draw_frame:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        # ClearOTagR: entry 0 ends the list, every other links to the one before.
        la      $t0, ordering_table
        li      $t1, 0x00FFFFFF
        sw      $t1, 0($t0)
        li      $t2, OT_WORDS - 1
1:      sll     $t1, $t0, 8
        srl     $t1, $t1, 8
        sw      $t1, 4($t0)
        addiu   $t2, $t2, -1
        bnez    $t2, 1b
        addiu   $t0, $t0, 4
#ifndef TW_FIELD_FRAMES
        # The polygons, far to near.
        la      $a0, ordering_table + 4 * 2000
        la      $a1, flat_quad
        jal     add_prim
        li      $a2, 5
        la      $a0, ordering_table + 4 * 1000
        la      $a1, flat_triangle
        jal     add_prim
        li      $a2, 4
        la      $a0, ordering_table + 4 * 1000
        la      $a1, shaded_triangle
        jal     add_prim
        li      $a2, 6
        la      $a0, ordering_table + 4 * 10
        la      $a1, blended_quad
        jal     add_prim
        li      $a2, 5
#endif
        la      $a0, draw_env
        jal     0x801A4D18              # Dbg_PutDrawEnv
        nop
        la      $a0, ordering_table + 4 * (OT_WORDS - 1)
        jal     0x801A4CA8              # Dbg_DrawOTag
        nop
        lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32

        .section .drawenv, "ax"
# Dbg_PutDrawEnv(a0 = DRAWENV): the drawing area, offset and mode, then the
# background fill over the area when the environment asks for it.
put_draw_env:
        lui     $t9, 0x1F80
        lh      $t0, 0($a0)             # clip x, y, w, h
        lh      $t1, 2($a0)
        lh      $t2, 4($a0)
        lh      $t3, 6($a0)
        sll     $t4, $t1, 10
        or      $t4, $t4, $t0
        lui     $t5, 0xE300
        or      $t5, $t5, $t4
        sw      $t5, GP0($t9)
        addu    $t5, $t0, $t2
        addiu   $t5, $t5, -1
        addu    $t6, $t1, $t3
        addiu   $t6, $t6, -1
        sll     $t6, $t6, 10
        or      $t5, $t5, $t6
        lui     $t6, 0xE400
        or      $t5, $t5, $t6
        sw      $t5, GP0($t9)
        lh      $t5, 8($a0)             # offset x, y
        lh      $t6, 10($a0)
        andi    $t5, $t5, 0x7FF
        andi    $t6, $t6, 0x7FF
        sll     $t6, $t6, 11
        or      $t5, $t5, $t6
        lui     $t6, 0xE500
        or      $t5, $t5, $t6
        sw      $t5, GP0($t9)
        lhu     $t5, 20($a0)            # tpage, dither, draw to the display
        lbu     $t6, 22($a0)
        lbu     $t7, 23($a0)
        sll     $t6, $t6, 9
        sll     $t7, $t7, 10
        or      $t5, $t5, $t6
        or      $t5, $t5, $t7
        lui     $t6, 0xE100
        or      $t5, $t5, $t6
        sw      $t5, GP0($t9)
        lbu     $t5, 24($a0)            # isbg
        nop
        beqz    $t5, 2f
        nop
        lbu     $t5, 25($a0)            # the fill's colour, BGR
        lbu     $t6, 26($a0)
        lbu     $t7, 27($a0)
        sll     $t6, $t6, 8
        sll     $t7, $t7, 16
        or      $t5, $t5, $t6
        or      $t5, $t5, $t7
        lui     $t6, 0x0200
        or      $t5, $t5, $t6
        sw      $t5, GP0($t9)
        sll     $t5, $t1, 16
        or      $t5, $t5, $t0
        sw      $t5, GP0($t9)
        sll     $t5, $t3, 16
        or      $t5, $t5, $t2
        sw      $t5, GP0($t9)
2:      jr      $ra
        nop

        .section .drawotag, "ax"
# Dbg_DrawOTag(a0 = the table's last entry): the list sent by DMA channel 2,
# waited for to its end.
draw_otag:
        lui     $t9, 0x1F80
1:      lw      $t0, 0x10A8($t9)        # the channel idle first
        nop
        srl     $t0, $t0, 24
        andi    $t0, $t0, 1
        bnez    $t0, 1b
        nop
        sw      $a0, 0x10A0($t9)
        sw      $zero, 0x10A4($t9)
        li      $t0, 0x01000401         # linked list, from RAM, start
        sw      $t0, 0x10A8($t9)
2:      lw      $t0, 0x10A8($t9)
        nop
        srl     $t0, $t0, 24
        andi    $t0, $t0, 1
        bnez    $t0, 2b
        nop
        jr      $ra
        nop

        .section .moveimage, "ax"
move_image:                             # MoveImage: not called here
        jr      $ra
        nop

        .section .rottrans, "ax"
rot_trans_pers:                         # RotTransPers, RotTransPers4, RotAverage4
        jr      $ra
        nop
        .org    0xF0
rot_trans_pers4:
        jr      $ra
        nop
        .org    0x170
rot_average4:
        jr      $ra
        nop

        .section .arena, "ax"
lit_arena:                              # the lit arena, its first word the guard's
        .word   0x18E0017E
        nop
        jr      $ra
        nop

        .section .frozen, "ax"
frozen_frame:                           # the frozen frame: not called here
        jr      $ra
        nop

        .section .framedata, "aw"
        .balign 4
draw_env:                               # DRAWENV
        .hword  0, 0, 320, 240          # clip
        .hword  0, 0                    # offset
        .hword  0, 0, 0, 0              # texture window
        .hword  0                       # tpage
        .byte   0, 1                    # dither off, draw to the display
        .byte   1, 24, 40, 88           # isbg and its colour
        .space  64                      # DR_ENV
flat_quad:
        .word   0, 0x28205080           # flat quad
        .hword  20, 30, 180, 30, 20, 150, 180, 150
flat_triangle:
        .word   0, 0x2030C0F0
        .hword  200, 40, 300, 60, 230, 200
shaded_triangle:
        .word   0, 0x30FF2020
        .hword  60, 120
        .word   0x0020FF20
        .hword  160, 220
        .word   0x002020FF
        .hword  10, 230
blended_quad:                           # semi-transparent, the average of back and front
        .word   0, 0x2AF0F0F0
        .hword  100, 60, 260, 60, 100, 110, 260, 110
        .balign 4
ordering_table:
        .space  4 * OT_WORDS
