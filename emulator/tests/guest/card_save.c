/* Saves a file on the memory card in the first port through the bu00:
   device, lists the card's directory and reads the file back. The card
   driver runs from the vertical-blank and card interrupts, so the program
   starts the card service and leaves the critical section first. The
   console text is the test's. */
#include "bios_calls.h"

BIOS_CALLS
BIOS_FN(bios_init_card, 0xB0, 0x4A)
BIOS_FN(bios_start_card, 0xB0, 0x4B)
BIOS_FN(bios_bu_init, 0xA0, 0x55)
BIOS_FN(bios_firstfile, 0xB0, 0x42)
BIOS_FN(bios_nextfile, 0xB0, 0x43)

void bios_init_card(u32 pad_enable);
i32 bios_start_card(void);
i32 bios_bu_init(void);
u32 bios_firstfile(const char* pattern, u32* entry);
u32 bios_nextfile(u32* entry);

#define CREATE_ONE_BLOCK (0x200u | (1u << 16) | 3u)

static unsigned char saved[384];
static unsigned char loaded[384];
static u32 entry[10]; /* name (20 bytes), attribute, size, next, head, system */

static u32 same_name(const u32* record, const char* name) {
    const char* got = (const char*)record;
    for (u32 i = 0; i < 20; ++i) {
        if (got[i] != name[i]) {
            return 0;
        }
        if (name[i] == 0) {
            return 1;
        }
    }
    return 1;
}

int main(void) {
    for (u32 i = 0; i < sizeof saved; ++i) {
        saved[i] = (unsigned char)(i * 11 + 3);
    }

    bios_init_card(1);
    bios_start_card(); /* ends with system call 2: interrupts on */
    check(1, (u32)bios_bu_init(), 0);

    i32 fd = bios_open("bu00:TARNWICK-SAVE", CREATE_ONE_BLOCK);
    check(2, fd >= 2 ? 1 : 0, 1);
    check(3, (u32)bios_write(fd, saved, 300), 256); /* whole frames only */
    check(4, (u32)bios_close(fd), (u32)fd);
    check(5, (u32)bios_open("bu00:TARNWICK-SAVE", CREATE_ONE_BLOCK), (u32)-1);
    check(6, bios_get_errno(), 17);

    u32 files = 0;
    for (u32 at = bios_firstfile("bu00:*", entry); at != 0; at = bios_nextfile(entry)) {
        check(10, at, (u32)entry);
        check(11, same_name(entry, "TARNWICK-SAVE"), 1);
        check(12, entry[5], 0x50); /* attribute: in use */
        check(15, entry[6], 8192);
        check(13, entry[8], 64);
        ++files;
    }
    check(14, files, 1);

    fd = bios_open("bu00:TARNWICK-SAVE", 1);
    check(20, fd >= 2 ? 1 : 0, 1);
    check(21, (u32)bios_read(fd, loaded, 384), 384);
    u32 wrong = 0;
    for (u32 i = 0; i < 256; ++i) {
        wrong += loaded[i] != saved[i];
    }
    for (u32 i = 256; i < 384; ++i) {
        wrong += loaded[i] != 0;
    }
    check(22, wrong, 0);
    check(23, (u32)bios_close(fd), (u32)fd);

    bios_printf("saved, %d file listed, read back with %d wrong\n", files, wrong);
    return (int)guest_failures;
}
