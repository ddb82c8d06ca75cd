/* The Play test game loads past the executable's file table: the disc
   builder puts the table at the start of the executable's memory. */
ENTRY(_start)
SECTIONS
{
    . = 0x801C0000;
    .text : { *(.text.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.* .sdata .sdata.*) }
    .bss : { *(.sbss .sbss.* .bss .bss.* COMMON) }
    /DISCARD/ : { *(.reginfo) *(.MIPS.*) *(.pdr) *(.comment) *(.gnu.attributes) *(.note*) }
}
