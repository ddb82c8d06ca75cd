/*
 * Turns the results of a design check into JSON and holds the fixed catalogue of interior finishes
 * and room templates. The check's parts come in pairs, one function giving text and one a JSON
 * value from the same records. The two catalogue tables are built once, on first use, and then
 * shared read-only: the find functions return pointers into them, and the catalogue writer puts
 * both into one object.
 */
#include "tw-core/house/reports.hpp"

#include <algorithm>

#include "tw-core/json/record.hpp"

namespace tw::core::house {

std::uint32_t custom_palette_count(const Colours& colours) {
  std::uint32_t n = 0;
  // Each colour is counted by itself, so two equal custom paints count as 2. A custom roof with
  // retail trim and walls gives 1.
  for (const Paint* p : {&colours.roof, &colours.trim, &colours.walls}) {
    if (std::holds_alternative<CustomPaint>(p->value)) ++n;
  }
  return n;
}

std::string write_house_problems_json(std::span<const HouseProblem> problems) {
  // The span is copied into a vector for the conversion; the caller's records are left as they
  // are.
  return json::to_text(std::vector<HouseProblem>(problems.begin(), problems.end()));
}

json::Value house_problems_to_value(std::span<const HouseProblem> problems) {
  return json::to_value(std::vector<HouseProblem>(problems.begin(), problems.end()));
}

std::string write_house_cost_json(const std::optional<HouseBudget>& cost) { return json::to_text(cost); }

json::Value house_cost_to_value(const std::optional<HouseBudget>& cost) { return json::to_value(cost); }

const std::vector<InsideFinish>& inside_finishes() {
  using S = FinishSurface;
  // Built on the first call and never changed, so references and pointers to its entries stay
  // valid while the program runs. Values follow the field order of InsideFinish. Both ends of uv
  // are inclusive: {0, 0, 63, 95} is 64 columns by 96 rows. The two rugs share chunk, tpage and uv
  // and differ only in clut, as do the three carpets, so a change to one rectangle usually
  // concerns its siblings.
  static const std::vector<InsideFinish> all = {
      {"logs", "Logs", S::Wall, "village", 324, 10, 30722, {0, 0, 63, 95}},
      {"logs-beam", "Logs with a beam", S::Wall, "village", 324, 10, 30722, {192, 128, 255, 223}},
      {"panels-dark", "Dark wood panels", S::Wall, "village", 327, 29, 31177, {64, 32, 127, 127}},
      {"planks", "Planks", S::Floor, "village", 324, 10, 31106, {64, 0, 127, 63}},
      {"rug-green", "Check rug, green", S::Floor, "village", 324, 26, 31491, {128, 64, 191, 127}},
      {"rug-red", "Check rug, red", S::Floor, "village", 324, 26, 31043, {128, 64, 191, 127}},
      {"earth", "Packed earth", S::Floor, "village", 327, 29, 31305, {128, 160, 191, 223}},
      {"plaster", "Plaster", S::Wall, "plaster", 330, 12, 30726, {0, 0, 63, 63}},
      {"planks-dark", "Dark planks", S::Floor, "plaster", 330, 12, 30854, {0, 96, 63, 159}},
      {"carpet-yellow", "Lattice carpet, yellow", S::Floor, "plaster", 330, 12, 31430, {64, 96, 159, 191}},
      {"carpet-green", "Lattice carpet, green", S::Floor, "plaster", 330, 12, 31494, {64, 96, 159, 191}},
      {"carpet-purple", "Lattice carpet, purple", S::Floor, "plaster", 330, 12, 31558, {64, 96, 159, 191}},
  };
  return all;
}

const std::vector<RoomTemplate>& room_templates() {
  // The third and fourth strings are finish ids, floor first and then walls. They are plain text
  // that nothing here checks against the finishes, so renaming a finish means updating these rows
  // too. An action belongs to the piece in its room, not to the item: the crate has "chest" in the
  // storeroom and none in the cellar store. A repeated entry, like the cellar's two sacks, stands
  // for two pieces.
  static const std::vector<RoomTemplate> all = {
      {"kitchen",
       "Kitchen",
       "planks",
       "logs",
       Tint{WarmTint{}},
       {{"fireplace", ""}, {"table-long", ""}, {"bench", ""}, {"cupboard", ""}, {"stool", ""}, {"cask", ""},
        {"pot", "examine"}}},
      {"bedroom", "Bedroom", "planks", "logs", Tint{WarmTint{}}, {{"bed-quilt", "rest"}, {"shelf", ""}, {"chest", ""}}},
      {"shop",
       "Shop",
       "planks",
       "logs",
       Tint{DaylightTint{}},
       {{"table-long", "shop"}, {"shelf", ""}, {"dresser", ""}, {"crate", ""}}},
      {"inn-room",
       "Inn room",
       "planks",
       "logs",
       Tint{WarmTint{}},
       {{"bed-red", "rest"}, {"bed-yellow", "rest"}, {"table-rustic", ""}, {"stool", ""}}},
      {"hall", "Hall", "rug-green", "logs", Tint{DaylightTint{}}, {{"table-red", ""}, {"bench", ""}}},
      {"storeroom",
       "Storeroom",
       "earth",
       "logs",
       Tint{DimTint{}},
       {{"shelf", ""}, {"cask", ""}, {"crate", "chest"}, {"sack", ""}}},
      {"cellar-store",
       "Cellar store",
       "earth",
       "panels-dark",
       Tint{DimTint{}},
       {{"shelf", ""}, {"cask", ""}, {"crate", ""}, {"sack", ""}, {"sack", ""}}},
  };
  return all;
}

const InsideFinish* find_inside_finish(std::string_view id) {
  const auto& all = inside_finishes();
  // Ids match exactly, case included. An unknown id gives null, which callers must test for; a
  // found entry belongs to the table and must not be freed.
  auto it = std::find_if(all.begin(), all.end(), [&](const InsideFinish& f) { return f.id == id; });
  return it == all.end() ? nullptr : &*it;
}

const RoomTemplate* find_room_template(std::string_view id) {
  const auto& all = room_templates();
  // Same contract as find_inside_finish, over the templates' ids.
  auto it = std::find_if(all.begin(), all.end(), [&](const RoomTemplate& t) { return t.id == id; });
  return it == all.end() ? nullptr : &*it;
}

std::string write_inside_catalogue_json() {
  // Each key must be followed by its value before the next key, and the object closed before the
  // text is taken.
  json::Writer w;
  w.begin_object();
  w.key("finishes");
  json::write(w, inside_finishes());
  w.key("templates");
  json::write(w, room_templates());
  w.end_object();
  return w.take();
}

}  // namespace tw::core::house
