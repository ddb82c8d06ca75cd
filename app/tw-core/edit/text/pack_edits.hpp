#pragma once
// The edit layers of a project's NPC pack and the one writer of packs. The
// project's pack is the only record of its edits: every edit derives the
// layers by comparing it with the retail pack (`diff_pack_edits`), replaces
// the layers it changes and writes the whole pack again from the retail
// bytes (`rebuild_pack_text_section`), which reads the result back layer by
// layer before it answers. Nothing here reads or stages files.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/door_records.hpp"
#include "tw-core/edit/text/program_layer.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/added_actor.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::text {

// One rung of a placement ladder the project wrote: its condition and words.
struct LadderRung {
  std::uint16_t cond = 0;
  std::vector<std::uint16_t> words;
  friend bool operator==(const LadderRung&, const LadderRung&) = default;
};

struct PackEdits {
  std::vector<door::DoorEdit> doors;
  std::vector<npc::AddedActor> added_actors;
  std::vector<character::AddedCharacter> characters;
  std::map<std::uint32_t, std::string> text;             // retail line offset -> markup
  std::map<std::uint32_t, script::Statements> scripts;  // retail program offset -> program
  std::set<std::uint32_t> removed_actors;
  std::set<std::uint32_t> hidden_smoke;
  npc::FreedBlocks freed;
  std::map<std::uint32_t, std::vector<LadderRung>> ladders;  // actor slot -> rungs

  bool empty() const;
  friend bool operator==(const PackEdits&, const PackEdits&) = default;
};

// Every layer, in this order: characters, text, scripts, doors, added actors,
// removed actors, hidden smoke, ladders. The first failing step's error.
EditResult<PackEdits> diff_pack_edits(ByteSpan retail, ByteSpan project);

// A pool line the rebuild wrote: where it was and is, and who quotes it.
struct LineRecord {
  std::vector<std::uint32_t> sites;  // instruction D offsets now pointing at it (none in place)
  std::uint32_t retail = 0;
  std::uint32_t at = 0;
  std::uint32_t len = 0;  // with its 00

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LineRecord>("LineRecord", field("sites", &LineRecord::sites), field("retail", &LineRecord::retail),
                              field("at", &LineRecord::at), field("len", &LineRecord::len));
  }
  friend bool operator==(const LineRecord&, const LineRecord&) = default;
};

// What a rebuild did to the pack's room: its fourteen figures and the lines.
struct PackBudget {
  std::uint32_t size = 0;
  std::uint32_t retail_size = 0;
  std::uint32_t used = 0;         // bytes before the trailing zero padding
  std::uint32_t retail_used = 0;
  std::uint32_t sectors = 0;
  std::uint32_t sector_cap = 0;
  std::uint32_t d_span = 0;
  std::uint32_t retail_d_span = 0;
  std::uint32_t grown = 0;     // all bytes appended at the D span's end
  std::uint32_t programs = 0;  // new strings, walk paths and programs
  std::uint32_t table2 = 0;    // a moved trigger table 2 with its padding
  std::uint32_t blobs = 0;     // added actors' placement
  std::uint32_t removals = 0;  // the removal record
  std::uint32_t ladders = 0;   // edited ladders with their padding
  std::vector<LineRecord> in_place;
  std::vector<LineRecord> moved;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = PackBudget;
    return record<B>("PackBudget", field("size", &B::size), field("retailSize", &B::retail_size),
                     field("used", &B::used), field("retailUsed", &B::retail_used), field("sectors", &B::sectors),
                     field("sectorCap", &B::sector_cap), field("dSpan", &B::d_span),
                     field("retailDSpan", &B::retail_d_span), field("grown", &B::grown),
                     field("programs", &B::programs), field("table2", &B::table2), field("blobs", &B::blobs),
                     field("removals", &B::removals), field("ladders", &B::ladders),
                     field("inPlace", &B::in_place), field("moved", &B::moved));
  }
  friend bool operator==(const PackBudget&, const PackBudget&) = default;
};

struct PackRebuild {
  Bytes bytes;
  PackBudget budget;
  std::vector<PlacedProgram> placed;
};

// Writes the whole pack from the retail bytes, the project pack and the
// layers, then reads it back.
EditResult<PackRebuild> rebuild_pack_text_section(ByteSpan retail, ByteSpan project, const PackEdits& edits);

// Whether the project pack is one the rebuild gives back from its own
// layers (or equals retail); false on any error.
bool pack_edits_reproduce(ByteSpan retail, ByteSpan project);

// The doors layer replaced by `edits` (in the order they read back), the
// pack rebuilt.
EditResult<PackRebuild> restage_pack_doors(ByteSpan retail, ByteSpan project, const std::vector<door::DoorEdit>& edits);

// The length of trigger table 2 when it starts right where table 1 ends,
// else 0. NPC_BAD_HEADER, TRIGGER_NO_TABLE.
EditResult<std::uint32_t> trigger_table2_span(ByteSpan pack);
// How many added actor records fit in those bytes.
EditResult<std::uint32_t> added_record_room(ByteSpan pack);

}  // namespace tw::core::edit::text
