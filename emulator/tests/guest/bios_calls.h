/* Calls into the synthetic BIOS from freestanding C guests: each function
   jumps to the A, B or C vector with the function number in $t1. */
#ifndef BIOS_CALLS_H
#define BIOS_CALLS_H

#include "guest.h"

/* The jump leaves $ra, the argument registers and the stack alone, so the BIOS sees the C caller's
   arguments and returns straight to that caller. The number is loaded in the delay slot of jr,
   where noreorder keeps it; it must therefore fit one instruction, as 0x00 to 0x55 do. */
#define BIOS_FN(name, vector, number)                                   \
    __asm__(".text\n.globl " #name "\n.type " #name ", @function\n" #name \
            ":\n.set push\n.set noreorder\nli $t2, " #vector              \
            "\njr $t2\nli $t1, " #number "\n.set pop\n");

i32 bios_open(const char* path, u32 mode);
i32 bios_lseek(i32 fd, u32 offset, u32 whence);
i32 bios_read(i32 fd, void* buffer, u32 length);
i32 bios_write(i32 fd, const void* buffer, u32 length);
i32 bios_close(i32 fd);
void bios_printf(const char* format, ...);
void bios_load_exec(const char* path, u32 stack_base, u32 stack_size);
i32 bios_load_test(const char* path, u32* header);
i32 bios_add_drv(u32* dcb);
i32 bios_del_drv(const char* name);
u32 bios_get_errno(void);
i32 bios_get_error(i32 fd);
i32 bios_erase(const char* path);

/* Expands to the global definitions behind the prototypes above, so it belongs at file scope in
   just one source file of a linked program; a second would define the same symbols twice. */
#define BIOS_CALLS                          \
    BIOS_FN(bios_open, 0xA0, 0x00)          \
    BIOS_FN(bios_lseek, 0xA0, 0x01)         \
    BIOS_FN(bios_read, 0xA0, 0x02)          \
    BIOS_FN(bios_write, 0xA0, 0x03)         \
    BIOS_FN(bios_close, 0xA0, 0x04)         \
    BIOS_FN(bios_printf, 0xA0, 0x3F)        \
    BIOS_FN(bios_load_test, 0xA0, 0x41)     \
    BIOS_FN(bios_load_exec, 0xA0, 0x51)     \
    BIOS_FN(bios_add_drv, 0xB0, 0x47)       \
    BIOS_FN(bios_del_drv, 0xB0, 0x48)       \
    BIOS_FN(bios_get_errno, 0xB0, 0x54)     \
    BIOS_FN(bios_get_error, 0xB0, 0x55)     \
    BIOS_FN(bios_erase, 0xB0, 0x45)

#endif
