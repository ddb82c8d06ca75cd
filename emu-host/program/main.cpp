// tw-emu-host: one emulated machine served over standard input and output.
#include "console_frontend.hpp"

int main(int argc, char** argv) { return tw::host::emu_host_main(argc, argv); }
