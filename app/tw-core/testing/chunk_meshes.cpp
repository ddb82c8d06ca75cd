/*
 * Builds small chunk models for tests out of quads, triangles and boxes. A scene asks the builder
 * for a group, adds shapes to that group by its index, and ends with take(), which moves the model
 * out and leaves the builder spent. The shapes pass through vertex() and styled(), so a polygon
 * never shares a pool entry with another, and shapes touch only where their positions coincide.
 * Smaller y is higher, which is why heights above the ground are negative.
 */
#include "tw-core/testing/chunk_meshes.hpp"

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::testing {

using edit::Vertex;

ChunkMeshBuilder::ChunkMeshBuilder(std::uint32_t id) : model_(edit::new_blank_chunk(id)) {}

// Adds an entry even if the position is already in the pool. The index is 16 bits wide, so the
// pool must stay within 65536 entries.
std::uint16_t ChunkMeshBuilder::vertex(std::int16_t x, std::int16_t y, std::int16_t z) {
  model_.vertices.push_back(Vertex{x, y, z});
  return static_cast<std::uint16_t>(model_.vertices.size() - 1);
}

std::size_t ChunkMeshBuilder::group() {
  model_.groups.emplace_back();
  return model_.groups.size() - 1;
}

// Bits 0 to 3 count 64-word columns and bit 4 picks the lower half of video memory: an image at
// (704, 256) gives 11 | 0x10 = 0x1B. The other bits stay 0.
std::uint16_t ChunkMeshBuilder::own_tpage() const {
  const auto& r = model_.page.image_rect;
  return static_cast<std::uint16_t>((r.x / 64) | (r.y >= 256 ? 0x10 : 0));
}

namespace {

edit::ChunkPolygon styled(std::size_t corners, const MeshStyle& style) {
  edit::ChunkPolygon p{};
  // Bit 0 of the kind is texture, bit 1 is four corners. The code repeats them two bits up, so a
  // textured quad has kind 3 and code 0x2C, and a plain quad kind 2 and code 0x28.
  p.kind = static_cast<std::uint8_t>((style.textured ? 1 : 0) | (corners == 4 ? 2 : 0));
  p.code = static_cast<std::uint8_t>(0x20 | p.kind << 2 | (style.code_bits & 3));
  p.corners = static_cast<std::uint8_t>(corners);
  if (style.textured) {
    p.clut = style.clut;
    p.tpage = style.tpage;
  }
  for (std::size_t i = 0; i < corners; ++i) p.colours[i] = style.colour;
  return p;
}

}  // namespace

void ChunkMeshBuilder::quad(std::size_t g, const std::array<Vertex, 4>& corners, const MeshStyle& style) {
  auto p = styled(4, style);
  for (std::size_t i = 0; i < 4; ++i) {
    p.indices[i] = vertex(corners[i].x, corners[i].y, corners[i].z);
    // Corners 0 to 3 get 0x0000, 0x000F, 0x0F00 and 0x0F0F, u in the low byte and v in the high
    // one, so a 16 x 16 texel square covers the quad in stored order.
    if (style.textured) p.uv[i] = static_cast<std::uint16_t>((i & 1 ? 15 : 0) | (i & 2 ? 15 : 0) << 8);
  }
  model_.groups[g].polygons.push_back(p);
}

void ChunkMeshBuilder::triangle(std::size_t g, const std::array<Vertex, 3>& corners, const MeshStyle& style) {
  auto p = styled(3, style);
  for (std::size_t i = 0; i < 3; ++i) {
    p.indices[i] = vertex(corners[i].x, corners[i].y, corners[i].z);
    if (style.textured) p.uv[i] = static_cast<std::uint16_t>(i * 7 | (i * 5) << 8);
  }
  model_.groups[g].polygons.push_back(p);
}

// lo must be the smaller value on each axis, or the faces turn inward; lo.y is then the top. A box
// adds 5 polygons and 20 pool entries, and the top is pushed last, which stacked_pieces_chunk()
// relies on.
void ChunkMeshBuilder::box(std::size_t g, Vertex lo, Vertex hi, const MeshStyle& style) {
  const auto v = [](std::int16_t x, std::int16_t y, std::int16_t z) { return Vertex{x, y, z}; };
  // Sides: z = lo, x = hi, z = hi, x = lo, each facing out; then the top
  // (smaller y), facing up. A face is the front where its corners 0-1-2 run
  // clockwise on screen.
  quad(g, {v(lo.x, lo.y, lo.z), v(hi.x, lo.y, lo.z), v(lo.x, hi.y, lo.z), v(hi.x, hi.y, lo.z)}, style);
  quad(g, {v(hi.x, lo.y, lo.z), v(hi.x, lo.y, hi.z), v(hi.x, hi.y, lo.z), v(hi.x, hi.y, hi.z)}, style);
  quad(g, {v(hi.x, lo.y, hi.z), v(lo.x, lo.y, hi.z), v(hi.x, hi.y, hi.z), v(lo.x, hi.y, hi.z)}, style);
  quad(g, {v(lo.x, lo.y, hi.z), v(lo.x, lo.y, lo.z), v(lo.x, hi.y, hi.z), v(lo.x, hi.y, lo.z)}, style);
  quad(g, {v(lo.x, lo.y, lo.z), v(lo.x, lo.y, hi.z), v(hi.x, lo.y, lo.z), v(hi.x, lo.y, hi.z)}, style);
}

void ChunkMeshBuilder::ground(std::size_t g, std::int16_t y) {
  quad(g, {Vertex{-2048, y, -2048}, Vertex{-2048, y, 2048}, Vertex{2048, y, -2048}, Vertex{2048, y, 2048}});
}

edit::ChunkModel prop_on_grid_chunk() {
  ChunkMeshBuilder b;
  b.ground(b.group());
  const std::size_t g = b.group();
  MeshStyle own{true, 0x7800, b.own_tpage()};
  // Both quads rise from y 0 at z 0 to -64 at z 128. The second starts at x 256, 128 units past
  // the first, so they have no corner in common.
  b.quad(g, {Vertex{0, 0, 0}, Vertex{0, -64, 128}, Vertex{128, 0, 0}, Vertex{128, -64, 128}}, own);
  b.quad(g, {Vertex{256, 0, 0}, Vertex{256, -64, 128}, Vertex{384, 0, 0}, Vertex{384, -64, 128}});
  return b.take();
}

edit::ChunkModel stacked_pieces_chunk(std::int16_t gap) {
  ChunkMeshBuilder b;
  b.ground(b.group());
  const std::size_t g = b.group();
  // Two boxes without a common edge, centres 5 apart.
  b.box(g, Vertex{-500, -50, -500}, Vertex{-400, 0, -400});
  b.box(g, Vertex{-495, -120, -495}, Vertex{-395, -60, -395});
  // A tall block of 9 quads (its top split in four) and a box hanging over it.
  b.box(g, Vertex{0, -300, 0}, Vertex{400, 0, 400});
  // Takes off the top that box() pushed last and leaves the four sides. The top's four vertices
  // stay in the pool with no polygon naming them.
  b.model().groups[g].polygons.pop_back();
  for (std::int16_t x : {0, 200}) {
    for (std::int16_t z : {0, 200}) {
      const auto x1 = static_cast<std::int16_t>(x + 200), z1 = static_cast<std::int16_t>(z + 200);
      b.quad(g, {Vertex{x, -300, z}, Vertex{x, -300, z1}, Vertex{x1, -300, z}, Vertex{x1, -300, z1}});
    }
  }
  // The box lies inside the block's footprint, whose top is at -300, so gap must be above 300 for
  // it to hang clear. A gap of 350 puts it between -400 and -350, 50 units over the block.
  b.box(g, Vertex{300, static_cast<std::int16_t>(-gap - 50), 300}, Vertex{380, static_cast<std::int16_t>(-gap), 380});
  return b.take();
}

edit::ChunkModel t_junction_wall_chunk() {
  ChunkMeshBuilder b;
  b.ground(b.group());
  const std::size_t g = b.group();
  // The post's corner (-290, 0, -300) falls on the bottom edge between (-300, 0, -300) and (-100,
  // 0, -300), where the wall has no vertex of its own.
  b.quad(g, {Vertex{-300, -100, -300}, Vertex{-100, -100, -300}, Vertex{-300, 0, -300}, Vertex{-100, 0, -300}},
         MeshStyle{true, 0x7800, b.own_tpage()});
  b.box(b.group(), Vertex{-290, -80, -310}, Vertex{-280, 0, -300});
  return b.take();
}

edit::ChunkModel furnished_room_chunk(std::int16_t height) {
  ChunkMeshBuilder b;
  const std::size_t g = b.group();
  const auto top = static_cast<std::int16_t>(-height);
  const auto mid = static_cast<std::int16_t>(-height / 2);
  const MeshStyle wall{true, 0x7840, b.own_tpage()};
  // With k = 8 * i + j, the loop fills polygons 0 to 127 of the group. The walls then take 128 to
  // 191, the table 192 to 196 and the bed 197 to 201, so a polygon added earlier shifts these
  // numbers.
  for (std::int16_t i = 0; i < 8; ++i) {
    for (std::int16_t j = 0; j < 8; ++j) {
      const auto x0 = static_cast<std::int16_t>(-256 + 64 * i), x1 = static_cast<std::int16_t>(x0 + 64);
      const auto z0 = static_cast<std::int16_t>(-256 + 64 * j), z1 = static_cast<std::int16_t>(z0 + 64);
      // The floor faces up, the ceiling down into the room.
      b.quad(g, {Vertex{x0, 0, z0}, Vertex{x0, 0, z1}, Vertex{x1, 0, z0}, Vertex{x1, 0, z1}});
      b.quad(g, {Vertex{x0, top, z0}, Vertex{x1, top, z0}, Vertex{x0, top, z1}, Vertex{x1, top, z1}});
    }
  }
  for (std::int16_t i = 0; i < 8; ++i) {
    const auto a = static_cast<std::int16_t>(-256 + 64 * i), c = static_cast<std::int16_t>(a + 64);
    // Two rows of wall meet at mid: for height 200 they run from -200 to -100 and from -100 to 0.
    // The 0 is typed so that both pairs have one type, which the braced list needs.
    for (const auto& [y0, y1] : {std::pair{top, mid}, std::pair{mid, std::int16_t{0}}}) {
      b.quad(g, {Vertex{a, y0, -256}, Vertex{c, y0, -256}, Vertex{a, y1, -256}, Vertex{c, y1, -256}}, wall);
      b.quad(g, {Vertex{a, y0, 256}, Vertex{c, y0, 256}, Vertex{a, y1, 256}, Vertex{c, y1, 256}}, wall);
      b.quad(g, {Vertex{-256, y0, a}, Vertex{-256, y0, c}, Vertex{-256, y1, a}, Vertex{-256, y1, c}}, wall);
      b.quad(g, {Vertex{256, y0, a}, Vertex{256, y0, c}, Vertex{256, y1, a}, Vertex{256, y1, c}}, wall);
    }
  }
  // A table and a bed whose bottom corners sit on floor vertices.
  b.box(g, Vertex{-192, -60, -192}, Vertex{-64, 0, -64});
  b.box(g, Vertex{0, -40, 64}, Vertex{192, 0, 192});
  return b.take();
}

edit::ChunkModel shared_decal_chunk() {
  ChunkMeshBuilder b;
  b.ground(b.group());
  const std::size_t g = b.group();
  b.box(g, Vertex{-600, -50, -600}, Vertex{-500, 0, -500});
  b.box(g, Vertex{-400, -50, -600}, Vertex{-300, 0, -500});
  // The decals get a group apart from the boxes. The second one has a corner at z -490, 10 units
  // off the box's edge at -500, so that its corner 0 is the one point of contact.
  const std::size_t d = b.group();
  // Touches both boxes: (-500, 0, -500) and (-400, 0, -500).
  b.quad(d, {Vertex{-500, 0, -500}, Vertex{-500, 0, -450}, Vertex{-400, 0, -500}, Vertex{-400, 0, -450}});
  // Touches the first box only.
  b.quad(d, {Vertex{-600, 0, -500}, Vertex{-600, 0, -450}, Vertex{-550, 0, -490}, Vertex{-550, 0, -450}});
  // Touches nothing.
  b.quad(d, {Vertex{-1000, 0, -1000}, Vertex{-1000, 0, -950}, Vertex{-950, 0, -1000}, Vertex{-950, 0, -950}});
  return b.take();
}

edit::ChunkModel house_village_chunk() {
  ChunkMeshBuilder b(78);
  b.ground(b.group());
  b.box(b.group(), edit::Vertex{1220, -60, 452}, edit::Vertex{1244, 0, 476});
  return b.take();
}

}  // namespace tw::core::testing
