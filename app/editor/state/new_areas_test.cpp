/*
 * Checks which staged names count as new areas, and how the slot search picks ids and resumes. No
 * disc is opened, so the list comes from the overlay's files and errors alone.
 */
#include "editor/state/new_areas.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "tw-core/error/core_error.hpp"

namespace tw::editor::state {
namespace {

TEST(NewAreas, StagedChunksInTheNewAreaRangeOnceAscending) {
  AppState app;
  EXPECT_TRUE(list_new_areas(app).empty());
  auto bytes = std::make_shared<const core::Bytes>(core::Bytes{1});
  Overlay files;
  // 1327 and 2500 lie just outside the range and 523 far below it; npc/1330 is no chunk, and the
  // last two names are malformed.
  for (const char* id : {"chunk/2499", "chunk/1400", "chunk/1328", "chunk/1327", "chunk/2500", "chunk/523",
                         "npc/1330", "chunk/x", "chunk/1400x"}) {
    files.emplace(id, bytes);
  }
  OverlayErrors errors;
  // A staged chunk whose bytes can't be had is still staged.
  errors.emplace("chunk/1600", core::CoreError::blob_corrupt("ab"));
  // 1400 is also among the files, yet must be listed once.
  errors.emplace("chunk/1400", core::CoreError::blob_corrupt("cd"));
  app.replace_overlay(std::move(files), std::move(errors));
  EXPECT_EQ(list_new_areas(app), (std::vector<std::uint32_t>{1328, 1400, 1600, 2499}));
}

TEST(NewAreas, SlotSearchFindsFreeIdsOfTheBaseChunksSlotAndResumes) {
  std::vector<std::uint32_t> every_slot3;
  // 1331 is the first id from 1328 on with remainder 3 modulo 4, and 2499 is the last, so this
  // fills the whole slot of base chunk 39.
  for (std::uint32_t id = 1331; id <= 2499; id += 4) every_slot3.push_back(id);
  struct Case {
    const char* name;
    std::uint32_t first;
    std::uint32_t base;
    std::vector<std::uint32_t> used;
    std::optional<std::uint32_t> want;
  };
  // Base 39 has remainder 3 and base 40 remainder 0. From 2490, slot 0 therefore begins at 2492,
  // while slot 3 with 2491 and 2495 taken is left with 2499, the range's last id.
  const Case cases[] = {
      {"slot 3 from 1328", 1328, 39, {}, 1331},
      {"1331 taken", 1328, 39, {1331}, 1335},
      {"slot full", 1328, 39, every_slot3, std::nullopt},
      {"slot 3 reaches 2499", 2490, 39, {2491, 2495}, 2499},
      {"slot 0 stops at 2496", 2490, 40, {}, 2492},
      {"first id above the range", 2500, 39, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    AreaSlotSearch search = AreaSlotSearch::from(c.first);
    EXPECT_EQ(first_free_area_in_slot(search, c.base, c.used), c.want) << c.name;
  }

  // Resumed: each call continues after the id it found, the last of slot 0
  // is 2496, and an exhausted search stays exhausted.
  AreaSlotSearch search = AreaSlotSearch::from(2490);
  std::vector<std::uint32_t> found;
  while (auto id = first_free_area_in_slot(search, 40, {})) found.push_back(*id);
  EXPECT_EQ(found, (std::vector<std::uint32_t>{2492, 2496}));
  EXPECT_TRUE(search.exhausted);
  EXPECT_EQ(first_free_area_in_slot(search, 40, {}), std::nullopt);

  search = AreaSlotSearch::from(2490);
  found.clear();
  while (auto id = first_free_area_in_slot(search, 39, {2495})) found.push_back(*id);
  // 2495 is skipped as used, and 2499 comes from the separate check of the last id, after which
  // the search ends.
  EXPECT_EQ(found, (std::vector<std::uint32_t>{2491, 2499}));
}

}  // namespace
}  // namespace tw::editor::state
