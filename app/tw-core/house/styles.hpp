#pragma once
// The four built-in house styles. A built house has no pictures of its own:
// every wall, roof and chimney polygon is cut from the texture page of a
// retail chunk with one of that page's palettes. A style names the chunk, the
// page rectangles of each part of a house, the palette words a design may
// choose from for its three colours, and its roof pitch and eave courses.
//
// Palette words are the game's CLUT words: bits 0-5 the palette's video
// memory x / 16, bits 6-15 its row. Messages write them as "0x" and four
// lower-case hexadecimal digits.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/container/tim.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"

namespace tw::core::house {

// Inclusive texel rectangle of a page: width u1 - u0 + 1, height v1 - v0 + 1.
struct TexRect {
  std::uint16_t u0 = 0;
  std::uint16_t v0 = 0;
  std::uint16_t u1 = 0;
  std::uint16_t v1 = 0;
  friend bool operator==(const TexRect&, const TexRect&) = default;
};

// Where a reference's palette word comes from: one of the design's three
// colours (part 0 roof, 1 trim, 2 walls), a word of its own, or the chimney
// word of the roof swatch the design chose.
enum class TextureColour : std::uint8_t { House, Fixed, Chimney };
// The style's own page, or the page of the village chunk (78).
enum class TexturePageKind : std::uint8_t { Style, Village };

struct TextureRef {
  TextureColour colour = TextureColour::Fixed;
  std::uint16_t word = 0;  // House: the part 0-2; Fixed: the palette word; Chimney: unused
  TexRect rect;
  TexturePageKind page = TexturePageKind::Style;
  friend bool operator==(const TextureRef&, const TextureRef&) = default;
};

// A window drawn over the whole band in place of the band's own texture.
struct WholeWindow {
  TextureRef texture;
  friend bool operator==(const WholeWindow&, const WholeWindow&) = default;
};
// A window picture (`source`, same page) pasted into the band's own tile,
// `offset` texel columns in.
struct PastedWindow {
  TexRect source;
  std::int16_t offset = 0;
  friend bool operator==(const PastedWindow&, const PastedWindow&) = default;
};
// A hole in the wall with a frame and a reveal.
struct CutOutWindow {
  friend bool operator==(const CutOutWindow&, const CutOutWindow&) = default;
};
using BandWindow = std::variant<WholeWindow, PastedWindow, CutOutWindow>;

// One horizontal band of a storey's walls, bottom up.
struct WallBand {
  std::uint16_t height = 0;
  std::optional<BandWindow> window;       // what a window wall shows in this band
  std::optional<TextureRef> corner_one;   // a corner at one end (mirrored at the other)
  std::optional<TextureRef> corner_both;  // corners at both ends
  TextureRef plain;
  friend bool operator==(const WallBand&, const WallBand&) = default;
};

// A course laid on the highest storey up to the eave.
struct TopCourse {
  std::uint16_t height = 0;
  TextureRef texture;
  friend bool operator==(const TopCourse&, const TopCourse&) = default;
};

// A retail colour a design may choose: `key` is a retail paint's key.
// `chimney` is read from the roof list only.
struct SwatchDef {
  std::string_view key;
  std::uint16_t palette = 0;
  std::uint16_t chimney = 0;
  friend bool operator==(const SwatchDef&, const SwatchDef&) = default;
};

struct StyleDef {
  std::string_view key;
  std::string_view name;
  std::string_view town;
  std::uint32_t chunk = 0;  // the retail chunk whose page the style cuts from
  std::int16_t pitch = 0;   // roof rise over 128 units of run
  std::vector<WallBand> ground_bands;
  std::vector<WallBand> upper_bands;
  std::vector<TopCourse> top_courses;
  std::vector<SwatchDef> roof_swatches;
  std::vector<SwatchDef> trim_swatches;
  std::vector<SwatchDef> wall_swatches;
  TextureRef chimney_side;
  TextureRef chimney_top;
  TextureRef door_jamb;
  TextureRef threshold;
  TextureRef roof_tile;
  TextureRef gable_tile;
  TextureRef post_tile;  // porch and balcony posts and rails
  TextureRef beam_tile;  // porch front and balcony deck
  std::uint8_t roof_v_scale = 0;
  RoofShape shape = RoofShape::Gable;
  friend bool operator==(const StyleDef&, const StyleDef&) = default;
};

// The village chunk: every style's chimney comes from its page.
inline constexpr std::uint32_t kVillageChunk = 78;

// The four styles in their fixed order: "log-village", "timber-trisken",
// "plaster-claria", "stone-amos".
std::span<const StyleDef> house_style_table();
// The style whose key equals `key` byte for byte; else STYLE.
EditResult<const StyleDef*> find_house_style(std::string_view key);
// How far the eave lies above the top of the highest storey's walls: the sum
// of the top courses' heights, in 16 bits.
std::uint16_t style_top(const StyleDef& style);

// What the house builders keep of a parsed retail chunk's texture page: the
// 4-bit image (texels, row length in 16-bit words, video memory x and y) and
// its CLUT block when it has one (first entry's column and row, row length
// in entries, the colour words).
struct PageClutBlock {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t row_length = 0;
  std::vector<std::uint16_t> words;
  friend bool operator==(const PageClutBlock&, const PageClutBlock&) = default;
};

struct PageSource {
  std::vector<std::uint8_t> texels;
  std::uint16_t row_words = 0;
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::optional<PageClutBlock> clut;
  friend bool operator==(const PageSource&, const PageSource&) = default;
};

PageSource page_source_from_tim(const container::Tim& tim);
// The same of a parsed chunk's texture page.
PageSource page_source_from_page(const edit::TexturePage& page);

// The village page and the style page (the same page twice for the log style).
struct StylePages {
  PageSource village;
  PageSource style;
};

// The page a reference cuts from.
const PageSource& texture_page(const TextureRef& ref, const StylePages& pages);
// The palette word of a reference, given the design's three resolved house
// words (roof, trim, walls) and the chimney word. A house part past 2 takes
// the walls word.
std::uint16_t texture_palette_word(const TextureRef& ref, const std::array<std::uint16_t, 3>& house_words,
                                   std::uint16_t chimney_word);

// The 16 colour words of the page's palette `word`; HOUSE_TEXTURE when the
// page has no CLUT block or the palette isn't wholly in it.
EditResult<std::vector<std::uint16_t>> read_style_palette(const PageSource& page, std::uint16_t word);
// The palette entry (0-15, its colour word not 0) that covers most texels of
// `rect`; ties go to the later entry; 0 when none qualifies.
std::uint8_t main_colour_index(const PageSource& page, const TexRect& rect, std::span<const std::uint16_t> palette);
// The style's listing, with the palettes and main colours read from `page`
// (the page of the style's chunk).
EditResult<HouseStyle> describe_house_style(const StyleDef& style, const PageSource& page);

}  // namespace tw::core::house
