/* The program hle_cd_read starts with LoadExec: it proves its data arrived
   and prints through the BIOS. */
#include "bios_calls.h"

BIOS_CALLS

static volatile u32 magic = 0x5EC0DD;

int main(void) {
    check(1, magic, 0x5EC0DD);
    bios_printf("second program, %s\n", "started by LoadExec");
    return (int)guest_failures;
}
