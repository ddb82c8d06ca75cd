# The hooked routines that only return (each starting with the word the
# capture's guard expects where it has one): the load queue, both entries
# of Model_DrawParts, the chunk's mesh routine and the torch flames.
# Included by capture_ticks.S and field_ticks.S.

        .section .load, "ax"
process_load_queue:
        jr      $ra
        nop

        .section .model, "ax"
model_draw_parts_second:                # 0x8019DD68
        jr      $ra
        nop
model_draw_parts:                       # 0x8019DD70
        jr      $ra
        nop

        .section .mesh, "ax"
chunk_draw_object_mesh:
        sw      $s6, 0x204($a3)         # 0xACF60204
        jr      $ra
        nop

        .section .flames, "ax"
draw_torch_flames:
        addiu   $sp, $sp, -144          # 0x27BDFF70
        jr      $ra
        addiu   $sp, $sp, 144
