/* File calls of the synthetic BIOS from a guest: the console (tty) device,
   the standard files, errors in errno, and a device of the program's own,
   installed with AddDrv, whose routines are this program's functions.
   Needs a machine with the kernel memory prepared and the HLE BIOS on. */
#include "bios_calls.h"

BIOS_CALLS

/* The FCB words the device routines use. */
#define FCB_POSITION 4
#define FCB_ERROR 6
#define FCB_SIZE 8

/* A 64-byte store as a device: "ram:" plus a name. */
static unsigned char store[64];
static u32 store_used;
static u32 init_calls;
static u32 closes;

static i32 dev_init(void) {
    ++init_calls;
    return 0x77; /* AddDrv answers 1 whatever the routine returns */
}

static i32 dev_open(u32* fcb, const char* name, u32 mode) {
    (void)mode;
    if (name[0] == '?') {
        fcb[FCB_ERROR] = 2; /* no such file */
        return -1;
    }
    fcb[FCB_SIZE] = store_used;
    return 0;
}

static i32 dev_read(u32* fcb, unsigned char* buffer, u32 length) {
    u32 pos = fcb[FCB_POSITION];
    u32 n = 0;
    while (n < length && pos + n < store_used) {
        buffer[n] = store[pos + n];
        ++n;
    }
    fcb[FCB_POSITION] = pos + n;
    return (i32)n;
}

static i32 dev_write(u32* fcb, const unsigned char* buffer, u32 length) {
    u32 pos = fcb[FCB_POSITION];
    if (pos + length > sizeof store) {
        fcb[FCB_ERROR] = 28; /* no space */
        return -1;
    }
    for (u32 i = 0; i < length; ++i) {
        store[pos + i] = buffer[i];
    }
    fcb[FCB_POSITION] = pos + length;
    if (pos + length > store_used) {
        store_used = pos + length;
    }
    return (i32)length;
}

static i32 dev_close(u32* fcb) {
    (void)fcb;
    ++closes;
    return 0;
}

static i32 dev_erase(u32* fcb, const char* name) {
    (void)name;
    fcb[FCB_ERROR] = 0; /* fails without a code: errno 16 */
    return -1;
}

static i32 dev_nop(void) { return 0; }

static const char device_name[] = "ram";
static const char device_text[] = "GUEST RAM";
static u32 dcb[20];

static u32 equal(const unsigned char* a, const char* b, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        if (a[i] != (unsigned char)b[i]) {
            return 0;
        }
    }
    return 1;
}

int main(void) {
    unsigned char buffer[16];

    /* The console. */
    i32 fd = bios_open("tty:", 2);
    check(1, (u32)fd, 2);
    check(2, (u32)bios_write(fd, "through tty\n", 12), 12);
    check(3, (u32)bios_write(1, "standard output\n", 16), 16);
    check(4, (u32)bios_read(fd, buffer, 4), 0);
    check(5, (u32)bios_lseek(fd, 10, 0), 10);
    check(6, (u32)bios_lseek(fd, 5, 1), 15);
    check(7, (u32)bios_close(fd), 2);
    check(8, (u32)bios_close(fd), (u32)-1);
    check(9, bios_get_errno(), 9);

    /* Errors. */
    check(10, (u32)bios_open("CDROM:\\X", 1), (u32)-1);
    check(11, bios_get_errno(), 19);
    check(12, (u32)bios_write(1, buffer, 0), (u32)-1);
    check(13, bios_get_errno(), 22);
    check(14, (u32)bios_get_error(1), 0);
    check(15, (u32)bios_get_error(9), (u32)-1);

    /* Sixteen files at most. */
    i32 last = 0;
    for (int i = 2; i < 16; ++i) {
        last = bios_open("tty:", 1);
    }
    check(16, (u32)last, 15);
    check(17, (u32)bios_open("tty:", 1), (u32)-1);
    check(18, bios_get_errno(), 24);
    for (int i = 2; i < 16; ++i) {
        bios_close(i);
    }

    /* A device of the program's own. */
    dcb[0] = (u32)device_name;
    dcb[1] = 4; /* separate read and write routines */
    dcb[2] = 1;
    dcb[3] = (u32)device_text;
    for (int i = 4; i < 20; ++i) {
        dcb[i] = (u32)dev_nop;
    }
    dcb[0x10 / 4] = (u32)dev_init;
    dcb[0x14 / 4] = (u32)dev_open;
    dcb[0x1C / 4] = (u32)dev_close;
    dcb[0x24 / 4] = (u32)dev_read;
    dcb[0x28 / 4] = (u32)dev_write;
    dcb[0x2C / 4] = (u32)dev_erase;
    check(20, (u32)bios_add_drv(dcb), 1);
    check(21, init_calls, 1);

    fd = bios_open("ram:NOTES", 3);
    check(22, (u32)fd, 2);
    check(23, (u32)bios_write(fd, "0123456789", 10), 10);
    check(24, (u32)bios_write(fd, "abcdef", 6), 6);
    check(25, (u32)bios_write(fd, buffer, 60), (u32)-1);
    check(26, bios_get_errno(), 28);
    check(27, (u32)bios_get_error(fd), 28);
    check(28, (u32)bios_lseek(fd, 8, 0), 8);
    check(29, (u32)bios_read(fd, buffer, 16), 8);
    check(30, equal(buffer, "89abcdef", 8), 1);
    check(31, (u32)bios_read(fd, buffer, 16), 0);
    check(32, (u32)bios_close(fd), 2);
    check(33, closes, 1);
    check(34, (u32)bios_open("ram:?", 1), (u32)-1);
    check(35, bios_get_errno(), 2);
    check(36, (u32)bios_erase("ram:NOTES"), 0);
    check(37, bios_get_errno(), 16);

    /* Removing it: its name is gone. */
    check(38, (u32)bios_del_drv("ram"), 1);
    check(39, (u32)bios_open("ram:NOTES", 1), (u32)-1);
    check(40, bios_get_errno(), 19);

    bios_printf("%d bytes stored, %s\n", store_used, "done");
    return (int)guest_failures;
}
