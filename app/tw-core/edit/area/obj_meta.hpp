#pragma once
// The draw groups of the meta.json written beside an exported map.obj: what
// OBJ cannot carry of a group (its culling centre and its bounding box), read
// back by the chunk import.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

struct MetaGroup {
  std::string name;                                  // "group" and the number, as in map.obj
  std::array<std::int16_t, 3> center{};              // x, y, z in the chunk's own axes
  std::optional<std::array<std::int16_t, 6>> bbox;   // min x, y, z then max x, y, z

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<MetaGroup>("MetaGroup", field("name", &MetaGroup::name), field("center", &MetaGroup::center),
                             field("bbox", &MetaGroup::bbox));
  }
  friend bool operator==(const MetaGroup&, const MetaGroup&) = default;
};

// The whole of meta.json: the chunk's id, its draw groups and a note for the
// reader of the file. The import uses only `groups`.
struct Meta {
  std::uint32_t chunk = 0;
  std::vector<MetaGroup> groups;
  std::string notes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Meta>("Meta", field("chunk", &Meta::chunk), field("groups", &Meta::groups),
                        field("notes", &Meta::notes));
  }
  friend bool operator==(const Meta&, const Meta&) = default;
};

}  // namespace tw::core::edit
