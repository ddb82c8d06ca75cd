/*
 * Turns a design into house-file text and takes such text in again, handing failures back as coded
 * errors. Writing draws the plan, prints the file and parses its own output before returning it.
 * Reading takes two passes: the head settles the format, then the whole file is parsed and its
 * design goes through check_house_file_design, which callers can also use alone.
 */
#include "tw-core/house/house_file_io.hpp"

#include <fmt/format.h>

#include "tw-core/house/checks.hpp"
#include "tw-core/house/plan_svg.hpp"
#include "tw-core/house/styles.hpp"

namespace tw::core::house {

EditResult<std::string> write_house_file(const HouseDesign& design, std::string_view app) {
  HouseFile file{house_file_format, std::string(app), design, draw_plan_svg(design)};
  std::string text = write_house_file_pretty(file);
  // Only the parser runs here, not check_house_file_design, so a design in an unknown style can be
  // written although read_house_file refuses it.
  if (auto back = parse_house_file_json(text); !back) {
    return std::unexpected(EditError{"TWHOUSE_WRITE", back.error().to_string()});
  }
  return text;
}

EditResult<HouseFile> read_house_file(std::string_view text) {
  // The head passes over the design unread, so a format 2 file whose design has a shape unknown
  // here still gets TWHOUSE_NEWER instead of a parse error. A null number reads as an empty
  // optional and ends as TWHOUSE_BAD.
  const auto head = parse_house_head_json(text);
  if (!head || !head->twhouse) return edit_error("TWHOUSE_BAD", "This isn't a house design file (.twhouse).");
  if (*head->twhouse > house_file_format) {
    return edit_error("TWHOUSE_NEWER", "This design was saved{} in a newer format ({}). Update Tarnwick to open it.",
                      head->app.empty() ? std::string() : " by " + head->app, *head->twhouse);
  }
  auto file = parse_house_file_json(text);
  if (!file) return edit_error("TWHOUSE_BAD", "The design in this file doesn't read: {}", file.error().to_string());
  if (auto checked = check_house_file_design(file->design); !checked) return std::unexpected(checked.error());
  return std::move(*file);
}

EditResult<void> check_house_file_design(const HouseDesign& design) {
  if (!find_house_style(design.style)) {
    std::string names;
    for (const auto& style : house_style_table()) {
      if (!names.empty()) names += ", ";
      names += style.name;
    }
    return edit_error("TWHOUSE_STYLE", "It's built in the style \u201c{}\u201d, which this Tarnwick doesn't have ({}).",
                      design.style, names);
  }
  if (design.yard) {
    for (const auto& prop : design.yard->props) {
      if (!is_yard_prop(prop.item)) {
        return edit_error("TWHOUSE_ITEM", "Its yard has a \u201c{}\u201d, which isn't a prop this Tarnwick stocks.",
                          prop.item);
      }
    }
  }
  if (design.inside) {
    for (const auto& piece : design.inside->furniture) {
      if (!is_known_furniture(piece.item)) {
        return edit_error("TWHOUSE_ITEM",
                          "Its inside has a \u201c{}\u201d, which isn't furniture this Tarnwick stocks.", piece.item);
      }
    }
  }
  // Problems without the error flag don't stop a file.
  for (const auto& problem : list_design_problems(design)) {
    if (problem.error) return edit_error("TWHOUSE_PLAN", "Its plan has an error: {}", problem.message);
  }
  return {};
}

}  // namespace tw::core::house
