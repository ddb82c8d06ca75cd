/*
 * Tests the card reader on cards built in memory: a sample card with saves of several games, a
 * freshly formatted one, and cards assembled frame by frame to hold odd entries. Containers are
 * wrapped around the sample card and must give it back unchanged. The last test turns to the
 * fixture's own card checker, since the formatted-card test relies on its verdict.
 */
#include "tw-core/save/card.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/save_cards.hpp"

namespace tw::core::save {
namespace {

using release::ReleaseId;

// The filler is neither zero nor part of a magic, so only the given lead can match. The lead must
// not be longer than the size.
Bytes sized(std::size_t size, std::string_view lead) {
  Bytes b(size, 0x77);
  std::copy(lead.begin(), lead.end(), b.begin());
  return b;
}

TEST(CardContainer, ToldBySizeAndLeadingBytesOnly) {
  const Bytes image = testing::sample_save_card();
  struct Row {
    const char* what;
    Bytes file;
    std::optional<CardContainer> container;
  };
  // A row fails on either condition alone: the right size with a wrong or cut magic, or a real
  // magic at another container's size. A raw card needs the size only.
  const Row rows[] = {
      {"raw", image, CardContainer::Raw},
      {"raw of any lead", sized(kCardBytes, "123-456-STD"), CardContainer::Raw},
      {"vmp", testing::vmp_card(image), CardContainer::Vmp},
      {"vmp size without magic", sized(kVmpBytes, "VMP"), std::nullopt},
      {"gme", testing::gme_card(image), CardContainer::Gme},
      {"gme size without magic", sized(kGmeBytes, "123-456-ST"), std::nullopt},
      {"gme magic at vmp size", sized(kVmpBytes, "123-456-STD"), std::nullopt},
      {"one byte short", sized(kCardBytes - 1, ""), std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(card_container(r.file), r.container) << r.what;
    const auto inner = card_image_of(r.file);
    EXPECT_EQ(inner.has_value(), r.container.has_value()) << r.what;
    // Raw files are left out because one of them is filler, not the sample card.
    if (inner && r.file.size() != kCardBytes) {
      EXPECT_EQ(*inner, image) << r.what;
    }
  }
}

TEST(CardSaves, ListsTheOpenReleasesSaves) {
  const Bytes image = testing::sample_save_card();
  const auto usa = decode_card_saves(image, ReleaseId::Usa, 512);
  ASSERT_TRUE(usa);
  EXPECT_TRUE(usa->header_ok);
  ASSERT_EQ(usa->directory.size(), 15u);
  // The checksum is copied from the result, as its value is not fixed here; the final true is what
  // shows that it matched.
  EXPECT_EQ(usa->directory[0], (DirEntry{1, 0x51, 8192, "BASLUSP00811KNIGHT00", usa->directory[0].checksum, true}));
  EXPECT_EQ(usa->directory[2].state, 0x53u);  // the other game's second block
  EXPECT_EQ(usa->directory[3].name, "BESLES-01793KNIGHT01");
  // A free frame: with no size and no name, the XOR comes to the state byte itself, 0xA0.
  EXPECT_EQ(usa->directory[14], (DirEntry{15, 0xA0, 0, "", 0xA0, true}));
  ASSERT_EQ(usa->saves.size(), 2u);
  EXPECT_EQ(usa->saves[0].block, 1u);
  EXPECT_EQ(usa->saves[0].party[0].name, "Knight");
  // Saves are packed in directory order, so the index is not the block: the second save sits in
  // block 6.
  EXPECT_EQ(usa->saves[1].block, 6u);
  EXPECT_EQ(usa->saves[1].file_no, 5u);

  // The same image read for another release lists other saves, because the name prefix decides.
  const auto eu = decode_card_saves(image, ReleaseId::Eu, 512);
  ASSERT_EQ(eu->saves.size(), 1u);
  EXPECT_EQ(eu->saves[0].block, 4u);
  EXPECT_EQ(eu->saves[0].party[0].name, "Ritter");

  EXPECT_FALSE(decode_card_saves(ByteSpan(image).first(kCardBytes - 1), ReleaseId::Usa, 512));
  // The expected text stops before the checksum's value. State 0x51 is written in decimal, as 81.
  const std::string text = json::to_text(*usa);
  EXPECT_TRUE(text.starts_with(
      R"({"headerOk":true,"directory":[{"block":1,"state":81,"size":8192,"name":"BASLUSP00811KNIGHT00","checksum":)"))
      << text.substr(0, 120);
}

TEST(CardSaves, ReportsOddFramesAndDecodesOnlyFirstBlocks) {
  testing::CardBuilder card;
  testing::SaveBlockSpec spec;
  const Bytes block = testing::save_block(spec);
  const std::string name = "BASLUSP00811KNIGHT02";
  card.file(1, name, block).frame(1, 0x51, 8192, 0xFFFF, name, /*bad_sum=*/true);
  // Blocks 2 and 3 carry the same name and the same readable data as block 1, so only their
  // states, 0x52 and 0x53, keep them off the list.
  card.file(2, name, block).frame(2, 0x52, 0, 0xFFFF, name);
  card.file(3, name, block).frame(3, 0x53, 0, 0xFFFF, name);
  // Block 4 has the right name, but its changed first byte makes the decoder refuse it.
  Bytes not_a_save = block;
  not_a_save[0] = 'X';
  card.file(4, name, not_a_save);
  card.frame(5, 0x51, 8192, 0xFFFF, std::string("BASLUSP00811KNIGHT\xFF", 19));
  const auto info = decode_card_saves(card.image(), ReleaseId::Usa, 512);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->directory[0].checksum_ok);
  EXPECT_TRUE(info->directory[1].checksum_ok);
  // The byte 0xFF cannot be shown as text and comes out as a middle dot, C2 B7 in UTF-8.
  EXPECT_EQ(info->directory[4].name, "BASLUSP00811KNIGHT\xC2\xB7");
  ASSERT_EQ(info->saves.size(), 1u);  // a wrong sum is reported, the save still read
  EXPECT_EQ(info->saves[0].block, 1u);

  // An all-zero frame has a correct sum, since the XOR of zeros is the stored zero. The missing MC
  // header is reported and does not stop the reading.
  const Bytes zero(kCardBytes, 0);
  const auto blank = decode_card_saves(zero, ReleaseId::Usa, 512);
  ASSERT_TRUE(blank);
  EXPECT_FALSE(blank->header_ok);
  ASSERT_EQ(blank->directory.size(), 15u);
  for (const DirEntry& e : blank->directory) {
    EXPECT_EQ(e.state, 0u);
    EXPECT_TRUE(e.checksum_ok);
  }
  EXPECT_TRUE(blank->saves.empty());
}

TEST(CardSaves, EmulatorFormattedCardIsSound) {
  const Bytes image = testing::emulator_formatted_card();
  const auto info = decode_card_saves(image, ReleaseId::Usa, 512);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->header_ok);
  int good = 0;
  for (const DirEntry& e : info->directory) good += e.checksum_ok ? 1 : 0;
  EXPECT_EQ(good, 15);
  EXPECT_TRUE(info->saves.empty());
  // A second reader, written for the tests, has to agree with the decoder about the sums.
  const auto check = testing::check_card(image);
  EXPECT_EQ(check.good_sums, 15u);
  EXPECT_TRUE(check.problems.empty());
}

TEST(SingleSave, IsTheFrameThenTheBlock) {
  const Bytes image = testing::sample_save_card();
  struct Row {
    std::uint32_t block;
    std::size_t frame_at;
  };
  // The frame offsets are written out, 3 * 128 = 384 and 15 * 128 = 1920, so they do not depend on
  // the constants under test.
  for (const Row& r : {Row{3, 384}, Row{0, 0}, Row{15, 1920}}) {
    const auto mcs = extract_single_save(image, r.block);
    ASSERT_TRUE(mcs);
    ASSERT_EQ(mcs->size(), 8320u);
    EXPECT_TRUE(std::equal(mcs->begin(), mcs->begin() + 128, image.begin() + static_cast<std::ptrdiff_t>(r.frame_at)));
    EXPECT_TRUE(std::equal(mcs->begin() + 128, mcs->end(), image.begin() + 8192 * r.block));
  }
  EXPECT_FALSE(extract_single_save(image, 16));
  // Frame 1 lies within these 1,000 bytes, yet a partial card gives nothing rather than a partial
  // save.
  EXPECT_FALSE(extract_single_save(ByteSpan(image).first(1000), 1));
}

// The test reader itself notices what it is there to notice.
TEST(CardCheckFixture, FindsBrokenSumsAndLinks) {
  EXPECT_TRUE(testing::check_card(testing::sample_save_card()).problems.empty());
  testing::CardBuilder card;
  card.file(1, "X", testing::save_block({}));
  // One frame with two faults, a wrong sum and a continuation state that no file leads to, must
  // give two separate problems and leave 14 good sums.
  card.frame(2, 0x53, 0, 0xFFFF, "", true);
  const auto check = testing::check_card(card.image());
  EXPECT_EQ(check.good_sums, 14u);
  EXPECT_EQ(check.problems, (std::vector<std::string>{"frame 2 sum", "block 2 continues no file"}));
}

}  // namespace
}  // namespace tw::core::save
