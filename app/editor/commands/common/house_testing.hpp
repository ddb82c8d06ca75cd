#pragma once
// The house commands' test disc and design, shared by their tests.

#include "editor/commands/common/area_edits_testing.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::editor::commands::test {

// The village chunk 78 on the disc: a ground quad and a box, on the blank
// page of its slot, whose palettes (rows 480 to 495 at column 96) hold every
// word of the log style.
class HouseDiscTest : public edits::test::AreaEditsTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder disc;
    disc.chunk(78, core::edit::encode_chunk(core::testing::house_village_chunk()).value());
    return disc;
  }
};

// A one-storey cottage with a door and a chimney.
inline core::house::HouseDesign cottage() {
  namespace house = core::house;
  house::HouseDesign d;
  d.name = "Cottage";
  d.storeys = 1;
  d.wings = {house::Wing{{2, 2}, 3, house::Axis::X, {}}};
  d.walls = {house::WallSet{0, {3, 2}, house::Side::South, house::WallKind::Door}};
  d.chimneys = {{2, 3}};
  return d;
}

}  // namespace tw::editor::commands::test
