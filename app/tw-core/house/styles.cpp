/*
 * Holds the built-in house styles and turns a texture page into the colours a design can choose
 * from. The table is built on first use and then only read; lookups hand out pointers into it. A
 * page comes from a parsed TIM or from a chunk model and is first copied into a PageSource, which
 * the palette and texel readers work on. describe_house_style joins both sides: it reads a palette
 * for each swatch, finds the colour that dominates a sample rectangle, and stops at the first
 * palette the page lacks.
 */
#include "tw-core/house/styles.hpp"

#include <algorithm>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::house {
namespace {

constexpr TexRect r(std::uint16_t u0, std::uint16_t v0, std::uint16_t u1, std::uint16_t v1) {
  return TexRect{u0, v0, u1, v1};
}

// The numbers 0, 1 and 2 in this helper and the next two index the roof, trim and walls words in
// texture_palette_word, so they must keep that order. The helper picks the colour, not the place:
// the timber style's upper wall band is a roof_part and so changes with the roof colour.
constexpr TextureRef roof_part(TexRect rect) {
  return {TextureColour::House, 0, rect, TexturePageKind::Style};
}
constexpr TextureRef trim_part(TexRect rect) {
  return {TextureColour::House, 1, rect, TexturePageKind::Style};
}
constexpr TextureRef walls_part(TexRect rect) {
  return {TextureColour::House, 2, rect, TexturePageKind::Style};
}
constexpr TextureRef fixed(std::uint16_t word, TexRect rect) {
  return {TextureColour::Fixed, word, rect, TexturePageKind::Style};
}
constexpr TextureRef chimney_village(TexRect rect) {
  return {TextureColour::Chimney, 0, rect, TexturePageKind::Village};
}

WallBand band(std::uint16_t height, std::optional<BandWindow> window, TextureRef plain) {
  return WallBand{height, std::move(window), std::nullopt, std::nullopt, plain};
}

std::vector<StyleDef> build_table() {
  const TextureRef chimney_side = chimney_village(r(128, 0, 159, 47));
  const TextureRef chimney_top = chimney_village(r(0, 224, 31, 255));

  std::vector<StyleDef> table;

  {
    StyleDef s;
    s.key = "log-village";
    s.name = "Log house";
    s.town = "Knight's village";
    s.chunk = 78;
    s.pitch = 64;
    const TextureRef one = walls_part(r(0, 32, 63, 63));
    const TextureRef both = walls_part(r(0, 64, 63, 95));
    const TextureRef plain = walls_part(r(0, 0, 63, 31));
    // Bands run bottom up and total 128 units a storey, here 64 + 64. Only the second carries a
    // window, so a window begins 64 units above the storey's foot.
    s.ground_bands = {
        WallBand{64, std::nullopt, one, both, plain},
        WallBand{64, BandWindow{WholeWindow{walls_part(r(0, 96, 63, 127))}}, one, both, plain},
    };
    // A copy, so the ground bands must be complete before this line.
    s.upper_bands = s.ground_bands;
    s.top_courses = {{32, trim_part(r(0, 160, 63, 175))}};
    // Each entry is key, palette word, chimney word. 0x7A46 splits into column (0x7A46 & 63) * 16
    // = 96 and row 0x7A46 >> 6 = 489.
    s.roof_swatches = {{"orange", 0x7806, 0x7846}, {"blue", 0x7A46, 0x7A86}, {"red", 0x7A06, 0x7846}};
    s.trim_swatches = {{"orange", 0x7886, 0x7846}, {"blue", 0x7A46, 0x7846}, {"red", 0x7A06, 0x7846}};
    s.wall_swatches = {{"village", 0x7806, 0x7846}};
    s.chimney_side = chimney_side;
    s.chimney_top = chimney_top;
    s.door_jamb = fixed(0x7806, r(32, 224, 47, 255));
    s.threshold = fixed(0x7806, r(64, 72, 87, 79));
    s.roof_tile = roof_part(r(64, 0, 127, 63));
    s.gable_tile = trim_part(r(0, 176, 63, 207));
    s.post_tile = fixed(0x7806, r(32, 224, 47, 255));
    s.beam_tile = fixed(0x7806, r(64, 72, 87, 79));
    // Equals v1 - v0 of roof_tile in each of the four styles: 63 here, then 47, 62 and, for the
    // stone roof, 127 - 73 = 54. Changing the tile's rows alone breaks that match.
    s.roof_v_scale = 63;
    s.shape = RoofShape::Gable;
    table.push_back(std::move(s));
  }
  {
    StyleDef s;
    s.key = "timber-trisken";
    s.name = "Half-timber";
    s.town = "Trisken";
    s.chunk = 272;
    s.pitch = 96;
    s.ground_bands = {
        band(64, std::nullopt, walls_part(r(0, 224, 63, 255))),
        band(64, BandWindow{WholeWindow{fixed(0x7942, r(192, 224, 255, 255))}}, walls_part(r(0, 192, 63, 223))),
    };
    s.upper_bands = {
        band(32, std::nullopt, trim_part(r(128, 160, 191, 175))),
        band(96, BandWindow{CutOutWindow{}}, roof_part(r(128, 112, 191, 159))),
    };
    s.top_courses = {{32, trim_part(r(128, 160, 191, 175))}};
    s.roof_swatches = {{"orange", 0x79C2, 0x7846}, {"blue", 0x7802, 0x7A86}};
    s.trim_swatches = {{"timber", 0x7802, 0x7846}};
    s.wall_swatches = {{"trisken", 0x7802, 0x7846}};
    s.chimney_side = chimney_side;
    s.chimney_top = chimney_top;
    s.door_jamb = walls_part(r(176, 192, 191, 223));
    s.threshold = fixed(0x7842, r(64, 0, 95, 23));
    s.roof_tile = roof_part(r(0, 0, 63, 47));
    s.gable_tile = roof_part(r(0, 48, 63, 111));
    s.post_tile = walls_part(r(176, 192, 191, 223));
    s.beam_tile = trim_part(r(128, 160, 191, 175));
    s.roof_v_scale = 47;
    s.shape = RoofShape::Gable;
    table.push_back(std::move(s));
  }
  {
    StyleDef s;
    s.key = "plaster-claria";
    s.name = "Plaster";
    s.town = "San Claria";
    s.chunk = 39;
    s.pitch = 64;
    // The window picture is 32 texels wide and pasted 16 columns in, so it covers columns 16 to 47
    // of the 64-texel wall tile.
    s.ground_bands = {
        band(64, std::nullopt, walls_part(r(0, 224, 63, 255))),
        band(64, BandWindow{PastedWindow{r(0, 128, 31, 159), 16}}, walls_part(r(0, 192, 63, 223))),
    };
    s.upper_bands = s.ground_bands;
    // The two courses add 32 + 16 = 48 units below the eave. The trim course has to come first,
    // because trim_sample takes its rectangle from the front one.
    s.top_courses = {{32, trim_part(r(64, 224, 191, 254))}, {16, roof_part(r(0, 72, 63, 79))}};
    s.roof_swatches = {{"thatch", 0x7808, 0x7846}};
    s.trim_swatches = {{"frieze", 0x7888, 0x7846}};
    s.wall_swatches = {{"claria", 0x7888, 0x7846}};
    s.chimney_side = chimney_side;
    s.chimney_top = chimney_top;
    s.door_jamb = walls_part(r(64, 160, 79, 191));
    s.threshold = walls_part(r(80, 216, 111, 223));
    s.roof_tile = roof_part(r(0, 0, 63, 62));
    s.gable_tile = walls_part(r(0, 192, 63, 223));
    s.post_tile = walls_part(r(64, 160, 79, 191));
    s.beam_tile = walls_part(r(80, 216, 111, 223));
    s.roof_v_scale = 62;
    s.shape = RoofShape::Hip;
    table.push_back(std::move(s));
  }
  {
    StyleDef s;
    s.key = "stone-amos";
    s.name = "Stone and plaster";
    s.town = "Amos's inn";
    s.chunk = 7;
    s.pitch = 128;
    s.ground_bands = {
        band(64, std::nullopt, walls_part(r(0, 0, 63, 31))),
        band(64, BandWindow{WholeWindow{walls_part(r(128, 32, 191, 63))}}, walls_part(r(0, 32, 63, 63))),
    };
    s.upper_bands = {
        band(64, std::nullopt, walls_part(r(64, 0, 127, 31))),
        band(64, BandWindow{WholeWindow{walls_part(r(128, 0, 191, 31))}}, walls_part(r(64, 0, 127, 31))),
    };
    s.top_courses = {{32, trim_part(r(0, 32, 63, 47))}};
    s.roof_swatches = {{"red", 0x7848, 0x7846}};
    s.trim_swatches = {{"timber", 0x7808, 0x7846}};
    s.wall_swatches = {{"amos", 0x7808, 0x7846}};
    s.chimney_side = chimney_side;
    s.chimney_top = chimney_top;
    s.door_jamb = fixed(0x7908, r(32, 128, 47, 159));
    s.threshold = walls_part(r(0, 0, 63, 7));
    s.roof_tile = roof_part(r(0, 73, 63, 127));
    s.gable_tile = walls_part(r(128, 64, 159, 127));
    s.post_tile = fixed(0x7908, r(32, 128, 47, 159));
    s.beam_tile = trim_part(r(0, 32, 63, 47));
    s.roof_v_scale = 54;
    s.shape = RoofShape::Gable;
    table.push_back(std::move(s));
  }
  return table;
}

// The sample rectangle of a part's main colour.
TexRect trim_sample(const StyleDef& style) {
  return style.top_courses.empty() ? style.gable_tile.rect : style.top_courses.front().texture.rect;
}

TexRect walls_sample(const StyleDef& style) {
  // A style without ground bands has nothing to sample: an empty rectangle.
  return style.ground_bands.empty() ? TexRect{1, 1, 0, 0} : style.ground_bands.front().plain.rect;
}

// Every swatch is measured over the same texels, yet the main index can differ between them, since
// an entry whose colour word is 0 in one palette may be visible in another. An unreadable palette
// discards the swatches gathered so far and returns its error.
EditResult<std::vector<RetailSwatch>> describe_swatches(const PageSource& page, std::span<const SwatchDef> swatches,
                                                        const TexRect& sample) {
  std::vector<RetailSwatch> out;
  out.reserve(swatches.size());
  for (const auto& swatch : swatches) {
    auto palette = read_style_palette(page, swatch.palette);
    if (!palette) return std::unexpected(std::move(palette.error()));
    // Must run before the next line moves the palette away.
    const auto main = main_colour_index(page, sample, *palette);
    out.push_back(RetailSwatch{std::string(swatch.key), std::move(*palette), main});
  }
  return out;
}

}  // namespace

std::span<const StyleDef> house_style_table() {
  // Built once, on the first call, and kept until the program ends, so the spans and StyleDef
  // pointers given out stay valid.
  static const std::vector<StyleDef> table = build_table();
  return table;
}

EditResult<const StyleDef*> find_house_style(std::string_view key) {
  for (const auto& style : house_style_table()) {
    // Points into the shared table: a successful result is never null and the caller doesn't own
    // it.
    if (style.key == key) return &style;
  }
  return edit_error("STYLE", "Unknown style \u201c{}\u201d.", key);
}

std::uint16_t style_top(const StyleDef& style) {
  std::uint16_t top = 0;
  for (const auto& course : style.top_courses) top = static_cast<std::uint16_t>(top + course.height);
  return top;
}

PageSource page_source_from_tim(const container::Tim& tim) {
  PageSource page;
  page.texels.assign(tim.pixels.begin(), tim.pixels.end());
  // Counted in 16-bit words of four texels each: 32 means rows of 128 texels, or 64 bytes.
  page.row_words = tim.image.w;
  page.x = tim.image.x;
  page.y = tim.image.y;
  if (tim.has_clut) {
    PageClutBlock clut;
    clut.x = tim.clut_rect.x;
    clut.y = tim.clut_rect.y;
    clut.row_length = tim.clut_rect.w;
    clut.words.reserve(tim.clut.size() / 2);
    // Joins byte pairs, low byte first. Testing i + 1 copes with an empty block and drops an odd
    // last byte: 5 bytes give 2 words.
    for (std::size_t i = 0; i + 1 < tim.clut.size(); i += 2) clut.words.push_back(load_u16le(tim.clut.data() + i));
    page.clut = std::move(clut);
  }
  return page;
}

PageSource page_source_from_page(const edit::TexturePage& page) {
  PageSource out;
  out.texels.assign(page.image.begin(), page.image.end());
  out.row_words = page.image_rect.w;
  out.x = page.image_rect.x;
  out.y = page.image_rect.y;
  if (page.clut) out.clut = PageClutBlock{page.clut->rect.x, page.clut->rect.y, page.clut->rect.w, page.clut->entries};
  return out;
}

const PageSource& texture_page(const TextureRef& ref, const StylePages& pages) {
  // The result refers into pages, which must outlive it.
  return ref.page == TexturePageKind::Village ? pages.village : pages.style;
}

std::uint16_t texture_palette_word(const TextureRef& ref, const std::array<std::uint16_t, 3>& house_words,
                                   std::uint16_t chimney_word) {
  switch (ref.colour) {
    case TextureColour::House:
      return house_words[std::min<std::size_t>(ref.word, 2)];
    case TextureColour::Fixed:
      return ref.word;
    case TextureColour::Chimney:
      return chimney_word;
  }
  return ref.word;
}

EditResult<std::vector<std::uint16_t>> read_style_palette(const PageSource& page, std::uint16_t word) {
  if (!page.clut) return edit_error("HOUSE_TEXTURE", "The style's page has no palettes.");
  const auto& clut = *page.clut;
  const std::uint64_t column = std::uint64_t{word & 63u} * 16;
  const std::uint64_t row = word >> 6;
  // Has to precede the subtraction below: the values are unsigned, and a row above the block would
  // wrap to a huge index.
  if (row < clut.y || column < clut.x) {
    return edit_error("HOUSE_TEXTURE", "CLUT 0x{:04x} isn't in the style's page.", word);
  }
  // For 0x7846 with a block at column 96, row 480 and 16 entries a row this is (481 - 480) * 16 +
  // (96 - 96) = 16, the start of the second row.
  const std::uint64_t first = (row - clut.y) * clut.row_length + (column - clut.x);
  if (first + 16 > clut.words.size()) {
    return edit_error("HOUSE_TEXTURE", "CLUT 0x{:04x} isn't in the style's page.", word);
  }
  const auto from = clut.words.begin() + static_cast<std::ptrdiff_t>(first);
  return std::vector<std::uint16_t>(from, from + 16);
}

std::uint8_t main_colour_index(const PageSource& page, const TexRect& rect, std::span<const std::uint16_t> palette) {
  std::array<std::uint64_t, 16> counts{};
  if (rect.u1 >= rect.u0 && rect.v1 >= rect.v0) {
    const std::uint64_t row_bytes = std::uint64_t{page.row_words} * 2;
    const std::uint64_t size = page.texels.size();
    for (std::uint64_t v = rect.v0; v <= rect.v1; ++v) {
      // Texels whose byte lies past the data count as 0, all at once.
      const std::uint64_t row_at = v * row_bytes;
      // With 24 bytes of data and 8 a row, row 2 starts at byte 16 and has 16 texels. For u from 8
      // to 40 the loop counts 8 to 15, and the remaining 41 - 16 = 25 are added to entry 0 below.
      const std::uint64_t in_data = row_at < size ? (size - row_at) * 2 : 0;  // texels of this row with data
      const std::uint64_t last = std::min<std::uint64_t>(rect.u1, in_data == 0 ? 0 : in_data - 1);
      std::uint64_t u = rect.u0;
      if (in_data > rect.u0) {
        for (; u <= last; ++u) {
          const std::uint8_t byte = page.texels[row_at + u / 2];
          // Two texels share a byte, the even one in the low half: 0x63 holds 3, then 6.
          ++counts[(u & 1) != 0 ? byte >> 4 : byte & 0x0F];
        }
      }
      // u is now the first texel not counted, or still u0 when none of the wanted texels has data.
      // Adding the rest in one step keeps a 65536-wide rectangle cheap.
      counts[0] += rect.u1 + 1 - u;
    }
  }
  std::optional<std::uint8_t> best;
  const std::size_t n = std::min<std::size_t>(palette.size(), 16);
  for (std::size_t i = 0; i < n; ++i) {
    if (palette[i] == 0) continue;
    // The >= lets the later of two equal entries win. best stays unset until an entry with a
    // non-zero word turns up, so a transparent entry 0 can't hold the lead.
    if (!best || counts[i] >= counts[*best]) best = static_cast<std::uint8_t>(i);
  }
  return best.value_or(0);
}

EditResult<HouseStyle> describe_house_style(const StyleDef& style, const PageSource& page) {
  HouseStyle out;
  out.key = std::string(style.key);
  out.name = std::string(style.name);
  out.town = std::string(style.town);
  out.chunk = style.chunk;
  out.pitch = style.pitch;
  out.top = static_cast<std::int16_t>(style_top(style));
  out.shape = style.shape;
  // Roof, trim, walls: with several palettes missing, this order decides which one the error
  // names.
  auto roof = describe_swatches(page, style.roof_swatches, style.roof_tile.rect);
  if (!roof) return std::unexpected(std::move(roof.error()));
  auto trim = describe_swatches(page, style.trim_swatches, trim_sample(style));
  if (!trim) return std::unexpected(std::move(trim.error()));
  auto walls = describe_swatches(page, style.wall_swatches, walls_sample(style));
  if (!walls) return std::unexpected(std::move(walls.error()));
  out.palettes = StylePalettes{std::move(*roof), std::move(*trim), std::move(*walls)};
  return out;
}

}  // namespace tw::core::house
