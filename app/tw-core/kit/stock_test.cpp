/*
 * Holds the stock catalogue to three kinds of check: rules that each entry must keep, hand-picked
 * entries with their exact values, and a full comparison with a text listing. The lookups by id
 * are checked against the same catalogue, so the list, the item search and the footprint search
 * have to agree. For the full comparison each entry is turned into one line of text and matched by
 * position, so a change to the table or to its order needs the same change in the listing.
 */
#include "tw-core/kit/stock.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace tw::core::kit {
namespace {

TEST(Stock, CatalogueShapeAndOrder) {
  const auto items = stock_catalogue();
  ASSERT_EQ(items.size(), 108u);
  std::set<std::string> ids;
  std::map<std::string_view, int> per_group;
  for (const auto& item : items) {
    // insert reports false in `second` when the id is already in the set, so a repeat is reported
    // at its second appearance.
    EXPECT_TRUE(ids.insert(item.id).second) << "repeated id " << item.id;
    // Lower-case words joined by "-".
    EXPECT_FALSE(item.id.empty() || item.id.front() == '-' || item.id.back() == '-') << item.id;
    for (const char ch : item.id) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '-') << item.id;
    EXPECT_FALSE(item.name.empty()) << item.id;
    ++per_group[item.category];
    // House parts, and only they, carry a part and a roof key; only the
    // Interiors entries have a footprint.
    const bool part = std::holds_alternative<StockSource::HousePart>(item.source.value);
    // Comparing two bools checks both directions: a house part without a part key fails, and so
    // does a prop that has one.
    EXPECT_EQ(item.part.has_value(), part) << item.id;
    EXPECT_EQ(item.roof.has_value(), part) << item.id;
    EXPECT_EQ(part, item.category == kStockHouseParts) << item.id;
    EXPECT_EQ(stock_item_footprint(item.id).has_value(), item.category == kStockInteriors) << item.id;
    // Searching by id has to give back an equal entry, not just one with the same id; this relies
    // on ids being unique.
    EXPECT_EQ(find_stock_item(item.id), item);
  }
  // The counts add up to the 108 entries, and comparing whole maps also catches a group name that
  // isn't listed here.
  EXPECT_EQ(per_group, (std::map<std::string_view, int>{{"Trees", 10},
                                                        {"Rocks & plants", 11},
                                                        {"Village", 11},
                                                        {"Buildings", 9},
                                                        {"Interiors", 28},
                                                        {"House parts", 39}}));
  // The runs in order: props, areas, rooms, furniture props, house parts.
  struct At {
    std::size_t index;
    const char* id;
  };
  // The indexes sit mostly on the edges of runs, so an entry inserted or moved shows up at the
  // next edge. House parts start at 69 and repeat per roof colour: 13 orange ones fill 69 to 81,
  // blue starts at 82, and the third run ends at 107.
  for (const At a : {At{0, "pine"}, At{35, "stone-gate"}, At{36, "house-blue"}, At{41, "bed-quilt"}, At{62, "pot"},
                     At{68, "crate"}, At{69, "log-corner-west-orange"}, At{70, "log-side-orange"},
                     At{73, "log-wall-orange"}, At{81, "log-chimney-orange"}, At{82, "log-corner-west-blue"},
                     At{107, "log-chimney-red"}}) {
    EXPECT_EQ(items[a.index].id, a.id) << a.index;
  }
}

TEST(Stock, Lookups) {
  // Ids match exactly: neither letter case nor a trailing space is forgiven, and an empty id finds
  // nothing.
  EXPECT_FALSE(find_stock_item("Pine").has_value());
  EXPECT_FALSE(find_stock_item("pine ").has_value());
  EXPECT_FALSE(find_stock_item("").has_value());

  const auto wall = find_stock_item("log-wall-blue");
  ASSERT_TRUE(wall.has_value());
  EXPECT_EQ(wall->name, "Log wall");
  EXPECT_EQ(wall->category, "House parts");
  EXPECT_EQ(wall->part, "wall");
  EXPECT_EQ(wall->roof, "blue");
  // The pair is the part number and the roof number. Part 0 is the wall although the wall comes
  // fifth in its run (index 73, run start 69), so part numbers don't follow catalogue order.
  EXPECT_EQ(wall->source, (StockSource{StockSource::HousePart{0, 1}}));
  EXPECT_EQ(stock_item_chunk(*wall), 78u);
  EXPECT_EQ(find_stock_item("log-gable-b-red")->name, "Gable · rising south");
  EXPECT_EQ(find_stock_item("log-gable-b-red")->source, (StockSource{StockSource::HousePart{7, 2}}));

  // Two entries named "Barrel".
  const auto cask = find_stock_item("cask");
  // Names may repeat across groups; only the id tells these two apart.
  const auto barrel = find_stock_item("barrel");
  ASSERT_TRUE(cask && barrel);
  EXPECT_EQ(cask->name, "Barrel");
  EXPECT_EQ(barrel->name, "Barrel");
  EXPECT_EQ(cask->category, "Interiors");
  EXPECT_EQ(barrel->category, "Village");
  EXPECT_EQ(cask->source, (StockSource{StockSource::Room{324, {36, 32, 37, 33}}}));

  // One cell, two chunks.
  EXPECT_EQ(find_stock_item("pine")->source, (StockSource{StockSource::Prop{78, 102, 78}}));
  EXPECT_EQ(find_stock_item("boulder")->source, (StockSource{StockSource::Prop{43, 102, 78}}));
  EXPECT_EQ(stock_item_chunk(*find_stock_item("boulder")), 43u);
  EXPECT_EQ(find_stock_item("house-orange-long")->source, (StockSource{StockSource::Area{78, {72, 16, 90, 27}}}));
  EXPECT_EQ(find_stock_item("house-blue")->name, "Log house, L-shaped (blue)");
}

TEST(Stock, Footprints) {
  struct Case {
    const char* id;
    std::optional<Footprint> want;
  };
  // Both ends of a room's area count, so columns 36..39 give width 39 - 36 + 1 = 4 and rows 83..87
  // give depth 5. Entries of other groups and unknown ids both give no footprint.
  const Case cases[] = {
      {"bed-quilt", Footprint{4, 5}},  // room 36..39 × 83..87
      {"stool", Footprint{2, 2}},
      {"bench", Footprint{3, 7}},
      {"crate", Footprint{2, 4}},  // stored
      {"hay-bale", Footprint{3, 2}},
      {"pine", std::nullopt},
      {"house-red", std::nullopt},
      {"log-wall-red", std::nullopt},
      {"nothing", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(stock_item_footprint(c.id), c.want) << c.id;
}

// One entry as a line of testdata/stock_catalogue.txt.
std::string entry_line(const StockItem& item) {
  std::string line = fmt::format("{} | {} | {} | ", item.id, item.name, item.category);
  // The alternatives have different members, so the choice is made at compile time; a plain if
  // would not compile for each of them. The last branch takes what is left, the house part.
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, StockSource::Prop>) {
          line += fmt::format("prop {} {} {}", s.chunk, s.col, s.row);
        } else if constexpr (std::is_same_v<S, StockSource::Area> || std::is_same_v<S, StockSource::Room>) {
          // Areas and rooms print alike but for the first word, with both column bounds ahead of
          // the row bounds.
          line += fmt::format("{} {} {}..{} x {}..{}", std::is_same_v<S, StockSource::Area> ? "area" : "room", s.chunk,
                              s.area.c0, s.area.c1, s.area.r0, s.area.r1);
        } else {
          // A missing key prints as "?", which then shows as a mismatch in the listing. The blue
          // log wall gives "part 0 roof 1 | wall blue".
          line += fmt::format("part {} roof {} | {} {}", s.part, s.roof, item.part.value_or("?"), item.roof.value_or("?"));
        }
      },
      item.source.value);
  if (const auto f = stock_item_footprint(item.id)) line += fmt::format(" | {} x {}", f->width, f->depth);
  return line;
}

// Every entry's id, name, group, source and footprint, in catalogue order,
// against the listing kept beside the tests (a slip in any one number of
// the table shows here).
TEST(Stock, EveryEntryAsListed) {
  std::ifstream in(std::string(TW_KIT_TESTDATA) + "/stock_catalogue.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    // Blank lines and lines starting with "#" don't count as entries; the empty test has to come
    // first because line[0] is read after it.
    if (!line.empty() && line[0] != '#') listed.push_back(line);
  }
  std::vector<std::string> built;
  for (const auto& item : stock_catalogue()) built.push_back(entry_line(item));
  // Stops the test on a length mismatch, since the loop below indexes both lists by the same i.
  ASSERT_EQ(built.size(), listed.size());
  for (std::size_t i = 0; i < built.size(); ++i) EXPECT_EQ(built[i], listed[i]) << "entry " << i + 1;
}

}  // namespace
}  // namespace tw::core::kit
