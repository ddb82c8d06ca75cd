#include "tw-core/testing/yard_props.hpp"

#include <variant>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/kit/stock.hpp"

namespace tw::core::testing {

void add_yard_prop_boxes(ChunkMeshBuilder& chunk, std::uint32_t id) {
  for (const std::string_view prop_id : house::yard_prop_ids()) {
    const auto item = kit::find_stock_item(prop_id);
    if (!item) continue;
    const auto* prop = std::get_if<kit::StockSource::Prop>(&item->source.value);
    if (prop == nullptr || prop->chunk != id) continue;
    const int x = prop->col * 32 - 2048, z = prop->row * 32 - 2048;
    const int wide = prop_id == "hay-cart" ? 32 : 0;
    chunk.box(chunk.group(),
              edit::Vertex{static_cast<std::int16_t>(x + 4 - wide / 2), -60, static_cast<std::int16_t>(z + 4)},
              edit::Vertex{static_cast<std::int16_t>(x + 28 + wide / 2), 0, static_cast<std::int16_t>(z + 28)});
  }
}

std::set<std::uint32_t> yard_prop_chunk_ids() {
  std::set<std::uint32_t> ids;
  for (const std::string_view id : house::yard_prop_ids()) {
    const auto item = kit::find_stock_item(id);
    if (!item) continue;
    if (const auto* prop = std::get_if<kit::StockSource::Prop>(&item->source.value)) ids.insert(prop->chunk);
  }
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

}  // namespace tw::core::testing
