#pragma once
// NPC packs for tests, written from the pack format independently of the
// readers: P and D, the block offset table, the P section (counts, pose-set
// table, animation records), actor records, both trigger tables, the text
// pool, programs as given bytes, placement ladders, then the model and pose
// blocks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

// A trigger record as its u16 words (8 for a door, 4 otherwise).
using PackTriggerWords = std::vector<std::uint16_t>;

struct PackTriggerList {
  std::uint16_t flag = 0;
  std::vector<PackTriggerWords> records;
};

struct PackTriggerGroup {
  std::uint16_t chunk = 0;
  std::vector<PackTriggerList> lists;
};

// The words of one table; the group count first, each list ended by 0x7FFF.
Bytes trigger_table_bytes(const std::vector<PackTriggerGroup>& groups);

// Word helpers for records.
PackTriggerWords door_words(std::int16_t x, std::int16_t z, std::uint16_t facing, std::uint16_t to, std::int16_t tx,
                            std::int16_t tz, std::uint16_t flags = 0, std::uint8_t pack = 0, std::uint8_t music = 0);
PackTriggerWords short_words(std::int16_t x, std::int16_t z, std::uint16_t type, std::uint16_t arg);

struct PackActor {
  std::uint16_t home = 0;
  std::uint8_t model = 0xFF;
  std::uint8_t pose_set = 0xFF;
  std::uint32_t d = 0;                    // shadow, look kind, kept bits
  std::optional<std::size_t> program;     // index into `programs`; else `script`
  std::uint32_t script = 0;
  std::optional<std::size_t> ladder = {};  // index into `ladders` (several actors may share one); else `placement`
  std::uint32_t placement = 0;
};

enum class Table2Place : std::uint8_t {
  None,             // pass1 = 0
  AfterTable1,      // right after trigger table 1
  AfterDSection,    // after the ladders and the D tail, as a rebuilt pack has it
};

struct PackSpec {
  std::vector<Bytes> models;       // model blocks (TMD files)
  std::vector<Bytes> pose_blocks;  // one per pose set in game packs
  // One element per pose set: its animations, each its pose numbers.
  std::vector<std::vector<std::vector<std::uint16_t>>> pose_sets;
  std::optional<std::uint16_t> model_count_word;     // default: models.size()
  std::optional<std::uint16_t> pose_set_count_word;  // default: pose_sets.size()

  std::vector<PackActor> actors;
  std::vector<PackTriggerGroup> table1;
  std::vector<PackTriggerGroup> table2;
  Table2Place table2_place = Table2Place::AfterDSection;
  Bytes table2_raw;  // written instead of `table2` when not empty

  std::vector<Bytes> texts;     // each ended by 0x00 and padded to 4 from its start
  std::vector<Bytes> programs;  // each starting on a 4-byte boundary
  std::vector<std::vector<std::uint16_t>> ladders;  // each starting on a 4-byte boundary
  Bytes d_tail;                 // walk data or anything else at the end of the D section

  bool pad_to_sector = true;  // zero bytes up to a whole number of 2048-byte sectors
};

struct BuiltPack {
  Bytes bytes;
  std::uint32_t p = 0;
  std::uint32_t d = 0;
  std::uint16_t pass1 = 0;
  std::uint32_t table1_at = 0;  // D offsets from here on
  std::uint32_t table2_at = 0;
  std::vector<std::uint32_t> text_at;
  std::vector<std::uint32_t> program_at;
  std::vector<std::uint32_t> ladder_at;
  std::vector<std::uint32_t> block_offsets;  // absolute: models, then pose blocks
};

BuiltPack build_npc_pack(const PackSpec& spec);

// Builds the pack once with `spec.programs` as placeholders of the final
// lengths to learn where texts and programs land, then again with the
// programs `programs` writes from those offsets. Throws when a program's
// length changed (the offsets would no longer hold).
BuiltPack build_with_programs(PackSpec spec, const std::function<std::vector<Bytes>(const BuiltPack&)>& programs);

// Packs of the builder's main shapes, by name: models, pose sets and
// animations, actors with programs and ladders, both trigger tables; table 2
// right after table 1; no blocks; empty.
std::vector<std::pair<std::string, Bytes>> sample_npc_packs();

// A pack for dialogue edits: pool lines "Hello there", "Yes", "Bye!" and the
// orphan "Old"; program 0 = speaker line 0, say line 1, end; program 1 = say
// line 2, say line 1, end (slots 0 and 2 run program 0, slot 1 program 1);
// trigger table 1 with a talk record, table 2 right after it with a door;
// `d_tail` bytes (non-zero) at the end of the D section; one model block of
// `model_bytes` non-zero bytes.
struct DialoguePackOptions {
  std::size_t model_bytes = 16;
  std::size_t d_tail = 0;
  bool pad_to_sector = true;
};
BuiltPack dialogue_pack(const DialoguePackOptions& options = {});

// A pack whose actors (slots 0-2) all run program 0 = say line 1 ("Yo"), goto
// program 1, end; program 1, which no actor runs, = say line 0 ("Hi"), end.
// Line 0 is quoted only through the goto.
BuiltPack goto_text_pack();

// A pack of two actors in chunk 78 that run an empty program, then
// `silent_actors` more that each set flag 0x041: silent story pages.
Bytes silent_story_pack(std::size_t silent_actors);

// A pack whose slots 0-2 run program 1 (end) and slots 3-4 program 0 (one
// op, end), pool line "Hi", with a removal record (its head word, two zero
// words, its END tail) as the D tail; `project` points slot 3 past the
// record's head, as a taken-out actor has it.
struct RemovalPack {
  BuiltPack retail;
  Bytes project;
  std::uint32_t record_at = 0;  // D offset of the record
};
RemovalPack removal_record_pack();

// Actors an edit may copy: `people` records in chunk `chunk` wearing the one
// model (look kind 2, a shadow), each placed by the one ladder and running
// the one program (end); trigger table 1 holds a set-flag record and table 2,
// right after it, six more: room for three added actor records.
PackSpec people_spec(std::uint16_t chunk, std::size_t people);

// Sets the u32 at an absolute offset (to bend a built pack for a test).
void poke_u32(Bytes& bytes, std::size_t at, std::uint32_t v);
void poke_u16(Bytes& bytes, std::size_t at, std::uint16_t v);

}  // namespace tw::core::testing
