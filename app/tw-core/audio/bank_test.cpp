/*
 * These tests check three steps: turning a flat file listing into ordered sound banks, working out
 * the SPU and buffer budgets of one bank, and reading or computing the 128-entry pitch table.
 * Their inputs are built in memory, so expected values can be traced back to the numbers set up in
 * each test. The budget cases share one bank view and change only its role and index, and the
 * pitch test edits one executable step by step, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "tw-core/audio/bank.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

// `global` is the number a bank reports in its `files`, so the rows below each carry a different
// one.
fs::FileEntry row(std::string id, fs::FileKind kind, std::uint16_t index, std::uint16_t global) {
  fs::FileEntry e;
  e.id = std::move(id);
  e.kind = kind;
  e.index = index;
  e.global = global;
  return e;
}

TEST(SoundBanks, ListingOrderAndRules) {
  using fs::FileKind;
  // The rows are out of order on purpose: sys/1 comes before sys/0, and pb/0 comes first although
  // it is expected last.
  const std::vector<fs::FileEntry> rows = {
      row("pb/0", FileKind::Pb, 0, 1),         row("enemy/0", FileKind::Enemy, 0, 2),
      row("enemy/1", FileKind::Enemy, 1, 3),   row("enemy/2", FileKind::Enemy, 2, 4),
      row("sys/1", FileKind::Sys, 1, 5),       row("sys/0", FileKind::Sys, 0, 6),
      row("sys/8", FileKind::Sys, 8, 7),       row("bgm/0", FileKind::Bgm, 0, 8),
      row("bgm/57", FileKind::Bgm, 57, 9),     row("npcsnd/2", FileKind::NpcSnd, 2, 10),
      row("toy/1", FileKind::Toy, 1, 11),
  };
  const auto banks = list_sound_banks(rows);
  std::vector<std::string> ids;
  for (const auto& b : banks) ids.push_back(b.id);
  // Eleven rows give eight banks: enemy/0 and enemy/1 are not listed, and sys/1 joins sys/0 in one
  // bank.
  EXPECT_EQ(ids, (std::vector<std::string>{"bgm/0", "bgm/57", "sys/0", "sys/8", "npcsnd/2", "toy/1", "enemy/2", "pb/0"}));
  // The pair is ordered by index, not by listing position: sys/0 has global 6 and sys/1 has global
  // 5.
  EXPECT_EQ(banks[2].files, (std::vector<std::uint16_t>{6, 5}));
  EXPECT_EQ(banks[2].role, BankKind::SystemSe);
  EXPECT_EQ(banks[3].index, 8);
  // Either half's id finds the pair, under the id of its first half.
  EXPECT_EQ(find_sound_bank(banks, "sys/1")->id, "sys/0");
  EXPECT_FALSE(find_sound_bank(banks, "enemy/1"));

  // Half a system pair lists none.
  const std::vector<fs::FileEntry> half = {row("sys/1", FileKind::Sys, 1, 5)};
  EXPECT_TRUE(list_sound_banks(half).empty());
}

TEST(SoundBanks, BudgetTable) {
  struct Case {
    BankKind role;
    std::uint16_t index;
    std::uint8_t slot;
    std::string role_label;
    std::string range;
    std::vector<BudgetRow> lines;
  };
  BankView v;
  // The TSQ is measured in two ways: its 300 bytes in most rows, but its 2 whole sectors (2 × 2048
  // = 4096) in the system bank's row.
  v.tsq = Bytes(300, 0);
  v.file_sectors = 3;
  v.tsq_file_sectors = 2;
  const std::uint32_t fb = 3 * 2048;
  // For music the index picks the slot. Index 57 spans slots 1 and 2, so both limits double:
  // 0x1C000 to 0x38000 and 0x2800 to 0x5000.
  const std::vector<Case> cases = {
      {BankKind::SystemSe, 0, 0, "System SE · slot 0", "0x01010–0x21010",
       {{"SPU 0x01010–0x21010", 1000, 0x20000, false, false},
        {"SE.TVB file ≤ 0x20800", fb, 0x20800, false, false},
        {"SE.TSQ file ≤ 0x1000", 4096, 0x1000, false, false}}},
      {BankKind::Music, 0, 1, "Common BGM · slot 1", "0x21710–0x3D710",
       {{"SPU 0x21710–0x3D710", 1000, 0x1C000, false, false},
        {"File in staging 0x20000", fb, 0x20000, false, false},
        {"TSQ buffer 0x2800", 300, 0x2800, true, false}}},
      {BankKind::Music, 57, 1, "Common BGM · slot 1", "0x21710–0x59710",
       {{"SPU 0x21710–0x59710 · slots 1+2", 1000, 0x38000, true, true},
        {"TSQ buffer 0x801CEEE8 · slots 1+2", 300, 0x5000, true, true}}},
      {BankKind::Music, 5, 2, "Area BGM · slot 2", "0x3D710–0x59710",
       {{"SPU 0x3D710–0x59710", 1000, 0x1C000, false, false},
        {"File in staging 0x20000", fb, 0x20000, false, false},
        {"TSQ buffer 0x2800", 300, 0x2800, true, false}}},
      {BankKind::NpcSound, 2, 3, "NPC special · slot 3", "0x59710–0x5D710",
       {{"SPU 0x59710–0x5D710", 1000, 0x4000, false, false},
        {"File in staging 0x20000", fb, 0x20000, false, false},
        {"TSQ buffer 0x410", 300, 0x410, true, false}}},
      {BankKind::FieldSe, 8, 4, "Field SE · slot 4", "0x5D710–0x7B7C0",
       {{"SPU 0x5D710–0x7B7C0 · field", 1000, 0x1E0B0, true, false},
        {"File in staging 0x20000", fb, 0x20000, false, false},
        {"TSQ buffer 0x400", 300, 0x400, true, false}}},
      {BankKind::BabyForm, 1, 6, "Baby form · slot 6", "0x65710–0x69710",
       {{"SPU 0x65710–0x69710", 1000, 0x4000, false, true}}},
      {BankKind::Toy, 1, 7, "Zazizi Ruz · slots 7–9", "0x69710 + slot·0x6000",
       {{"SPU 0x69710 + slot·0x6000", 1000, 0x6000, false, false},
        {"Package in staging 0x20000", fb, 0x20000, false, false}}},
      {BankKind::Enemy, 4, 3, "Enemy · slot 3 + species", "0x59710 + species·0x4000",
       {{"SPU 0x59710 + species·0x4000", 1000, 0x4000, false, true}}},
  };
  for (const auto& c : cases) {
    v.role = c.role;
    v.index = c.index;
    const auto p = spu_budget_table(v, 1000);
    EXPECT_EQ(p.sound_slot, c.slot) << c.role_label;
    EXPECT_EQ(p.role, c.role_label);
    EXPECT_EQ(p.spu_range, c.range);
    EXPECT_EQ(p.budgets, c.lines) << c.role_label;
  }
}

TEST(PitchTable, FromTheExecutableAndMoved) {
  std::array<std::uint16_t, 128> pitch{};
  // Every entry differs, so a table read from the wrong place shows in its first value.
  for (std::size_t i = 0; i < 128; ++i) pitch[i] = static_cast<std::uint16_t>(1000 + i);
  release::BootExe exe;
  exe.bytes = testing::audio_exe(pitch, {});
  exe.load_address = testing::kAudioExeLoad;
  const auto t = read_exe_audio_table(exe);
  ASSERT_TRUE(t);
  EXPECT_EQ(*t, pitch);

  // A layout range covering the address moves it; the table now starts 2 words in.
  auto layout = std::make_shared<layout::Layout>();
  layout->main.push_back({0x80100000, 0x80200000, 4});
  exe.layout = layout;
  const auto moved = read_exe_audio_table(exe);
  ASSERT_TRUE(moved);
  EXPECT_EQ((*moved)[0], 1002);

  // Only 100 bytes remain from address 0x801B7518 on, too few for 128 entries of 2 bytes. Dropping
  // the layout puts the lookup back at the unmoved address.
  exe.bytes.resize(2048 + (0x801B7518 - testing::kAudioExeLoad) + 100);
  exe.layout.reset();
  const auto cut = read_exe_audio_table(exe);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().code(), "EXE_ADDRESS");

  // Key 48 is 4096 and twelve keys double it, so key 0 is 4096 / 16 = 256. Key 49 is 4339.56,
  // given as 4340, and key 127 would pass 390,000 but stops at 16383.
  EXPECT_EQ(computed_pitch(48), 4096);
  EXPECT_EQ(computed_pitch(60), 8192);
  EXPECT_EQ(computed_pitch(49), 4340);
  EXPECT_EQ(computed_pitch(127), 16383);
  EXPECT_EQ(computed_pitch(0), 256);
}

}  // namespace
}  // namespace tw::core::audio
