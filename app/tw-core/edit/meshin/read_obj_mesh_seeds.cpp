// Seeds for the OBJ target: the builders' grid and the statements the reader
// skips or refuses.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/meshes.hpp"

TW_FUZZ_SEEDS(read_obj_mesh) {
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("grid", tw::core::testing::obj_grid(3, 2)));
  seeds.push_back(tw::fuzz_seeds::text_seed(
      "mixed", "o x\nv 1 2 3 0.5 0.25 1\r\nv -1 0 0\nv 0 1e3 0\nvt 0.5\nvn 0 0 1\nusemtl T010_C7FC0_st\n"
               "f 1/1/1 2//1 3\nf -3 -2 -1 1 2\ng g\ns off\nusemtl\nf 1 2 3 # end\n"));
  seeds.push_back(tw::fuzz_seeds::text_seed("bad", "v 1 2\nf 0 1 2\nf 1/x 2 3\n"));
  return seeds;
}
