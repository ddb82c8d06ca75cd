#pragma once
// The saved house file (`.twhouse`): the design with the format number, the
// writing program and an SVG of the plan; and `Head`, the first look at such
// a file that keeps only the number and the program.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/house/design.hpp"
#include "tw-core/json/error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/reader.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::house {
struct Unread;
}

namespace tw::core::json {
template <class T>
struct Codec;
template <>
struct Codec<house::Unread> {
  static bool read(Reader& r, house::Unread&) { return r.ignore_value(); }
  static void write(Writer& w, const house::Unread&) { w.null(); }
  static Value to_value(const house::Unread&) { return Value(); }
};
}  // namespace tw::core::json

namespace tw::core::house {

// The format number that the file writer writes and this reader reads.
inline constexpr std::uint32_t house_file_format = 1;

struct HouseFile {
  std::uint32_t twhouse = house_file_format;
  std::string app;  // product name, a blank and the version
  HouseDesign design;
  std::string plan;  // SVG of the plan; not used when reading

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<HouseFile>("HouseFile", field("twhouse", &HouseFile::twhouse),
                             field("app", &HouseFile::app, defaulted), field("design", &HouseFile::design),
                             field("plan", &HouseFile::plan, defaulted));
  }
  friend bool operator==(const HouseFile&, const HouseFile&) = default;
};

// A value passed over unread (it must still be well formed); written as null.
struct Unread {
  friend bool operator==(const Unread&, const Unread&) = default;
};

// Read only: `design`, `plan` and any other key are passed over unread. The
// positional form takes the file's whole array, [twhouse, app, design, plan],
// as the file reader does, so that every file that reads has a head that
// reads too.
struct Head {
  std::optional<std::uint32_t> twhouse;
  std::string app;
  Unread design;
  Unread plan;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Head>("Head", field("twhouse", &Head::twhouse), field("app", &Head::app, defaulted),
                        field("design", &Head::design, defaulted), field("plan", &Head::plan, defaulted));
  }
  friend bool operator==(const Head&, const Head&) = default;
};

std::expected<HouseFile, json::Error> parse_house_file_json(std::string_view text);
std::expected<Head, json::Error> parse_house_head_json(std::string_view text);
// Pretty text, two spaces a level, all four keys; the design one level deeper.
std::string write_house_file_pretty(const HouseFile& file);

}  // namespace tw::core::house
