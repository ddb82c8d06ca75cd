/*
 * Puts plain boxes where the stock catalogue cuts its outdoor items from map chunks, so that tests
 * have geometry to cut. Two parallel sets of functions do this, one for all outdoor items and one
 * for the yard props alone. In each, one function collects the chunk ids, one adds the boxes of a
 * single chunk, and one builds every needed chunk with ground and boxes and puts it on the disc.
 */
#include "tw-core/testing/yard_props.hpp"

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/kit/stock.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::testing {

namespace {

// Each yard prop the stock catalogue cuts from a chunk, with where, in the
// yard props' order.
std::vector<std::pair<std::string_view, kit::StockSource::Prop>> yard_prop_sources() {
  // Ids without a catalogue item, or whose item isn't cut as a prop, are left out.
  std::vector<std::pair<std::string_view, kit::StockSource::Prop>> out;
  for (const std::string_view id : house::yard_prop_ids()) {
    const auto item = kit::find_stock_item(id);
    if (!item) continue;
    if (const auto* prop = std::get_if<kit::StockSource::Prop>(&item->source.value)) out.emplace_back(id, *prop);
  }
  return out;
}

// The box a prop cut from cell (col, row) stands as: 24 × 24 and 60 high,
// 4 units inside the cell, `wide` units wider along x.
void prop_box(ChunkMeshBuilder& chunk, int col, int row, int wide) {
  // Cells are 32 units and cell 64 starts at 0. Column 10 starts at -1728, so its box runs from
  // -1724 to -1700; with `wide` 32 it grows by 16 on each side, from -1740 to -1684. Up is
  // negative y.
  const int x = col * 32 - 2048, z = row * 32 - 2048;
  chunk.box(chunk.group(), edit::Vertex{static_cast<std::int16_t>(x + 4 - wide / 2), -60, static_cast<std::int16_t>(z + 4)},
            edit::Vertex{static_cast<std::int16_t>(x + 28 + wide / 2), 0, static_cast<std::int16_t>(z + 28)});
}

bool outdoor(const kit::StockItem& item) {
  return item.category != kit::kStockInteriors &&
         (std::holds_alternative<kit::StockSource::Prop>(item.source.value) ||
          std::holds_alternative<kit::StockSource::Area>(item.source.value));
}

}  // namespace

void add_stock_boxes(ChunkMeshBuilder& chunk, std::uint32_t id) {
  for (const kit::StockItem& item : kit::stock_catalogue()) {
    if (!outdoor(item) || kit::stock_item_chunk(item) != id) continue;
    if (const auto* prop = std::get_if<kit::StockSource::Prop>(&item.source.value)) {
      prop_box(chunk, prop->col, prop->row, item.id == "hay-cart" ? 32 : 0);
    } else {
      // The get can't fail: outdoor() lets through only props and areas.
      const auto& a = std::get<kit::StockSource::Area>(item.source.value).area;
      // The middle cell, halved before scaling so it stays on the grid: columns 3 and 6 give cell
      // 4, at -1920, and a box from -1916 to -1860.
      const int x = (a.c0 + a.c1) / 2 * 32 - 2048, z = (a.r0 + a.r1) / 2 * 32 - 2048;
      chunk.box(chunk.group(), edit::Vertex{static_cast<std::int16_t>(x + 4), -60, static_cast<std::int16_t>(z + 4)},
                edit::Vertex{static_cast<std::int16_t>(x + 60), 0, static_cast<std::int16_t>(z + 60)});
    }
  }
}

std::set<std::uint32_t> outdoor_stock_chunk_ids() {
  std::set<std::uint32_t> ids;
  for (const kit::StockItem& item : kit::stock_catalogue()) {
    if (outdoor(item)) ids.insert(kit::stock_item_chunk(item));
  }
  return ids;
}

DiscBuilder& add_outdoor_stock_chunks(DiscBuilder& disc, const std::set<std::uint32_t>& skip) {
  for (const std::uint32_t id : outdoor_stock_chunk_ids()) {
    // Leaves out chunks that the caller supplies itself.
    if (skip.contains(id)) continue;
    ChunkMeshBuilder chunk(id);
    chunk.ground(chunk.group());
    add_stock_boxes(chunk, id);
    disc.chunk(id, edit::encode_chunk(chunk.take()).value());
  }
  return disc;
}

void add_yard_prop_boxes(ChunkMeshBuilder& chunk, std::uint32_t id) {
  for (const auto& [prop_id, prop] : yard_prop_sources()) {
    if (prop.chunk != id) continue;
    prop_box(chunk, prop.col, prop.row, prop_id == "hay-cart" ? 32 : 0);
  }
}

std::set<std::uint32_t> yard_prop_chunk_ids() {
  std::set<std::uint32_t> ids;
  // A set, so a chunk that several props are cut from is built once.
  for (const auto& source : yard_prop_sources()) ids.insert(source.second.chunk);
  return ids;
}

DiscBuilder& add_yard_prop_chunks(DiscBuilder& disc, const std::set<std::uint32_t>& skip) {
  for (const std::uint32_t id : yard_prop_chunk_ids()) {
    if (skip.contains(id)) continue;
    ChunkMeshBuilder chunk(id);
    chunk.ground(chunk.group());
    add_yard_prop_boxes(chunk, id);
    disc.chunk(id, edit::encode_chunk(chunk.take()).value());
  }
  return disc;
}

edit::ChunkModel painted_village_chunk() {
  ChunkMeshBuilder village(78);
  village.ground(village.group());
  add_stock_boxes(village, 78);
  const auto& rect = village.model().page.image_rect;
  // Four pixels across for each unit of the image rectangle's width.
  paint_page_rect(village.model(), 0, 0, std::uint32_t{rect.w} * 4, rect.h, 78);
  const auto& palettes = village.model().page.clut->rect;
  // Each palette takes 16 entries of a row, so a rectangle 32 wide and 2 high holds 4 slots. The
  // painting has to come before take() hands the model over.
  for (std::uint32_t slot = 0; slot < std::uint32_t{palettes.w} / 16 * palettes.h; ++slot)
    fill_palette_slot(village.model(), slot, slot);
  return village.take();
}

}  // namespace tw::core::testing
