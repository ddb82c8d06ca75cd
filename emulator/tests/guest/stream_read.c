/* Streams DATA\BIG.BIN (4 MiB) from the disc through the BIOS's read in
   32 KiB pieces, as a game loading a level does, and checks a few bytes of
   every piece. Used by the boot benchmark. */
#include "bios_calls.h"

BIOS_CALLS

#define PIECE 32768u

static unsigned char buffer[PIECE];

int main(void) {
    i32 fd = bios_open("cdrom:\\DATA\\BIG.BIN;1", 1);
    check(1, (u32)fd >= 2 ? 1 : 0, 1);
    u32 total = 0;
    u32 wrong = 0;
    for (;;) {
        i32 n = bios_read(fd, buffer, PIECE);
        if (n <= 0) {
            break;
        }
        for (u32 i = 0; i < (u32)n; i += 509) {
            wrong += buffer[i] != (unsigned char)((total + i) / 2048 + (total + i));
        }
        total += (u32)n;
    }
    bios_close(fd);
    check(2, total, 4u << 20);
    check(3, wrong, 0);
    bios_printf("streamed %d bytes, %d wrong\n", total, wrong);
    return (int)guest_failures;
}
