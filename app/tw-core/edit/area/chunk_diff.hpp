#pragma once
// What a chunk model holds that another (the disc's) doesn't, part by part:
// its polygons, compared by where their corners stand and how they are
// coloured and textured, and its texture page's texels and palettes,
// compared where they lie in video memory. The cell layers are compared
// cell by cell by their readers.

#include <cstdint>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

struct ChunkDiff {
  std::uint32_t polygons = 0;        // the model's
  std::uint32_t retail_polygons = 0; // the other's
  std::uint32_t added = 0;           // polygons the other has no polygon of that shape for
  std::uint32_t removed = 0;         // the other's polygons the model has none of that shape for
  std::uint32_t retextured = 0;      // polygons of the same shape drawn from other texels or palettes
  std::uint32_t texels = 0;          // texels of the page that differ (at the model's depth)
  std::uint32_t palettes = 0;        // 16-colour palettes with a colour that differs

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ChunkDiff;
    return record<R>("ChunkDiff", field("polygons", &R::polygons), field("retailPolygons", &R::retail_polygons),
                     field("added", &R::added), field("removed", &R::removed), field("retextured", &R::retextured),
                     field("texels", &R::texels), field("palettes", &R::palettes));
  }
  friend bool operator==(const ChunkDiff&, const ChunkDiff&) = default;
};

// Texels and palette colours that one page has and the other lacks count
// against 0, so a page grown with empty room differs in nothing.
ChunkDiff diff_chunk_models(const ChunkModel& now, const ChunkModel& retail);

}  // namespace tw::core::edit
