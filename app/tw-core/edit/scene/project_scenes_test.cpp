#include "tw-core/edit/scene/project_scenes.hpp"

#include <gtest/gtest.h>

#include <array>

#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::edit::scene {
namespace {

using test::Director;
using test::scene_retail;
using test::with_director;


template <class T>
T ok(EditResult<T> r) {
  EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
  return r.value_or(T{});
}

TEST(ProjectScenes, DirectorsAreListedByTheirTalkRecords) {
  const Bytes retail = scene_retail();
  EXPECT_TRUE(ok(list_project_scenes(retail, retail)).empty());
  // Slot 10 takes number 9: the examine spot at slot 5 takes none.
  const Bytes made = with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
  EXPECT_EQ(ok(list_project_scenes(retail, made)), (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x30}}));
  // Deleting it gives the disc's pack back.
  EXPECT_EQ(ok(delete_scene(retail, made, 10)), ok(text::rebuild_pack_text_section(retail, retail, {})).bytes);
}

TEST(ProjectScenes, MovedAndDeletedScenesKeepTheOthersNumbers) {
  const Bytes retail = scene_retail();
  const Bytes first = with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
  const Bytes second = with_director(retail, first, {.x = 32, .z = 48, .cue = 0x31, .number = 10});
  EXPECT_EQ(ok(list_project_scenes(retail, second)),
            (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x30}, {11, 10, 12, 32, 48, 0x31}}));

  // To cue 0: the talk record in every list of the chunk, listed once.
  const Bytes everywhere = ok(retrigger_scene(retail, second, 11, 40, -100, 40, 0));
  EXPECT_EQ(ok(list_project_scenes(retail, everywhere)),
            (std::vector<ProjectScene>{{10, 9, 12, 64, 80, 0x30}, {11, 10, 12, 40, 40, 0}}));

  // The first deleted: the second moves down a slot and a number.
  const Bytes one = ok(delete_scene(retail, everywhere, 10));
  EXPECT_EQ(ok(list_project_scenes(retail, one)), (std::vector<ProjectScene>{{10, 9, 12, 40, 40, 0}}));
}

TEST(ProjectScenes, OnlyTheProjectsScenesMoveOrGo) {
  const Bytes retail = scene_retail();
  const Bytes made = with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
  auto visible = text::rebuild_pack_text_section(retail, made, [&] {
    auto layers = ok(text::diff_pack_edits(retail, made));
    layers.added_actors.push_back({.source = 3, .chunk = 12});
    return layers;
  }());
  ASSERT_TRUE(visible.has_value()) << visible.error().message;
  for (std::uint32_t slot : {2u, 11u, 12u}) {
    SCOPED_TRACE(slot);
    const EditError not_added{"SCENE_NOT_ADDED", "Actor " + std::to_string(slot) + " isn't a scene the project added."};
    EXPECT_EQ(retrigger_scene(retail, visible->bytes, slot, 0, 0, 0, 0).error(), not_added);
    EXPECT_EQ(delete_scene(retail, visible->bytes, slot).error(), not_added);
  }

  const Bytes junk(8, 0);
  EXPECT_EQ(delete_scene(junk, retail, 10).error(), (EditError{"NPC_BAD_HEADER", "The retail pack has no header."}));
  EXPECT_EQ(retrigger_scene(retail, junk, 10, 0, 0, 0, 0).error(),
            (EditError{"NPC_BAD_HEADER", "The project's pack has no header."}));
  EXPECT_EQ(list_project_scenes(retail, junk).error().code, "NPC_BAD_HEADER");
}

TEST(ProjectScenes, TheStartSceneProgramAndWhereItIsFound) {
  const std::vector<script::Node> want = start_scene_program(kBlankStartChunk, kBlankStartX, kBlankStartZ,
                                                            kBlankStartFacing);
  const auto num = [](const script::Node& n, std::size_t i) {
    return std::get<script::arg::Num>(std::get<script::node::Op>(n.value).args.at(i).value).value;
  };
  ASSERT_EQ(want.size(), 3u);
  EXPECT_EQ(std::get<script::node::Op>(want[0].value).op, 0x05);
  EXPECT_EQ(num(want[0], 0), 0x0FF);
  EXPECT_EQ(num(want[1], 0), 0x0FC);
  EXPECT_EQ(std::get<script::node::Op>(want[2].value).op, 0x19);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(num(want[2], i), (std::array<std::int64_t, 5>{5, 326, 508, 76, 0}[i]));

  const Bytes retail = scene_retail();
  EXPECT_EQ(ok(find_blank_start_scene(retail, retail)), SceneAt{});
  const Director start{kBlankStartChunk, kBlankStartX, kBlankStartH, kBlankStartZ, kStartSceneCue, 9};
  const Bytes made = with_director(retail, retail, start);
  EXPECT_EQ(ok(find_blank_start_scene(retail, made)), (SceneAt{true, 10, 9}));
  // Another cue at the spot is no start scene.
  Director cued = start;
  cued.cue = 0x40;
  EXPECT_EQ(ok(find_blank_start_scene(retail, with_director(retail, retail, cued))), SceneAt{});
}

}  // namespace
}  // namespace tw::core::edit::scene
