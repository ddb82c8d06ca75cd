/*
 * Runs check_tsq_tvb_pair on a small disc image built in memory. The fixture writes one valid bank
 * into raw sectors and lists three files, so that a success, a file without a bank and an
 * unreadable file can each be reached. Staged copies are then laid over the same disc.
 */
#include "tw-core/audio/bank_check.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/memory_image.hpp"

namespace tw::core::audio {
namespace {

// Sectors 10, 11 and 20 fall inside the image, while sector 1000 of sys/9 does not.
constexpr std::uint32_t kImageSectors = 40;

fs::FileEntry row(std::string id, std::uint16_t global, std::uint32_t lba, std::uint32_t sectors) {
  fs::FileEntry e;
  e.id = std::move(id);
  e.global = global;
  e.lba = lba;
  e.sectors = sectors;
  return e;
}

// bgm/3 holds a whole bank at sector 10; npcsnd/1 holds no pair; sys/9 points
// past the image's end.
struct Fixture {
  Fixture() {
    bank = testing::banked_file(8, 40, 96);
    Bytes raw(std::size_t{kImageSectors} * disc::kRawSectorSize, 0);
    for (std::size_t i = 0; i < bank.size(); ++i) {
      // The bank goes into the user-data part of each raw sector and the bytes around it stay
      // zero. Byte kUserDataSize of the bank becomes the first data byte of sector 11.
      const std::size_t sector = 10 + i / disc::kUserDataSize;
      raw[sector * disc::kRawSectorSize + disc::kUserDataOffset + i % disc::kUserDataSize] = bank[i];
    }
    auto image = testing::image_from_bytes(std::move(raw));
    EXPECT_TRUE(image.has_value());
    fs::FileTable table;
    table.entries = {row("bgm/3", 0, 10, 2), row("npcsnd/1", 1, 20, 1), row("sys/9", 2, 1000, 1)};
    disc = std::make_unique<fs::OpenDisc>(fs::OpenDisc{
        .image = std::move(*image),
        .volume = {},
        .exe = {},
        .table = std::make_shared<const fs::FileTable>(std::move(table)),
        .fingerprint = std::nullopt,
    });
  }
  Bytes bank;
  std::unique_ptr<fs::OpenDisc> disc;
};

TEST(CheckTsqTvbPair, ReadsTheBankFromTheDisc) {
  Fixture f;
  const auto view = check_tsq_tvb_pair(*f.disc, nullptr, {"bgm/3", {0}, 3, BankKind::Music});
  ASSERT_TRUE(view.has_value()) << view.error().message;
  EXPECT_EQ(view->tsq_offset, 8u);
  // The disc gives whole sectors: the TVB runs on to their end.
  Bytes tvb(f.bank.begin() + 40, f.bank.end());
  // Two sectors hold 4096 bytes and the TVB starts at 40, so 4056 bytes are expected, with zeros
  // after the bank's own.
  tvb.resize(2 * 2048 - 40, 0);
  EXPECT_EQ(view->tvb, tvb);
}

TEST(CheckTsqTvbPair, Failures) {
  Fixture f;
  const CommandError bad_bank{"AUDIO_BAD_BANK", "npcsnd/1 has no TSQ/TVB pair where expected"};
  EXPECT_EQ(check_tsq_tvb_pair(*f.disc, nullptr, {"npcsnd/1", {1}, 1, BankKind::NpcSound}).error(), bad_bank);
  // An entry that lists no files fails the same way as one whose file holds no pair.
  EXPECT_EQ(check_tsq_tvb_pair(*f.disc, nullptr, {"npcsnd/1", {}, 1, BankKind::NpcSound}).error(), bad_bank);

  // The first failing file decides; the files after it are not read.
  const auto beyond = check_tsq_tvb_pair(*f.disc, nullptr, {"sys/0", {7, 2}, 0, BankKind::SystemSe});
  // Index 7 is not in the table and index 2 cannot be read, so swapping the two changes which
  // error comes back.
  EXPECT_EQ(beyond.error(), to_command_error(fs::file_entry_by_index(*f.disc->table, 7).error()));
  EXPECT_EQ(beyond.error().code, "TABLE_UNKNOWN_ENTRY");
  const auto unreadable = check_tsq_tvb_pair(*f.disc, nullptr, {"sys/0", {2, 7}, 0, BankKind::SystemSe});
  EXPECT_EQ(unreadable.error().code, "SECTOR_OUT_OF_RANGE");
}

TEST(CheckTsqTvbPair, StagedCopyWinsOverTheDisc) {
  Fixture f;
  overlay::StagedFiles staged;
  const Bytes staged_bank = testing::banked_file(8, 16, 32);
  // Staged copies are keyed by id while the entry asks by index; the table row links the two.
  staged.emplace("npcsnd/1", std::make_shared<const Bytes>(staged_bank));
  staged.emplace("sys/9", std::make_shared<const Bytes>(testing::indexed_sound_file(16)));
  const auto npc = check_tsq_tvb_pair(*f.disc, &staged, {"npcsnd/1", {1}, 1, BankKind::NpcSound});
  ASSERT_TRUE(npc.has_value()) << npc.error().message;
  EXPECT_EQ(npc->tvb, Bytes(staged_bank.begin() + 16, staged_bank.end()));
  // A staged copy also stands in for a file the disc cannot give.
  const auto pair = check_tsq_tvb_pair(*f.disc, &staged, {"sys/0", {1, 2}, 0, BankKind::SystemSe});
  ASSERT_TRUE(pair.has_value()) << pair.error().message;
  // In the system pair the whole first file is the TSQ, so nothing is cut from it.
  EXPECT_EQ(pair->tsq, staged_bank);
}

}  // namespace
}  // namespace tw::core::audio
