// Seeds for the SYSTEM.CNF target: files as discs carry them (CR LF and LF
// lines, tabs, arguments, paths with and without versions and folders).

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(system_cnf) {
    using tw::fuzz_seeds::text_seed;
    return {
        text_seed("usual", "BOOT = cdrom:\\SLUS_008.10;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n"),
        text_seed("args", "BOOT=cdrom:\\DATA\\MAIN.EXE;1 arg1 arg2\nTCB=4\n"),
        text_seed("loose", "\tboot\t=\tcdrom0:MAIN.EXE\r\n\x1A"),
        text_seed("nested", "REM\r\nBOOT = cdrom:\\\\A\\B\\..\\C.EXE;1\r\n"),
    };
}
