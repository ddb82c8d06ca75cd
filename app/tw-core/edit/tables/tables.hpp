#pragma once
// Writers of the game tables: each takes the project's current bytes of the
// file a record lives in (and, where texts or shared lists can be restored,
// the base's copy), checks the new record and gives a changed copy. The
// inputs are never changed; a failure leaves nothing half written.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/gamedata/encounters.hpp"
#include "tw-core/gamedata/enemies.hpp"
#include "tw-core/gamedata/templates.hpp"
#include "tw-core/gamedata/toys.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::edit {

// The executable as the table writers see it: its bytes, load address and
// registered layout (EXE_BAD "The project's EXE isn't a PS-X EXE.").
EditResult<release::BootExe> open_exe_for_edit(Bytes bytes);

// A changed copy of a file and the labels of other records the change reached.
struct TableWrite {
  Bytes bytes;
  std::vector<std::string> also;
};

// ---- Items ----

struct ItemFields {
  std::string name;
  std::uint16_t price = 0;
  std::uint16_t cls = 0;
  std::uint8_t stat = 0;
  std::uint8_t val = 0;
  std::uint8_t stat2 = 0;
  std::int8_t val2 = 0;
  std::uint16_t elem = 0;
  std::string desc;

  friend bool operator==(const ItemFields&, const ItemFields&) = default;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ItemFields>("ItemFields", field("name", &ItemFields::name), field("price", &ItemFields::price),
                              field("cls", &ItemFields::cls), field("stat", &ItemFields::stat),
                              field("val", &ItemFields::val), field("stat2", &ItemFields::stat2),
                              field("val2", &ItemFields::val2), field("elem", &ItemFields::elem),
                              field("desc", &ItemFields::desc));
  }
};

// Row `id` of the item table rewritten: the numbers in place (bytes 14 to 15
// kept), the name and description through the shared text slots.
// TABLE_UNKNOWN_ENTRY, EXE_BAD, TEXT_CHARS, TEXT_LONG. `project` is written in
// place and its bytes are the result: move it in when it isn't needed after.
EditResult<TableWrite> write_item_record(release::BootExe project, const release::BootExe& base,
                                         std::uint16_t id, const ItemFields& fields);
// The same from the two executables' bytes, each opened with open_exe_for_edit.
EditResult<TableWrite> write_item_record(Bytes project_exe, Bytes base_exe, std::uint16_t id,
                                         const ItemFields& fields);

// ---- Drop remap ----

// Entry `code` of the drop remap in ovr/4 set to `item` (0–214, or 500–516 for
// a key item). DROP_CODE, DROP_ITEM, DATA_BAD_FORMAT (a short file, or a base
// whose layout moves the table).
EditResult<Bytes> write_drop_code(const release::BootExe& exe, ByteSpan ovr4, std::uint16_t code, std::int16_t item);

// ---- Shops ----

struct ShopWrite {
  Bytes bytes;
  std::vector<std::uint8_t> sharers;  // other shops whose list changed too, ascending
};

// Shop `id` given `items`: every list of the pool repacked (aligned to 4 when
// they fit so), shared lists changed for all their shops unless `split`, and
// lists the base shares joined again once they read the same. `base` is the
// base's ovr/2 or none. TABLE_UNKNOWN_ENTRY, SHOP_EMPTY, SHOP_LONG, SHOP_ITEM,
// SHOP_POOL, DATA_BAD_FORMAT.
EditResult<ShopWrite> write_shop_list(const release::BootExe& exe, ByteSpan ovr2, std::optional<ByteSpan> base,
                                      std::uint8_t id, std::span<const std::uint8_t> items, bool split);

// ---- Toys ----

struct ToyFields {
  std::string name;
  std::uint16_t pp = 0;
  std::uint16_t hp = 0;
  std::uint16_t max_hp = 0;
  std::uint8_t category = 0;
  std::uint16_t flags = 0;
  std::uint16_t target = 0;
  std::string desc;

  friend bool operator==(const ToyFields&, const ToyFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using T = ToyFields;
    return record<T>("ToyFields", field("name", &T::name), field("pp", &T::pp), field("hp", &T::hp),
                     field("maxHp", &T::max_hp), field("category", &T::category), field("flags", &T::flags),
                     field("target", &T::target), field("desc", &T::desc));
  }
};

struct AbilityFields {
  std::vector<gamedata::PhaseFields> phases;  // exactly three are written
  std::array<std::uint16_t, 3> dims{};

  friend bool operator==(const AbilityFields&, const AbilityFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AbilityFields>("AbilityFields", field("phases", &AbilityFields::phases),
                                 field("dims", &AbilityFields::dims));
  }
};

// Roster row `row` rewritten: the numbers in place (bytes 10 and 16 to 19
// kept), the name and description through the shared text slots.
// TABLE_UNKNOWN_ENTRY, TOY_CATEGORY, EXE_BAD, TEXT_CHARS, TEXT_LONG. `project` as
// write_item_record takes it.
EditResult<TableWrite> write_toy_row(release::BootExe project, const release::BootExe& base, std::uint8_t row,
                                     const ToyFields& fields);
EditResult<TableWrite> write_toy_row(Bytes project_exe, Bytes base_exe, std::uint8_t row, const ToyFields& fields);

// TABLE_UNKNOWN_ENTRY "There is no toy/{} (0–72)." past the last toy file.
EditResult<void> check_toy_file_number(std::uint16_t toy);

// The three records and the dims of a 144-byte ability block, in place
// (TOY_PHASES, and the name field's TEXT_CHARS, TEXT_LONG).
EditResult<void> write_ability_block(std::span<std::uint8_t> block, const AbilityFields& fields);

// Warnings about the phases' battle effects: past the last code, then no-ops.
std::vector<std::string> ability_notes(std::span<const gamedata::PhaseFields> phases);

// A toy file with its ability block rewritten, and the notes on its phases.
// DATA_BAD_FORMAT for a file without a header or whose block runs past its end.
struct AbilitiesWrite {
  Bytes bytes;
  std::vector<std::string> notes;
};
EditResult<AbilitiesWrite> write_toy_abilities(ByteSpan file, const AbilityFields& fields);

// ---- Party templates ----

// Row `index` (0 Knight, 1 Baby) with its name read byte by byte (Latin-1,
// whatever the release). TABLE_UNKNOWN_ENTRY, EXE_BAD.
EditResult<gamedata::TemplateFields> read_template_row(const release::BootExe& exe, std::uint8_t index);
EditResult<gamedata::TemplateFields> read_template_row(Bytes exe, std::uint8_t index);

// Row `index` rewritten whole: the name through the 12-byte name field, every
// number as given. TABLE_UNKNOWN_ENTRY, LEVEL_RANGE (1–99), EXE_BAD,
// TEXT_CHARS, TEXT_LONG.
EditResult<Bytes> write_template_row(const release::BootExe& exe, std::uint8_t index,
                                     const gamedata::TemplateFields& fields);
EditResult<Bytes> write_template_row(Bytes exe, std::uint8_t index, const gamedata::TemplateFields& fields);
// The same without judging the fields (`TemplateFields::field_checks`): for
// a save that judged the fields it writes and keeps the others as stored.
// TABLE_UNKNOWN_ENTRY, EXE_BAD, TEXT_CHARS, TEXT_LONG.
EditResult<Bytes> encode_template_row(const release::BootExe& exe, std::uint8_t index,
                                      const gamedata::TemplateFields& fields);
EditResult<Bytes> encode_template_row(Bytes exe, std::uint8_t index, const gamedata::TemplateFields& fields);

// ---- Encounters ----

struct SpeciesFields {
  std::array<std::uint8_t, 4> group{};
  std::uint8_t level = 0;
  friend bool operator==(const SpeciesFields&, const SpeciesFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SpeciesFields>("SpeciesFields", field("group", &SpeciesFields::group),
                                 field("level", &SpeciesFields::level));
  }
};

struct ZoneFields {
  std::array<gamedata::BytePair, 5> pairs{};
  std::uint8_t arena = 0;
  std::uint8_t flags = 0;
  std::uint8_t area = 0;
  friend bool operator==(const ZoneFields&, const ZoneFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ZoneFields>("ZoneFields", field("pairs", &ZoneFields::pairs), field("arena", &ZoneFields::arena),
                              field("flags", &ZoneFields::flags), field("area", &ZoneFields::area));
  }
};

struct StoryFields {
  std::array<gamedata::BytePair, 3> formation{};
  std::uint8_t arena = 0;
  std::uint8_t flags = 0;
  std::uint8_t area = 0;
  friend bool operator==(const StoryFields&, const StoryFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StoryFields>("StoryFields", field("formation", &StoryFields::formation),
                               field("arena", &StoryFields::arena), field("flags", &StoryFields::flags),
                               field("area", &StoryFields::area));
  }
};

struct ScriptedFields {
  std::uint16_t map = 0;
  std::uint8_t arena = 0;
  std::uint8_t species = 0;
  std::uint32_t area = 0;
  friend bool operator==(const ScriptedFields&, const ScriptedFields&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScriptedFields>("ScriptedFields", field("map", &ScriptedFields::map),
                                  field("arena", &ScriptedFields::arena), field("species", &ScriptedFields::species),
                                  field("area", &ScriptedFields::area));
  }
};

// SPECIES_RANGE "{label} names species {id}; enemies are 2–111." for 1 and 112 up.
EditResult<void> check_enemy_id(std::uint8_t id, std::string_view label);
// Each candidate's enemies, then ZONE_PAIR for a second enemy without a first
// or a candidate after an empty one.
EditResult<void> check_zone_pairs(const std::array<gamedata::BytePair, 5>& pairs);
// Each slot's enemy, STORY_SLOT for a count without an enemy, STORY_COUNT
// for more than three enemies in all.
EditResult<void> check_story_formation(const std::array<gamedata::BytePair, 3>& formation);
// STORY_SOLO_FORMATION when `applies` and fewer than two enemies fight.
EditResult<void> check_solo_formation(std::uint16_t battle, unsigned count, bool applies);
// ENCOUNTER_MODULE for the first enemy whose mask lacks the module (a module
// above 31 passes all; an id without a profile passes).
EditResult<void> check_encounter_modules(std::span<const gamedata::EnemyProfile> enemies,
                                         std::span<const std::uint8_t> ids, std::uint8_t module,
                                         std::string_view label);

// One ghost.npc copy with `record` at T + `offset` (DATA_BAD_FORMAT
// "{id} has no ghost.npc header.", "{id}: table T runs past the file.").
EditResult<Bytes> write_ghost_copy(std::string_view id, ByteSpan file, std::uint32_t offset, ByteSpan record);

// Both copies, each at its own T.
struct GhostWrite {
  Bytes sys9;
  Bytes sys10;
};
EditResult<GhostWrite> write_ghost_record(ByteSpan sys9, ByteSpan sys10, std::uint32_t offset, ByteSpan record);

// The record edits of table T, checked against the tables as the project
// holds them now (`current`, `enemies`), written into both copies.
EditResult<GhostWrite> write_species_edit(ByteSpan sys9, ByteSpan sys10, std::uint16_t id, const SpeciesFields& f);
EditResult<GhostWrite> write_zone_edit(const gamedata::EncounterTables& current,
                                       std::span<const gamedata::EnemyProfile> enemies, ByteSpan sys9,
                                       ByteSpan sys10, std::uint16_t id, const ZoneFields& f);
EditResult<GhostWrite> write_story_edit(const gamedata::EncounterTables& current,
                                        std::span<const gamedata::EnemyProfile> enemies, ByteSpan sys9,
                                        ByteSpan sys10, std::uint16_t id, const StoryFields& f);

// The behaviour edit's solo check: a battle made solo needs two enemies now.
EditResult<void> check_behaviour_edit(const gamedata::EncounterTables& current, std::uint16_t id, std::uint32_t value);
// The behaviour word of story battle `id` in a base's `battleFlags` table
// (TABLE_NEEDS_BRIMVALE, TABLE_UNKNOWN_ENTRY, TABLE_OUT_OF_RANGE, EXE_BAD).
EditResult<Bytes> write_story_behaviour(const release::BootExe& exe, std::uint16_t id, std::uint32_t value);
EditResult<Bytes> write_story_behaviour(Bytes exe, std::uint16_t id, std::uint32_t value);

// Scripted battle `index`: the species first ("The scripted battle"), then
// the index and the place (SPECIES_RANGE, TABLE_UNKNOWN_ENTRY, EXE_BAD).
EditResult<Bytes> write_scripted_battle(const release::BootExe& exe, std::uint8_t index, const ScriptedFields& f);
EditResult<Bytes> write_scripted_battle(Bytes exe, std::uint8_t index, const ScriptedFields& f);

// ---- The table edit ----

// One record edit of one game table, a JSON object internally tagged by
// "table"; every body key is required except a shop's "split".
struct ItemEdit {
  std::uint16_t id = 0;
  ItemFields fields;
  friend bool operator==(const ItemEdit&, const ItemEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ItemEdit>("ItemEdit", field("id", &ItemEdit::id), field("fields", &ItemEdit::fields));
  }
};
struct DropEdit {
  std::uint16_t code = 0;
  std::int16_t item = 0;
  friend bool operator==(const DropEdit&, const DropEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DropEdit>("DropEdit", field("code", &DropEdit::code), field("item", &DropEdit::item));
  }
};
struct ShopEdit {
  std::uint8_t id = 0;
  std::vector<std::uint8_t> items;
  bool split = false;
  friend bool operator==(const ShopEdit&, const ShopEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ShopEdit>("ShopEdit", field("id", &ShopEdit::id), field("items", &ShopEdit::items),
                            field("split", &ShopEdit::split, defaulted));
  }
};
struct ToyEdit {
  std::uint8_t row = 0;
  ToyFields fields;
  friend bool operator==(const ToyEdit&, const ToyEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ToyEdit>("ToyEdit", field("row", &ToyEdit::row), field("fields", &ToyEdit::fields));
  }
};
struct AbilitiesEdit {
  std::uint16_t toy = 0;
  AbilityFields fields;
  friend bool operator==(const AbilitiesEdit&, const AbilitiesEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<AbilitiesEdit>("AbilitiesEdit", field("toy", &AbilitiesEdit::toy),
                                 field("fields", &AbilitiesEdit::fields));
  }
};
struct SpeciesEdit {
  std::uint8_t id = 0;
  SpeciesFields fields;
  friend bool operator==(const SpeciesEdit&, const SpeciesEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<SpeciesEdit>("SpeciesEdit", field("id", &SpeciesEdit::id), field("fields", &SpeciesEdit::fields));
  }
};
struct ZoneEdit {
  std::uint16_t id = 0;
  ZoneFields fields;
  friend bool operator==(const ZoneEdit&, const ZoneEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ZoneEdit>("ZoneEdit", field("id", &ZoneEdit::id), field("fields", &ZoneEdit::fields));
  }
};
struct StoryEdit {
  std::uint16_t id = 0;
  StoryFields fields;
  friend bool operator==(const StoryEdit&, const StoryEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<StoryEdit>("StoryEdit", field("id", &StoryEdit::id), field("fields", &StoryEdit::fields));
  }
};
struct BehaviourEdit {
  std::uint16_t id = 0;
  std::uint32_t value = 0;
  friend bool operator==(const BehaviourEdit&, const BehaviourEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BehaviourEdit>("BehaviourEdit", field("id", &BehaviourEdit::id),
                                 field("value", &BehaviourEdit::value));
  }
};
struct ScriptedEdit {
  std::uint8_t index = 0;
  ScriptedFields fields;
  friend bool operator==(const ScriptedEdit&, const ScriptedEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ScriptedEdit>("ScriptedEdit", field("index", &ScriptedEdit::index),
                                field("fields", &ScriptedEdit::fields));
  }
};
struct TemplateEdit {
  std::uint8_t index = 0;
  gamedata::TemplateFields fields;
  friend bool operator==(const TemplateEdit&, const TemplateEdit&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TemplateEdit>("TemplateEdit", field("index", &TemplateEdit::index),
                                field("fields", &TemplateEdit::fields));
  }
};

struct Edit {
  std::variant<ItemEdit, DropEdit, ShopEdit, ToyEdit, AbilitiesEdit, SpeciesEdit, ZoneEdit, StoryEdit, BehaviourEdit,
               ScriptedEdit, TemplateEdit>
      value;
  friend bool operator==(const Edit&, const Edit&) = default;
  static constexpr auto json_tagged() {
    return json::tagged<Edit>("Edit", "table", &Edit::value, "item", "drop", "shop", "toy", "abilities", "species",
                              "zone", "story", "behaviour", "scripted", "template");
  }
};

// A roster row's present values in the form the toy edit takes.
ToyFields toy_row_reply(const gamedata::ToyRosterRow& row);
// A toy file's three ability records and dims in the form the abilities edit takes.
AbilityFields index_record_reply(const gamedata::ToyFile& file);

// The zone that plays `song` in the field: zone 1 when it already does, else
// the first spare zone (0x28–0x3F) whose record is zone 1's with that song,
// else the first spare zone the project has not changed (its record equal in
// `sys9` and `base_sys9`), written into both copies. DATA_BAD_FORMAT "The zone
// table's file has no ghost.npc header.", "The zone table runs past its
// file.", MUSIC_ZONES_FULL, and write_ghost_record's errors.
struct ZonePick {
  std::uint8_t zone = 0;
  std::optional<GhostWrite> write;  // none: the zone already plays the song
};
EditResult<ZonePick> find_or_add_zone_record(ByteSpan sys9, ByteSpan base_sys9, ByteSpan sys10, std::uint8_t song);

}  // namespace tw::core::edit
