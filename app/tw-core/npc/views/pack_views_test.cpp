#include "tw-core/npc/views/pack_views.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::npc {
namespace {

using testing::PackActor;
using testing::PackSpec;

Bytes op16(std::uint8_t op, std::uint16_t v) { return {op, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
const Bytes kEnd{0x00};

PackActor actor(std::size_t program, std::uint32_t d = 0, std::uint16_t home = 0) {
  PackActor a;
  a.program = program;
  a.d = d;
  a.home = home;
  return a;
}

NpcPackHeader header_of(const Bytes& pack) {
  auto h = parse_npc_pack_header(pack);
  EXPECT_TRUE(h.has_value());
  return h.value_or(NpcPackHeader{});
}

// Texts "Bob" (3 chars), "Hi!!" (4 chars), "abc" (orphan, 3 chars), and the
// line "late" placed in the D tail after the programs.
// Program 0: speaker Bob, say Hi!!, inn, shop, goto into program 1's middle, end.
// Program 1: say late, objective Hi!!, end.
// Program 2 ends past the D section (does not decode).
struct Fixture {
  testing::BuiltPack built;
  std::uint32_t late_at = 0;
};

Fixture fixture() {
  PackSpec spec;
  spec.texts = {Bytes{'B', 'o', 'b'}, Bytes{'H', 'i', '!', '!'}, Bytes{'a', 'b', 'c'}};
  const Bytes inn{0x06, 1, 0, 0, 0, 0, 0, 0};
  const std::size_t p0_len = 3 + 3 + 8 + 3 + 3 + 1;
  const std::size_t p1_len = 3 + 3 + 1;
  spec.programs = {Bytes(p0_len, 0), Bytes(p1_len, 0)};
  spec.d_tail = Bytes{0, 0, 0, 0, 'l', 'a', 't', 'e', 0, 0, 0, 0};
  // Slot 2 is an examine spot (takes no actor number), so talk actor number 2
  // is slot 3.
  spec.actors = {actor(0), actor(0), actor(1, 0x400), actor(0, 0, 12), actor(1, 0, 1400)};
  spec.table1 = {{5, {{0, {testing::short_words(1, 1, 10, 2)}}}}};
  Fixture f;
  f.built = testing::build_with_programs(spec, [&](const testing::BuiltPack& b) {
    const std::uint16_t bob = static_cast<std::uint16_t>(b.text_at[0]);
    const std::uint16_t hi = static_cast<std::uint16_t>(b.text_at[1]);
    const std::uint32_t p1 = b.program_at[1];
    const std::uint16_t late = static_cast<std::uint16_t>(p1 + p1_len + 4);  // past a zero word
    f.late_at = late;
    return std::vector<Bytes>{
        cat({op16(0x1F, bob), op16(0x01, hi), inn, op16(0x07, 3), op16(0x2F, static_cast<std::uint16_t>(p1 + 3)), kEnd}),
        cat({op16(0x01, late), op16(0x44, hi), kEnd})};
  });
  return f;
}

TEST(PackViews, TextsLengthsSlotsAndKinds) {
  const auto f = fixture();
  const auto h = header_of(f.built.bytes);
  const auto texts = list_pack_texts(h, f.built.bytes, kNoProgramLimit);
  struct Row {
    std::uint32_t offset;
    TextKind kind;
    std::string markup;
    std::uint32_t len, slot;
  };
  const Row want[] = {
      {f.built.text_at[0], TextKind::Name, "Bob", 4, 4},
      {f.built.text_at[1], TextKind::Say, "Hi!!", 5, 8},
      {f.built.text_at[2], TextKind::Orphan, "abc", 4, f.late_at - f.built.text_at[2]},
      {f.late_at, TextKind::Say, "late", 5, 8},
  };
  ASSERT_EQ(texts.size(), std::size(want));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(want[i].markup);
    EXPECT_EQ(texts[i].offset, want[i].offset);
    EXPECT_EQ(texts[i].kind, want[i].kind);
    EXPECT_EQ(texts[i].markup, want[i].markup);
    EXPECT_EQ(texts[i].len, want[i].len);
    EXPECT_EQ(texts[i].slot, want[i].slot);
  }
  // The pool walk stops at the program area; the line placed after the
  // programs is still listed, and the orphan's slot reaches it.
  EXPECT_GT(f.late_at, f.built.program_at[1]);
}

TEST(PackViews, LinesQuotedOnlyThroughAGotoAreListed) {
  const auto f = testing::goto_text_pack();
  const auto texts = list_pack_texts(header_of(f.bytes), f.bytes, kNoProgramLimit);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].offset, f.text_at[0]);
  EXPECT_EQ(texts[0].kind, TextKind::Say);
  EXPECT_EQ(texts[0].markup, "Hi");
  EXPECT_EQ(texts[1].offset, f.text_at[1]);
}

TEST(PackViews, DistinctAndReachablePrograms) {
  const auto f = fixture();
  const auto h = header_of(f.built.bytes);
  const auto listings = decode_actor_programs(h, f.built.bytes);
  ASSERT_EQ(listings.size(), 2u);
  EXPECT_EQ(listings[0].entry, f.built.program_at[0]);
  EXPECT_EQ(listings[1].entry, f.built.program_at[1]);

  const auto reached = decode_reachable_programs(h, f.built.bytes);
  const std::uint32_t p0 = f.built.program_at[0], p1 = f.built.program_at[1];
  ASSERT_EQ(reached.size(), 3u);
  // Slots 0, 1 and 3 share program 0: one entry, attributed to slot 0.
  EXPECT_EQ(reached[0].actor, 0u);
  EXPECT_EQ(reached[0].entry, p0);
  EXPECT_EQ(reached[1].actor, 2u);
  EXPECT_EQ(reached[1].entry, p1);
  // The goto into program 1's middle is a program of its own, found last.
  EXPECT_EQ(reached[2].actor, 0u);
  EXPECT_EQ(reached[2].entry, p1 + 3);
  EXPECT_EQ(reached[2].ops(), 2u);
  EXPECT_EQ(reached[2].bytes(), 4u);

  EXPECT_EQ(program_area_extent(h, f.built.bytes, kNoProgramLimit), (ProgramExtentRange{p0, p1 + 7}));
  EXPECT_EQ(program_area_extent(h, f.built.bytes, p1), (ProgramExtentRange{p0, p0 + 21}));
  EXPECT_EQ(program_area_extent(h, f.built.bytes, p0), (ProgramExtentRange{}));
  // Between the two programs lies the padding to a 4-byte boundary.
  const auto gaps = program_area_coverage(h, f.built.bytes, kNoProgramLimit);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0], (ProgramGap{p0 + 21, p1 - p0 - 21, true}));
}

TEST(PackViews, RowsTagsSpeakersAndScenes) {
  const auto f = fixture();
  const auto h = header_of(f.built.bytes);
  const auto rows = list_pack_actors(h, f.built.bytes);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].speaker, "Bob");
  EXPECT_EQ(rows[0].tags, (std::vector<std::string>{"inn", "shop"}));
  EXPECT_EQ(rows[0].ops, 6u);
  EXPECT_EQ(rows[0].bytes, 21u);
  EXPECT_EQ(rows[2].tags, (std::vector<std::string>{"objective"}));
  EXPECT_FALSE(rows[2].speaker.has_value());
  // Talk actor number 2 is slot 3: slot 2 is an examine spot without a number.
  std::vector<bool> scenes;
  for (const auto& r : rows) scenes.push_back(r.scene);
  EXPECT_EQ(scenes, (std::vector<bool>{false, false, false, true, false}));

  const auto summary = summarize_event_pack(h, f.built.bytes);
  EXPECT_EQ(summary.actors, 5u);
  EXPECT_EQ(summary.lines, 2u);  // Hi!! and late; the name is no line
  EXPECT_EQ(summary.orphans, 1u);
  EXPECT_EQ(summary.speakers, (std::vector<std::string>{"Bob"}));
  EXPECT_EQ(summary.chunks, (std::vector<std::uint16_t>{5, 12, 1400}));  // 1400: a new area
  EXPECT_EQ(summary.triggers, 1u);
  EXPECT_EQ(summary.scenes, 1u);
  EXPECT_EQ(summary.doors, 0u);

  const auto views = decode_pack_actors(h, f.built.bytes);
  EXPECT_EQ(views[3].speaker, "Bob");
  EXPECT_EQ(views[3].lines, 1u);
  EXPECT_EQ(views[2].lines, 1u);  // say late; the objective is no say line
}

TEST(PackViews, ProgramsThatDoNotDecode) {
  PackSpec spec;
  spec.programs = {Bytes{0xFA}, Bytes{0x06, 1, 1}};  // an invalid opcode; an inn cut short by the pack's end
  spec.actors = {actor(0), actor(1)};
  spec.pad_to_sector = false;
  const auto built = testing::build_npc_pack(spec);
  const auto h = header_of(built.bytes);
  const std::uint32_t p0 = built.program_at[0];
  EXPECT_EQ(program_area_extent(h, built.bytes, kNoProgramLimit), (ProgramExtentRange{p0, p0}));
  EXPECT_TRUE(program_area_coverage(h, built.bytes, kNoProgramLimit).empty());
  const auto rows = list_pack_actors(h, built.bytes);
  ASSERT_TRUE(rows[0].error.has_value());
  EXPECT_EQ(*rows[0].error, "InvalidOpcode { at: " + std::to_string(p0) + ", op: 250 }");
  EXPECT_EQ(rows[0].ops, 0u);
  EXPECT_TRUE(rows[1].error.has_value());
}

TEST(PackViews, ModelEntriesAndPacketSlots) {
  testing::TmdSpec small;
  small.objects.push_back({0, 0, {}, 0});
  testing::TmdSpec big = small;
  big.objects[0].vertices = 1440;  // 60 + 16 × 1440 work bytes: past one packet slot
  PackSpec spec;
  spec.models = {testing::tmd_file(small), testing::tmd_file(big), Bytes(8, 7)};
  spec.pose_blocks = {Bytes(16, 1)};
  spec.pose_sets = {{{5, 6}}};
  auto a = [](std::uint8_t model, std::uint8_t pose, std::uint32_t d, std::uint16_t home) {
    PackActor x;
    x.model = model;
    x.pose_set = pose;
    x.d = d;
    x.home = home;
    return x;
  };
  spec.actors = {a(0, 0, 0x2000, 3),     a(1, 0, 0x2000, 3),  a(1, 0xFF, 0x2000, 0), a(1, 0, 0x2000, 77),
                 a(0, 0xFF, 0x0300, 0),  a(2, 0xFF, 0x2000, 0), a(0, 0xFF, 0x0000, 0), a(0xFF, 0xFF, 0x2000, 0)};
  const auto built = testing::build_npc_pack(spec);
  const auto h = header_of(built.bytes);

  std::vector<std::uint8_t> slots;
  for (const auto& r : h.actors) slots.push_back(actor_packet_slots(h, built.bytes, r));
  // party: 0; the big model: 2; kind with bits 1-3: 0; not a TMD: 1; bit 5 clear: 1; no model: 0.
  EXPECT_EQ(slots, (std::vector<std::uint8_t>{0, 0, 2, 2, 0, 1, 1, 0}));

  const auto entries = pack_model_entries(h, built.bytes);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].actors, (std::vector<std::uint32_t>{4, 6}));
  EXPECT_FALSE(entries[0].set.has_value());
  EXPECT_TRUE(entries[0].lid);  // slot 4's look kind 3: a chest
  EXPECT_EQ(entries[0].chunk, 77);  // no user with a home: the first valid home from slot 2
  EXPECT_EQ(entries[1].actors, (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(entries[1].set, 0);
  EXPECT_EQ(entries[1].pose, 5);
  EXPECT_EQ(entries[1].chunk, 77);
  EXPECT_EQ(entries[1].offset, built.block_offsets[1]);
  EXPECT_EQ(entries[2].bytes, 8u);

  // Only the two party records: no chunk at all.
  spec.actors.resize(2);
  const auto party = testing::build_npc_pack(spec);
  for (const auto& e : pack_model_entries(header_of(party.bytes), party.bytes)) EXPECT_FALSE(e.chunk.has_value());
}

// Every key written, absent looks as null, a facing as unsigned.
TEST(PackViews, ActorInfoJsonKeepsItsKeyOrder) {
  ActorInfo v;
  v.slot = 2;
  v.branches.push_back(branch_view({4, trigger::RungKind::Place, 1, 2, 3, -512, 0, {0x3005, 0}}));
  v.branches.push_back(branch_view({12, trigger::RungKind::Absent, 0, 0, 0, 0, 7, {}}));
  EXPECT_EQ(json::to_text(v),
            R"({"slot":2,"speaker":null,"party":false,"object":false,"home":0,"model":255,"look":{"model":null,"poses":null,"kind":0,"shadow":0},)"
            R"("packetSlots":0,"script":0,"program":0,"sharedWith":[],"branches":[{"at":4,"cond":0,"body":{"kind":"place",)"
            R"("x":1,"h":2,"z":3,"dir":65024},"walk":[12293,0]},{"at":12,"cond":7,"body":{"kind":"absent"},"walk":[]}],)"
            R"("walkAnim":null,"lines":0})");
}

TEST(PackViews, WalkAnimAndSharedLadders) {
  PackSpec spec;
  spec.ladders = {{0xA000, 10, 0, 20, 0, 0x1001, 0x3007, 0}, {0xA000, 0x7FFF, 0, 0, 0}};
  PackActor a0, a1, a2;
  a0.ladder = 0;
  a1.ladder = 1;
  a2.ladder = 0;
  spec.actors = {a0, a1, a2};
  const auto built = testing::build_npc_pack(spec);
  const auto views = decode_pack_actors(header_of(built.bytes), built.bytes);
  EXPECT_EQ(views[0].walk_anim, 7);
  EXPECT_EQ(views[0].shared_with, (std::vector<std::uint32_t>{2}));
  EXPECT_FALSE(views[1].walk_anim.has_value());
  EXPECT_TRUE(views[1].shared_with.empty());
}

}  // namespace
}  // namespace tw::core::npc
