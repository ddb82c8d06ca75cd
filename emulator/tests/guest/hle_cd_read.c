/* Reads a file from the disc through the cdrom device (the drive's
   registers and DMA with their timing), checks it, and starts a second
   program from the disc with LoadExec. Needs a machine with the kernel
   memory prepared, the HLE BIOS on and the test disc in the drive. */
#include "bios_calls.h"

BIOS_CALLS

static unsigned char buffer[5008];

static u32 expected(u32 i) { return (i * 7 + 1 + (i >> 11)) & 0xFF; }

int main(void) {
    u32 header[15];
    buffer[5000] = 0xAB;
    i32 fd = bios_open("cdrom:\\DATA\\FILE.BIN;1", 1);
    check(1, (u32)fd, 2);
    i32 n = bios_read(fd, buffer, 5000);
    check(2, (u32)n, 5000);
    u32 wrong = 0;
    for (u32 i = 0; i < 5000; ++i) {
        wrong += buffer[i] != expected(i);
    }
    check(3, wrong, 0);
    check(4, buffer[5000], 0xAB);
    check(5, (u32)bios_read(fd, buffer, 16), (u32)-1);
    check(6, bios_get_errno(), 22);
    check(7, (u32)bios_close(fd), 2);
    check(8, (u32)bios_open("cdrom:\\DATA\\NOFILE.BIN;1", 1), (u32)-1);
    check(9, bios_get_errno(), 2);
    check(10, (u32)bios_load_test("cdrom:\\SECOND.EXE;1", header), 1);
    check(11, header[0], 0x80010000);
    bios_printf("read %d bytes, %d wrong\n", n, wrong);
    if (guest_failures != 0) {
        return (int)guest_failures;
    }
    bios_load_exec("cdrom:\\SECOND.EXE;1", 0x801FFF00, 0);
    check(12, 0, 1); /* not reached */
    return (int)guest_failures;
}
