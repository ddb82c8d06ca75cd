#pragma once
// Writing a design as a house file and taking one in: the file carries the
// design, the program that wrote it and a drawing of the plan; reading
// refuses a file of a newer format, one whose design doesn't read, and a
// design this program can't build (unknown style, yard prop or furniture, or
// a plan with an error). The drawing is never read back.

#include <string>
#include <string_view>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/house_file.hpp"

namespace tw::core::house {

// The file's bytes: pretty JSON, two spaces a level, no final line feed.
// TWHOUSE_WRITE when the text written wouldn't read back (a string of the
// design that isn't UTF-8), with the reader's description.
EditResult<std::string> write_house_file(const HouseDesign& design, std::string_view app);
// TWHOUSE_BAD, TWHOUSE_NEWER, or the first fault of check_house_file_design.
EditResult<HouseFile> read_house_file(std::string_view text);
// TWHOUSE_STYLE, TWHOUSE_ITEM (yard props, then furniture) or TWHOUSE_PLAN
// (the first error of the design check), in that order.
EditResult<void> check_house_file_design(const HouseDesign& design);

}  // namespace tw::core::house
