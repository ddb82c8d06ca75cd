/*
 * Builds a small field scene twice over from one description: as the files a loader reads and as
 * the blocks of game memory that a guest program reads. The chunk and the character models are
 * generated first, and the same bytes go into both, so the two views show the same geometry.
 * Memory goes in through a helper that refuses overlapping blocks. The scene block ties the memory
 * together: it holds the camera, the addresses of the other blocks and the characters' matrices,
 * at fixed offsets that the guest program shares. A failure to build throws std::logic_error.
 */
#include "testing/field_scene.hpp"

#include <cmath>
#include <stdexcept>

#include "assets/model_record.hpp"
#include "assets/resolve.hpp"
#include "assets/tmd.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::remaster::testing {

namespace {

using FieldBytes = std::vector<std::uint8_t>;
using core::world::ChunkPolygon;
using core::world::Rgb;

// Game memory the field program reads (kept apart from its code and data).
constexpr std::uint32_t kFieldSceneBlock = 0x80110000;
constexpr std::uint32_t kFieldOwnerRecords = 0x80150000;  // the NPCs', 64 bytes apart
constexpr std::uint32_t kFieldTmds = 0x80151000;     // 4 KiB apart: Knight, NPC 5, NPC 6
constexpr std::uint32_t kFieldVertexArrays = 0x80154000;  // 256 bytes apart
constexpr std::uint32_t kFieldFlameTable = 0x80155000;
constexpr std::uint32_t kFieldKnightRecord = 0x80146AD0;  // actor 22 of the table at 0x80146600
constexpr std::uint32_t kFieldChunkIds = 0x801CE800;
constexpr std::uint32_t kFieldFlameTablePointer = 0x801FD638;
constexpr std::uint32_t kFieldTmdPointers = 0x801FD688;
constexpr std::uint32_t kFieldFlameCount = 0x801FD758;

// Little-endian, low byte first, as the game's memory holds it. The caller provides the room:
// nothing here grows the buffer.
void field_put16(FieldBytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void field_put32(FieldBytes& b, std::size_t at, std::uint32_t v) {
  field_put16(b, at, static_cast<std::uint16_t>(v));
  field_put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// The 32-byte MATRIX layout.
FieldBytes field_matrix_bytes(const scene::FixedTransform& t) {
  FieldBytes b(32, 0);
  // The nine 16-bit rotation terms fill bytes 0 to 17. Bytes 18 and 19 stay zero as padding, so
  // that the 32-bit translation starts at 20.
  for (std::size_t k = 0; k < 9; ++k) field_put16(b, 2 * k, static_cast<std::uint16_t>(t.rotation[k]));
  for (std::size_t k = 0; k < 3; ++k) field_put32(b, 20 + 4 * k, static_cast<std::uint32_t>(t.translation[k]));
  return b;
}

// The camera turned down toward the field (about 17 degrees, so the point
// 600 below and 2000 ahead of the eye lies on its axis), its eye at `eye`.
scene::FixedTransform field_camera(const scene::FixedPoint3& eye) {
  const double a = std::atan2(600.0, 2000.0);
  const auto c = static_cast<std::int16_t>(std::lround(4096 * std::cos(a)));
  const auto s = static_cast<std::int16_t>(std::lround(4096 * std::sin(a)));
  scene::FixedTransform t;
  // With a cosine of 3923 and a sine of 1177, the offset (0, 600, 2000) from the eye turns to y of
  // about 0 and z of about 2088, which puts it on the view axis.
  t.rotation = {4096, 0, 0, 0, c, static_cast<std::int16_t>(-s), 0, s, c};
  // Relies on the translation still being zero here, so the result is the eye merely rotated. Its
  // negative then brings the eye to the origin of view space.
  const scene::FixedPoint3 turned = scene::transform_point_fixed(t, eye);
  for (std::size_t k = 0; k < 3; ++k) t.translation[k] = -turned[k];
  return t;
}

// The camera's transform of a model standing unturned at `at`.
scene::FixedTransform field_placed_in_view(const scene::FixedTransform& camera, const scene::ShortVector& at) {
  // An unturned model has the camera's own rotation in view space; only the translation differs,
  // being the model's origin seen from the camera.
  scene::FixedTransform t = camera;
  t.translation = scene::transform_point_fixed(camera, {at[0], at[1], at[2]});
  return t;
}

struct FieldBox {
  std::int16_t half_width = 0, top = 0, bottom = 0;  // y grows downward: top < bottom
  Rgb colour{};
};

// A box's eight corners: bit 0 the x side, bit 1 bottom, bit 2 the z side.
std::vector<scene::ShortVector> field_box_vertices(const FieldBox& b) {
  std::vector<scene::ShortVector> out;
  for (int i = 0; i < 8; ++i) {
    // Corner 5 (binary 101), for example, is at +x, top, +z. The face lists in field_boxes_tmd
    // depend on this numbering.
    const auto x = static_cast<std::int16_t>(i & 1 ? b.half_width : -b.half_width);
    const auto z = static_cast<std::int16_t>(i & 4 ? b.half_width : -b.half_width);
    out.push_back({x, i & 2 ? b.bottom : b.top, z});
  }
  return out;
}

// A TMD of one object per box: six unlit flat quads in its colour.
FieldBytes field_boxes_tmd(const std::vector<FieldBox>& boxes) {
  core::testing::TmdSpec spec;
  for (const FieldBox& b : boxes) {
    core::testing::TmdObjectSpec o;
    o.vertices = o.normals = 8;
    // Corners go in rows, not around the edge: 0, 1, 2, 3 is top left, top right, bottom left,
    // bottom right of the -z side. The others are the +z, -x and +x sides, the top and the bottom.
    for (const std::array<std::uint16_t, 4> face : {std::array<std::uint16_t, 4>{0, 1, 2, 3}, {5, 4, 7, 6},
                                                    {4, 0, 6, 2}, {1, 5, 3, 7}, {4, 5, 0, 1}, {2, 3, 6, 7}}) {
      core::testing::PacketSpec p;
      p.cls = 17;
      p.vertex = face;
      p.colour[0] = {b.colour[0], b.colour[1], b.colour[2]};
      o.primitives.push_back(core::testing::tmd_packet(p));
    }
    spec.objects.push_back(std::move(o));
  }
  return core::testing::tmd_file(spec);
}

FieldBytes field_vector_bytes(const std::vector<scene::ShortVector>& vectors) {
  // Eight bytes a vector: three 16-bit values and two bytes left zero.
  FieldBytes b(8 * vectors.size(), 0);
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    for (std::size_t k = 0; k < 3; ++k) field_put16(b, 8 * i + 2 * k, static_cast<std::uint16_t>(vectors[i][k]));
  }
  return b;
}

// A 60-byte part record: the object's polygon counts, its vertices' address and count.
FieldBytes field_part_record(const assets::ObjectSignature& s, std::uint32_t vertices) {
  FieldBytes r(assets::kPartRecordBytes, 0);
  for (std::size_t k = 0; k < s.counts.size(); ++k) field_put16(r, 2 * k, s.counts[k]);
  field_put32(r, 44, vertices);
  field_put16(r, 56, static_cast<std::uint16_t>(s.vertices));
  return r;
}

// The code follows from the kind: 0 gives 0x20, 2 gives 0x28 and 3 gives 0x2C. Triangles pass 0 as
// an unused fourth index.
ChunkPolygon field_polygon(std::uint8_t kind, std::array<std::uint16_t, 4> indices, Rgb colour) {
  ChunkPolygon p;
  p.kind = kind;
  p.code = static_cast<std::uint8_t>(0x20 + 4 * kind);
  p.corners = core::world::kind_corners(kind);
  p.indices = indices;
  p.colours = {colour, colour, colour, colour};
  return p;
}

// Ground (group 0) from z 0 to 1024 at y 0, the pond (group 1) before it at
// the water's level, and the torch (group 2): a brown post and two crossed
// warm textured quads over it, white texels from the chunk's own image.
FieldBytes field_chunk() {
  core::testing::ChunkSpec spec;
  spec.groups.resize(3);
  // Appends (rows + 1) lines of five vertices, 512 apart, and returns a function from row and
  // column to vertex index. It keeps its own copy of `first`, so it stays right as more vertices
  // are added: the ground takes 15, so pond(1, 2) is 15 + 5 + 2 = 22.
  auto grid = [&](std::int16_t y, std::int16_t z0, int rows) {
    const auto first = static_cast<std::uint16_t>(spec.vertices.size());
    for (int r = 0; r <= rows; ++r) {
      for (int c = 0; c <= 4; ++c) {
        spec.vertices.push_back({static_cast<std::int16_t>(-1024 + 512 * c), y, static_cast<std::int16_t>(z0 + 512 * r)});
      }
    }
    return [first](int r, int c) { return static_cast<std::uint16_t>(first + r * 5 + c); };
  };
  const auto ground = grid(0, 0, 2);
  const auto pond = grid(kFieldWaterLevel, -1024, 2);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Two greens in a checker pattern, so that neighbouring quads can be told apart.
      const Rgb green = (r + c) % 2 == 0 ? Rgb{110, 140, 80} : Rgb{90, 118, 66};
      spec.groups[0].polygons.push_back(
          field_polygon(2, {ground(r, c), ground(r + 1, c), ground(r, c + 1), ground(r + 1, c + 1)}, green));
      const Rgb blue{40, 90, 200};
      // Each pond cell is split into two triangles that share the diagonal from (r + 1, c) to (r,
      // c + 1).
      spec.groups[1].polygons.push_back(field_polygon(0, {pond(r, c), pond(r + 1, c), pond(r, c + 1), 0}, blue));
      spec.groups[1].polygons.push_back(
          field_polygon(0, {pond(r + 1, c), pond(r + 1, c + 1), pond(r, c + 1), 0}, blue));
    }
  }
  const auto [tx, ty, tz] = kFieldTorchFlame;
  // Adds four new vertices on every call, so the post and the flames share none with the grids or
  // with each other.
  const auto quad = [&](std::array<std::array<std::int16_t, 3>, 4> corners) {
    const auto first = static_cast<std::uint16_t>(spec.vertices.size());
    for (const auto& p : corners) spec.vertices.push_back({p[0], p[1], p[2]});
    return std::array<std::uint16_t, 4>{first, static_cast<std::uint16_t>(first + 1),
                                        static_cast<std::uint16_t>(first + 2), static_cast<std::uint16_t>(first + 3)};
  };
  // y grows downward, so both are below the flame point. The crossed quads span these 90 units and
  // the post goes on from `bottom` to the ground at y 0.
  const auto top = static_cast<std::int16_t>(ty + 10), bottom = static_cast<std::int16_t>(ty + 100);
  spec.groups[2].polygons.push_back(field_polygon(
      2, quad({{{static_cast<std::int16_t>(tx - 10), bottom, tz}, {static_cast<std::int16_t>(tx + 10), bottom, tz},
                {static_cast<std::int16_t>(tx - 10), 0, tz}, {static_cast<std::int16_t>(tx + 10), 0, tz}}}),
      Rgb{90, 60, 40}));
  for (int side = 0; side < 2; ++side) {
    // Side 0 spreads across x and side 1 across z, both through the torch's centre line, which
    // makes the cross.
    const auto at = [&](int across, std::int16_t y) {
      const auto d = static_cast<std::int16_t>(across);
      return side == 0 ? std::array<std::int16_t, 3>{static_cast<std::int16_t>(tx + d), y, tz}
                       : std::array<std::int16_t, 3>{tx, y, static_cast<std::int16_t>(tz + d)};
    };
    ChunkPolygon flame = field_polygon(3, quad({{at(-30, top), at(30, top), at(-30, bottom), at(30, bottom)}}),
                                      Rgb{255, 190, 70});
    // u is in the low byte and v in the high one, so the corners are (0, 0), (3, 0), (0, 3) and
    // (3, 3).
    flame.uv = {0x0000, 0x0003, 0x0300, 0x0303};
    flame.clut = 0x7802;  // (32, 480), the chunk's own colour table
    flame.tpage = 0x000A;  // the 4-bit page at x 640, the chunk's image
    spec.groups[2].polygons.push_back(flame);
  }
  spec.groups[0].centre = {0, 0, 512};
  spec.groups[1].centre = {0, kFieldWaterLevel, -512};
  spec.groups[2].centre = {tx, ty, tz};
  // All 16 colours are white and the image is one repeated texel value, so the flame's look comes
  // from its polygon colour wherever the texture is sampled.
  spec.clut_entries.assign(16, 0x7FFF);
  spec.image.assign(spec.image.size(), 0x11);
  return core::testing::chunk_file(spec);
}

// Blocks are kept by start address, so checking the next block's start and the previous block's
// end is enough to find an overlap. Blocks that merely touch are accepted.
void field_put_memory(FieldScene& out, std::uint32_t address, FieldBytes bytes) {
  const auto next = out.memory.lower_bound(address);
  if ((next != out.memory.end() && next->first < address + bytes.size()) ||
      (next != out.memory.begin() && std::prev(next)->first + std::prev(next)->second.size() > address)) {
    throw std::logic_error("the field scene's memory blocks overlap");
  }
  out.memory.emplace(address, std::move(bytes));
}

FieldBytes field_words(std::initializer_list<std::uint32_t> words) {
  FieldBytes b(4 * words.size(), 0);
  std::size_t at = 0;
  for (const std::uint32_t w : words) field_put32(b, (at++) * 4, w);
  return b;
}

struct FieldCharacter {
  std::uint16_t owner = 0;
  scene::ShortVector at{};
  std::vector<FieldBox> parts;
  std::uint32_t record = 0;
  std::uint32_t part_table = 0;  // the index of its first part record in the owners' tables
};

}  // namespace

FieldScene field_scene() {
  FieldScene out;
  out.camera = field_camera({0, -600, -1600});

  const FieldBytes chunk = field_chunk();
  out.files["chunk/" + std::to_string(kFieldChunk)] = chunk;
  const auto geometry = core::world::decode_chunk_geometry(chunk);
  if (!geometry) throw std::logic_error("the field chunk does not decode");
  // The memory copy stops at kPageOffset, while the file above holds the whole chunk.
  field_put_memory(out, kFieldLoadAddress, FieldBytes(chunk.begin(), chunk.begin() + core::world::kPageOffset));

  // The Knight must come first, since the loop treats index 0 as him. The last number of each
  // entry picks slots in a table of six part records: the Knight takes 0 and 1, the NPCs 3 and 5,
  // and slots 2 and 4 stay zero.
  const std::vector<FieldCharacter> characters = {
      {kFieldKnightOwner, {0, 0, 300}, {{60, -160, 0, {170, 170, 185}}, {40, -230, -160, {210, 180, 150}}},
       kFieldKnightRecord, 0},
      {kFieldNpcIds[0], {-450, 0, 600}, {{70, -200, 0, {190, 70, 60}}}, kFieldOwnerRecords, 3},
      {kFieldNpcIds[1], {450, 0, 750}, {{80, -180, 0, {80, 160, 90}}}, kFieldOwnerRecords + 64, 5},
  };
  // The scene block, as guest/field_ticks.S reads it.
  FieldBytes block(0x150, 0);
  const auto put_matrix = [&](std::size_t at, const scene::FixedTransform& t) {
    const FieldBytes m = field_matrix_bytes(t);
    std::copy(m.begin(), m.end(), block.begin() + static_cast<std::ptrdiff_t>(at));
  };
  put_matrix(0x000, out.camera);
  field_put32(block, 0x020, 160u << 16);  // OFX, OFY and H as the GTE holds them
  field_put32(block, 0x024, 120u << 16);
  field_put32(block, 0x028, 256);
  field_put32(block, 0x02C, static_cast<std::uint32_t>(geometry->groups.size()));
  // Eight slots at most: they fill 0x030 to 0x04F, right up to the word at 0x050.
  for (std::size_t g = 0; g < geometry->groups.size() && g < 8; ++g) {
    field_put32(block, 0x030 + 4 * g, kFieldLoadAddress + geometry->groups[g].meshOfs);
  }
  // Matches the two NPC entries that the loop writes from 0x054.
  field_put32(block, 0x050, 2);
  FieldBytes part_tables(60 * 6, 0);
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const FieldCharacter& ch = characters[i];
    out.characters[ch.owner] = ch.at;
    const FieldBytes tmd = field_boxes_tmd(ch.parts);
    const std::uint32_t tmd_address = kFieldTmds + 0x1000 * static_cast<std::uint32_t>(i);
    field_put_memory(out, tmd_address, tmd);
    // The Knight's model is wrapped in a container file, while an NPC's file is the bare TMD. Both
    // carry the same bytes that were just placed in memory.
    out.files[i == 0 ? "knight/0" : "npc/" + std::to_string(i - 1)] =
        i == 0 ? core::testing::model_file(2, {.model = tmd}) : tmd;
    // Built for its object signatures, which supply the polygon and vertex counts of the part
    // records.
    const auto record = assets::build_model_record(0, assets::RamOrigin{}, tmd);
    if (!record) throw std::logic_error("a field model does not build");
    std::vector<std::uint32_t> parts;
    for (std::size_t p = 0; p < ch.parts.size(); ++p) {
      // Two arrays are reserved for each character, so the second NPC's box (i = 2, p = 0) is at
      // 0x80154400. A third part would land on the next character's first array.
      const std::uint32_t vertices = kFieldVertexArrays + 0x100 * static_cast<std::uint32_t>(2 * i + p);
      field_put_memory(out, vertices, field_vector_bytes(field_box_vertices(ch.parts[p])));
      const std::size_t table_index = ch.part_table + p;
      // Signature p belongs to box p because field_boxes_tmd writes one object per box, in order.
      const FieldBytes r = field_part_record(record->object_signatures[p], vertices);
      std::copy(r.begin(), r.end(), part_tables.begin() + static_cast<std::ptrdiff_t>(60 * table_index));
      // 60 bytes a record: slot 3, the first NPC's, is 180 bytes into the tables.
      parts.push_back(assets::kOwnerPartTables + 60 * static_cast<std::uint32_t>(table_index));
    }
    // The owner record: where it stands, its model number (22) and part table (49).
    FieldBytes owner(56, 0);
    for (std::size_t k = 0; k < 3; ++k) field_put16(owner, 2 * k, static_cast<std::uint16_t>(ch.at[k]));
    owner[22] = 0;
    owner[49] = static_cast<std::uint8_t>(ch.part_table);
    field_put_memory(out, ch.record, owner);
    const scene::FixedTransform view = field_placed_in_view(out.camera, ch.at);
    const scene::FixedTransform world{{ch.at[0], ch.at[1], ch.at[2]}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
    if (i == 0) {
      field_put32(block, 0x0F4, static_cast<std::uint32_t>(parts.size()));
      // There is room for four part addresses before the view matrix at 0x108.
      for (std::size_t p = 0; p < parts.size(); ++p) field_put32(block, 0x0F8 + 4 * p, parts[p]);
      put_matrix(0x108, view);
      put_matrix(0x128, world);
      field_put_memory(out, kFieldTmdPointers, field_words({tmd_address}));
    } else {
      // An NPC entry is four words and two 32-byte matrices, 80 bytes in all. The two start at
      // 0x054 and 0x0A4 and end at 0x0F4, where the Knight's part count begins.
      const std::size_t at = 0x054 + 80 * (i - 1);
      field_put32(block, at, ch.record);
      field_put32(block, at + 4, ch.owner);
      field_put32(block, at + 8, tmd_address);
      // An entry has one part address, so an NPC must be made of a single box.
      field_put32(block, at + 12, parts[0]);
      put_matrix(at + 16, view);
      put_matrix(at + 48, world);
    }
  }
  field_put32(block, 0x148, kFieldTicks);
  field_put32(block, 0x14C, kFieldArea);
  // field_put_memory stores its own copy of the bytes, so the scene block and the part tables go
  // in only after the loop has filled them; later writes would not reach the scene.
  field_put_memory(out, kFieldSceneBlock, block);
  field_put_memory(out, assets::kOwnerPartTables, part_tables);

  // The torch's flame table: one record of kind 5.
  FieldBytes flame(16, 0);
  for (std::size_t k = 0; k < 3; ++k) field_put16(flame, 2 * k, static_cast<std::uint16_t>(kFieldTorchFlame[k]));
  flame[8] = 5;
  field_put_memory(out, kFieldFlameTable, flame);
  field_put_memory(out, kFieldFlameTablePointer, field_words({kFieldFlameTable}));
  // The count, one flame, as a little-endian 16-bit value.
  field_put_memory(out, kFieldFlameCount, FieldBytes{1, 0});
  FieldBytes ids(2, 0);
  field_put16(ids, 0, kFieldChunk);
  field_put_memory(out, kFieldChunkIds, ids);
  return out;
}

}  // namespace tw::remaster::testing
