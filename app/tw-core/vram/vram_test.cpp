/*
 * Builds small TIM files in memory, loads them and checks the resulting words, loaded marks and
 * sampled colours. The numbered words of image_tim let a test tell from a value alone which source
 * word landed where. One test has no fixed expectations: it writes a TIM to disk, lets ImageMagick
 * decode it and compares texel by texel with the sampler.
 */
#include "tw-core/vram/vram.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::vram {
namespace {

using testing::TimSpec;

// Splits each word low byte first, the order TIM data has on disk. The comma keeps both pushes in
// the unbraced loop body.
Bytes words_bytes(const std::vector<std::uint16_t>& words) {
  Bytes b;
  for (std::uint16_t w : words) b.push_back(static_cast<std::uint8_t>(w)), b.push_back(static_cast<std::uint8_t>(w >> 8));
  return b;
}

// A 16-bit TIM without CLUT whose words count up row by row: column c of row r holds first + r * w
// + c. Starting at 1 keeps loaded words apart from the zeros of untouched memory.
Bytes image_tim(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, std::uint16_t first = 1) {
  std::vector<std::uint16_t> words;
  for (std::uint32_t i = 0; i < std::uint32_t{w} * h; ++i) words.push_back(static_cast<std::uint16_t>(first + i));
  return testing::tim_file({2, {}, {}, {x, y, w, h}, words_bytes(words)});
}

// Both refusals use one image, so the final count of zeros shows that neither wrote a word.
TEST(Vram, LoadRefusesWhatIsNoTim) {
  auto image = std::make_unique<Vram>();
  Bytes nineteen = image_tim(0, 0, 1, 1);
  nineteen.resize(19);
  EXPECT_FALSE(load_tim_into_vram(*image, nineteen));
  Bytes other = image_tim(0, 0, 4, 1);
  // Changes just the id byte, so the refusal can't come from the size or the blocks.
  other[0] = 0x11;
  EXPECT_FALSE(load_tim_into_vram(*image, other));
  EXPECT_EQ(std::count(image->words.begin(), image->words.end(), 0), static_cast<long>(image->words.size()));
}

TEST(Vram, ShortBlockCopiesWholeWordsOnly) {
  auto image = std::make_unique<Vram>();
  Bytes tim = image_tim(10, 20, 4, 1, 0x100);
  tim.resize(tim.size() - 3);  // the last word whole gone, the third half gone
  EXPECT_TRUE(load_tim_into_vram(*image, tim));
  EXPECT_EQ(image->at(10, 20), 0x100);
  EXPECT_EQ(image->at(11, 20), 0x101);
  // The low byte 0x02 of this word is still in the data, so 0 shows that half a word is not
  // written.
  EXPECT_EQ(image->at(12, 20), 0);
  EXPECT_EQ(image->at(13, 20), 0);
  // Marked loads mark the whole rectangle all the same.
  auto marked = std::make_unique<MarkedVram>();
  EXPECT_FALSE(load_tim_into_vram_marked(*marked, tim));  // parse_tim refuses the cut block
  EXPECT_FALSE(marked->is_loaded(10, 20));
}

// Columns 1020 to 1023 are followed by 0 to 3, and the second row lands on row 0.
TEST(Vram, WritesWrapAtTheEdges) {
  auto image = std::make_unique<MarkedVram>();
  ASSERT_TRUE(load_tim_into_vram_marked(*image, image_tim(1020, 511, 8, 2)));
  EXPECT_EQ(image->words.at(1020, 511), 1);
  EXPECT_EQ(image->words.at(1023, 511), 4);
  EXPECT_EQ(image->words.at(0, 511), 5);
  EXPECT_EQ(image->words.at(3, 511), 8);
  // The second row starts at 9 and its fifth word falls on column 0, hence 9 + 4 = 13.
  EXPECT_EQ(image->words.at(0, 0), 13);
  EXPECT_TRUE(image->is_loaded(3, 0));
  EXPECT_FALSE(image->is_loaded(4, 0));
  EXPECT_FALSE(image->is_loaded(1019, 511));
}

TEST(Vram, SamplingRules) {
  auto image = std::make_unique<MarkedVram>();
  // Never-loaded memory: the placeholder stripes.
  EXPECT_EQ(vram_sample_texel(*image, 0, 0, 0, 0), 0x40FF00FFu);
  // u + v = 2 sets bit 1 of the sum, which selects the dark stripe.
  EXPECT_EQ(vram_sample_texel(*image, 0, 0, 2, 0), 0x40480048u);
  // A 16-bit page at column 128: zero is transparent, bit 15 gives alpha 0x80.
  ASSERT_TRUE(load_tim_into_vram_marked(*image, testing::tim_file({2, {}, {}, {128, 0, 2, 1}, words_bytes({0, 0x801F})})));
  // The low four bits count page columns in steps of 64 words, so 2 is column 128; bits 7 and 8
  // give the depth, 2 being 16-bit.
  const std::uint16_t direct = 2 | (2 << 7);
  EXPECT_EQ(vram_sample_texel(*image, direct, 0, 0, 0), 0u);
  EXPECT_EQ(vram_sample_texel(*image, direct, 0, 1, 0), 0x800000FFu);
  // 4-bit page at column 256 (page word 4), CLUT at (0, 480): u = 6 reads
  // bits 8-11 of word 1; 8-bit page at column 320 (page word 5 | 1 << 7): u = 7
  // reads the high byte of word 3.
  std::vector<std::uint16_t> clut(256);
  // Entry i holds i + 1, so no entry is the transparent word 0 and a wrong index shows as a wrong
  // colour. Index 0x0B must give 12 and index 0x45 must give 0x46.
  for (std::size_t i = 0; i < 256; ++i) clut[i] = static_cast<std::uint16_t>(i + 1);
  ASSERT_TRUE(load_tim_into_vram_marked(
      *image, testing::tim_file({8, {0, 480, 256, 1}, clut, {256, 0, 2, 1}, words_bytes({0x0000, 0x0B00})})));
  // A CLUT word has the row from bit 6 up and the column, in steps of 16 words, below it; here the
  // column is 0.
  const std::uint16_t clut_word = 480 << 6;
  EXPECT_EQ(vram_sample_texel(*image, 4, clut_word, 6, 0), colour_of_word(12));
  ASSERT_TRUE(load_tim_into_vram_marked(*image, testing::tim_file({9, {0, 481, 256, 1}, clut, {320, 0, 4, 1},
                                                                   words_bytes({0, 0, 0, 0x4500})})));
  EXPECT_EQ(vram_sample_texel(*image, 5 | (1 << 7), 481 << 6, 7, 0), colour_of_word(0x46));
  // A CLUT entry never loaded gives the placeholder.
  EXPECT_EQ(vram_sample_texel(*image, 4, 400 << 6, 6, 0) >> 24, kPlaceholderAlpha);
}

TEST(Vram, FillWindowAndAssemblies) {
  // With 4 texels to a word, u = 128 is 32 words into the page: column 544, the first of the fill
  // window.
  const std::uint16_t page = 0x18;  // column 512, row 256, 4-bit
  // This TIM lies outside the fill window, so the fill colour below comes from B being given and
  // not from its pixels.
  Bytes b = image_tim(0, 100, 1, 1);
  auto with_b = chunk_view_vram_for_meshes(std::nullopt, ByteSpan(b), {}, std::nullopt);
  EXPECT_EQ(vram_sample_texel(*with_b, page, 0, 128, 0), kFillColour);
  auto without = chunk_view_vram_for_meshes(std::nullopt, std::nullopt, {}, std::nullopt);
  EXPECT_EQ(vram_sample_texel(*without, page, 0, 128, 0) >> 24, kPlaceholderAlpha);
  // A chunk file one byte short of its texture page contributes nothing; one
  // long enough has its page loaded.
  Bytes chunk(0x2E000 - 1, 0);
  std::vector<ByteSpan> chunks{chunk};
  auto none = chunk_view_vram_for_meshes(std::nullopt, std::nullopt, chunks, std::nullopt);
  EXPECT_EQ(std::count(none->loaded.begin(), none->loaded.end(), 0u), static_cast<long>(none->loaded.size()));
  Bytes full(0x2E000, 0);
  const Bytes page_tim = image_tim(700, 300, 2, 2, 0x1234);
  // The TIM now begins at offset 0x2E000, where a chunk file keeps its texture page.
  full.insert(full.end(), page_tim.begin(), page_tim.end());
  auto own = chunk_view_vram_for_meshes(std::nullopt, std::nullopt, {}, ByteSpan(full));
  EXPECT_EQ(own->words.at(700, 300), 0x1234);
  // Two TIMs: the later wins where they overlap; no fill window.
  Bytes first = image_tim(0, 0, 2, 1, 5), second = image_tim(1, 0, 1, 1, 9);
  auto two = vram_from_two_tims(ByteSpan(first), ByteSpan(second));
  EXPECT_FALSE(two->fill_window);
  EXPECT_EQ(two->words.at(0, 0), 5);
  // The first TIM put 6 here before the second wrote 9.
  EXPECT_EQ(two->words.at(1, 0), 9);
  // System image: F's TIM at the offset its first word names, then the copy.
  Bytes f(16, 0);
  // The offset 16 points just past this header, where the TIM is appended.
  store_u32le(f.data(), 16);
  const Bytes at_f = image_tim(304, 496, 16, 9, 0x300);
  f.insert(f.end(), at_f.begin(), at_f.end());
  auto sys = system_texture_vram(std::nullopt, ByteSpan(f), std::nullopt);
  EXPECT_EQ(sys->words.at(144, 480), 0x300);
  // Last word of the copied block, column 15 of row 8, so the value is the start plus 143.
  EXPECT_EQ(sys->words.at(159, 488), 0x300 + 16 * 9 - 1);
  EXPECT_TRUE(sys->is_loaded(159, 488));
  EXPECT_FALSE(sys->is_loaded(160, 488));
}

// ImageMagick's TIM reader as the anchor: every colour but palette colour 0
// (which it draws opaque) must match what sampling the loaded TIM gives.
std::optional<std::string> run(const std::string& command) {
  // The pointer's deleter closes the pipe and drops the exit status, so a command that fails still
  // returns its output, perhaps empty. None means the pipe could not be opened.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  return out;
}

TEST(Vram, SamplingMatchesImageMagicksTimReader) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) {
    const char* ci = std::getenv("CI");
    // On CI a missing tool fails the test, since a skip could pass unnoticed.
    if (ci && std::string(ci) == "true") FAIL() << "ImageMagick's convert is missing";
    GTEST_SKIP() << "ImageMagick is not installed";
  }
  struct Case {
    std::uint32_t depth;
    std::uint16_t width_words;
  };
  // Each case is 16 texels wide: 4 words of 4 texels, 8 words of 2, or 16 words of 1.
  for (Case c : {Case{4, 4}, Case{8, 8}, Case{16, 16}}) {
    SCOPED_TRACE(c.depth);
    const std::uint16_t h = 6;
    const std::uint16_t page_x = 640;  // page column 10
    std::vector<std::uint16_t> clut;
    const std::size_t entries = c.depth == 4 ? 16 : 256;
    // The low bit keeps each entry off word 0, which would sample as transparent. Bit 15 may be
    // set, but it changes just the alpha, which the comparison masks out.
    for (std::size_t i = 0; i < entries; ++i) clut.push_back(static_cast<std::uint16_t>((i * 2654435761u) >> 17) | 1);
    std::vector<std::uint16_t> pixels;
    for (std::uint32_t i = 0; i < std::uint32_t{c.width_words} * h; ++i)
      pixels.push_back(static_cast<std::uint16_t>(((i + 3) * 40503u) ^ (i << 7)) & 0x7FFF);
    TimSpec spec;
    // The first field is the TIM flag word: 0, 1 or 2 for the depth, plus 8 when a CLUT block is
    // present.
    if (c.depth == 16) {
      spec = {2, {}, {}, {page_x, 16, c.width_words, h}, words_bytes(pixels)};
    } else {
      spec = {c.depth == 4 ? 8u : 9u, {0, 500, static_cast<std::uint16_t>(entries), 1}, clut,
              {page_x, 16, c.width_words, h}, words_bytes(pixels)};
    }
    const Bytes tim = testing::tim_file(spec);
    testing::TempDir dir;
    {
      // The inner scope closes the stream, so the bytes are flushed before convert opens the file.
      std::ofstream out(dir / "x.tim", std::ios::binary);
      out.write(reinterpret_cast<const char*>(tim.data()), static_cast<std::streamsize>(tim.size()));
    }
    auto text = run("convert '" + (dir / "x.tim").string() + "' txt:- 2>/dev/null");
    ASSERT_TRUE(text);
    auto image = std::make_unique<MarkedVram>();
    ASSERT_TRUE(load_tim_into_vram_marked(*image, tim));
    const std::uint16_t depth_bits = c.depth == 4 ? 0 : c.depth == 8 ? 1 : 2;
    const std::uint16_t tpage = static_cast<std::uint16_t>(10 | (depth_bits << 7));
    const std::uint16_t clut_word = 500 << 6;
    std::istringstream lines(*text);
    std::string line;
    std::size_t compared = 0;
    std::getline(lines, line);  // the enumeration header
    // The header must name 255 as the greatest component, or the values below would be on another
    // scale. Empty output from a failed convert stops here too.
    ASSERT_NE(line.find("255"), std::string::npos) << line;
    while (std::getline(lines, line)) {
      unsigned x = 0, y = 0, r = 0, g = 0, b = 0;
      if (std::sscanf(line.c_str(), "%u,%u: (%u,%u,%u", &x, &y, &r, &g, &b) != 5) continue;
      // The image sits at row 16 of its page, so v is the picture's y plus 16.
      const std::uint32_t ours = vram_sample_texel(*image, tpage, clut_word, static_cast<std::uint8_t>(x),
                                                   static_cast<std::uint8_t>(y + 16));
      if (c.depth != 16) {
        // Recovers the palette index from the loaded word to leave out index 0. At 4 bits, x = 6
        // is bits 8 to 11 of word 1.
        const std::uint16_t word = image->words.at(page_x + x / (c.depth == 4 ? 4 : 2), 16 + y);
        const unsigned index = c.depth == 4 ? (word >> (4 * (x % 4))) & 15 : (word >> (8 * (x % 2))) & 255;
        if (index == 0) continue;
      } else if (ours == 0) {
        continue;
      }
      EXPECT_EQ(ours & 0xFFFFFFu, r | (g << 8) | (b << 16)) << x << "," << y;
      ++compared;
    }
    // Each case has 96 texels, so at least 48 must have been compared; otherwise lines that fail
    // to parse would let the test pass without checking anything.
    EXPECT_GE(compared, std::size_t{c.width_words} * h * (c.depth == 4 ? 4u : c.depth == 8 ? 2u : 1u) / 2);
  }
}

}  // namespace
}  // namespace tw::core::vram
