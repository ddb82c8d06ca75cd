// The style table, style lookup, and palettes and main colours read from a
// texture page built as a TIM file with a CLUT block.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tw-core/container/tim.hpp"
#include "tw-core/house/styles.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::core::house {
namespace {

// Also pins the order of the table, which the next test relies on to match its rows to the styles.
TEST(HouseStyleTable, LooksUpByExactKeyOnly) {
  std::vector<std::string> keys;
  for (const auto& s : house_style_table()) keys.emplace_back(s.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"log-village", "timber-trisken", "plaster-claria", "stone-amos"}));
  for (const auto& key : keys) {
    auto found = find_house_style(key);
    ASSERT_TRUE(found) << key;
    EXPECT_EQ((*found)->key, key);
  }
  // Near misses by case, by a space at either end, by a space for the hyphen, and the empty key:
  // the lookup neither trims nor folds case.
  for (const std::string key : {"Log-village", "log-village ", "", "log village", "LOG-VILLAGE", " stone-amos"}) {
    auto found = find_house_style(key);
    ASSERT_FALSE(found) << key;
    EXPECT_EQ(found.error(), (EditError{"STYLE", "Unknown style \u201c" + key + "\u201d."}));
  }
}

// Every storey's bands make 128 units; the eave courses 32, or 48 for plaster.
TEST(HouseStyleTable, MeasuresAddUp) {
  struct Want {
    std::uint16_t top;
    RoofShape shape;
    bool shared_bands;
  };
  // In table order. The log and plaster styles reuse their ground bands upstairs, so the last
  // value is true for them; the timber and stone styles define their own.
  const Want want[] = {{32, RoofShape::Gable, true},
                       {32, RoofShape::Gable, false},
                       {48, RoofShape::Hip, true},
                       {32, RoofShape::Gable, false}};
  const auto table = house_style_table();
  // Fatal, because the loop reads want at the table's index and a longer table would run past its
  // end.
  ASSERT_EQ(table.size(), 4u);
  for (std::size_t i = 0; i < table.size(); ++i) {
    const auto& s = table[i];
    SCOPED_TRACE(std::string(s.key));
    EXPECT_EQ(style_top(s), want[i].top);
    EXPECT_EQ(s.shape, want[i].shape);
    EXPECT_EQ(s.ground_bands == s.upper_bands, want[i].shared_bands);
    // Ground and upper bands are summed apart, so a short storey can't be hidden by a tall one:
    // the timber style must give 64 + 64 and 32 + 96.
    for (const auto* bands : {&s.ground_bands, &s.upper_bands}) {
      unsigned sum = 0;
      for (const auto& b : *bands) sum += b.height;
      EXPECT_EQ(sum, 128u);
    }
    // A design needs at least one retail colour of each row to choose.
    EXPECT_FALSE(s.roof_swatches.empty());
    EXPECT_FALSE(s.trim_swatches.empty());
    EXPECT_FALSE(s.wall_swatches.empty());
    EXPECT_EQ(s.chimney_side.page, TexturePageKind::Village);
  }
}

// A texture reference as the listing writes it: "walls (0,32)-(63,63) style".
std::string ref_text(const TextureRef& ref) {
  // Indexed by the part number of a House reference; a number past 2 prints "part?" instead of
  // reading outside the array.
  static constexpr const char* kParts[] = {"roof", "trim", "walls"};
  std::string colour = ref.colour == TextureColour::Chimney ? "chimney"
                       : ref.colour == TextureColour::Fixed ? fmt::format("0x{:04X}", ref.word)
                       : ref.word < 3                       ? kParts[ref.word]
                                                            : "part?";
  return fmt::format("{} ({},{})-({},{}) {}", colour, ref.rect.u0, ref.rect.v0, ref.rect.u1, ref.rect.v1,
                     ref.page == TexturePageKind::Village ? "village" : "style");
}

// The plaster style's window reads "pasted: source (0,128)-(31,159), offset 16". A pasted window
// has no palette of its own, so none is printed. What is neither whole nor pasted must be a
// cut-out, the last alternative of BandWindow.
std::string window_text(const std::optional<BandWindow>& window) {
  if (!window) return "none";
  if (const auto* whole = std::get_if<WholeWindow>(&*window)) return "whole: " + ref_text(whole->texture);
  if (const auto* pasted = std::get_if<PastedWindow>(&*window)) {
    const TexRect& r = pasted->source;
    return fmt::format("pasted: source ({},{})-({},{}), offset {}", r.u0, r.v0, r.u1, r.v1, pasted->offset);
  }
  return "cut-out";
}

// Every field of every style, against the listing kept beside the tests: a
// slip in one rectangle or palette word of the table shows here.
TEST(HouseStyleTable, EveryFieldAsListed) {
  // Lines are compared by position, so they must be pushed in the order of the listing. A style
  // gives 1 heading, 3 swatch rows, 4 bands, 1 top line and 8 references: 17 lines, 68 for the
  // table.
  std::vector<std::string> built;
  for (const auto& s : house_style_table()) {
    built.push_back(fmt::format("{} | {} | {} | {} | {} | {} | {}", s.key, s.name, s.town, s.chunk, s.pitch,
                                s.roof_v_scale, s.shape == RoofShape::Hip ? "hip" : "gable"));
    const std::pair<const char*, const std::vector<SwatchDef>*> rows[] = {
        {"roof", &s.roof_swatches}, {"trim", &s.trim_swatches}, {"walls", &s.wall_swatches}};
    for (const auto& [row, swatches] : rows) {
      std::string line = fmt::format("{} {} swatches", s.key, row);
      for (const auto& w : *swatches) line += fmt::format(" | {} 0x{:04X} 0x{:04X}", w.key, w.palette, w.chimney);
      built.push_back(line);
    }
    const std::pair<const char*, const std::vector<WallBand>*> lists[] = {{"ground", &s.ground_bands},
                                                                           {"upper", &s.upper_bands}};
    for (const auto& [list, bands] : lists) {
      for (std::size_t i = 0; i < bands->size(); ++i) {
        const WallBand& b = (*bands)[i];
        // Bands are numbered from 0 at the bottom. Unset corners are written as "absent", so a
        // band gaining or losing one changes its line.
        built.push_back(fmt::format("{} {} {} | {} | {} | {} | {} | {}", s.key, list, i, b.height,
                                    window_text(b.window), b.corner_one ? ref_text(*b.corner_one) : "absent",
                                    b.corner_both ? ref_text(*b.corner_both) : "absent", ref_text(b.plain)));
      }
    }
    std::string top = fmt::format("{} top", s.key);
    for (const auto& c : s.top_courses) top += fmt::format(" | {} {}", c.height, ref_text(c.texture));
    built.push_back(top);
    const std::pair<const char*, const TextureRef*> refs[] = {
        {"chimney_side", &s.chimney_side}, {"chimney_top", &s.chimney_top}, {"door_jamb", &s.door_jamb},
        {"threshold", &s.threshold},       {"roof_tile", &s.roof_tile},     {"gable_tile", &s.gable_tile},
        {"post_tile", &s.post_tile},       {"beam_tile", &s.beam_tile}};
    for (const auto& [name, ref] : refs) built.push_back(fmt::format("{} {} | {}", s.key, name, ref_text(*ref)));
  }
  std::ifstream in(std::string(TW_HOUSE_TESTDATA) + "/style_table.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with # are skipped, so the listing can carry notes.
    if (!line.empty() && line[0] != '#') listed.push_back(line);
  }
  ASSERT_EQ(built.size(), listed.size());
  for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(built[i], listed[i]);
}

// A CLUT block at column 96, row 480, `rows` rows of `row_length` entries;
// entry i holds i + 1 so that every word read shows where it came from.
PageSource clut_page(std::uint16_t row_length, std::uint16_t rows) {
  PageClutBlock clut{96, 480, row_length, {}};
  for (unsigned i = 0; i < unsigned{row_length} * rows; ++i) clut.words.push_back(static_cast<std::uint16_t>(i + 1));
  return PageSource{{}, 0, 0, 0, clut};
}

std::vector<std::uint16_t> counting(std::uint16_t from) {
  std::vector<std::uint16_t> v;
  for (std::uint16_t i = 0; i < 16; ++i) v.push_back(static_cast<std::uint16_t>(from + i));
  return v;
}

// Each block has two rows. An empty words list marks a case that must fail, and its message is
// then compared in full.
TEST(StylePalette, ReadsSixteenWordsInsideTheBlockOnly) {
  struct Case {
    const char* what;
    std::uint16_t row_length;
    std::uint16_t word;
    std::vector<std::uint16_t> words;  // empty: refused
    const char* message;
  };
  // The block begins at column 96, row 480. 0x7847 means column 7 * 16 = 112, row 481: with 32
  // entries a row it starts at index 32 + 16 = 48, whose word is 49. With 20 a row it starts at 20
  // + 16 = 36, and 36 + 16 = 52 exceeds the 40 words. 0x77c6 is row 479 and 0x7805 column 80, both
  // before the block.
  const Case cases[] = {
      {"first row", 16, 0x7806, counting(1), ""},
      {"second row", 16, 0x7846, counting(17), ""},
      {"one column on, longer rows", 32, 0x7847, counting(49), ""},
      {"row past the block", 16, 0x7886, {}, "CLUT 0x7886 isn't in the style's page."},
      {"row above the block", 16, 0x77c6, {}, "CLUT 0x77c6 isn't in the style's page."},
      {"column left of the block", 16, 0x7805, {}, "CLUT 0x7805 isn't in the style's page."},
      {"entries run past the end", 20, 0x7847, {}, "CLUT 0x7847 isn't in the style's page."},
      {"upper-case digits are written lower", 16, 0xFABC, {}, "CLUT 0xfabc isn't in the style's page."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = read_style_palette(clut_page(c.row_length, 2), c.word);
    if (c.words.empty()) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), (EditError{"HOUSE_TEXTURE", c.message}));
    } else {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, c.words);
    }
  }
  auto none = read_style_palette(PageSource{}, 0x7806);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), (EditError{"HOUSE_TEXTURE", "The style's page has no palettes."}));
}

// A 16 by 4 texel page (4 words a row); `rows` are 16 hex digits a row.
PageSource texel_page(std::vector<std::string> rows) {
  PageSource page;
  page.row_words = 4;
  for (const auto& row : rows) {
    for (std::size_t u = 0; u < 16; u += 2) {
      // The left digit of a pair is the left texel and goes into the low half: "36" becomes 0x63.
      const auto lo = static_cast<std::uint8_t>(std::stoi(row.substr(u, 1), nullptr, 16));
      const auto hi = static_cast<std::uint8_t>(std::stoi(row.substr(u + 1, 1), nullptr, 16));
      page.texels.push_back(static_cast<std::uint8_t>(lo | hi << 4));
    }
  }
  return page;
}

TEST(StylePalette, MainColourSkipsTransparentEntriesAndTiesGoUp) {
  // Three rows of data, 24 bytes. Columns 4 to 7 hold 2 and 8 to 11 hold 5, four each, which sets
  // up the tie; the lone 6 at column 1 shows which half of a byte is read.
  const PageSource page = texel_page({"3633222255550000", "3333222255550000", "1111111111111111"});
  std::vector<std::uint16_t> all(16, 0x7FFF);
  std::vector<std::uint16_t> clear_five = all;
  clear_five[5] = 0;
  std::vector<std::uint16_t> clear_all(16, 0);
  struct Case {
    const char* what;
    TexRect rect;
    std::vector<std::uint16_t> palette;
    std::uint8_t main;
  };
  // In the transparent case 2 and 5 cover 8 texels each, and 5 would win the tie if its word
  // weren't 0. The row running past the data has 8 texels of 1 against 41 - 16 = 25 counted as 0.
  // The one-entry palette meets only texels of 1, so entry 0 wins with a count of 0.
  const Case cases[] = {
      {"one value", {0, 0, 3, 1}, all, 3},
      {"odd texels are the high halves", {1, 0, 1, 0}, all, 6},
      {"a tie goes to the later entry", {4, 0, 11, 0}, all, 5},
      {"the transparent entry never wins", {4, 0, 11, 1}, clear_five, 2},
      {"only transparent entries show", {0, 0, 15, 2}, clear_all, 0},
      {"texels past the data count as 0", {0, 3, 15, 9}, all, 0},
      {"a row running past the data", {8, 2, 40, 2}, all, 0},
      {"the whole page range, mostly past the data", {0, 0, 65535, 65535}, all, 0},
      {"an empty rectangle counts nothing: the last entry ties", {5, 0, 4, 0}, all, 15},
      {"a short palette offers fewer entries", {0, 2, 15, 2}, std::vector<std::uint16_t>(1, 1), 0},
      {"a long palette offers 16", {0, 2, 15, 2}, std::vector<std::uint16_t>(40, 1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(main_colour_index(page, c.rect, c.palette), c.main);
  }
}

// The log style's page as a 4-bit TIM of 128 by 256 texels with a CLUT block
// of 16-entry rows 480 to 490 at column 96: roof texels 7, trim texels 9,
// wall texels mostly 2 with some 4.
Bytes log_style_tim(std::uint16_t clut_rows) {
  testing::TimSpec spec;
  // Bit 3 says that a CLUT block is present; the low bits at 0 mean 4-bit texels.
  spec.flags = 0x08;
  spec.clut_rect = {96, 480, 16, clut_rows};
  // Row r starts at 0x100 + 16 * r, so a palette shows which row it came from.
  for (unsigned i = 0; i < 16u * clut_rows; ++i) spec.clut.push_back(static_cast<std::uint16_t>(0x100 + i));
  spec.clut[2] = 0;  // row 480 (the walls' "village"): entry 2 transparent
  // 32 words are 128 texels or 64 bytes a row, the stride that paint uses.
  spec.image_rect = {640, 0, 32, 256};
  spec.pixels.assign(64 * 256, 0);
  // Rewrites one half of a byte and keeps the other, so a rectangle may begin or end on any texel.
  auto paint = [&](TexRect rect, std::uint8_t value) {
    for (unsigned v = rect.v0; v <= rect.v1; ++v) {
      for (unsigned u = rect.u0; u <= rect.u1; ++u) {
        auto& b = spec.pixels[v * 64 + u / 2];
        b = static_cast<std::uint8_t>((u & 1) != 0 ? (b & 0x0F) | value << 4 : (b & 0xF0) | value);
      }
    }
  };
  // This and the next two rectangles are the ones the log style samples: its roof tile, its top
  // course and the plain texture of its lowest ground band.
  paint({64, 0, 127, 63}, 7);
  paint({0, 160, 63, 175}, 9);
  paint({0, 0, 63, 31}, 2);
  // Has to follow the fill with 2, which would cover it. It leaves 4 * 64 = 256 texels of 4 and 28
  // * 64 = 1792 of 2.
  paint({0, 0, 63, 3}, 4);
  return testing::tim_file(spec);
}

TEST(StyleListing, ReadsPalettesAndMainColoursFromTheStylePage) {
  const auto tim = container::parse_tim(log_style_tim(11));
  ASSERT_TRUE(tim);
  const PageSource page = page_source_from_tim(*tim);
  ASSERT_TRUE(page.clut);
  EXPECT_EQ(page.clut->words.size(), 176u);
  EXPECT_EQ(page.row_words, 32);

  auto style = describe_house_style(**find_house_style("log-village"), page);
  ASSERT_TRUE(style) << style.error().message;
  // Rebuilds the expected words of CLUT row 480 + r, including the entry cleared in row 480.
  auto row = [](unsigned r) {
    std::vector<std::uint16_t> words;
    for (unsigned i = 0; i < 16; ++i) words.push_back(static_cast<std::uint16_t>(0x100 + r * 16 + i));
    if (r == 0) words[2] = 0;
    return words;
  };
  // 0x7806 row 0; 0x7A46 row 9; 0x7A06 row 8; 0x7886 row 2.
  const StylePalettes want{
      {{"orange", row(0), 7}, {"blue", row(9), 7}, {"red", row(8), 7}},
      {{"orange", row(2), 9}, {"blue", row(9), 9}, {"red", row(8), 9}},
      {{"village", row(0), 4}},  // 2 covers most of the wall but is transparent
  };
  EXPECT_EQ(style->palettes, want);
  // Only the start of the text is pinned: it fixes the field order up to shape, while the palettes
  // were compared as values above.
  EXPECT_EQ(json::to_text(*style).substr(0, 110),
            R"({"key":"log-village","name":"Log house","town":"Knight's village","chunk":78,"pitch":64,"top":32,"shape":"gabl)");
}

TEST(StyleListing, FirstMissingPaletteEndsTheRecord) {
  // Rows 480 to 482 only: the roof's "blue" (0x7a46, row 489) is the first
  // swatch outside the block.
  const auto short_tim = container::parse_tim(log_style_tim(3));
  ASSERT_TRUE(short_tim);
  // The roof's "orange" is in the block, but "blue" would start at 9 * 16 = 144, past the 48
  // words. The trim's "blue" is missing as well, yet the roof is read first.
  auto style = describe_house_style(**find_house_style("log-village"), page_source_from_tim(*short_tim));
  ASSERT_FALSE(style);
  EXPECT_EQ(style.error(), (EditError{"HOUSE_TEXTURE", "CLUT 0x7a46 isn't in the style's page."}));

  testing::TimSpec bare;
  bare.image_rect = {640, 0, 4, 4};
  bare.pixels.assign(32, 0);
  const auto no_clut = container::parse_tim(testing::tim_file(bare));
  ASSERT_TRUE(no_clut);
  // Fails at the very first swatch, the roof's "thatch", as no palette can be read without a CLUT
  // block.
  auto plaster = describe_house_style(**find_house_style("plaster-claria"), page_source_from_tim(*no_clut));
  ASSERT_FALSE(plaster);
  EXPECT_EQ(plaster.error(), (EditError{"HOUSE_TEXTURE", "The style's page has no palettes."}));
}

}  // namespace
}  // namespace tw::core::house
