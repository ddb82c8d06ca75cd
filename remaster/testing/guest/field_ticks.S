# A field tick as the game runs it, over the game memory the field disc's
# executable holds (testing/field_scene.cpp writes it): the task runner draws
# chunk 12 from slot 0, group by group, with the camera's transform; two
# NPCs through the NPC routine; the Knight through the event routine, part
# by part; and the torch's flames. Each draw loads its transform into the
# GTE and its placement into the scratchpad first, as the game does.
# Included by host_frames.S, whose main loop runs the scene block's count of
# ticks (kFieldTicks), each followed by a frame, then only waits for the
# vertical blank.
        .set noreorder
        .set noat

#define SCENE 0x80110000

        .section .field, "ax"
# load_gte(a0 = a MATRIX): its rotation and translation into GTE control
# registers 0 to 7.
load_gte:
        lw      $t0, 0($a0)
        lw      $t1, 4($a0)
        lw      $t2, 8($a0)
        lw      $t3, 12($a0)
        ctc2    $t0, $0
        ctc2    $t1, $1
        ctc2    $t2, $2
        ctc2    $t3, $3
        lw      $t0, 16($a0)
        lw      $t1, 20($a0)
        lw      $t2, 24($a0)
        lw      $t3, 28($a0)
        ctc2    $t0, $4
        ctc2    $t1, $5
        ctc2    $t2, $6
        ctc2    $t3, $7
        jr      $ra
        nop

# copy_matrix(a0 = from, a1 = to): 32 bytes, a word at a time.
copy_matrix:
        li      $t1, 8
1:      lw      $t0, 0($a0)
        addiu   $a0, $a0, 4
        sw      $t0, 0($a1)
        addiu   $t1, $t1, -1
        bnez    $t1, 1b
        addiu   $a1, $a1, 4
        jr      $ra
        nop

# The GTE on, the scratchpad's field words (a 320-wide display, the area,
# the camera chunk's state), the camera and the projection.
field_setup:
        addiu   $sp, $sp, -16
        sw      $ra, 12($sp)
        mfc0    $t0, $12                # the GTE usable
        lui     $t1, 0x4000
        or      $t0, $t0, $t1
        mtc0    $t0, $12
        lui     $t9, 0x1F80
        sb      $zero, 0x4C($t9)
        sb      $zero, 0x43($t9)
        la      $t8, SCENE
        lw      $t0, 0x14C($t8)         # the area
        sw      $zero, 0xEC($t9)
        sw      $t0, 0xE8($t9)
        lw      $t0, 0x20($t8)          # OFX, OFY, H
        lw      $t1, 0x24($t8)
        lw      $t2, 0x28($t8)
        ctc2    $t0, $24
        ctc2    $t1, $25
        ctc2    $t2, $26
        move    $a0, $t8                # the camera at 0x1F800098
        lui     $a1, 0x1F80
        jal     copy_matrix
        ori     $a1, $a1, 0x98
        lw      $ra, 12($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 16

        .section .exec, "ax"
exec_task_tree:
        addiu   $sp, $sp, -32
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        sw      $s1, 20($sp)
        la      $a0, SCENE              # the chunk at the world's origin: the camera's own transform
        jal     load_gte
        nop
        jal     chunk_draw_objects
        lui     $a0, 0x8001             # chunk slot 0
        la      $s0, SCENE + 0x54       # the NPCs
        li      $s1, 2
1:      jal     load_gte
        addiu   $a0, $s0, 16
        addiu   $a0, $s0, 48            # its placement at 0x1F80011C
        lui     $a1, 0x1F80
        jal     copy_matrix
        ori     $a1, $a1, 0x11C
        lw      $a0, 0($s0)             # record, id, TMD, part record
        lw      $a1, 4($s0)
        lw      $a2, 8($s0)
        lw      $a3, 12($s0)
        jal     npc_draw_if_visible
        nop
        addiu   $s1, $s1, -1
        bnez    $s1, 1b
        addiu   $s0, $s0, 80
        jal     knight_draw
        nop
        jal     draw_torch_flames
        nop
        lw      $s1, 20($sp)
        lw      $s0, 24($sp)
        lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32

        .section .chunk, "ax"
# WorldChunk_DrawObjects(a0 = the slot, the GTE holding its transform):
# its groups' meshes.
chunk_draw_objects:
        addiu   $sp, $sp, -32           # 0x27BDFFE0
        sw      $ra, 28($sp)
        sw      $s0, 24($sp)
        sw      $s1, 20($sp)
        la      $s0, SCENE + 0x2C
        lw      $s1, 0($s0)             # the group count, then their addresses
        addiu   $s0, $s0, 4
1:      lw      $a0, 0($s0)
        lui     $a1, 0x0012             # the world's packet buffer
        lui     $a3, 0x8000
        jal     chunk_draw_object_mesh
        ori     $a3, $a3, 0x2000        # where the mesh routine's first store lands
        addiu   $s1, $s1, -1
        bnez    $s1, 1b
        addiu   $s0, $s0, 4
        lw      $s1, 20($sp)
        lw      $s0, 24($sp)
        lw      $ra, 28($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 32

        .section .npc, "ax"
# Npc_DrawIfVisible(a0 = record, a1 = id, a2 = TMD; a3 = its part record).
npc_draw_if_visible:
        addiu   $sp, $sp, -72           # 0x27BDFFB8
        sw      $ra, 68($sp)
        jal     model_draw_parts
        move    $a0, $a3
        lw      $ra, 68($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 72

        .section .actor, "ax"
# Event_ActorApproachKnightTask: the Knight, actor 22, part by part.
knight_draw:
        addiu   $sp, $sp, -48           # 0x27BDFFD0
        sw      $ra, 44($sp)
        sw      $s0, 40($sp)
        sw      $s1, 36($sp)
        la      $a0, SCENE + 0x108
        jal     load_gte
        nop
        la      $a0, SCENE + 0x128
        lui     $a1, 0x1F80
        jal     copy_matrix
        ori     $a1, $a1, 0x11C
        la      $s0, SCENE + 0xF4
        lw      $s1, 0($s0)             # the part count, then their records
        addiu   $s0, $s0, 4
1:      lw      $a0, 0($s0)
        jal     model_draw_parts
        nop
        addiu   $s1, $s1, -1
        bnez    $s1, 1b
        addiu   $s0, $s0, 4
        lw      $s1, 36($sp)
        lw      $s0, 40($sp)
        lw      $ra, 44($sp)
        nop
        jr      $ra
        addiu   $sp, $sp, 48

#include "leaf_routines.S"
