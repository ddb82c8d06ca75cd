// Seeds for the dialogue listing target: the same packs as the pack-header target.

#include "../pack_header_seeds.cpp"
