// Seeds for the view mesh target: one packet of every class with both offset
// bases, several objects with padding words, and trailing bytes.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

TW_FUZZ_SEEDS(view_mesh) {
  using namespace tw::core::testing;
  PacketSpec padded;
  padded.cls = 13;
  padded.extra_words = 2;
  auto trailing = tmd_every_class(false, 4);
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  return {
      {"every-class", tmd_every_class(false)},
      {"every-class-absolute", tmd_every_class(true)},
      {"two-objects", tmd_file({false, {TmdObjectSpec{3, 1, {tmd_packet(padded)}, 2}, TmdObjectSpec{}}})},
      {"trailing", trailing},
  };
}
