/*
 * Resolves hand-made captures against a small disc and a simulated guest RAM, then checks the
 * draws, the report lines and what stays in the asset set. Most tests build a World, write part
 * records, groups or models into its RAM, fill a CaptureRecord and call World::resolve. The set
 * lives as long as the World, so successive resolves in one test see the entries, reports and
 * dynamic areas that earlier ones left. Tests of dropping entries rely on this and move time
 * forward by the record's tick_index alone.
 */
#include "assets/resolve.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "testing/game_files.hpp"
#include "testing/guest_scene.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::remaster::assets {
namespace {

using core::testing::PacketSpec;
using core::testing::TmdObjectSpec;

// Each World resolves against this one unchanging image, so no difference between two resolutions
// can come from the pixels.
const std::vector<std::uint16_t> kVram(1024 * 512, 0x1234);

// A relative TMD with one object per (packet class, vertex count).
std::vector<std::uint8_t> model_of(std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> objects) {
  core::testing::TmdSpec spec;
  for (const auto& [cls, vertices] : objects) {
    TmdObjectSpec o;
    // Objects differ only in vertex count and in the class of their single packet, so two objects
    // given the same pair have the same signature.
    o.vertices = vertices;
    o.normals = vertices;
    PacketSpec p;
    p.cls = cls;
    o.primitives.push_back(core::testing::tmd_packet(p));
    spec.objects.push_back(o);
  }
  return core::testing::tmd_file(spec);
}

// A 60-byte part record stating a signature.
std::vector<std::uint8_t> part_record(const ObjectSignature& s) {
  // The twenty counts fill bytes 0 to 39 and the vertex count bytes 56 and 57, both little-endian,
  // as parse_part_record reads them. A count[19] of 0x0201 gives r[38] = 1 and r[39] = 2. The
  // bytes in between stay zero.
  std::vector<std::uint8_t> r(60, 0);
  for (std::size_t k = 0; k < 20; ++k) {
    r[2 * k] = static_cast<std::uint8_t>(s.counts[k]);
    r[2 * k + 1] = static_cast<std::uint8_t>(s.counts[k] >> 8);
  }
  r[56] = static_cast<std::uint8_t>(s.vertices);
  r[57] = static_cast<std::uint8_t>(s.vertices >> 8);
  return r;
}

// The positions are all alike because matching needs only their number. `lit` and `variant` are
// nonzero so that a test can see them carried into the draw.
scene::ModelPartDraw part_at(std::uint32_t record, std::size_t vertices) {
  scene::ModelPartDraw d;
  d.part_record = record;
  d.vertices.assign(vertices, scene::ShortVector{1, 2, 3});
  d.lit = 1;
  d.variant = 1;
  return d;
}

// The fixture: a disc with chunk 401, two models known to the scan, and an empty guest RAM.
// Members initialize in the order declared, so `a` and `b` must stay above the keys computed from
// them. The constructor asks for both models to learn their signatures, which leaves both built in
// the set before a test begins.
struct World {
  std::shared_ptr<testing::GameFiles> disc = std::make_shared<testing::GameFiles>();
  std::vector<std::uint8_t> a = model_of({{16, 4}, {17, 4}, {16, 4}});  // objects 0 and 2 alike
  std::vector<std::uint8_t> b = model_of({{18, 5}});
  std::uint64_t key_a = *tmd_content_key(a);
  std::uint64_t key_b = *tmd_content_key(b);
  testing::GuestScene ram;
  AssetSet set;
  std::vector<ObjectSignature> sig_a, sig_b;

  World() {
    disc->files["chunk/401"] = core::testing::varied_world_chunk(401);
    DiscModelScan scan;
    scan_file_models(scan, "toy/3", a, 10);
    scan_file_models(scan, "toy/4", b, 10);
    set = new_asset_set(disc, std::move(scan));
    sig_a = model_entry_or_build(set, key_a)->object_signatures;
    sig_b = model_entry_or_build(set, key_b)->object_signatures;
  }
  ResolvedScene resolve(const scene::CaptureRecord& c) { return resolve_capture(set, c, ram.reader(), kVram); }
};

// The id is 0xF000 | z << 5 | x. For (31, 31) that is 0xF000 | 0x3E0 | 0x1F = 0xF3FF. The last
// case shows that larger indices aren't masked to five bits: 0xFF << 5 | 0xFF fills the low bits
// and gives 0xFFFF.
TEST(ResolveCapture, SkyCellIdsKeepFiveBitsPerIndex) {
  struct Case {
    std::uint8_t x, z;
    std::uint16_t id;
  };
  // With four bits per index, (16, 0) and (0, 1) both gave 0xF010.
  for (const Case c : {Case{0, 0, 0xF000}, Case{16, 0, 0xF010}, Case{0, 1, 0xF020}, Case{31, 31, 0xF3FF},
                       Case{0xFF, 0xFF, 0xFFFF}}) {
    scene::SkyCellDraw d;
    d.offset_x_index = c.x;
    d.offset_z_index = c.z;
    EXPECT_EQ(sky_cell_id(d), c.id) << int{c.x} << "," << int{c.z};
  }
}

TEST(ResolveCapture, VramMovesGrowTheDynamicAreas) {
  World w;
  scene::CaptureRecord c;
  // The first area spans x 544 to 575 and y 256 to 383. The second move covers x 575 and 576, so
  // it isn't contained and is added whole, not clipped to the part outside. The third lies within
  // that new area and adds nothing, which shows that moves are taken in order.
  c.vram_moves = {{{0, 0, 8, 8}, 550, 300},     // inside the field texture area
                  {{0, 0, 2, 8}, 575, 256},     // one word past its right edge
                  {{0, 0, 1, 1}, 576, 257}};    // inside the area just added
  w.resolve(c);
  EXPECT_EQ(w.set.dynamic_areas, (std::vector<VramRect>{{544, 256, 32, 128}, {575, 256, 2, 8}}));
  EXPECT_EQ(w.set.generation, 2u);
}

TEST(ResolveCapture, ChunksKeepTheGroupsRamStillHolds) {
  World w;
  const auto loaded = chunk_entry_or_load(w.set, 401);
  ASSERT_TRUE(loaded);
  const ChunkEntry& entry = *w.set.chunks.at(401);
  ASSERT_GE(entry.group_index.size(), 2u);
  auto span = entry.group_index.begin();
  // The index maps a group's offset in the chunk to its byte span, so the first two entries give
  // one group to leave intact and one to alter.
  const auto [off0, g0] = *span++;
  const auto [off1, g1] = *span;
  const auto bytes = [&](const ChunkGroupSpan& s) {
    return std::span(entry.geometry).subspan(s.start, s.end - s.start);
  };
  w.ram.put_bytes(0x80100000, bytes(g0));
  std::vector<std::uint8_t> patched(bytes(g1).begin(), bytes(g1).end());
  // Only the last byte differs, so a comparison that stopped short of the group's end would
  // wrongly accept it.
  patched.back() ^= 0xFF;
  w.ram.put_bytes(0x80110000, patched);

  scene::CaptureRecord c;
  c.tick_index = 7;
  scene::ChunkDraw d;
  d.chunk_id = 401;
  d.slot = 3;
  d.origin = {1, 2, 3};
  d.transform.translation = {4, 5, 6};
  // The third mesh points at valid bytes in RAM, but its offset isn't in the index, so the lookup
  // by offset must fail before RAM matters.
  d.meshes = {{off0, 401, 0, 0x80100000, 0}, {off1, 401, 0, 0x80110000, 0}, {0x7FFFFFF, 401, 0, 0x80100000, 0}};
  c.chunks = {d};
  const ResolvedScene r = w.resolve(c);
  EXPECT_EQ(r.tick_index, 7u);
  // The two failed meshes don't cost the chunk its draw: it is still drawn once, with the one
  // group that matched.
  ASSERT_EQ(r.scene_draws.size(), 1u);
  const SceneDraw& s = r.scene_draws[0];
  EXPECT_EQ(s.groups, (std::vector<std::uint32_t>{g0.group}));
  EXPECT_EQ(s.asset, AssetRef{loaded->first});
  EXPECT_EQ(s.atlas, loaded->second);
  EXPECT_EQ(s.transform, d.transform);
  EXPECT_EQ(s.origin, d.origin);
  EXPECT_EQ(s.id, 401);
  EXPECT_EQ(s.tag, 3);
  EXPECT_EQ(r.reports, (std::vector<ReportLine>{
                           {PlaceSubject{401, off1}, fmt::format("chunk/401 group {} differs in RAM from the chunk read", g1.group)},
                           {PlaceSubject{401, 0x7FFFFFF}, "chunk/401 has no group at 0x7ffffff"}}));
}

TEST(ResolveCapture, AChunkThatFailsIsReportedOncePerDisc) {
  World w;
  scene::CaptureRecord c;
  scene::ChunkDraw d;
  d.chunk_id = 405;  // not on the disc
  // Two meshes of the same missing chunk give two reports, since the subject of a report includes
  // the mesh's offset.
  d.meshes = {{0x10, 405, 0, 0x80100000, 0}, {0x20, 405, 0, 0x80100000, 0}};
  c.chunks = {d};
  const ResolvedScene first = w.resolve(c);
  EXPECT_TRUE(first.scene_draws.empty());
  EXPECT_EQ(first.reports, (std::vector<ReportLine>{{PlaceSubject{405, 0x10}, "chunk/405 can't be read or decoded"},
                                                     {PlaceSubject{405, 0x20}, "chunk/405 can't be read or decoded"}}));
  // Ticks 1 and 2 meet the failure kept in the set. By tick 700 it has gone unused for over 600
  // ticks and is dropped, so tick 900 loads and fails afresh. The reports still stay silent, so
  // what was already reported must outlive the chunk's entry.
  for (std::uint64_t tick : {1u, 2u, 900u}) {
    if (tick == 900) {  // the failure is dropped meanwhile, and tried again
      scene::CaptureRecord idle;
      idle.tick_index = 700;
      w.resolve(idle);
      ASSERT_FALSE(w.set.chunks.contains(405));
    }
    c.tick_index = tick;
    const ResolvedScene later = w.resolve(c);
    EXPECT_TRUE(later.scene_draws.empty());
    EXPECT_TRUE(later.reports.empty()) << tick;
  }
  // A failed load is held in the map like a loaded chunk, which spares a disc read on every tick.
  EXPECT_TRUE(w.set.chunks.contains(405));
}

TEST(ResolveCapture, SkyCellsAndTheirFailures) {
  World w;
  // 0x80120000: eight empty lists; 0x80121000: a first count past 8192.
  w.ram.put_u32(0x80121000, 8193);
  scene::CaptureRecord c;
  scene::SkyCellDraw cell;
  cell.offset = {100, 0, -100};
  cell.offset_x_index = 17;
  cell.offset_z_index = 2;
  // The bad cell sits between two good ones to show that its failure doesn't stop the cells after
  // it. No pool address is set, because a group without polygons has no corners and its pool is
  // never read.
  for (std::uint32_t at : {0x80120000u, 0x80121000u, 0x80120000u}) {
    cell.group_address = at;
    c.sky_cells.push_back(cell);
  }
  const ResolvedScene r = w.resolve(c);
  ASSERT_EQ(r.scene_draws.size(), 2u);
  // Shifts bind tighter than the bitwise or, so this is 0xF000 | 0x40 | 0x11 = 0xF051.
  const std::uint16_t id = 0xF000 | 2 << 5 | 17;
  EXPECT_EQ(r.scene_draws[0], r.scene_draws[1]);
  EXPECT_EQ(r.scene_draws[0].groups, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(r.scene_draws[0].id, id);
  EXPECT_EQ(r.scene_draws[0].tag, 255);
  EXPECT_EQ(r.scene_draws[0].origin, cell.offset);
  EXPECT_TRUE(std::holds_alternative<SkyCellRef>(r.scene_draws[0].asset));
  // Both good cells have the same contents, so they share one entry.
  EXPECT_EQ(w.set.sky_cells.size(), 1u);
  EXPECT_EQ(r.reports, (std::vector<ReportLine>{{PlaceSubject{id, 0x80121000}, "its lists don't parse"}}));
}

TEST(ResolveCapture, CharactersTakeOneModelForAllTheirParts) {
  World w;
  const std::uint32_t base = kSharedPartTable;
  // Part records of a kind-4 owner: index 0 is model A's object 0; index 1
  // states object 0's shape though object 1 differs; index 2 is object 2
  // (equal to 0); index 3 is only model B's; index 4 has the wrong count;
  // index 5 is nobody's.
  ObjectSignature nobody = w.sig_b[0];
  nobody.vertices = 7;
  const std::vector<ObjectSignature> records{w.sig_a[0], w.sig_a[0], w.sig_a[2], w.sig_b[0], w.sig_a[1], nobody};
  for (std::size_t i = 0; i < records.size(); ++i) {
    w.ram.put_bytes(base + 60 * static_cast<std::uint32_t>(i), part_record(records[i]));
  }
  scene::ModelGroup g;
  g.kind = 4;
  g.owner_id = 21;
  g.tmd_address = 0x80180000;  // never read for kind 4
  // Each draw starts with as many vertices as its record states. The next line breaks that for
  // index 4 alone, which leaves 3 read against 4 stated.
  for (std::uint32_t i = 0; i < records.size(); ++i) g.draws.push_back(part_at(base + 60 * i, records[i].vertices));
  g.draws[4].vertices.resize(3);
  scene::CaptureRecord c;
  c.area_word = 0x0042;
  c.model_groups = {g};
  const ResolvedScene r = w.resolve(c);

  ASSERT_EQ(r.character_draws.size(), 1u);
  const CharacterDraw& d = r.character_draws[0];
  EXPECT_EQ(d.asset, AssetRef{ModelRef{w.key_a}});
  EXPECT_EQ(d.origin, (ModelOrigin{FileOrigin{"toy/3", 0}}));
  EXPECT_EQ(d.owner, 21);
  // A model's atlas is filed under the model's key together with the area word, so the same model
  // in another area has another atlas entry.
  EXPECT_EQ(d.atlas, w.set.model_atlases.at({w.key_a, 0x0042}));
  // The first part settles on model A, and the parts that follow must come from it. Index 3
  // matches a model on the disc but is refused because that model is B.
  ASSERT_EQ(d.parts.size(), 3u);
  EXPECT_EQ(d.parts[0].object, 0);
  EXPECT_EQ(d.parts[1].object, 0);  // its table index names another shape
  // Objects 0 and 2 have equal signatures, so the shape alone can't decide. The record's place in
  // the table does, as long as the object at that index has the stated shape.
  EXPECT_EQ(d.parts[2].object, 2);
  EXPECT_EQ(d.parts[0].vertices, g.draws[0].vertices);
  EXPECT_EQ(d.parts[0].lit, 1u);
  EXPECT_EQ(d.parts[0].variant, 1);
  // The subjects give the records' addresses: 180, 240 and 300 are 60 times the indices 3, 4 and
  // 5.
  EXPECT_EQ(r.reports,
            (std::vector<ReportLine>{
                {PartSubject{21, base + 180}, fmt::format("its model {:016x} isn't the character's first part's", w.key_b)},
                {PartSubject{21, base + 240}, "the record says 4 vertices, 3 were read"},
                {PartSubject{21, base + 300},
                 fmt::format("no model has an object of 7 vertices with these polygon counts {}", nobody.counts)}}));
  EXPECT_TRUE(r.reports[2].message.ends_with(", 0]")) << r.reports[2].message;  // twenty counts, bracketed
}

TEST(ResolveCapture, AnOwnersOwnModelIsReadFromRamExceptForSharedOwners) {
  World w;
  const std::vector<std::uint8_t> own = model_of({{19, 6}});
  w.ram.put_scattered_tmd(0x80180000, own, 0x80190000, 8, true);
  w.ram.put_u8(0x80170000 + 49, 2);  // the owner's table: 2 x 60 past the first
  const std::uint32_t record_at = kOwnerPartTables + 2 * 60;
  // Built directly, not through the set, so the signature is known while the set still has no
  // entry for this model.
  const ObjectSignature s = build_model_record(0, RamOrigin{}, own)->object_signatures.at(0);
  w.ram.put_bytes(record_at, part_record(s));

  scene::ModelGroup g;
  g.kind = 0;
  g.owner_id = 5;
  g.owner_record = 0x80170000;
  g.tmd_address = 0x80180000;
  g.draws = {part_at(record_at, 6)};
  // The three variants each change one thing in g, and none of them gives a draw. Kind 4 looks for
  // the part among the disc's models, where no object has 6 vertices, even though tmd_address
  // points at a model that would fit.
  scene::ModelGroup shared = g;
  shared.kind = 4;
  scene::ModelGroup hidden = g;
  hidden.kind = 3;
  scene::ModelGroup empty = g;
  empty.draws.clear();
  scene::CaptureRecord c;
  c.tick_start_byte = 2;  // the area word reads as 0xB000
  c.area_word = 0x0042;
  c.model_groups = {shared, hidden, empty, g};
  const ResolvedScene r = w.resolve(c);

  ASSERT_EQ(r.character_draws.size(), 1u);
  const std::uint64_t key = *tmd_content_key(own);
  EXPECT_EQ(r.character_draws[0].asset, AssetRef{ModelRef{key}});
  // The key is that of the model's content on disc form, but the origin records the RAM address it
  // was read from.
  EXPECT_EQ(r.character_draws[0].origin, (ModelOrigin{RamOrigin{0x80180000}}));
  EXPECT_EQ(r.character_draws[0].parts.at(0).object, 0);
  // The atlas is filed under 0xB000 and not under the record's 0x0042.
  EXPECT_TRUE(w.set.model_atlases.contains({key, 0xB000}));
  EXPECT_EQ(r.reports, (std::vector<ReportLine>{
                           {PartSubject{5, record_at},
                            fmt::format("no model has an object of 6 vertices with these polygon counts {}", s.counts)},
                           {OwnerSubject{5}, "no part drawn"}}));
}

TEST(ResolveCapture, DrawnAtlasesReadingMovedVramAreBakedAgain) {
  World w;
  const std::vector<std::uint8_t> textured = core::testing::tmd_every_class(false, 6);  // pages 8 to 10
  DiscModelScan scan;
  scan_file_models(scan, "toy/5", textured, 10);
  // Replaces the fixture's scan, so toy/5 is now the model source that lookups by key and by shape
  // go through.
  w.set.scan = std::move(scan);
  const std::uint64_t key = *tmd_content_key(textured);
  const ObjectSignature s = model_entry_or_build(w.set, key)->object_signatures.at(0);
  w.ram.put_bytes(kSharedPartTable, part_record(s));
  scene::ModelGroup g;
  g.kind = 4;
  g.draws = {part_at(kSharedPartTable, s.vertices)};
  scene::CaptureRecord c;
  c.model_groups = {g};
  const ResolvedScene still = w.resolve(c);
  ASSERT_EQ(still.character_draws.size(), 1u);
  EXPECT_TRUE(still.atlas_updates.empty());  // nothing it reads moves

  // The low four bits of a tpage count steps of 64 words across VRAM, so page 8 starts at x = 8 *
  // 64 = 512. The move covers x 512 to 575, which is that page's column and leaves pages 9 and 10
  // alone.
  c.vram_moves = {{{0, 0, 64, 256}, 512, 0}};  // over texture page 8
  const ResolvedScene moved = w.resolve(c);
  ASSERT_FALSE(moved.atlas_updates.empty());
  const Atlas& atlas = w.set.atlases.at(moved.character_draws.at(0).atlas);
  // Each live tile is updated once, and the loop below checks that the tiles updated are those
  // reading page 8.
  EXPECT_EQ(moved.atlas_updates.size(), atlas.live_tiles.size());
  for (const AtlasUpdate& u : moved.atlas_updates) {
    EXPECT_EQ(u.atlas, moved.character_draws[0].atlas);
    EXPECT_EQ(atlas.tiles.at(u.tile).tpage & 0xF, 8);
  }
  // The VRAM image is the same in every call, so an update follows from the move being in the
  // record and not from a change in pixels.
  EXPECT_EQ(w.resolve(c).atlas_updates.size(), moved.atlas_updates.size());  // again on every draw
}

TEST(ResolveCapture, ParsesPartRecords) {
  // 58 bytes are just enough, as the vertex count in bytes 56 and 57 is the last thing read.
  std::vector<std::uint8_t> r(58, 0);
  r[0] = 3;
  r[38] = 0x01;
  r[39] = 0x02;
  r[56] = 0x34;
  r[57] = 0x12;
  const ObjectSignature s = parse_part_record(r);
  EXPECT_EQ(s.counts[0], 3);
  EXPECT_EQ(s.counts[19], 0x0201);
  EXPECT_EQ(s.vertices, 0x1234u);
}

TEST(ResolveCapture, EntriesNotDrawnFor600TicksAreDroppedAndComeBackEqual) {
  World w;
  // The constructor built both models. Left in place, they would make the count of one model
  // expected below come out wrong.
  w.set.models.clear();  // the fixture's own requests
  w.set.uses = {};
  for (std::uint32_t i = 0; i < 3; ++i) w.ram.put_bytes(kSharedPartTable + 60 * i, part_record(w.sig_a[i]));
  scene::ModelGroup g;
  g.kind = 4;
  g.owner_id = 1;
  g.draws = {part_at(kSharedPartTable, 4)};
  scene::ChunkDraw chunk;
  chunk.chunk_id = 401;
  scene::SkyCellDraw sky;
  sky.group_address = 0x80120000;
  scene::CaptureRecord drawn;
  drawn.chunks = {chunk};
  drawn.sky_cells = {sky};
  drawn.model_groups = {g};
  const ResolvedScene first = w.resolve(drawn);
  ASSERT_EQ(first.scene_draws.size(), 2u);
  ASSERT_EQ(first.character_draws.size(), 1u);
  const std::size_t atlases = w.set.atlases.size();

  scene::CaptureRecord idle;
  // The limit is tested from both sides: at 599 idle ticks each entry stays, and at 600 the
  // entries go together with their atlases.
  idle.tick_index = 599;
  w.resolve(idle);
  EXPECT_EQ(w.set.chunks.size(), 1u);
  EXPECT_EQ(w.set.models.size(), 1u);
  EXPECT_EQ(w.set.sky_cells.size(), 1u);
  EXPECT_EQ(w.set.atlases.size(), atlases);

  idle.tick_index = 600;
  w.resolve(idle);
  EXPECT_TRUE(w.set.chunks.empty());
  EXPECT_TRUE(w.set.models.empty());
  EXPECT_TRUE(w.set.sky_cells.empty());
  EXPECT_TRUE(w.set.atlases.empty());
  EXPECT_TRUE(w.set.model_atlases.empty());

  drawn.tick_index = 601;
  const ResolvedScene again = w.resolve(drawn);
  // The draws refer to assets by key, so entries rebuilt from the same disc and RAM must compare
  // equal to those of the first draw.
  EXPECT_EQ(again.scene_draws, first.scene_draws);
  EXPECT_EQ(again.character_draws, first.character_draws);
  EXPECT_EQ(w.set.atlases.size(), atlases);
}

TEST(ResolveCapture, AnEntryDrawnNowAndThenStays) {
  World w;
  scene::ChunkDraw chunk;
  chunk.chunk_id = 401;
  scene::CaptureRecord drawn;
  drawn.chunks = {chunk};
  scene::CaptureRecord idle;
  // Draws are 500 ticks apart and the idle resolve comes 499 after each, so the gap never reaches
  // 600. If age ran from the first draw instead of the latest, the idle resolve at tick 999 would
  // drop the chunk.
  for (std::uint64_t tick = 0; tick <= 2000; tick += 500) {
    drawn.tick_index = tick;
    w.resolve(drawn);
    idle.tick_index = tick + 499;
    w.resolve(idle);
    ASSERT_TRUE(w.set.chunks.contains(401)) << tick;
  }
}

}  // namespace
}  // namespace tw::remaster::assets
