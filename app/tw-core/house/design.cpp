/*
 * Supplies the design's defaults, the plot's arithmetic and the conversions between a design and
 * JSON. The conversions name no fields: the json templates work from the json_record and
 * json_tagged declarations of the types, so the record declarations decide what is read and
 * written.
 */
#include "tw-core/house/design.hpp"

#include <utility>

#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::house {

Paint retail_paint(std::string key) { return Paint{RetailPaint{std::move(key)}}; }

Paint custom_paint(std::vector<std::uint16_t> palette) { return Paint{CustomPaint{std::move(palette)}}; }

Colours default_house_colours() { return Colours{retail_paint("blue"), retail_paint("blue"), retail_paint("village")}; }

std::string default_house_style() { return "log-village"; }

std::string write_house_styles_json(const std::vector<HouseStyle>& styles) { return json::to_text(styles); }

// Each sum is cut to a byte, so a plot at 250 of size 10 ends at 4; plot_off_plan tells such an
// end from a real 4.
Cell plot_end(const Yard& yard) {
  return {static_cast<std::uint8_t>(yard.at[0] + yard.size[0]), static_cast<std::uint8_t>(yard.at[1] + yard.size[1])};
}

bool plot_off_plan(const Yard& yard) {
  const unsigned x_end = unsigned{yard.at[0]} + yard.size[0];
  const unsigned z_end = unsigned{yard.at[1]} + yard.size[1];
  // An end of exactly 16 is still on the plan, since it is one past the last module.
  return x_end > 16 || z_end > 16;
}

bool plot_holds(const Yard& yard, std::uint8_t x, std::uint8_t z) {
  // The offset from the plot's corner in module bytes: a module is on the
  // plot when that offset is below the size, so a plot that wraps past 255
  // holds the modules from 0 up to its wrapped end as well.
  const auto dx = static_cast<std::uint8_t>(x - yard.at[0]);
  const auto dz = static_cast<std::uint8_t>(z - yard.at[1]);
  // With the corner at 250 and size 10, module 3 has offset 9 and is held, module 4 has offset 10
  // and isn't. A size of 0 holds nothing.
  return dx < yard.size[0] && dz < yard.size[1];
}

std::array<std::uint8_t, 3> tint_light(const Tint& tint) {
  using Rgb = std::array<std::uint8_t, 3>;
  // There is no catch-all overload, so a tint added to the variant won't compile until it gets a
  // light here.
  struct Light {
    Rgb operator()(const DaylightTint&) const { return {128, 128, 128}; }
    Rgb operator()(const WarmTint&) const { return {140, 120, 96}; }
    Rgb operator()(const CoolTint&) const { return {100, 112, 136}; }
    Rgb operator()(const DimTint&) const { return {84, 84, 88}; }
    Rgb operator()(const CustomTint& t) const { return t.rgb; }
  };
  return std::visit(Light{}, tint.value);
}

std::expected<HouseDesign, json::Error> parse_house_design_json(std::string_view text) {
  return json::from_text<HouseDesign>(text);
}

std::expected<HouseDesign, json::Error> house_design_from_value(const json::Value& value) {
  return json::from_value<HouseDesign>(value);
}

json::Value house_design_to_value(const HouseDesign& design) { return json::to_value(design); }

void write_house_design_json(const HouseDesign& design, std::string& out) {
  json::Writer w;
  json::write(w, design);
  // Appends, so text already in `out` stays in front of the design.
  out += w.text();
}

void write_house_design_pretty(const HouseDesign& design, std::string& out, std::string_view indent) {
  out += json::indent_text(json::to_text(design), indent);
}

}  // namespace tw::core::house
