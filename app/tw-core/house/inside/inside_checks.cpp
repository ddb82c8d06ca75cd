/*
 * Checks the inside of a house design and appends what it finds, as errors and warnings, to the
 * caller's problem list. The numbered steps run in order, and a scale that isn't offered ends the
 * run at once, because the later steps divide by a factor taken from it. Other findings let the
 * run go on, so one call can report many problems. The steps share a cache of each storey's cells.
 * Positions come in inside cells, half-modules and modules: k inside cells make a half-module
 * side, two half-modules a module side, and problems are placed by module.
 */
#include "tw-core/house/inside/inside_checks.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include "tw-core/flags/flag_key.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/inside/routes.hpp"
#include "tw-core/house/inside/storeys.hpp"
#include "tw-core/house/problem_list.hpp"
#include "tw-core/text/markup.hpp"

namespace tw::core::house {

namespace {

constexpr int kMaxInsideSide = 62;
constexpr int kMaxCellarModules = 8;
constexpr int kMaxShop = 22;
constexpr std::size_t kMaxRouteStops = 6;
constexpr std::size_t kDrawnResidents = 5;
constexpr std::uint16_t kNeverSetFlag = 0x0F8;
constexpr std::string_view kSideNames[] = {"north", "east", "south", "west"};

// The length of the UTF-8 sequence at `text[i]` and whether it encodes
// white space.
std::pair<std::size_t, bool> white_at(std::string_view text, std::size_t i) {
  // Reads past the end give 0, so the caller needs no bounds check of its own for a single byte.
  const auto b = [&](std::size_t j) { return j < text.size() ? static_cast<unsigned char>(text[j]) : 0u; };
  const unsigned c = b(i);
  if (c < 0x80) return {1, c == ' ' || (c >= 0x09 && c <= 0x0D)};
  // The lead byte gives the length. A stray continuation byte (0x80 to 0xBF) counts as length 1
  // and leaves a value of at most 7 below, which is not white space.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  // A cut-off or malformed sequence is taken as one byte that isn't white, so a scan still moves
  // forward and the text doesn't pass for blank.
  if (i + n > text.size()) return {1, false};
  std::uint32_t cp = n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
  for (std::size_t j = 1; j < n; ++j) {
    if ((b(i + j) & 0xC0) != 0x80) return {1, false};
    // Each continuation byte adds six bits: C2 A0 starts as 2, then 2 · 64 + 0x20 gives 0xA0, the
    // no-break space.
    cp = (cp << 6) | (b(i + j) & 0x3F);
  }
  const bool white = cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 ||
                     cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
  return {n, white};
}

std::string lower_name(std::int8_t storey) {
  std::string name = storey_name(storey);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return name;
}

std::string scale_text(std::uint8_t scale) {
  // Whole factors are printed as integers, so 200 reads 2, while 150 goes through the division and
  // reads 1.5.
  if (scale % 100 == 0) return std::to_string(scale / 100);
  return fmt::format("{}", scale / 100.0);
}

// The casts keep the low eight bits, so a negative number would come out as a large module; a
// caller that may have one must clamp it first.
Cell byte_cell(int x, int z) { return {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(z)}; }
// The module of a half-module.
Cell half_module_at(HalfModule h) { return byte_cell(h.x / 2, h.z / 2); }
// The module of an inside cell at scale factor k.
Cell cell_module_at(InsideCell c, int k) { return byte_cell(c.col / k / 2, c.row / k / 2); }

// Flag numbers count from 0, so one equal to the event flag count is already out of range.
bool bad_flag(std::uint16_t flag) { return flag == 0 || flag == kNeverSetFlag || flag >= flags::event_flag_count(); }


// What the checks share: the storeys' cells, looked up once each.
struct Plan {
  // Held by reference: the design and the map must outlive the plan.
  const HouseDesign& design;
  const ModuleMap& map;
  std::map<std::int8_t, StoreyCells> cells;
  std::map<std::int8_t, std::set<InsideCell>> furniture;

  // Computes a storey's cells on first request and keeps them. References into a std::map survive
  // later insertions, so a caller may hold two storeys' cells at once, as the stairs check does.
  const StoreyCells& of(std::int8_t storey) {
    auto it = cells.find(storey);
    if (it == cells.end()) it = cells.emplace(storey, storey_cells(design, map, storey)).first;
    return it->second;
  }
  // Reads design.inside without testing it, so a plan may be asked for furniture only when the
  // design has an inside.
  const std::set<InsideCell>& furniture_of(std::int8_t storey) {
    auto it = furniture.find(storey);
    if (it == furniture.end()) it = furniture.emplace(storey, furniture_cells(design.inside->furniture, storey)).first;
    return it->second;
  }
};

bool open_plot_ground(const HouseDesign& design, const ModuleMap& map, Module m) {
  if (!design.yard) return false;
  const Yard& y = *design.yard;
  // Both ends are inclusive: a yard at column 2 with size 3 takes in columns 2 to 4. A module the
  // house itself covers is then ruled out by the map.
  const bool in = m.x >= y.at[0] && m.x <= y.at[0] + y.size[0] - 1 && m.z >= y.at[1] && m.z <= y.at[1] + y.size[1] - 1;
  return in && !map.contains(m);
}

// Needs a design whose inside and cellar are both set; the caller tests for them. An empty outline
// is reported but doesn't end the check, so a missing way down is reported in the same run.
void check_cellar(const HouseDesign& design, const ModuleMap& map, Plan& plan, ProblemList& list) {
  const Inside& inside = *design.inside;
  const Cellar& cellar = *inside.cellar;
  if (cellar.outline.empty()) {
    list.error(std::nullopt, "CELLAR_EMPTY",
               "Draw the cellar's outline (Rooms \u00b7 Outline), or switch the cellar off.");
  }
  const StoreyCells& cells = plan.of(-1);
  // The extent starts from the first cell, which an empty set doesn't have.
  if (!cells.empty()) {
    int min_x = cells.begin()->x, max_x = min_x, min_z = cells.begin()->z, max_z = min_z;
    for (const HalfModule& h : cells) {
      min_x = std::min<int>(min_x, h.x), max_x = std::max<int>(max_x, h.x);
      min_z = std::min<int>(min_z, h.z), max_z = std::max<int>(max_z, h.z);
    }
    // The extent is counted in half-modules and the limit comes to 2 · 8 + 1 = 17, so a span of 17
    // passes and one of 18 is refused.
    if (max_x - min_x + 1 > 2 * kMaxCellarModules + 1 || max_z - min_z + 1 > 2 * kMaxCellarModules + 1) {
      list.error(std::nullopt, "CELLAR_SIZE", "The cellar is at most {} \u00d7 {} modules.", kMaxCellarModules,
                 kMaxCellarModules);
    }
  }
  // A stair belongs to the storey of its foot, and the cellar is storey -1, so stairs between
  // cellar and ground floor carry -1.
  const bool stairs_down =
      std::any_of(inside.stairs.begin(), inside.stairs.end(), [](const Stair& s) { return s.storey == -1; });
  if (!stairs_down && !cellar.hatch) {
    list.error(std::nullopt, "CELLAR_NO_WAY",
               "Nothing reaches the cellar: add stairs down from the ground floor or a hatch in the yard.");
  }
  if (!cellar.hatch) return;
  const Hatch& hatch = *cellar.hatch;
  const Module at = cell_module(hatch.at);
  // The side module is looked at only once the hatch itself stands on open ground, so a misplaced
  // hatch gets one of these two errors, not both.
  if (!open_plot_ground(design, map, at)) {
    list.error(hatch.at, "HATCH_OFF_PLOT", "The cellar hatch stands on the plot's open ground.");
  } else if (!open_plot_ground(design, map, module_across(at, hatch.side))) {
    list.error(hatch.at, "HATCH_SIDE",
               "The Knight steps onto the cellar hatch from its {} side: that module must be the plot's open ground "
               "too.",
               kSideNames[static_cast<std::size_t>(hatch.side)]);
  }
  // Outline rectangles are column, row, width and depth in modules. This test doesn't depend on
  // the two above, so a hatch off the plot can also be told that no cellar lies under it.
  const bool under = std::any_of(cellar.outline.begin(), cellar.outline.end(), [&](const auto& r) {
    return at.x >= r[0] && at.x <= r[0] + r[2] - 1 && at.z >= r[1] && at.z <= r[1] + r[3] - 1;
  });
  if (!under) {
    list.error(hatch.at, "HATCH_NO_CELLAR",
               "The cellar hatch leads straight down: the cellar's outline must reach under it.");
  }
}

// Step 13: breadth-first over the rooms from the front doors and the hatch.
std::size_t unreached_rooms(const HouseDesign& design, const ModuleMap& map, std::span<const OutsideDoor> doors) {
  const Inside& inside = *design.inside;
  const std::vector<InsideRoom> rooms = inside_rooms(design, map);
  // The rooms of a storey part its cells: each cell has one room.
  std::map<std::pair<std::int8_t, HalfModule>, std::size_t> owner;
  for (std::size_t i = 0; i < rooms.size(); ++i) {
    for (const HalfModule& h : rooms[i].cells) owner.emplace(std::pair{rooms[i].storey, h}, i);
  }
  const auto room_of = [&](std::int8_t storey, HalfModule h) -> std::optional<std::size_t> {
    const auto it = owner.find({storey, h});
    if (it == owner.end()) return std::nullopt;
    return it->second;
  };
  // Compares an optional with a room number: a half-module without a room gives an empty optional,
  // which equals no number.
  const auto holds = [&](std::size_t room, HalfModule h) { return room_of(rooms[room].storey, h) == room; };
  std::vector<bool> reached(rooms.size(), false);
  std::deque<std::size_t> queue;
  // Takes the lookup's optional as it comes and ignores an empty one. A room is marked when it is
  // queued, not when it is taken out, so it enters the queue at most once and the search ends.
  const auto reach = [&](std::optional<std::size_t> i) {
    if (!i || reached[*i]) return;
    reached[*i] = true;
    queue.push_back(*i);
  };
  // Two cells of each door are seeded, since an inner wall through the door, reported in step 6
  // without ending the run, may put them in different rooms.
  for (const OutsideDoor& door : doors) {
    const auto c = front_door_cells(door);
    reach(room_of(0, c[0]));
    reach(room_of(0, c[1]));
  }
  if (inside.cellar && inside.cellar->hatch) {
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      if (rooms[i].storey == -1) {
        reach(i);
        break;
      }
    }
  }
  while (!queue.empty()) {
    const std::size_t room = queue.front();
    const std::int8_t storey = rooms[room].storey;
    queue.pop_front();
    for (const InnerWall& wall : inside.walls) {
      // A wall without a door links nothing, and a wall of another storey could match by position
      // alone, so both are passed over.
      if (!wall.door || wall.storey != storey) continue;
      const auto [a, b] = inner_wall_cells(wall);
      if (holds(room, a)) {
        reach(room_of(storey, b));
      } else if (holds(room, b)) {
        reach(room_of(storey, a));
      }
    }
    // A stair fills two half-modules, its foot and the one it rises toward, and standing on either
    // counts as being at it. Going up arrives at the top half-module of the storey above; going
    // down arrives at the foot on the stair's own storey.
    for (const Stair& stair : inside.stairs) {
      const HalfModule foot{stair.at[0], stair.at[1]};
      const HalfModule top = step_toward(foot, stair.rises);
      const auto above = static_cast<std::int8_t>(stair.storey + 1);
      const bool on = holds(room, foot) || holds(room, top);
      if (stair.storey == storey && on) reach(room_of(above, top));
      if (above == storey && on) reach(room_of(stair.storey, foot));
    }
  }
  return static_cast<std::size_t>(std::count(reached.begin(), reached.end(), false));
}

// Checks each resident alone first, then each storey's residents together. Within the first loop a
// finding that makes the later tests meaningless moves on to the next resident, while a bad line
// or a blocked place doesn't.
void check_residents(const HouseDesign& design, Plan& plan, std::span<const KeepClear> places, int k,
                     ProblemList& list) {
  const Inside& inside = *design.inside;
  const std::vector<std::int8_t> storeys = inside_storey_list(design);
  for (std::size_t i = 0; i < inside.residents.size(); ++i) {
    const Resident& r = inside.residents[i];
    const std::string label = resident_label(r, i + 1);
    if (std::find(storeys.begin(), storeys.end(), r.storey) == storeys.end()) {
      list.error(std::nullopt, "RESIDENT_STOREY", "{} lives on a storey the house doesn't have.", label);
      continue;
    }
    const InsideCell at = inside_cell(r.at);
    const Cell module = cell_module_at(at, k);
    // Blank text is caught before parsing so that it gets the plainer message; otherwise the
    // markup parser's own error is passed on.
    if (is_blank_text(r.line)) {
      list.error(module, "RESIDENT_LINE", "{} needs a line to say.", label);
    } else if (auto toks = text::parse_text_markup(r.line); !toks) {
      list.error(module, "RESIDENT_LINE", "{}'s line: {}", label, toks.error().message);
    }
    const StoreyCells& cells = plan.of(r.storey);
    const std::set<InsideCell>& furniture = plan.furniture_of(r.storey);
    const HalfModule half = cell_half_module(at, k);
    // Floor is tested by half-module but furniture by single inside cell, so a resident may share
    // a half-module with a piece. Without a valid start the route can't be judged, hence the skip.
    if (!cells.contains(half) || furniture.contains(at)) {
      list.error(module, "RESIDENT_OFF_FLOOR", "{} stands on furniture or off {}: put them on open floor.", label,
                 lower_name(r.storey));
      continue;
    }
    for (const KeepClear& place : places) {
      // The whole half-module is kept clear, so at k = 2 any of its four inside cells is in the
      // way. One error a resident is enough, even if several places overlap.
      if (place.storey == r.storey && place.cell == half) {
        list.error(module, "RESIDENT_IN_WAY", "{} stands in the way of {}.", label, place.name);
        break;
      }
    }
    if (r.route.size() > kMaxRouteStops) {
      list.error(module, "RESIDENT_ROUTE_LONG", "{}'s route has {} stops; a route has at most {}.", label,
                 r.route.size(), kMaxRouteStops);
      continue;
    }
    const WallEdges walls = walk_wall_edges(inside.walls, cells, r.storey);
    InsideCell from = at;
    bool blocked = false;
    // Each leg starts where the last one ended, the first at the resident's own cell. The walk
    // stops at the first blocked leg, and the error is placed on the stop that leg leads to.
    for (const Cell& stop : r.route) {
      const InsideCell to = inside_cell(stop);
      if (!route_leg_clear(cells, walls, furniture, k, from, to)) {
        list.error(cell_module_at(to, k), "RESIDENT_ROUTE_BLOCKED",
                   "{}'s route runs through a wall or furniture: walk it round by adding a stop.", label);
        blocked = true;
        break;
      }
      from = to;
    }
    if (blocked) continue;
    // Keeping to six stops doesn't ensure that the route fits, so the walk program is built as a
    // trial, for clear routes only; an empty result means it needs too many words.
    if (!resident_walk_program(at, r.route)) {
      list.error(module, "RESIDENT_ROUTE_LONG",
                 "{}'s route is longer than a walk can hold ({} words): take a stop out.", label, kWalkProgramWords);
    }
  }
  for (const std::int8_t storey : storeys) {
    std::vector<const Resident*> on;
    for (const Resident& r : inside.residents) {
      if (r.storey == storey) on.push_back(&r);
    }
    // Five residents on a storey pass without remark; the sixth brings a warning, not an error, as
    // the design can still be built.
    if (on.size() > kDrawnResidents) {
      list.warning(std::nullopt, "RESIDENTS_DRAWN",
                   "{} has {} residents; the game draws {} people at once, so the rest stand there unseen until one "
                   "leaves the screen.",
                   storey_name(storey), on.size(), kDrawnResidents);
    }
    // Each resident is compared with those before it on the same storey, so a pair is met once.
    // The first match ends the loop: a storey gets one such error however many cells are shared.
    for (std::size_t i = 1; i < on.size(); ++i) {
      const bool shared = std::any_of(on.begin(), on.begin() + static_cast<std::ptrdiff_t>(i),
                                      [&](const Resident* earlier) { return earlier->at == on[i]->at; });
      if (shared) {
        list.error(std::nullopt, "RESIDENT_SHARED", "Two residents stand on one cell of {}.", lower_name(storey));
        break;
      }
    }
  }
}

void check_locks(const Inside& inside, std::span<const OutsideDoor> doors, ProblemList& list) {
  for (const Lock& lock : inside.locks) {
    bool found = false;
    Cell at{};
    std::string_view name;
    // A lock names its door by position, not by a link to it, so the door has to be found again
    // among the present ones: a front door by module and side, a stair by storey and foot.
    if (const auto* front = std::get_if<FrontDoor>(&lock.door.value)) {
      found = std::any_of(doors.begin(), doors.end(), [&](const OutsideDoor& d) {
        return d.module == cell_module(front->at) && d.side == front->side;
      });
      at = front->at;
      name = "the front door";
    } else {
      // std::get throws if the lock holds neither a front door nor a stair door, so a new kind of
      // door needs its own branch here.
      const auto& stair = std::get<StairDoor>(lock.door.value);
      found = std::any_of(inside.stairs.begin(), inside.stairs.end(),
                          [&](const Stair& s) { return s.storey == stair.storey && s.at == stair.at; });
      at = byte_cell(stair.at[0] / 2, stair.at[1] / 2);
      name = "the stairs";
    }
    if (!found) {
      // A stale lock is left out, so its flag and key aren't worth an error.
      list.warning(at, "LOCK_STALE", "A lock is on a door the house no longer has; left out.");
      continue;
    }
    if (bad_flag(lock.flag)) {
      list.error(at, "LOCK_FLAG",
                 "The lock on {} needs a free story flag of its own (not 0 or 0xF8): the door opens once it's set.",
                 name);
    }
    // A lock without a key is valid and left to the story; a key that is present but 0 is the
    // error.
    if (lock.key && *lock.key == 0) {
      list.error(at, "LOCK_KEY", "The lock on {} names no key: pick an item, or leave it to the story.", name);
    }
  }
  for (std::size_t i = 1; i < inside.locks.size(); ++i) {
    const auto begin = inside.locks.begin();
    // Compares doors only, so two locks on one door clash even when their flags and keys differ.
    // Stale locks take part too.
    const bool twice = std::any_of(begin, begin + static_cast<std::ptrdiff_t>(i),
                                   [&](const Lock& earlier) { return earlier.door == inside.locks[i].door; });
    if (twice) {
      list.error(std::nullopt, "LOCK_TWICE", "A door has two locks: keep one.");
      break;
    }
  }
}

}  // namespace

// Empty text counts as blank. The scan steps by whole UTF-8 sequences and stops at the first one
// that isn't white space.
bool is_blank_text(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto [n, white] = white_at(text, i);
    if (!white) return false;
    i += n;
  }
  return true;
}

// Trims white space at both ends of the name and falls back to the position, which callers count
// from 1, when nothing is left.
std::string resident_label(const Resident& resident, std::size_t position) {
  std::string_view name = resident.name;
  std::size_t begin = 0;
  while (begin < name.size()) {
    const auto [n, white] = white_at(name, begin);
    if (!white) break;
    begin += n;
  }
  std::size_t end = begin;
  // Scans forward because white_at reads a sequence from its first byte. The end moves only past
  // text that isn't white, so inner spaces stay: in "  Old man " begin is 2, end is 9, and "Old
  // man" remains.
  for (std::size_t i = begin; i < name.size();) {
    const auto [n, white] = white_at(name, i);
    i += n;
    if (!white) end = i;
  }
  if (end == begin) return fmt::format("Resident {}", position);
  return std::string(name.substr(begin, end - begin));
}

// The footprint function gives an item's size, or nothing for an unknown item. A design without an
// inside has no problems here.
void list_inside_problems(const HouseDesign& design, const ModuleMap& map, std::span<const OutsideDoor> doors,
                          std::optional<FurnitureFootprint> (*footprint)(std::string_view),
                          std::vector<HouseProblem>& out) {
  if (!design.inside) return;
  const Inside& inside = *design.inside;
  ProblemList list{out};

  // 2. Scale.
  if (inside.scale != 100 && inside.scale != 150 && inside.scale != 200) {
    list.error(std::nullopt, "INSIDE_SCALE", "Inside scale is 1\u00d7, 1.5\u00d7 or 2\u00d7.");
    // Going on would be unsound: a scale below 50 makes k zero, and later steps divide by k.
    return;
  }
  // Inside cells along one side of a half-module: 2, 3 or 4 for scales 100, 150 and 200.
  const int k = inside.scale / 50;
  Plan plan{design, map, {}};
  const std::vector<std::int8_t> storeys = inside_storey_list(design);

  // 3. Storey size.
  for (const std::int8_t storey : storeys) {
    const StoreyCells& cells = plan.of(storey);
    if (cells.empty()) continue;
    int min_x = cells.begin()->x, max_x = min_x, min_z = cells.begin()->z, max_z = min_z;
    for (const HalfModule& h : cells) {
      min_x = std::min<int>(min_x, h.x), max_x = std::max<int>(max_x, h.x);
      min_z = std::min<int>(min_z, h.z), max_z = std::max<int>(max_z, h.z);
    }
    // The span in half-modules times k gives inside cells: 20 half-modules at scale 150 make 60
    // and fit, 21 make 63 and don't.
    const int w = (max_x - min_x + 1) * k, d = (max_z - min_z + 1) * k;
    if (w > kMaxInsideSide || d > kMaxInsideSide) {
      list.error(std::nullopt, "INSIDE_SIZE",
                 "{} is {} \u00d7 {} cells inside at {}\u00d7; a storey's inside is at most {} a side. Try a smaller "
                 "inside scale.",
                 storey_name(storey), w, d, scale_text(inside.scale), kMaxInsideSide);
    }
  }

  // 4. Way in.
  if (doors.empty()) {
    list.error(std::nullopt, "INSIDE_NO_DOOR", "The inside needs a way in: give the ground floor a door.");
  }

  // 5. Cellar.
  if (inside.cellar) check_cellar(design, map, plan, list);

  // 6. An inner wall through the front door.
  for (const InnerWall& wall : inside.walls) {
    if (wall.storey != 0) continue;
    const auto [a, b] = inner_wall_cells(wall);
    const bool through = std::any_of(doors.begin(), doors.end(), [&](const OutsideDoor& door) {
      const auto c = front_door_cells(door);
      // The wall runs through the door when the cells on both its sides belong to the same door's
      // cells; a wall that merely borders them has one side outside the set.
      return std::find(c.begin(), c.end(), a) != c.end() && std::find(c.begin(), c.end(), b) != c.end();
    });
    if (through) {
      // A cell beside a wall may lie outside the grid at a negative position, which byte_cell
      // would wrap, so it is clamped to 0.
      list.error(byte_cell(std::max(0, a.x / 2), std::max(0, a.z / 2)), "INNER_WALL_DOOR",
                 "An inner wall runs through the front door: keep the door's two half-modules and the landing inside "
                 "it open.");
      break;
    }
  }

  // 7. Stale inner walls.
  const auto stale = std::count_if(inside.walls.begin(), inside.walls.end(), [&](const InnerWall& wall) {
    const auto [a, b] = inner_wall_cells(wall);
    const StoreyCells& cells = plan.of(wall.storey);
    // A wall needs floor on both sides; one that has come to lie on the house's edge is as stale
    // as one wholly outside.
    return !cells.contains(a) || !cells.contains(b);
  });
  if (stale > 0) {
    list.warning(std::nullopt, "INSIDE_STALE", "{} inner wall{} no longer inside the house; left out.", stale,
                 stale == 1 ? " is" : "s are");
  }

  // 8. Stairs.
  for (const Stair& stair : inside.stairs) {
    const HalfModule foot{stair.at[0], stair.at[1]};
    const HalfModule top = step_toward(foot, stair.rises);
    const int above = stair.storey + 1;
    // Tested first so that the cells of a storey above the roof are never asked for. Foot and top
    // must then both exist on both storeys, four lookups in all.
    bool ok = above < design.storeys;
    if (ok) {
      const StoreyCells& here = plan.of(stair.storey);
      const StoreyCells& up = plan.of(static_cast<std::int8_t>(above));
      ok = here.contains(foot) && here.contains(top) && up.contains(foot) && up.contains(top);
    }
    if (!ok) {
      list.error(half_module_at(foot), "STAIR_OFF",
                 "Stairs from {} need both their half-modules inside it and inside the storey above.",
                 lower_name(stair.storey));
    }
  }

  // 9. Furniture and actions.
  for (const Furniture& piece : inside.furniture) {
    const auto size = footprint(piece.item);
    if (!size) {
      list.error(std::nullopt, "FURNITURE_UNKNOWN", "No Interiors item \u201c{}\u201d.", piece.item);
      // An unknown item has no size, so its place can't be tested; its action is passed over too.
      continue;
    }
    // The extent is taken after rotation. Each inside cell of the piece is tested, since the
    // house's outline may have a notch that a test of the corners would miss.
    const PieceExtent e = piece_extent(*size, piece.rot);
    const StoreyCells& cells = plan.of(piece.storey);
    const InsideCell at = inside_cell(piece.at);
    bool off = false;
    for (int j = 0; j < e.z && !off; ++j)
      for (int i = 0; i < e.x && !off; ++i) off = !cells.contains(cell_half_module({at.col + i, at.row + j}, k));
    if (off) {
      list.error(cell_module_at(at, k), "FURNITURE_OFF", "A piece ({}) stands outside {}.", piece.item,
                 lower_name(piece.storey));
    }
    if (!piece.action) continue;
    if (const auto* chest = std::get_if<ChestAction>(&piece.action->value)) {
      if (bad_flag(chest->flag)) {
        list.error(std::nullopt, "CHEST_FLAG", "A chest needs a free story flag of its own (not 0 or 0xF8).");
      }
    } else if (const auto* examine = std::get_if<ExamineAction>(&piece.action->value)) {
      if (is_blank_text(examine->line)) {
        list.error(std::nullopt, "ACTION_LINE", "An examine line or a shop's greeting needs words.");
      }
    } else if (const auto* shop = std::get_if<ShopAction>(&piece.action->value)) {
      if (shop->shop > kMaxShop) {
        list.error(std::nullopt, "SHOP_ID", "Shop {} doesn't exist; shops are 0 to {}.", shop->shop, kMaxShop);
      } else if (is_blank_text(shop->line)) {
        list.error(std::nullopt, "ACTION_LINE", "An examine line or a shop's greeting needs words.");
      }
    }
  }

  // 10. Furniture in the way.
  const std::vector<KeepClear> places = keep_clear_places(design, doors);
  if (!places.empty()) {
    for (const Furniture& piece : inside.furniture) {
      const auto size = footprint(piece.item);
      if (!size) continue;
      const PieceExtent e = piece_extent(*size, piece.rot);
      const InsideCell at = inside_cell(piece.at);
      for (const KeepClear& place : places) {
        if (place.storey != piece.storey) continue;
        const int x0 = k * place.cell.x, z0 = k * place.cell.z;
        // Half-open ranges, so touching isn't overlapping. With k = 2 a place in column 3 covers
        // inside cells 6 and 7: a piece at 4 of width 2 ends before it, one of width 3 overlaps.
        const bool overlaps = at.col < x0 + k && at.col + e.x > x0 && at.row < z0 + k && at.row + e.z > z0;
        if (overlaps) {
          list.error(cell_module_at(at, k), "FURNITURE_IN_WAY", "A piece ({}) stands in the way of {}.", piece.item,
                     place.name);
          break;
        }
      }
    }
  }

  // 11. Shared chest flags.
  {
    std::map<std::uint16_t, int> counts;
    for (const Furniture& piece : inside.furniture) {
      if (!piece.action) continue;
      if (const auto* chest = std::get_if<ChestAction>(&piece.action->value)) ++counts[chest->flag];
    }
    // One error covers the whole house, however many flags are shared.
    if (std::any_of(counts.begin(), counts.end(), [](const auto& c) { return c.second > 1; })) {
      list.error(std::nullopt, "CHEST_FLAG_SHARED", "Two chests share a flag: opening one would empty both.");
    }
  }

  // 12. Room finishes.
  for (const RoomSet& room : inside.rooms) {
    const InsideFinish* floor = find_inside_finish(room.floor);
    const InsideFinish* walls = find_inside_finish(room.walls);
    // The lookup gives null for an unknown id, so each pointer is tested before its surface is
    // read. A known finish of the wrong surface is refused as well.
    const bool ok = floor && floor->surface == FinishSurface::Floor && walls && walls->surface == FinishSurface::Wall;
    if (!ok) {
      list.error(byte_cell(room.at[0] / 2, room.at[1] / 2), "ROOM_FINISH", "A room has an unknown finish ({} / {}).",
                 room.floor, room.walls);
    }
  }

  // 13. Rooms nobody reaches.
  if (!doors.empty()) {
    // Skipped for a house without doors, which step 4 has already reported; otherwise nearly every
    // room would be listed as unreached for the same cause.
    const std::size_t n = unreached_rooms(design, map, doors);
    if (n > 0) {
      list.warning(std::nullopt, "ROOM_UNREACHED",
                   "{} room{} can't be reached from the front door: add a doorway or stairs.", n, n == 1 ? "" : "s");
    }
  }

  // 14. Residents.
  if (!inside.residents.empty()) check_residents(design, plan, places, k, list);

  // 15. Music.
  if (inside.music && !is_inside_music(*inside.music)) {
    list.error(std::nullopt, "MUSIC_SONG",
               "bgm/{} isn't a song a house can play: pick one of bgm/1 to bgm/60, but not the flight's (bgm/57).",
               *inside.music);
  }

  // 16 and 17. Locks.
  check_locks(inside, doors, list);

  // 18. Lit fires.
  for (const Furniture& piece : inside.furniture) {
    if (!piece.lit) continue;
    if (piece.item != "fireplace" && piece.item != "hearth" && piece.item != "hearth-arched") {
      list.error(std::nullopt, "FIRE_NOT_HEARTH", "Only a fireplace or a hearth can be lit, not the {}.", piece.item);
      continue;
    }
    const auto size = footprint(piece.item);
    if (!size) continue;
    const PieceExtent e = piece_extent(*size, piece.rot);
    // The middle cell by integer halves: a piece 3 wide at column 8 has its centre at 9, and at k
    // = 2 that is half-module 4, module 2.
    const InsideCell centre{piece.at[0] + e.x / 2, piece.at[1] + e.z / 2};
    const int mx = centre.col / k / 2, mz = centre.row / k / 2;
    const bool chimney = std::any_of(design.chimneys.begin(), design.chimneys.end(), [&](const Cell& c) {
      // Accepts a chimney on the fire's own module or any of the eight around it, diagonals
      // included.
      return std::abs(c[0] - mx) <= 1 && std::abs(c[1] - mz) <= 1;
    });
    if (!chimney) {
      list.warning(cell_module_at(centre, k), "FIRE_NO_CHIMNEY",
                   "A lit fire has no chimney over it, so no smoke rises outside: add a chimney on its module or one "
                   "beside it.");
    }
  }
}

}  // namespace tw::core::house
