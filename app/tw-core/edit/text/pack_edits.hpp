#pragma once
// The edit layers of a project's NPC pack and the one writer of packs. The
// project's pack is the only record of its edits: every edit derives the
// layers by comparing it with the retail pack (`diff_pack_edits`), replaces
// the layers it changes and writes the whole pack again from the retail
// bytes (`rebuild_pack_text_section`), which reads the result back layer by
// layer before it answers. Nothing here reads or stages files.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/door_records.hpp"
#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/text/program_layer.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/npc/added_actor.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::edit::text {

using npc::LadderRung;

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

// The layers a project pack shows, derived in this order: characters (with
// the freed blocks), text, scripts, doors, added actors, removed actors,
// hidden smoke, ladders. The first failing step's error.
EditResult<PackEdits> diff_pack_edits(ByteSpan retail, ByteSpan project);

// A pool line the rebuild wrote: its retail offset, where it stands now,
// its length with its 00, and the instructions now pointing at it (none for
// a line kept in place).
struct LineRecord {
  std::uint32_t off = 0;
  std::uint32_t at = 0;
  std::uint32_t len = 0;
  std::vector<std::uint32_t> sites;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LineRecord>("LineRecord", field("off", &LineRecord::off), field("at", &LineRecord::at),
                              field("len", &LineRecord::len), field("sites", &LineRecord::sites));
  }
  friend bool operator==(const LineRecord&, const LineRecord&) = default;
};

// What a rebuild did to the pack's room: its fourteen figures and the lines.
struct PackBudget {
  std::uint32_t file_bytes = 0;
  std::uint32_t retail_bytes = 0;
  std::uint32_t used_bytes = 0;  // before the trailing zero padding, held against the cap
  std::uint32_t retail_used_bytes = 0;
  std::uint32_t sectors = 0;
  std::uint32_t cap_sectors = 0;
  std::uint32_t d_span = 0;
  std::uint32_t retail_d_span = 0;
  std::uint32_t appended = 0;       // all bytes appended at the D span's end
  std::uint32_t script_bytes = 0;   // new strings, walk paths and programs
  std::uint32_t trigger_bytes = 0;  // a moved trigger table 2 with its padding
  std::uint32_t actor_bytes = 0;    // added actors' placement blobs
  std::uint32_t removed_bytes = 0;  // the removal record
  std::uint32_t ladder_bytes = 0;   // edited ladders
  std::vector<LineRecord> in_place;
  std::vector<LineRecord> relocated;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = PackBudget;
    return record<B>("PackBudget", field("fileBytes", &B::file_bytes), field("retailBytes", &B::retail_bytes),
                     field("usedBytes", &B::used_bytes), field("retailUsedBytes", &B::retail_used_bytes),
                     field("sectors", &B::sectors), field("capSectors", &B::cap_sectors), field("dSpan", &B::d_span),
                     field("retailDSpan", &B::retail_d_span), field("appended", &B::appended),
                     field("scriptBytes", &B::script_bytes), field("triggerBytes", &B::trigger_bytes),
                     field("actorBytes", &B::actor_bytes), field("removedBytes", &B::removed_bytes),
                     field("ladderBytes", &B::ladder_bytes), field("inPlace", &B::in_place),
                     field("relocated", &B::relocated));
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

// A pack rebuilt with a new text layer, and the lines it changes or moves
// against retail as read back from its bytes.
struct TextRebuild {
  PackRebuild pack;
  std::vector<TextLineChange> lines;
};

// The project pack's layers with its text layer replaced by `text` (every
// line that is to differ from retail: a line left out goes back to retail),
// the pack rebuilt and its text read back: every line sent reads the bytes
// its markup encodes to and every other line reads retail, else TEXT_VERIFY.
// The first failing step's error.
EditResult<TextRebuild> pack_with_text_edits(ByteSpan retail, ByteSpan project,
                                             const std::map<std::uint32_t, std::string>& text);

// Whether the project pack is one the rebuild gives back from its own
// layers (or equals retail); false on any error.
bool pack_edits_reproduce(ByteSpan retail, ByteSpan project);

// The doors layer replaced by `edits` (in the order they read back), the
// pack rebuilt.
EditResult<PackRebuild> restage_pack_doors(ByteSpan retail, ByteSpan project, const std::vector<door::DoorEdit>& edits);

// The added-actors layer replaced by `actors` (the list as it reads back,
// copied), the pack rebuilt; every other layer stays as the project has it.
EditResult<PackRebuild> save_added_actors(ByteSpan retail, ByteSpan project, const std::vector<npc::AddedActor>& actors);

// The removed-actor and hidden-smoke layers cut to the slots `keep` keeps,
// then `slots` taken out (chimney smoke among them hidden as well), the pack
// rebuilt.
EditResult<PackRebuild> stage_actor_removals(ByteSpan retail, ByteSpan project, const std::set<std::uint32_t>& slots,
                                             const std::function<bool(std::uint32_t)>& keep);

// The length of trigger table 2 when it starts right where table 1 ends,
// else 0. NPC_BAD_HEADER, TRIGGER_NO_TABLE.
EditResult<std::uint32_t> trigger_table2_span(ByteSpan pack);
// How many added actor records fit in those bytes.
EditResult<std::uint32_t> added_record_room(ByteSpan pack);

// A pack's character budget: the project's added and removed actors against
// the reference pack and its room for added records. The edit layers' or the
// room's error, NPC_BAD_HEADER.
EditResult<placement::CharacterBudget> pack_roster(ByteSpan retail, ByteSpan project);

}  // namespace tw::core::edit::text
