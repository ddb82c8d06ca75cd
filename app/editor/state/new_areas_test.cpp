#include "editor/state/new_areas.hpp"

#include <gtest/gtest.h>

#include "tw-core/error/core_error.hpp"

namespace tw::editor::state {
namespace {

TEST(NewAreas, StagedChunksInTheNewAreaRangeOnceAscending) {
  AppState app;
  EXPECT_TRUE(list_new_areas(app).empty());
  auto bytes = std::make_shared<const core::Bytes>(core::Bytes{1});
  Overlay files;
  for (const char* id : {"chunk/2499", "chunk/1400", "chunk/1328", "chunk/1327", "chunk/2500", "chunk/523",
                         "npc/1330", "chunk/x", "chunk/1400x"}) {
    files.emplace(id, bytes);
  }
  OverlayErrors errors;
  // A staged chunk whose bytes can't be had is still staged.
  errors.emplace("chunk/1600", core::CoreError::blob_corrupt("ab"));
  errors.emplace("chunk/1400", core::CoreError::blob_corrupt("cd"));
  app.replace_overlay(std::move(files), std::move(errors));
  EXPECT_EQ(list_new_areas(app), (std::vector<std::uint32_t>{1328, 1400, 1600, 2499}));
}

}  // namespace
}  // namespace tw::editor::state
