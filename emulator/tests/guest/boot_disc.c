/* Started by the disc boot from BOOT.EXE: checks the registers it was started
   with, reads a file through the cdrom device, waits for root-counter events
   and starts SECOND.EXE with LoadExec. The console text is the test's. */
#include "bios_calls.h"

BIOS_CALLS
BIOS_FN(bios_init_timer, 0xB0, 0x02)
BIOS_FN(bios_enable_timer_irq, 0xB0, 0x04)
BIOS_FN(bios_disable_timer_irq, 0xB0, 0x05)
BIOS_FN(bios_open_event, 0xB0, 0x08)
BIOS_FN(bios_close_event, 0xB0, 0x09)
BIOS_FN(bios_wait_event, 0xB0, 0x0A)
BIOS_FN(bios_test_event, 0xB0, 0x0B)
BIOS_FN(bios_enable_event, 0xB0, 0x0C)

i32 bios_init_timer(u32 counter, u32 target, u32 flags);
i32 bios_enable_timer_irq(u32 counter);
i32 bios_disable_timer_irq(u32 counter);
i32 bios_open_event(u32 event_class, u32 spec, u32 mode, u32 handler);
i32 bios_close_event(i32 event);
i32 bios_wait_event(i32 event);
i32 bios_test_event(i32 event);
i32 bios_enable_event(i32 event);

extern u32 guest_entry_regs[5]; /* a0, a1, gp, sp, fp (crt0) */

/* System call 1 enters, 2 leaves the critical section. */
static void critical_section(u32 call) {
    register u32 a0 __asm__("$a0") = call;
    __asm__ volatile("syscall" : "+r"(a0) : : "v0", "v1", "memory");
}

static unsigned char buffer[5008];

static u32 expected(u32 i) { return (i * 7 + 1 + (i >> 11)) & 0xFF; }

int main(void) {
    check(1, guest_entry_regs[0], 1);
    check(2, guest_entry_regs[1], 0);
    check(3, guest_entry_regs[3], 0x801FFFF0);
    check(4, guest_entry_regs[4], 0x801FFFF0);

    i32 fd = bios_open("cdrom:\\DATA\\FILE.BIN;1", 1);
    check(10, (u32)fd >= 2 ? 1 : 0, 1);
    i32 n = bios_read(fd, buffer, 5000);
    check(11, (u32)n, 5000);
    u32 wrong = 0;
    for (u32 i = 0; i < 5000; ++i) {
        wrong += buffer[i] != expected(i);
    }
    check(12, wrong, 0);
    check(13, (u32)bios_close(fd), (u32)fd);
    bios_printf("read %d bytes, %d wrong\n", n, wrong);

    /* Root counter 2 on the system clock, an interrupt every 0x4000
       cycles; its event is delivered by the kernel's interrupt handler. */
    critical_section(1);
    i32 ev = bios_open_event(0xF2000002, 0x0002, 0x2000, 0);
    check(20, (u32)ev >> 24, 0xF1);
    bios_enable_event(ev);
    check(21, (u32)bios_init_timer(2, 0x4000, 0x1000), 1);
    check(22, (u32)bios_enable_timer_irq(2), 1);
    critical_section(2);
    u32 start = PORT_CYCLES;
    u32 got = 0;
    for (u32 i = 0; i < 5; ++i) {
        got += (u32)bios_wait_event(ev);
    }
    u32 took = PORT_CYCLES - start;
    check(23, got, 5);
    report(26, took);
    check(24, took >= 4 * 0x4000 && took <= 6 * 0x4000 ? 1 : 0, 1);
    bios_disable_timer_irq(2);
    bios_close_event(ev);
    bios_printf("%d timer events, %s\n", got, took >= 4 * 0x4000 ? "on time" : "too early");

    if (guest_failures != 0) {
        return (int)guest_failures;
    }
    bios_load_exec("cdrom:\\SECOND.EXE;1", 0x801FFF00, 0);
    check(30, 0, 1); /* not reached */
    return (int)guest_failures;
}
