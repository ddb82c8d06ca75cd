// Seeds for the map.obj target: texts in the shape the chunk export writes
// (vertex colours, texture coordinates, groups, materials, triangles and
// quads) and the statements the reader skips.

#include "fuzz_seeds.hpp"

TW_FUZZ_SEEDS(read_chunk_obj) {
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("export", R"(# chunk 12
mtllib map.mtl
o chunk12
v 0 0 0 0.5 0.5 0.5
v 1.5 0 0 1 0 0
v 1.5 -2 1 0 1 0
v 0 -2 1e0 0 0 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
g group0
usemtl tex0
f 1/1 2/2 3/3
f 1/1 3/3 4/4 2/2
g group1
usemtl flat
s off
f -4 -3 -2
f 1// 2// 3//
)"));
  seeds.push_back(tw::fuzz_seeds::text_seed("numbers", "v inf -INFINITY nan\r\nv +1.25E-3 -0.0 7.\r\nv 1 2 3\r\nf 1 2 3\r\n"));
  return seeds;
}
