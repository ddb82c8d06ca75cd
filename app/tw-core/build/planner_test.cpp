/*
 * Checks the build planner and its helpers against a small disc built in memory. The Planner tests
 * go from single-file checks, through new-area slots, up to whole plans, where sectors, volume
 * size and table entries have to agree with each other. Expected places are mostly written
 * relative to the fixture's own values, such as its sector count or the world entry, so they
 * follow the fixture if it changes. The last two tests need no disc and cover small helper
 * routines and the choice of a patch source.
 */
#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "build_fixture_test.hpp"
#include "tw-core/build/execute.hpp"
#include "tw-core/build/helpers.hpp"
#include "tw-core/build/plan.hpp"

namespace tw::core::build {
namespace {

using test::filled;
using test::staged;

// Gives each test its own freshly built and opened disc, so nothing carries over from one test to
// the next.
class Planner : public ::testing::Test {
 protected:
  void SetUp() override {
    built = test::small_disc().build();
    disc = test::open_memory(built);
  }
  // The lookup result is dereferenced unchecked, so the id must exist in the fixture's table.
  const fs::FileEntry& entry(std::string_view id) const { return *fs::find_file_entry(*disc->table, id); }
  // Runs the per-file check alone; inclusion, new-area slots and the cursor aren't involved.
  PlanItem check(const std::string& id, Bytes bytes) const { return check_build_budgets(*disc, staged(id, std::move(bytes))); }

  testing::BuiltDisc built;
  std::shared_ptr<const fs::OpenDisc> disc;
};

// One staged size and the verdict it must get. The refusal text is compared in full, so rewording
// a message means updating it here too.
struct BudgetCase {
  std::string id;
  std::size_t bytes;
  Verdict verdict;
  std::string code;  // empty: no refusal
  std::string message;
};

TEST_F(Planner, BudgetsAndRefusals) {
  // Most pairs sit on both sides of a limit. For npc/0, 98 * 2048 bytes is exactly 98 sectors and
  // passes, while one more byte needs a 99th and is refused. A chunk holds 125 * 2048 = 256000
  // bytes, so 256001 needs 126 sectors. The ovr and bgm pairs use the same size on two ids to show
  // that the cap belongs to particular entries, not to the whole group.
  const std::vector<BudgetCase> cases = {
      {"npc/0", 98 * 2048, Verdict::Relocate, "", ""},
      {"npc/0", 98 * 2048 + 1, Verdict::Blocked, "BUDGET_NPC_CAP",
       "npc/0 needs 99 sectors; the NPC pack loader cap is 0x31000 bytes = 98 sectors, so the game would stop loading it"},
      {"ovr/5", 9 * 2048, Verdict::Relocate, "", ""},
      {"ovr/6", 9 * 2048, Verdict::Blocked, "BUDGET_SLOT",
       "ovr/6 needs 9 sectors; the Area overlay slot is 0x4000 bytes = 8 sectors, so the game would stop loading it"},
      {"bgm/57", 65 * 2048, Verdict::Relocate, "", ""},
      {"bgm/56", 65 * 2048, Verdict::Blocked, "BUDGET_STAGING",
       "bgm/56 needs 65 sectors; the Staging buffer cap is 0x20000 bytes = 64 sectors, so the game would stop loading it"},
      {"sys/3", 3 * 2048, Verdict::InPlace, "", ""},
      {"sys/3", 100, Verdict::InPlace, "", ""},
      {"chunk/0", 256000, Verdict::InPlace, "", ""},
      {"chunk/0", 256001, Verdict::Blocked, "BUDGET_CHUNK", "a chunk is a fixed 125 sectors (0x3E800 bytes); this one needs 126"},
      {"movie/0", 2336 * 9, Verdict::InPlace, "", ""},
      {"movie/0", 2336 * 10, Verdict::Relocate, "", ""},
      {"movie/0", 2336 * 10 + 1, Verdict::Blocked, "BUILD_MOVIE_SECTORS",
       "a staged movie is whole 2336-byte Mode 2 sectors; movie/0 has 23361 bytes"},
      {"nope/1", 10, Verdict::Blocked, "TABLE_UNKNOWN_ENTRY", "\u201Cnope/1\u201D isn't a file-table entry"},
      {"new/3", 10, Verdict::Blocked, "NEW_FILE_NEEDS_EXE_GROWTH",
       "new files need a spare file entry: a base built with Brimvale's file registry has them (new/0, new/1, ...); "
       "this disc has none left"},
  };
  for (const auto& c : cases) {
    // The size is part of the trace because several cases share an id.
    SCOPED_TRACE(c.id + " " + std::to_string(c.bytes));
    PlanItem item = check(c.id, filled(c.bytes, 9));
    EXPECT_EQ(item.verdict, c.verdict);
    // Inclusion is separate from the verdict: a refused file still counts as included, which is
    // how a plan can report a blocked file among the chosen ones.
    EXPECT_TRUE(item.included);
    if (c.code.empty()) {
      EXPECT_FALSE(item.refusal.has_value());
    } else {
      // ASSERT stops here when there is no refusal, before the lines below dereference it.
      ASSERT_TRUE(item.refusal.has_value());
      EXPECT_EQ(item.refusal->code, c.code);
      EXPECT_EQ(item.refusal->message, c.message);
      EXPECT_EQ(item.refusal->asset, c.id);
    }
  }
  // Budgets stay attached when the file fits; the measurements survive a block.
  PlanItem npc = check("npc/0", filled(98 * 2048 + 1, 1));
  // 98 * 2048 + 1 bytes is over the cap, yet need, lba and entries must still be filled in beside
  // the refusal.
  ASSERT_TRUE(npc.cap.has_value());
  EXPECT_EQ(npc.need, 99u);
  EXPECT_EQ(npc.lba, entry("npc/0").lba);
  // npc/0 and npc/1 share one place on the disc, so the item lists both table numbers and a move
  // has to repoint both.
  EXPECT_EQ(npc.entries, (std::vector<std::uint16_t>{entry("npc/0").global, entry("npc/1").global}));
  // Ten bytes are far below the cap, so this shows that the cap is reported for the entry and not
  // just when it is exceeded.
  EXPECT_TRUE(check("ovr/6", filled(10, 1)).cap->inference);
  EXPECT_FALSE(check("ovr/5", filled(10, 1)).cap.has_value());
  EXPECT_FALSE(check("bgm/57", filled(10, 1)).cap.has_value());
  // 100 bytes leave 1948 of a 2048-byte sector unused.
  EXPECT_EQ(check("sys/3", filled(100, 1)).spare, 2048u - 100u);
}

TEST_F(Planner, ExecutableChecks) {
  const Bytes& exe = disc->exe.bytes;
  // Offset of the first table entry inside the executable, used below to aim an edit at the table.
  const std::uint32_t base = disc->table->entries.front().exe_offset;
  struct Case {
    std::string what;
    Bytes bytes;
    std::string code;
    std::string message;
    std::uint32_t need;
  };
  Bytes longer = exe;
  // A single extra byte is enough, since the size must match exactly.
  longer.push_back(0);
  Bytes bad_magic = exe;
  bad_magic[0] = 'X';
  Bytes bad_tsize = exe;
  // Overwrites the size field at offset 28 of the header and leaves the file length alone, so the
  // refusal comes from the declared size.
  store_u32le(bad_tsize.data() + 28, 0x1234);
  Bytes table_edit = exe;
  // Entries are 8 bytes with the sector count in the last four, so byte 5 lies in the first
  // entry's count.
  table_edit[base + 5] ^= 1;
  Bytes one_byte = exe;
  // Offset 2058 lies in the second 2048-byte block, so exactly one sector differs and need must be
  // 1.
  one_byte[2048 + 10] ^= 1;
  // The need column is compared just for the accepted case; the zeros in the refused rows aren't
  // checked.
  const std::vector<Case> cases = {
      {"longer", longer, "EXE_SIZE_CHANGED",
       fmt::format("SLUS_008.11 must stay {} bytes (about 23,000 overlay references depend on it); this edit is {} bytes",
                   with_commas(exe.size()), with_commas(exe.size() + 1)), 0},
      {"magic", bad_magic, "EXE_BAD_HEADER", "the edited SLUS_008.11 doesn't start with \"PS-X EXE\"", 0},
      {"tsize", bad_tsize, "EXE_SIZE_CHANGED",
       fmt::format("the edited EXE header declares t_size 0x1234, not 0x{:X}", exe.size() - 2048), 0},
      {"table", table_edit, "EXE_TABLE_EDITED",
       "the edit changes the hidden file table (EXE 0x41B04\xE2\x80\x93" "0x42A6B), which only the build rewrites", 0},
      {"one byte", one_byte, "", "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlanItem item = check("exe", c.bytes);
    // The place on the disc is reported for refused edits as well.
    EXPECT_EQ(item.lba, disc->exe.lba);
    if (c.code.empty()) {
      EXPECT_EQ(item.verdict, Verdict::InPlace);
      EXPECT_EQ(item.need, c.need);
    } else {
      ASSERT_TRUE(item.refusal);
      EXPECT_EQ(item.refusal->code, c.code);
      EXPECT_EQ(item.refusal->message, c.message);
    }
  }
  // A blocked executable: the disc's bytes are used and nothing is built.
  BuildPlan plan = compute_build_plan(*disc, {staged("exe", table_edit)}, {});
  // A blocked executable counts as included but not as work to do, so both flags are true at once.
  EXPECT_TRUE(plan.blocked_included);
  EXPECT_TRUE(plan.nothing);
  EXPECT_EQ(plan.new_exe, exe);
}

TEST_F(Planner, NewAreaSlots) {
  struct Case {
    std::uint32_t source;
    std::uint32_t first;
    std::uint32_t n;
    std::string code;
  };
  // Slot 1330 at world + 125 * 1330; the "source" is chosen around it.
  const std::uint32_t world = entry("world").lba;
  // Chunk n begins 125 * n sectors after the world entry.
  const std::uint32_t slot1330 = world + 125 * 1330;
  // Below the first new area a slot is accepted if the image already holds all of it: ending at
  // slot + 125 passes, ending at slot + 10 doesn't. From the first new area on, the rule turns
  // round and the slot must start at or after the image's end, so an image one sector too long is
  // refused and an exact fit passes.
  const std::vector<Case> cases = {
      {slot1330 + 125, 1340, 1330, ""},                      // reserved and held by the image: fine
      {slot1330 + 10, 1340, 1330, "BUILD_AREA_RESERVED"},    // reserved, slot past the image
      {world + 125 * 1345 + 1, 1340, 1345, "BUILD_AREA_TAKEN"},
      {world + 125 * 1345, 1340, 1345, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    PlanItem item = check("chunk/" + std::to_string(c.n), filled(100, 1));
    // The slot check takes the image size as a number, so the cases can pretend to any size
    // without building such an image.
    check_new_area_slot(item, c.source, c.first);
    if (c.code.empty()) {
      // Accepted cases may be in place or relocated; what counts here is that the slot check
      // didn't block them.
      EXPECT_NE(item.verdict, Verdict::Blocked);
    } else {
      ASSERT_TRUE(item.refusal);
      EXPECT_EQ(item.refusal->code, c.code);
    }
  }
  PlanItem taken = check("chunk/1345", filled(100, 1));
  check_new_area_slot(taken, world + 125 * 1345 + 1, 1340);
  EXPECT_EQ(taken.refusal->message, fmt::format("chunk 1345 would overwrite sectors the base already uses (its image ends "
                                                "at {}); new areas need a higher id",
                                                world + 125 * 1345 + 1));
  PlanItem reserved = check("chunk/1330", filled(100, 1));
  check_new_area_slot(reserved, slot1330 + 10, 1340);
  EXPECT_EQ(reserved.refusal->message, "chunk 1330 is reserved by the base; this project's new areas start at chunk 1340");
}

TEST_F(Planner, RelocationCursorEntriesAndTotals) {
  const std::uint32_t source = disc->image.sector_count();
  // No staged files.
  BuildPlan empty = compute_build_plan(*disc, {}, {});
  EXPECT_TRUE(empty.nothing);
  EXPECT_EQ(empty.new_volume, source);
  EXPECT_EQ(empty.appended, 0u);
  EXPECT_EQ(empty.edc_sectors, 0u);
  EXPECT_TRUE(empty.exe_sectors.empty());

  // Staged out of plan order: the plan sorts them; ovr/5 and npc/0 relocate.
  PlanOptions opts;
  opts.postgap = true;
  // Sizes are in whole sectors: 10 for ovr/5, 3 for npc/0 and 3 for sys/3, which fits its old
  // place and takes nothing from the cursor.
  std::vector<StagedFile> files = {staged("ovr/5", filled(10 * 2048, 1)), staged("npc/0", filled(3 * 2048, 2)),
                                   staged("sys/3", filled(3 * 2048, 3))};
  BuildPlan plan = compute_build_plan(*disc, files, opts);
  ASSERT_EQ(plan.items.size(), 3u);
  EXPECT_EQ(plan.items[0].id, "sys/3");
  EXPECT_EQ(plan.items[1].id, "ovr/5");
  EXPECT_EQ(plan.items[2].id, "npc/0");
  EXPECT_EQ(plan.cursor_start, kRelocationStart);
  EXPECT_EQ(plan.items[1].new_lba, kRelocationStart);
  // ovr/5 comes first in plan order and takes 10 sectors, so npc/0 begins 10 further on, and the
  // cursor ends after 10 + 3 = 13.
  EXPECT_EQ(plan.items[2].new_lba, kRelocationStart + 10);
  EXPECT_EQ(plan.cursor_end, kRelocationStart + 13);
  EXPECT_EQ(plan.appended, 13u);
  EXPECT_EQ(plan.postgap, 150u);
  EXPECT_EQ(plan.new_volume, kRelocationStart + 13 + 150);
  EXPECT_EQ(plan.image_bytes, std::uint64_t{plan.new_volume} * 2352);
  EXPECT_TRUE(plan.pvd_changed);
  // npc/0 and its alias both move; the bytes are BCD of lba + 150 and the size.
  ASSERT_EQ(plan.exe_entries.size(), 3u);
  EXPECT_EQ(plan.exe_entries[1].id, "npc/0");
  EXPECT_EQ(plan.exe_entries[2].id, "npc/1");
  auto raw = table_entry_bytes(kRelocationStart + 10, 3);
  EXPECT_EQ(plan.exe_entries[2].raw, std::vector<std::uint8_t>(raw.begin(), raw.end()));
  EXPECT_EQ(raw, (std::array<std::uint8_t, 8>{0x41, 0x21, 0x70, 0, 3, 0, 0, 0}));  // 185995 + 150 = 41:21:70
  EXPECT_FALSE(plan.exe_sectors.empty());
  // In order: sys/3 in place, ovr/5, npc/0, the changed executable sectors, and one sector for the
  // volume descriptor.
  EXPECT_EQ(plan.edc_sectors, 3 + 10 + 3 + plan.exe_sectors.size() + 1);

  // Excluding the relocations: no cursor movement, no postgap, no PVD change.
  opts.inclusion = Inclusion::excluded({"ovr/5", "npc/0"});
  BuildPlan in_place = compute_build_plan(*disc, files, opts);
  // sys/3 is still built here, but an in-place file doesn't make the image grow.
  EXPECT_EQ(in_place.new_volume, source);
  EXPECT_EQ(in_place.postgap, 0u);
  EXPECT_FALSE(in_place.pvd_changed);
  EXPECT_TRUE(in_place.exe_entries.empty());
  // Excluded files stay in the item list, so indexes don't shift, but they get no new place.
  EXPECT_FALSE(in_place.items[1].new_lba.has_value());

  // A lowered floor: relocations start at the image's end.
  PlanOptions low;
  // With a floor of 0 the larger of floor and image end is the image end.
  low.relocation_floor = 0;
  BuildPlan small = compute_build_plan(*disc, files, low);
  EXPECT_EQ(small.cursor_start, source);
  EXPECT_EQ(small.items[1].new_lba, source);

  // An included new-area chunk raises the cursor to its slot's end.
  PlanOptions area;
  area.new_area_first = 1328;
  const std::uint32_t world = entry("world").lba;
  // The chunk is 10 bytes long but occupies its whole slot, which ends 125 * 1501 = 187625 sectors
  // after world. That is past the relocation start, 185985, so the cursor moves up to it.
  BuildPlan chunk = compute_build_plan(*disc, {staged("chunk/1500", filled(10, 1)), staged("ovr/5", filled(10 * 2048, 1))}, area);
  EXPECT_EQ(chunk.items.front().id, "chunk/1500");
  // Taking off the 10 sectors of ovr/5 gives the place where it starts, which must be the slot's
  // end.
  EXPECT_EQ(chunk.cursor_end - 10, world + 125 * 1501);
}

// The lowest new-area slots of a small image end below the relocation start:
// the image must still grow to cover them, and the descriptor with it.
TEST_F(Planner, NewAreaSlotBelowTheRelocationStart) {
  const std::uint32_t source = disc->image.sector_count();
  const std::uint32_t slot_end = entry("world").lba + 125 * 1329;
  // These two lines guard the premise of the test: the slot ends past the image but before the
  // relocation start. If the fixture outgrew that range, the cases below would no longer exercise
  // it.
  ASSERT_GT(slot_end, source);
  ASSERT_LT(slot_end, kRelocationStart);
  struct Case {
    std::string name;
    std::vector<StagedFile> files;
    Inclusion inclusion;
    bool postgap;
    std::uint32_t new_volume;
    std::uint32_t appended;
    std::optional<std::uint32_t> relocated_at;  // ovr/5's new place
  };
  // A slot alone leaves the cursor where it began, so appended is 0 although the volume grows to
  // the slot's end. With a relocation added, the volume ends after that file instead, at start +
  // 10 sectors plus 150 of postgap. An excluded chunk must leave the volume as it was, even with
  // the postgap switched on.
  const std::vector<Case> cases = {
      {"area alone, postgap", {staged("chunk/1328", filled(10, 1))}, Inclusion::all(), true, slot_end + 150, 0, std::nullopt},
      {"area alone, no postgap", {staged("chunk/1328", filled(10, 1))}, Inclusion::all(), false, slot_end, 0, std::nullopt},
      {"area and a relocation",
       {staged("chunk/1328", filled(10, 1)), staged("ovr/5", filled(10 * 2048, 1))},
       Inclusion::all(), true, kRelocationStart + 10 + 150, 10, kRelocationStart},
      {"area excluded", {staged("chunk/1328", filled(10, 1)), staged("sys/3", filled(10, 1))},
       Inclusion::excluded({"chunk/1328"}), true, source, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlanOptions options;
    options.inclusion = c.inclusion;
    options.postgap = c.postgap;
    BuildPlan plan = compute_build_plan(*disc, c.files, options);
    EXPECT_FALSE(plan.blocked_included);
    EXPECT_EQ(plan.cursor_start, kRelocationStart);
    EXPECT_EQ(plan.new_volume, c.new_volume);
    EXPECT_EQ(plan.appended, c.appended);
    EXPECT_EQ(plan.image_bytes, std::uint64_t{c.new_volume} * 2352);
    EXPECT_EQ(plan.pvd_changed, c.new_volume != source);
    // Without growth the descriptor keeps its recorded size, which is not required to equal the
    // image's sector count.
    EXPECT_EQ(plan.pvd_volume, c.new_volume != source ? c.new_volume : plan.source_volume);
    if (c.relocated_at) {
      auto ovr = std::find_if(plan.items.begin(), plan.items.end(), [](const PlanItem& i) { return i.id == "ovr/5"; });
      ASSERT_NE(ovr, plan.items.end());
      EXPECT_EQ(ovr->new_lba, c.relocated_at);
    }
  }
}

TEST_F(Planner, StableOrderAndPreviewInclusion) {
  // zz/a is staged twice with 1 and 2 bytes, so the sizes show whether equal ids keep their
  // staging order. The zz ids aren't in the table, yet they still get items and come after sys/3.
  std::vector<StagedFile> files = {staged("zz/b", filled(1, 1)), staged("zz/a", filled(1, 1)),
                                   staged("sys/3", filled(10, 1)), staged("zz/a", filled(2, 1))};
  BuildPlan plan = preview_build_plan(*disc, files, std::nullopt, 1328, false);
  ASSERT_EQ(plan.items.size(), 4u);
  EXPECT_EQ(plan.items[0].id, "sys/3");
  EXPECT_EQ(plan.items[1].id, "zz/a");
  EXPECT_EQ(plan.items[1].bytes, 1u);
  EXPECT_EQ(plan.items[2].bytes, 2u);
  EXPECT_TRUE(plan.blocked_included);

  // An empty list excludes every file, unlike the nullopt above, which includes them all.
  BuildPlan none = preview_build_plan(*disc, files, std::vector<std::string>{}, 1328, false);
  EXPECT_TRUE(none.nothing);
  for (const auto& i : none.items) EXPECT_FALSE(i.included);

  std::string json = build_plan_json(preview_build_plan(*disc, {staged("sys/3", filled(10, 1))}, std::nullopt, 1328, true));
  // The checks compare raw text, so they also pin the order and spelling of the JSON fields.
  EXPECT_NE(json.find("{\"items\":[{\"id\":\"sys/3\",\"global\":"), std::string::npos) << json;
  EXPECT_NE(json.find("\"chunk\":null,\"included\":true,\"verdict\":\"inPlace\",\"refusal\":null"), std::string::npos) << json;
  EXPECT_NE(json.find("\"capacity\":333000,\"bpsRefusal\":null}"), std::string::npos) << json;
}

TEST(BuildHelpers, SmallRoutines) {
  base::BaseManifest m;
  m.id = "a";
  m.version = "b";
  EXPECT_EQ(base::base_key(m), "a@b");
  // A missing number or one below 1328 gives 1328; higher numbers are kept.
  for (auto [given, want] : std::vector<std::pair<std::optional<std::uint32_t>, std::uint32_t>>{
           {std::nullopt, 1328}, {1000, 1328}, {1328, 1328}, {1329, 1329}, {2000, 2000}}) {
    m.layout.new_area_first = given;
    EXPECT_EQ(new_area_first_floor(m), want);
  }
  // 4097 bytes make three blocks, the last holding a single byte.
  Bytes a = filled(4097, 1);
  Bytes b = a;
  EXPECT_TRUE(changed_block_lbas(a, b, 1000, 3).empty());
  // Byte 2048 is the first of the second block, so the block at 1000 + 1 is reported.
  b[2048] ^= 1;
  EXPECT_EQ(changed_block_lbas(a, b, 1000, 3), std::vector<std::uint32_t>{1001});
  Bytes shorter(a.begin(), a.begin() + 4096);
  // The buffers differ in length, but just the two blocks asked for are compared, and those are
  // equal.
  EXPECT_TRUE(changed_block_lbas(shorter, a, 1000, 2).empty());
  // 4294967296 is one more than 32 bits can hold and must be refused, not wrapped to 0. A leading
  // plus sign or zero is accepted, but a plus sign alone isn't a number.
  for (auto [text, want] : std::vector<std::pair<std::string, std::optional<std::uint32_t>>>{
           {"12", 12}, {"+12", 12}, {"012", 12}, {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"12a", std::nullopt}, {"+", std::nullopt}}) {
    EXPECT_EQ(build_number_of_entry(text), want) << text;
  }
  EXPECT_EQ(sanitize_file_name_chars("a:b/c?d"), "a-b-c-d");
  EXPECT_EQ(sanitize_file_name_chars("a\tb"), "a-b");
  // Letters outside ASCII must pass through with their UTF-8 bytes unchanged.
  EXPECT_EQ(sanitize_file_name_chars("\xC3\xA9\xC3\xBC"), "\xC3\xA9\xC3\xBC");
  EXPECT_EQ(with_commas(333001), "333,001");
  EXPECT_EQ(with_commas(12), "12");
}

TEST(BpsRefusal, OnlyTheVerifiedUsaDumpIsAPatchSource) {
  const std::string needs = "a BPS needs the verified Redump dump as its source";
  const auto disc = [](std::optional<std::string> crc32, bool verified) {
    return DiscInput{"game.bin", 4, std::move(crc32), std::nullopt, verified};
  };
  // Wraps the source in an optional, so the table can write nullopt for a project without a base.
  const auto base = [](std::optional<std::string> crc32, bool verified) {
    return std::optional<BaseSource>(BaseSource{"retail.bin", std::move(crc32), 4, verified});
  };
  struct Case {
    const char* what;
    release::ReleaseId release;
    DiscInput disc;
    std::optional<BaseSource> base;
    std::optional<std::string> want;
  };
  // When a base is given, its own source disc decides and the open image doesn't: an unverified
  // image passes over a verified base, and a verified image is refused over another one. The
  // upper-case checksum in the second row shows that letter case is ignored. The last row shows
  // that verification alone isn't enough, as the release matters too.
  const Case cases[] = {
      {"the verified dump", release::ReleaseId::Usa, disc("cdc72c62", true), std::nullopt, std::nullopt},
      {"a base over the verified dump, whatever the open image", release::ReleaseId::Usa, disc(std::nullopt, false),
       base("CDC72C62", true), std::nullopt},
      {"a base over another dump", release::ReleaseId::Usa, disc("cdc72c62", true), base("0badc0de", false),
       needs + ": the retail disc under this base has CRC32 0badc0de, not cdc72c62"},
      {"an image opened without its checksum", release::ReleaseId::Usa, disc(std::nullopt, false), std::nullopt,
       needs + ": this project's disc is unverified (it was opened without its checksum)"},
      {"an image whose checksum isn't the dump's", release::ReleaseId::Usa, disc("12345678", false), std::nullopt,
       needs + ": this image has CRC32 12345678, not the Redump dump's cdc72c62"},
      {"a read-only release, even a verified one", release::ReleaseId::Eu, disc("aaaaaaaa", true), std::nullopt,
       needs + ": Guardian's Crusade (Europe) is read-only"},
  };
  // An empty optional means that a patch may be made, so nullopt is the accepted result.
  for (const Case& c : cases) EXPECT_EQ(bps_refusal(c.release, c.disc, c.base), c.want) << c.what;
}

}  // namespace
}  // namespace tw::core::build
