#include "tw-core/testing/interior_chunks.hpp"

#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/stock.hpp"
#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::core::testing {

using edit::Vertex;

void set_interior_page(edit::ChunkModel& model, std::uint16_t x, std::uint16_t y, std::uint16_t rows) {
  model.page.flags = 0x08;
  model.page.image_rect = {x, y, 64, rows};
  model.page.image.resize(std::size_t{128} * rows);
  for (std::size_t i = 0; i < model.page.image.size(); ++i) model.page.image[i] = static_cast<std::uint8_t>(i * 7 + 1);
  edit::PageClut clut;
  clut.rect = {0, 480, 256, 32};
  clut.entries.resize(std::size_t{256} * 32);
  for (std::size_t i = 0; i < clut.entries.size(); ++i) clut.entries[i] = static_cast<std::uint16_t>(i | 0x8001);
  model.page.clut = std::move(clut);
}

namespace {

constexpr std::int16_t kRoomHalf = 1500;
constexpr std::int16_t kRoomHeight = 200;
constexpr std::int16_t kPieceHeight = 40;
constexpr std::int16_t kPropHeight = 70;
constexpr std::size_t kGroupPolygons = 128;

std::int16_t cell_edge(int cell) { return static_cast<std::int16_t>(cell * 32 - 2048); }

// A piece of furniture stock: a room piece fills cells c0..c1 by r0..r1; a
// prop stands on the one cell (c0, r0).
struct InteriorPiece {
  bool room = true;
  std::uint8_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
};

// A blank chunk holding, when any room piece is given, one room 200 units
// high (walls of one texture from x and z -1500 to 1500, the floor a grid
// of quads through every room piece's corners) with each room piece an
// untextured box 40 high standing on the floor 4 units inside its cells,
// joined to the room; and each prop an untextured box 20 × 20 and 70 high
// centred on its cell, standing alone.
edit::ChunkModel furnished_interior_chunk(std::uint32_t id, const std::vector<InteriorPiece>& pieces) {
  ChunkMeshBuilder b(id);
  std::set<std::int16_t> xs{-kRoomHalf, kRoomHalf}, zs{-kRoomHalf, kRoomHalf};
  bool any_room = false;
  for (const InteriorPiece& p : pieces) {
    if (!p.room) continue;
    any_room = true;
    xs.insert({static_cast<std::int16_t>(cell_edge(p.c0) + 4), static_cast<std::int16_t>(cell_edge(p.c1 + 1) - 4)});
    zs.insert({static_cast<std::int16_t>(cell_edge(p.r0) + 4), static_cast<std::int16_t>(cell_edge(p.r1 + 1) - 4)});
  }
  std::size_t g = b.group();
  const auto room_group = [&] {
    if (b.model().groups[g].polygons.size() >= kGroupPolygons) g = b.group();
    return g;
  };
  if (any_room) {
    // The floor faces up; every piece's bottom corners are corners of it.
    const std::vector<std::int16_t> gx(xs.begin(), xs.end()), gz(zs.begin(), zs.end());
    for (std::size_t i = 0; i + 1 < gx.size(); ++i) {
      for (std::size_t j = 0; j + 1 < gz.size(); ++j) {
        b.quad(room_group(), {Vertex{gx[i], 0, gz[j]}, Vertex{gx[i], 0, gz[j + 1]}, Vertex{gx[i + 1], 0, gz[j]},
                              Vertex{gx[i + 1], 0, gz[j + 1]}});
      }
    }
    const MeshStyle wall{true, 0x7840, b.own_tpage()};
    constexpr std::int16_t top = -kRoomHeight, mid = -kRoomHeight / 2;
    for (std::int16_t a = -kRoomHalf; a < kRoomHalf; a += 250) {
      const auto c = static_cast<std::int16_t>(a + 250);
      for (const auto& [y0, y1] : {std::pair{top, mid}, std::pair{mid, std::int16_t{0}}}) {
        const std::int16_t lo = -kRoomHalf, hi = kRoomHalf;
        b.quad(room_group(), {Vertex{a, y0, lo}, Vertex{c, y0, lo}, Vertex{a, y1, lo}, Vertex{c, y1, lo}}, wall);
        b.quad(room_group(), {Vertex{a, y0, hi}, Vertex{c, y0, hi}, Vertex{a, y1, hi}, Vertex{c, y1, hi}}, wall);
        b.quad(room_group(), {Vertex{lo, y0, a}, Vertex{lo, y0, c}, Vertex{lo, y1, a}, Vertex{lo, y1, c}}, wall);
        b.quad(room_group(), {Vertex{hi, y0, a}, Vertex{hi, y0, c}, Vertex{hi, y1, a}, Vertex{hi, y1, c}}, wall);
      }
    }
  }
  for (const InteriorPiece& p : pieces) {
    if (p.room) {
      b.box(room_group(), Vertex{static_cast<std::int16_t>(cell_edge(p.c0) + 4), -kPieceHeight, static_cast<std::int16_t>(cell_edge(p.r0) + 4)},
            Vertex{static_cast<std::int16_t>(cell_edge(p.c1 + 1) - 4), 0, static_cast<std::int16_t>(cell_edge(p.r1 + 1) - 4)});
    } else {
      const auto x = static_cast<std::int16_t>(cell_edge(p.c0) + 16), z = static_cast<std::int16_t>(cell_edge(p.r0) + 16);
      b.box(room_group(), Vertex{static_cast<std::int16_t>(x - 10), -kPropHeight, static_cast<std::int16_t>(z - 10)},
            Vertex{static_cast<std::int16_t>(x + 10), 0, static_cast<std::int16_t>(z + 10)});
    }
  }
  return b.take();
}

}  // namespace

DiscBuilder& add_interior_chunks(DiscBuilder& disc) {
  struct Page {
    std::uint16_t x, y, rows;
  };
  const struct {
    std::uint32_t id;
    std::optional<Page> page;
  } chunks[] = {{324, Page{640, 0, 256}}, {325, {}}, {326, {}}, {327, Page{832, 256, 256}}, {330, Page{768, 0, 256}}};
  for (const auto& c : chunks) {
    std::vector<InteriorPiece> pieces;
    for (const kit::StockItem& item : kit::stock_catalogue()) {
      if (item.category != kit::kStockInteriors) continue;
      if (const auto* room = std::get_if<kit::StockSource::Room>(&item.source.value); room && room->chunk == c.id) {
        pieces.push_back({true, room->area.c0, room->area.r0, room->area.c1, room->area.r1});
      } else if (const auto* prop = std::get_if<kit::StockSource::Prop>(&item.source.value); prop && prop->chunk == c.id) {
        pieces.push_back({false, prop->col, prop->row, prop->col, prop->row});
      }
    }
    edit::ChunkModel model = furnished_interior_chunk(c.id, pieces);
    if (c.page) set_interior_page(model, c.page->x, c.page->y, c.page->rows);
    disc.chunk(c.id, edit::encode_chunk(model).value());
  }
  return disc;
}

}  // namespace tw::core::testing
