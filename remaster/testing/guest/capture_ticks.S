# A game main loop in miniature: three ticks, each a call of the task runner
# (which draws a chunk with one object mesh, an NPC with one model part, the
# torch flames, a VRAM move and a sky cell) followed by the load-queue call.
# Every routine starts with the word the capture's guard expects. A program
# that defines TW_GUEST_OWN_MAIN brings its own main loop and calls these.
        .set noreorder
        .set noat

#ifndef TW_GUEST_OWN_MAIN
        .section .main, "ax"
        .globl main
main:
        lui     $sp, 0x801F
        ori     $sp, $sp, 0xFF00
        li      $s0, 3
        j       tick
        nop
        .org    0x100
tick:                                   # 0x80177E48: the call of the task runner
        jal     exec_task_tree
        nop
        jal     process_load_queue      # 0x80177E50
        nop
        addiu   $s0, $s0, -1
        bnez    $s0, tick
        nop
spin:
        b       spin
        nop
#endif

        .section .exec, "ax"
exec_task_tree:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        lui     $a0, 0x8001             # chunk slot 0
        jal     chunk_draw_objects
        nop
        lui     $a0, 0x8014
        ori     $a0, $a0, 0x6700        # the NPC's record
        li      $a1, 5                  # its id
        lui     $a2, 0x0017             # its model, not yet in KSEG0 form
        jal     npc_draw_if_visible
        nop
        jal     draw_torch_flames
        nop
        lui     $a1, 0x8012             # the source RECT
        li      $a2, 0x300
        li      $a3, 0x100
        jal     set_draw_move
        nop
        lui     $a0, 0x8019             # a sky group no cell lists
        lui     $a1, 0x8019
        ori     $a1, $a1, 0x1000
        jal     sky_cell
        nop
        lw      $ra, 28($sp)
        nop                             # the load's delay slot
        jr      $ra
        addiu   $sp, $sp, 32

        .section .move, "ax"
set_draw_move:
        jr      $ra
        nop

        .section .sky, "ax"
sky_cell:
        addiu   $sp, $sp, -40           # 0x27BDFFD8
        jr      $ra
        addiu   $sp, $sp, 40

        .section .chunk, "ax"
chunk_draw_objects:
        addiu   $sp, $sp, -32           # 0x27BDFFE0
        sw      $ra, 28($sp)
        lui     $a3, 0x8000
        ori     $a3, $a3, 0x2000        # where the mesh routine's first store lands
        addiu   $a0, $a0, 0x200         # the geometry group
        lui     $a1, 0x0012
        jal     chunk_draw_object_mesh
        nop
        lw      $ra, 28($sp)
        nop                             # the load's delay slot
        jr      $ra
        addiu   $sp, $sp, 32

        .section .npc, "ax"
npc_draw_if_visible:
        addiu   $sp, $sp, -72           # 0x27BDFFB8
        sw      $ra, 68($sp)
        lui     $a0, 0x8015             # the part record
        jal     model_draw_parts
        nop
        lw      $ra, 68($sp)
        nop                             # the load's delay slot
        jr      $ra
        addiu   $sp, $sp, 72

#include "leaf_routines.S"
