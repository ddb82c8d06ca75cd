#pragma once
// What a project's copy of an NPC pack changed against the retail copy: the
// text lines, placements, trigger records, programs and doors it rewrote,
// the scenes it added, the actors those touch (every actor it added among
// them), and whether anything else differs. A comparison
// that can't read the packs says so instead of reporting the pack unedited.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit::compare {

struct PackEdited {
  std::vector<std::uint32_t> lines;
  std::uint32_t relocated = 0;
  std::vector<std::uint32_t> actors;
  std::vector<std::uint32_t> moved;
  std::vector<std::uint32_t> triggers;
  std::vector<std::uint32_t> scripts;
  std::uint32_t doors = 0;            // added trigger records but the scenes' talk records
  std::vector<std::uint32_t> scenes;  // the directors' slots of the scenes the project added
  std::uint32_t retail_actors = 0;
  std::uint64_t retail_size = 0;
  bool other = false;
  bool compared = true;  // false when a comparison could not read the packs: the lists may be short

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using E = PackEdited;
    return record<E>("PackEdited", field("lines", &E::lines), field("relocated", &E::relocated),
                     field("actors", &E::actors), field("moved", &E::moved), field("triggers", &E::triggers),
                     field("scripts", &E::scripts), field("doors", &E::doors),
                     field("scenes", &E::scenes),                      field("retailActors", &E::retail_actors), field("retailSize", &E::retail_size),
                     field("other", &E::other), field("compared", &E::compared));
  }
  friend bool operator==(const PackEdited&, const PackEdited&) = default;
};

// What the project's pack changed against retail. A comparison that fails
// leaves its part empty and `compared` false; `other` is true when the pack,
// with its moves and rewritten trigger records put back, does not rebuild to
// the retail bytes.
PackEdited compare_with_retail(ByteSpan retail, ByteSpan shown);

}  // namespace tw::core::edit::compare
