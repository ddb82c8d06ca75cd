// Seeds for the trigger-view target: the same packs as the pack-header target.

#include "../pack_header_seeds.cpp"
