/* Each routine of the tick program at the address the capture hooks. */
ENTRY(main)
SECTIONS
{
  .main 0x80177D48 : { *(.main) }
  .exec 0x8017B600 : { *(.exec) }
  .load 0x80199AEC : { *(.load) }
  .model 0x8019DD68 : { *(.model) }
  .move 0x801A8D48 : { *(.move) }
  .sky 0x80133914 : { *(.sky) }
  .chunk 0x801E080C : { *(.chunk) }
  .mesh 0x801E090C : { *(.mesh) }
  .npc 0x801E9E90 : { *(.npc) }
  .flames 0x801EB4AC : { *(.flames) }
  /DISCARD/ : { *(.text) *(.data) *(.bss) *(.reginfo) *(.MIPS.abiflags) *(.pdr) *(.gnu.attributes) }
}
