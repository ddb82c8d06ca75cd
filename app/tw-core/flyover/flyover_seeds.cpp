// Seeds for the flyover target: files holding a written block with
// waypoints and pages, and an empty one.

#include "fuzz_seeds.hpp"
#include "tw-core/flyover/flyover.hpp"
#include "tw-core/testing/content_packs.hpp"

TW_FUZZ_SEEDS(flyover) {
  namespace fy = tw::core::flyover;
  tw::core::Bytes empty = tw::core::testing::flyover_block_file("TWFY", 6, 3, 120);
  tw::core::Bytes full = empty;
  auto block = fy::find_flyover_block(full, "TWFY");
  fy::Flyover f;
  f.waypoints = {{0, 0, 10, -5, -600, 7, 100, 200, 0}, {5, 1, 11, 2047, 0, -2048, 0, 4095, 12},
                 {3, 2, 300, 0, 0, 0, 1, 2, 3}};
  f.pages = {{"Long ago,", "the world"}, {"was young."}};
  if (block) fy::write_flyover_block(full, *block, f);
  return {{"empty", empty}, {"written", full}};
}
