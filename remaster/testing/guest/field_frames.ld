/* The field program: host_frames.ld's sections, field_ticks.S's own
   routines and the event routine that draws the Knight. The game memory
   it draws from lies apart from all of them (testing/field_scene.cpp). */
ENTRY(main)
SECTIONS
{
  .frame 0x80104000 : { *(.frame) }
  .field 0x80106000 : { *(.field) }
  .framedata 0x80108000 : { *(.framedata) }
  .arena 0x8014C97C : { *(.arena) }
  .main 0x80177D48 : { *(.main) }
  .exec 0x8017B600 : { *(.exec) }
  .frozen 0x8018AFA0 : { *(.frozen) }
  .load 0x80199AEC : { *(.load) }
  .model 0x8019DD68 : { *(.model) }
  .moveimage 0x801A4A20 : { *(.moveimage) }
  .drawotag 0x801A4CA8 : { *(.drawotag) }
  .drawenv 0x801A4D18 : { *(.drawenv) }
  .rottrans 0x801AA028 : { *(.rottrans) }
  .chunk 0x801E080C : { *(.chunk) }
  .mesh 0x801E090C : { *(.mesh) }
  .actor 0x801E249C : { *(.actor) }
  .npc 0x801E9E90 : { *(.npc) }
  .flames 0x801EB4AC : { *(.flames) }
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) }
}
