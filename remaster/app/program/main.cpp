// tw-remaster: the remaster player.
#include "app/main.hpp"

int main(int argc, char** argv) { return tw::remaster::remaster_main(argc, argv); }
