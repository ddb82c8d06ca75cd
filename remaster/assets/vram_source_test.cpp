/*
 * Checks that a wrapped VRAM copy samples as fully loaded for varied texture pages, palettes and
 * coordinates, and that the built-in file records form one unbroken numbering. Sampling reports a
 * word that is not loaded through a placeholder alpha, which the tests look for.
 */
#include "assets/vram_source.hpp"

#include <gtest/gtest.h>

#include <random>

namespace tw::remaster::assets {
namespace {

TEST(VramSource, EveryWordCountsAsLoaded) {
  std::vector<std::uint16_t> words(1024 * 512);
  // Scrambles the index so that neighbouring words differ; the values are repeatable.
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
  const std::vector<std::uint16_t> copy = words;
  const VramImage image = vram_image_view(std::move(words));
  EXPECT_EQ(image.words.words, copy);
  EXPECT_FALSE(image.fill_window);
  // The fixed seed makes a failing combination come back on each run.
  std::mt19937 rng(57);
  for (int i = 0; i < 20000; ++i) {
    // Every depth (bits 7-8 of the page, 3 is taken as 15-bit) and any CLUT.
    const auto tpage = static_cast<std::uint16_t>(rng() & 0x01FF);
    const auto clut = static_cast<std::uint16_t>(rng());
    const auto u = static_cast<std::uint8_t>(rng());
    const auto v = static_cast<std::uint8_t>(rng());
    const std::uint32_t texel = core::vram::vram_sample_texel(image, tpage, clut, u, v);
    ASSERT_NE(texel >> 24, core::vram::kPlaceholderAlpha) << std::hex << tpage << " " << clut;
  }
  const VramImage zero = vram_image_view(std::vector<std::uint16_t>(1024 * 512, 0));
  // An all-zero VRAM must not be mistaken for one that was not loaded; (1023, 511) is its last
  // word.
  EXPECT_TRUE(zero.is_loaded(1023, 511));
  EXPECT_NE(core::vram::vram_sample_texel(zero, 0x0008, 0x7800, 3, 3) >> 24, core::vram::kPlaceholderAlpha);
}

TEST(FileKinds, TheFourteenRecords) {
  struct Case {
    std::uint8_t kind;
    const char* name;
    std::uint16_t first, count;
    std::optional<std::uint32_t> cap;
  };
  const std::vector<Case> cases{
      {0, "movie", 0, 14, std::nullopt}, {3, "world", 37, 1, std::nullopt}, {5, "npc", 63, 50, 98u},
      {7, "fe", 122, 57, 64u},           {10, "toy", 288, 73, 64u},         {12, "knight", 380, 1, std::nullopt},
      {13, "enemy", 381, 112, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileKindRecord& r = file_kind_record(c.kind);
    EXPECT_EQ(r.prefix, c.name);
    EXPECT_EQ(r.first, c.first);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(r.kind, c.kind);
    EXPECT_EQ(r.cap_sectors, c.cap);
  }
  // Each kind has to start where the one before ended. The last starts at 381 and has 112 files,
  // which gives the total of 493.
  std::uint32_t next = 0;
  for (std::uint8_t k = 0; k < 14; ++k) {
    EXPECT_EQ(file_kind_record(k).first, next);
    next += file_kind_record(k).count;
  }
  EXPECT_EQ(next, 493u);
}

}  // namespace
}  // namespace tw::remaster::assets
