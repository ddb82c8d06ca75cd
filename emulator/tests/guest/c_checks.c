/* Compiled C: loops, calls, memory, byte and halfword access, division and
   multiplication as the compiler emits them, checked against known values. */
#include "guest.h"

static u32 table[64];
static unsigned short halves[16];
static unsigned char bytes[16];

static u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }

/* Insertion sort, ascending. j is signed because it reaches -1 when v is below everything before
   it; testing j >= 0 first keeps a[-1] from being read. */
static void sort(u32* a, int n) {
    for (int i = 1; i < n; ++i) {
        u32 v = a[i];
        int j = i - 1;
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            --j;
        }
        a[j + 1] = v;
    }
}

int main(void) {
    u32 seed = 12345;
    for (int i = 0; i < 64; ++i) {
        seed = seed * 1103515245u + 12345u;
        table[i] = (seed >> 16) & 0x7FFF;
    }
    sort(table, 64);
    u32 ordered = 1;
    for (int i = 1; i < 64; ++i) {
        ordered &= table[i - 1] <= table[i];
    }
    check(1, ordered, 1);
    check(2, fib(15), 610);

    /* Volatile operands keep the compiler from folding the divisions, so the guest executes them.
       Signed division truncates toward zero: -7 / 2 gives -3, remainder -1. */
    volatile i32 a = -7, b = 2;
    check(3, (u32)(a / b), (u32)-3);
    check(4, (u32)(a % b), (u32)-1);
    volatile u32 c = 0xFFFFFFFFu, d = 0x10000u;
    check(5, c / d, 0xFFFFu);
    volatile i32 e = 100000, f = -300000;
    /* The cast widens before multiplying: -30000000000 is -7 * 2^32 + 0x03DC5400, which gives the
       two halves checked. */
    long long p = (long long)e * f;
    check(6, (u32)(p >> 32), 0xFFFFFFF9u);
    check(7, (u32)p, 0x03DC5400u);

    for (int i = 0; i < 16; ++i) {
        halves[i] = (unsigned short)(0x8000 + i);
        bytes[i] = (unsigned char)(0xF0 + i);
    }
    /* Signed views of the same memory make the loads sign-extend: 0x8003 reads as 0xFFFF8003. */
    volatile short* sh = (volatile short*)halves;
    volatile signed char* sb = (volatile signed char*)bytes;
    check(8, (u32)sh[3], 0xFFFF8003u);
    check(9, (u32)sb[5], 0xFFFFFFF5u);
    check(10, (u32)halves[15] + bytes[15], 0x800Fu + 0xFFu);
    return (int)guest_failures;
}
