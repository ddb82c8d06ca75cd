/*
 * Turns a preset into script text and checks it by parsing that same text, and picks standing
 * points on a walk map. The text builder does no checking, so callers who need a usable program go
 * through the build function, which tests the preset's fields before it parses. The two point
 * searches share one lattice walk and differ only in how they rank its candidates. Nothing here
 * keeps state between calls.
 */
#include "tw-core/house/spot_scripts.hpp"

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "tw-core/flags/flag_key.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/text/markup.hpp"

namespace tw::core::house {

namespace {

constexpr std::string_view kBedQuestion = "A soft bed.{nl}Do you want to{nl}get some rest?";
constexpr std::string_view kGoodnight = "Goodnight, $A.";
constexpr std::string_view kSearching = "Searching the chest...";
constexpr std::uint16_t kNeverSetFlag = 0x0F8;
constexpr std::int32_t kLattice = 16;

// Merges one lambda per preset kind into a single callable for std::visit. A new variant
// alternative without a matching lambda stops the build rather than being skipped.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Rounds toward negative infinity, where plain division rounds toward zero: -107 / 16 gives -6
// with a remainder of -11, so the result is -7.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
  const std::int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Widens before multiplying, so the products are formed in 64 bits.
std::int64_t squared(std::int32_t dx, std::int32_t dz) {
  return static_cast<std::int64_t>(dx) * dx + static_cast<std::int64_t>(dz) * dz;
}

// Every lattice point closer than the reach to (x0, z0) where the Knight can
// stand, row by row (z ascending), x ascending within a row.
template <class Visit>
void visit_floor_candidates(const world::WalkMap& map, std::int32_t x0, std::int32_t z0, Visit&& visit) {
  const std::int64_t limit = static_cast<std::int64_t>(kSpotReach) * kSpotReach;
  // Starts on the multiple of 16 at or below the edge of the reach, so points stay on the map's
  // lattice whatever the centre. For z0 = 5 the edge is -107 and the walk starts at -112.
  for (std::int32_t z = floor_div(z0 - kSpotReach, kLattice) * kLattice; z <= z0 + kSpotReach; z += kLattice) {
    for (std::int32_t x = floor_div(x0 - kSpotReach, kLattice) * kLattice; x <= x0 + kSpotReach; x += kLattice) {
      // The loops cover a square; this cuts it to a circle and leaves out points exactly at the
      // reach.
      if (squared(x - x0, z - z0) >= limit) continue;
      if (!world::can_stand_at(map, x, z)) continue;
      visit(x, z);
    }
  }
}

std::uint16_t cell_height(const world::WalkMap& map, std::int32_t x, std::int32_t z) {
  const std::int32_t ux = x + 2048;
  const std::int32_t uz = z + 2048;
  // Must come before the division, which would round a slightly negative offset into cell 0.
  if (ux < 0 || ux > 4095 || uz < 0 || uz > 4095) return 0xFFFF;
  // Rows of 128 cells, 32 units each: x = -16, z = 40 gives column 63, row 65, index 8383.
  const std::size_t cell = static_cast<std::size_t>(uz / 32) * 128 + static_cast<std::size_t>(ux / 32);
  return cell < map.heights.size() ? map.heights[cell] : 0xFFFF;
}

// Half away from zero.
std::int32_t rounded(double v) { return static_cast<std::int32_t>(std::lround(v)); }

}  // namespace

std::string_view spot_preset_label(const SpotPreset& preset) {
  static constexpr std::string_view kLabels[] = {"Bed", "Sign", "Chest", "Shop"};
  // The labels must stay in the order of the variant's alternatives.
  return kLabels[preset.index()];
}

std::string quote_script_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string furniture_action_script(const SpotPreset& preset, std::uint16_t chunk) {
  return std::visit(
      Overloaded{
          [&](const BedPreset& bed) {
            // Doubled braces print as single ones. Braces inside the quoted texts, such as {nl},
            // pass through untouched because they are arguments, not part of the format.
            return fmt::format("say3 {}\nif yes {{\n  say {}\n  inn chunk/{} x:{} z:{} f:{}\n}}\n",
                               quote_script_text(kBedQuestion), quote_script_text(kGoodnight),
                               bed.chunk.value_or(chunk), bed.wake.x, bed.wake.z, 10);
          },
          [](const SignPreset& sign) { return fmt::format("say {}\n", quote_script_text(sign.line)); },
          [](const ChestPreset& chest) {
            return fmt::format("say {}\nchest flag:0x{:03X} item:{}\n", quote_script_text(kSearching), chest.flag,
                               chest.item);
          },
          [](const ShopPreset& shop) {
            return fmt::format("say {}\nshop {}\n", quote_script_text(shop.line), shop.shop);
          },
      },
      preset);
}

EditResult<script::Statements> build_spot_script(const SpotPreset& preset, std::uint16_t chunk) {
  const std::string* line = nullptr;
  if (const auto* sign = std::get_if<SignPreset>(&preset)) line = &sign->line;
  if (const auto* shop = std::get_if<ShopPreset>(&preset)) line = &shop->line;
  if (line != nullptr) {
    // Also true of an empty line, so the markup parser sees only lines with something in them.
    if (line->find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
      return edit_error("SPOT_EMPTY_LINE", "A sign or a shop needs a line to show.");
    }
    if (auto toks = text::parse_text_markup(*line); !toks) return std::unexpected(std::move(toks.error()));
  }
  if (const auto* chest = std::get_if<ChestPreset>(&preset); chest != nullptr && chest->flag == kNeverSetFlag) {
    return edit_error("SPOT_CHEST_FLAG",
                      "Flag 0x0F8 never sets, so the chest would give its item every time. Pick a free flag.");
  }
  // A flag the game doesn't have is never set either.
  if (const auto* chest = std::get_if<ChestPreset>(&preset);
      chest != nullptr && chest->flag >= flags::event_flag_count()) {
    return edit_error("SPOT_CHEST_FLAG",
                      "Flag 0x{} is past the game's {} story flags, so the chest would give its item every time. "
                      "Pick a free flag.",
                      flags::flag_hex(chest->flag), flags::event_flag_count());
  }
  script::ParseResult parsed = script::parse_script_text(furniture_action_script(preset, chunk));
  for (const script::ScriptDiagnostic& d : parsed.diagnostics) {
    // Warnings don't block the build; the first other diagnostic with a message does.
    if (d.level == script::Severity::Warning || d.message.empty()) continue;
    std::string kind(spot_preset_label(preset));
    // Lower-cases the label for mid-sentence use, which relies on it starting with an ASCII
    // capital.
    kind[0] = static_cast<char>(kind[0] - 'A' + 'a');
    return edit_error("SPOT_PRESET", "The {} preset doesn't parse: {}", kind, d.message);
  }
  return std::move(parsed.program);
}

std::optional<FloorSpot> find_free_spot_near(const world::WalkMap& map, std::int32_t x, std::int32_t z) {
  std::optional<world::WalkPoint> best;
  std::int64_t best_d = 0;
  visit_floor_candidates(map, x, z, [&](std::int32_t cx, std::int32_t cz) {
    const std::int64_t d = squared(cx - x, cz - z);
    // A tie keeps the earlier candidate, so lower z wins, then lower x: from (8, 0), the point (0,
    // 0) beats (16, 0) if both are standable.
    if (best && d >= best_d) return;
    best = world::WalkPoint{static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cz)};
    best_d = d;
  });
  if (!best) return std::nullopt;
  return FloorSpot{*best, cell_height(map, best->x, best->z)};
}

std::optional<world::WalkPoint> spot_in_front_of(const world::WalkMap& map, std::int32_t x, std::int32_t z,
                                                 std::uint16_t facing) {
  const double theta = facing * 2.0 * std::numbers::pi / 4096.0;
  const std::int32_t tx = x + rounded(64.0 * std::sin(theta));
  const std::int32_t tz = z + rounded(64.0 * std::cos(theta));
  std::optional<world::WalkPoint> best;
  std::int64_t best_target = 0;
  std::int64_t best_home = 0;
  // Candidates are gathered around the spot itself, not the target, so the result stays within
  // reach of the spot even when the ground ahead is blocked.
  visit_floor_candidates(map, x, z, [&](std::int32_t cx, std::int32_t cz) {
    const std::int64_t to_target = squared(cx - tx, cz - tz);
    const std::int64_t to_home = squared(cx - x, cz - z);
    // Equal distances to the target go to the point nearer the spot. From (0, 8) facing 2048 the
    // target is (0, -56); (0, -64) and (0, -48) are both 8 away, and (0, -48) wins though it is
    // visited later.
    if (best && (to_target > best_target || (to_target == best_target && to_home >= best_home))) return;
    best = world::WalkPoint{static_cast<std::int16_t>(cx), static_cast<std::int16_t>(cz)};
    best_target = to_target;
    best_home = to_home;
  });
  return best;
}

}  // namespace tw::core::house
