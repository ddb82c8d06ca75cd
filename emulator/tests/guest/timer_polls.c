/* Busy-waits on a root counter, as games wait on one: a loop reads one
   counter until it has advanced by a number of ticks while another counter,
   not read in between, measures the wait in system-clock cycles.

   RESULTS[0]: timer 2 (system clock) polled until +20,000, timer 0 measures;
   RESULTS[1]: timer 0 (system clock) polled until +20,000, timer 2 measures;
   RESULTS[2]: timer 2 (clock / 8) polled until +5,000, timer 0 measures;
   RESULTS[4 + i], i < 12: timer 1 (horizontal-blank clock) polled until
   +20 lines, timer 2 measures; each try after a longer pause than the one
   before, so that the tries begin at different places in the line;
   RESULTS[16 + 2 k], RESULTS[17 + 2 k], k < 10: timer 0 in synchronisation
   mode 1 (restarting at the end of each horizontal blank, system clock),
   polled until it reads less than it did before: that reading, then timer
   2 read at once after it. The reading is the cycles since the restart, so
   timer 2's reading less it places the restart on timer 2's count. */
#include "console.h"

#define COUNTER(t) (*(volatile u16*)(0x1F801100u + 16 * (t)))
#define MODE(t) IO(0x104 + 16 * (t))

static void delay(u32 turns) {
    for (volatile u32 i = 0; i < turns; ++i) {
    }
}

static u32 poll_wait(u32 polled, u32 measuring, u32 ticks) {
    const u32 began = COUNTER(measuring);
    const u32 start = COUNTER(polled);
    while (((COUNTER(polled) - start) & 0xFFFF) < ticks) {
    }
    return (COUNTER(measuring) - began) & 0xFFFF;
}

int main(void) {
    /* Every loop once first, so all of it is in the instruction cache. */
    MODE(0) = 0;
    MODE(1) = 0x0100;
    MODE(2) = 0;
    (void)poll_wait(2, 0, 100);
    (void)poll_wait(1, 2, 1);

    MODE(0) = 0;
    MODE(2) = 0;
    RESULTS[0] = poll_wait(2, 0, 20000);
    MODE(0) = 0;
    MODE(2) = 0;
    RESULTS[1] = poll_wait(0, 2, 20000);
    MODE(0) = 0;
    MODE(2) = 0x0200;
    RESULTS[2] = poll_wait(2, 0, 5000);

    MODE(1) = 0x0100;
    for (u32 i = 0; i < 12; ++i) {
        MODE(2) = 0;
        delay(i * 181 / 16);
        RESULTS[4 + i] = poll_wait(1, 2, 20);
    }

    MODE(2) = 0;
    MODE(0) = 0x0003;
    u32 before = COUNTER(0);
    for (u32 k = 0; k < 10; ++k) {
        for (;;) {
            const u32 now = COUNTER(0);
            if (now < before) {
                const u32 measured = COUNTER(2);
                RESULTS[16 + 2 * k] = now;
                RESULTS[17 + 2 * k] = measured;
                before = now;
                break;
            }
            before = now;
        }
    }
    return 0;
}
