#pragma once
// The whole start and end of `tw-remaster`: version line, mode, settings
// file and command line, every refusal (exit 2) before any thread starts,
// the threads of the mode, the window's loop, and the shutdown order.

namespace tw::remaster {

int remaster_main(int argc, char** argv);

}  // namespace tw::remaster
