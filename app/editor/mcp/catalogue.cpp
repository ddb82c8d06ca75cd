/*
 * Builds the list of tools the editor offers over MCP and turns it into the JSON a client reads.
 * Small helpers assemble JSON Schema fragments, build_tool_catalogue joins them with each tool's
 * texts and kind, and add looks up the body that runs under the same name. The list is made once,
 * on first use, and is then only read: find_tool searches it and list_tools serialises it in the
 * order of the add calls. The kind given to a tool decides the hints a client sees. Limits and
 * required names are stated for the caller here; no arguments are checked in these functions.
 */
#include "editor/mcp/catalogue.hpp"

#include <mutex>
#include <utility>

#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"

namespace tw::editor::mcp {

// Wraps a tool's properties in the object schema for its arguments. The required member is written
// even when the list is empty, as with the tools that pass {}, giving "required": []. JSON Schema
// accepts an empty array there from draft 6 on. Names in required aren't compared with the keys of
// properties, so a misspelt one would demand an argument the schema also forbids.
json::Value tool_input_schema(json::Object properties, std::initializer_list<std::string_view> required) {
  json::Array names;
  names.reserve(required.size());
  for (std::string_view n : required) names.emplace_back(n);
  json::Object schema;
  schema.insert_or_assign("type", "object");
  // Taken by value and moved, so a caller's temporary from props goes in without copying the whole
  // tree again.
  schema.insert_or_assign("properties", std::move(properties));
  schema.insert_or_assign("required", std::move(names));
  // Closes the argument object: a member not named in properties makes the arguments invalid. A
  // new argument therefore has to be added to the properties here as well as to the tool's body.
  schema.insert_or_assign("additionalProperties", false);
  return schema;
}

// Schema for tools without arguments. An empty properties object together with
// additionalProperties false leaves {} as the one valid value, and no required member is written.
json::Value empty_input_schema() {
  json::Object schema;
  schema.insert_or_assign("type", "object");
  schema.insert_or_assign("properties", json::Object{});
  schema.insert_or_assign("additionalProperties", false);
  return schema;
}

namespace {

// One property schema, built member by member.
class Prop {
 public:
  // Takes a json::Value and not a string because "type" may also be an array of names, as types
  // returns: Prop(types({"string", "null"})) accepts either.
  explicit Prop(json::Value type) { o_.insert_or_assign("type", std::move(type)); }
  // Bounds are whole numbers and inclusive. A fractional bound would be cut off on conversion, 0.5
  // becoming 0; the "number" properties below use 0 and 1, which are not affected.
  Prop& min(std::int64_t v) { return set("minimum", v); }
  Prop& max(std::int64_t v) { return set("maximum", v); }
  Prop& describe(std::string_view d) { return set("description", d); }
  // Unlike the top-level schema, a nested object is open unless this is called with false, since
  // JSON Schema allows extra members by default. Calling it with true states that default openly.
  Prop& additional(bool v) { return set("additionalProperties", v); }
  Prop& items(json::Value v) { return set("items", std::move(v)); }
  Prop& properties(json::Object v) { return set("properties", std::move(v)); }
  // For names written in place at the call; the span overload below serves the shared tables
  // kGameDataTables and kGameRecordTables.
  Prop& one_of(std::initializer_list<std::string_view> names) { return set("enum", list(names)); }
  Prop& one_of(std::span<const std::string_view> names) { return set("enum", list(names)); }
  Prop& required(std::initializer_list<std::string_view> names) { return set("required", list(names)); }
  // Implicit, so a finished chain can stand wherever a json::Value is expected, including the
  // pairs given to props. It copies the object, which leaves the Prop usable and the result
  // independent of it.
  operator json::Value() const { return o_; }

 private:
  static json::Array list(std::initializer_list<std::string_view> names) {
    // Pointer and length are passed by hand because std::span has no constructor from an
    // initializer_list in C++20. The explicit span type also selects the other overload, so this
    // doesn't call itself.
    return list(std::span<const std::string_view>(names.begin(), names.size()));
  }
  static json::Array list(std::span<const std::string_view> names) {
    json::Array a;
    for (std::string_view n : names) a.emplace_back(n);
    return a;
  }
  // Common path of the setters. Calling the same setter twice keeps the later value, and the order
  // of calls has no effect on what the schema means.
  Prop& set(std::string_view key, json::Value v) {
    o_.insert_or_assign(std::string(key), std::move(v));
    return *this;
  }
  json::Object o_;
};

// Builds the array form of "type", where a value is valid if it matches one of the names. It is
// used for arguments that take a number or a hex string, and for those where null has a meaning of
// its own.
json::Value types(std::initializer_list<std::string_view> names) {
  json::Array a;
  for (std::string_view n : names) a.emplace_back(n);
  return a;
}

// Turns a braced list of name and schema pairs into a properties object. If a name occurs twice,
// the later schema replaces the earlier one without any notice.
json::Object props(std::initializer_list<std::pair<std::string_view, json::Value>> members) {
  json::Object o;
  // Elements of an initializer_list are const, so the values are copied here; a std::move would
  // still copy.
  for (const auto& [k, v] : members) o.insert_or_assign(std::string(k), v);
  return o;
}

// Ids come in separate runs with a gap from 524 to 1327, which a single minimum and maximum can't
// express. The ranges are therefore given as text, and a number such as 600 still fits the schema.
json::Value chunk_property() {
  return Prop("integer").describe(
      "World chunk id: 0–323 overworld, 324–523 interiors, 1328–2499 new areas (a project on a base: the base's own "
      "below its newAreaFirst, the project's from there).");
}

// Shared by the tools that describe the pack to the caller. check_script, edit_script and
// story_uses write the same 0–49 bounds themselves, so a change of the range has to reach those
// too.
json::Value pack_property() {
  return Prop("integer").min(0).max(49).describe(
      "NPC/event pack number n of npc/n (0–49). Each pack holds the actors, scripts, dialogue and triggers of one "
      "place; list_event_packs names them.");
}

// Optional in each tool that uses it; none of them names flags as required. The flags are plain
// integers here, so hex strings such as "0x081", which find_flags takes, don't fit.
json::Value story_flags_property() {
  return Prop("array").items(Prop("integer")).describe(
      "Event flags to treat as set (story state), e.g. [129, 186]. Leave out for the start of the game.");
}

// One end of a link_door pair, closed and with all four members required. A chunk spans 128 walk
// cells of 32 units, 4096 in all, which gives the −2048…2047 in the texts. Those limits are text
// only, while facing has real bounds. By the description, a box at x = 100 with facing 2 (90°, +x)
// puts the Knight at x = 196, three cells away.
json::Value door_end_schema() {
  return Prop("object")
      .additional(false)
      .required({"chunk", "x", "z", "facing"})
      .properties(props({
          {"chunk", chunk_property()},
          {"x", Prop("integer").describe("Door box centre, chunk-local (−2048…2047; 32 units per walk cell).")},
          {"z", Prop("integer").describe("Door box centre, chunk-local (−2048…2047).")},
          {"facing", Prop("integer").min(0).max(7).describe(
                         "Facing on arriving here, in 45° steps (0 = +z, 2 = +x). The Knight lands 96 units from the "
                         "box that way, so face it into the room.")},
      }));
}

// Adds one entry and binds its body through tool_body(name), so the name is both what the client
// calls and the key of the lookup: renaming a tool here means renaming it there. The parameters
// put kind before the description, while McpTool takes it after the schema, so the two orders must
// not be mixed up.
void add(std::vector<McpTool>& list, std::string_view name, std::string_view title, ToolKind kind,
         std::string_view description, json::Value schema) {
  // Name, title and description come from string literals at each call below, so views of them
  // stay valid for the whole run. The schema is moved, as it can be a deep tree.
  list.push_back(McpTool{name, title, description, std::move(schema), kind, tool_body(name)});
}

}  // namespace

// Makes a new list on every call; tool_catalogue is the way to the shared one. The order of the
// add calls is the order a client receives. Several descriptions refer to other tools by name, so
// renaming a tool also means searching these texts.
std::vector<McpTool> build_tool_catalogue() {
  // Made once and copied into both ends of link_door, which keeps "from" and "to" identical.
  const json::Value door_end = door_end_schema();
  std::vector<McpTool> list;
  // Sets the capacity only. The number of entries comes from the add calls, and the vector would
  // still grow beyond kToolCount if there were more.
  list.reserve(kToolCount);
  // Read makes tool_object send readOnlyHint true and leave destructiveHint out. That hint is all
  // the kind does in this code; the text, not the order of the list, is what tells a caller to
  // start here.
  add(list, "get_status", "Status", ToolKind::Read,
      "What Tarnwick has open: the disc, the project (name, folder, changed files, snapshots), the attached emulator, and whether agent edits are allowed. Call this first.",
      empty_input_schema());
  add(list, "list_changes", "List project changes", ToolKind::Read,
      "Every file the open project changes (its staged files): canonical id, how it was made (editor, import, raw-replace), sizes and times.",
      empty_input_schema());
  // Change and not Read, since a snapshot is written to the project. As it discards nothing, the
  // client gets destructiveHint false.
  add(list, "snapshot_project", "Snapshot the project", ToolKind::Change,
      "Freezes the project's current changes as a named snapshot the user can go back to. Take one before a large batch of edits.",
      tool_input_schema(props({
        {"name", Prop("string").describe("Short name, e.g. \"Before hard-mode pass\".")},
      }), {"name"}));
  // Discard gives destructiveHint true, which a client can use to ask the user first. That matters
  // here because the text says the user's own edits to the file go as well. The id is a free
  // string, so a misspelt one still fits the schema.
  add(list, "revert_file", "Revert a file", ToolKind::Discard,
      "Drops every change the project has for one file (npc/7, enemy/17, chunk/78, exe…), so it reads as the disc has it again. This also discards the user's own edits to that file.",
      tool_input_schema(props({
        {"id", Prop("string").describe("Canonical file id from list_changes.")},
      }), {"id"}));
  // The {} at the end is the empty required list: leaving kind out is valid and means no filter.
  add(list, "list_files", "List disc files", ToolKind::Read,
      "The disc's hidden file table (493 entries): canonical id, table index, LBA, sectors, alias and whether the project changes it. World chunks live in one archive and are addressed as chunk/n instead.",
      tool_input_schema(props({
        {"kind", Prop("string").describe("Only ids with this prefix, e.g. \"npc\", \"enemy\", \"toy\", \"ovr\", \"sys\".")},
      }), {}));
  add(list, "list_enemies", "List enemies", ToolKind::Read,
      "All 110 enemy profiles (enemy/2…111) as the project has them: name, level, the battle stats that level gives (HP, ATK, DEF, SPD, EXP and gold ranges) and drop codes. Marks the ones the project changed.",
      tool_input_schema(props({
        {"query", Prop("string").describe("Only names containing this text.")},
      }), {}));
  // The bounds are the n of enemy/n and don't start at zero: 2 to 111 gives 111 − 2 + 1 = 110
  // profiles, the number in the text of list_enemies. edit_enemy repeats them and has to stay in
  // step.
  add(list, "get_enemy", "Get an enemy", ToolKind::Read,
      "One enemy profile: the editable fields as the project has them, the disc's values, which fields differ, the battle stats both give, and the full decoded profile (attacks, AI, affinities, homes).",
      tool_input_schema(props({
        {"index", Prop("integer").min(2).max(111).describe("n of enemy/n.")},
      }), {"index"}));
  // The fields object is open, so its members are listed in the description alone and a misspelt
  // name or a value out of range still fits the schema. By the formulas in the text, level 20
  // without bonuses gives max HP 20²/2 + 16 = 216, ATK 2.1·20 + 7 = 49, DEF 1.8·20 + 10 = 46 and
  // SPD 20.
  add(list, "edit_enemy", "Edit an enemy", ToolKind::Change,
      "Changes fields of one enemy profile and saves it into the project. Battle stats grow with level (max HP ≈ level²/2 + 16, ATK = 2.1·level + 7, DEF = 1.8·level + 10, SPD = level; EXP and gold from the EXP curve); hpBase, atk, def, spd, stat, exp and gold are bonuses added on top. Raise level to toughen an enemy across the board. Give only the fields to change; the rest keep the project's values. Fields equal to the disc everywhere revert the file. The reply has the new battle stats.",
      tool_input_schema(props({
        {"index", Prop("integer").min(2).max(111)},
        {"fields", Prop("object").additional(true).describe("Any of: name (string), level, hpBase, spd, atk, def, stat, gold, exp (signed 16-bit), size, height, depth, width, ai, imm, dropA, dropB (unsigned 16-bit), aff (u32 affinity bits), chanceA, chanceB (0–255).")},
      }), {"index", "fields"}));
  // The allowed table names come from kGameDataTables, so the enum follows that array while the
  // description has to be updated by hand. That query applies to items alone is said in its text;
  // the schema accepts it with any table.
  add(list, "get_game_data", "Get a game table", ToolKind::Read,
      "A decoded table as the project has it: items (215 records and the drop-code remap), toys (Zazizi Ruz roster and abilities), shops (23 lists), encounters (zones and story battles) or growth (party bases, EXP curve).",
      tool_input_schema(props({
        {"table", Prop("string").one_of(kGameDataTables)},
        {"query", Prop("string").describe("items only: names containing this text.")},
      }), {"table"}));
  // Uses kGameRecordTables and not the list of get_game_data: reading takes whole tables such as
  // encounters, editing takes kinds of record such as zone or story. Index has no maximum because
  // the range depends on the table, for example 0–22 for shop but 256–319 for story, so 5 with
  // story fits the schema although the text rules it out. The shape of fields also varies by
  // table, hence the open object.
  add(list, "edit_game_data", "Edit a game table record", ToolKind::Change,
      "Changes one record of a game table and saves it into the project; give only the fields to change (the rest keep the project's values). Tables and their index: item (0–214; name, desc, price, cls, stat, val, stat2, val2, elem), drop (drop code 0–205; item: 0–214 or 500–516 for key items), shop (0–22; items: item ids, 1–16 of them; split: true gives a shop that shares its list its own), toy (roster row 0–71; name, desc, pp, hp, maxHp, category 6/7/8, flags, target), abilities (toy file 0–72; phases: 3 × {name, flag, attr, resist, status, target, min, max, timing, kind, effect}, dims), species (0–127; group, level), zone (0–243; pairs: 5 × [enemyA, enemyB], arena, flags = field BGM, area), story (battle id 256–319; formation: 3 × [enemy, count], arena, flags, area), scripted (0–1; map, arena, species, area), template (0 Knight, 1 Baby; name, hp, pp, maxHp, maxPp, level, spd, atk, def, ppStat, luck, element, affinity, exp). Names and descriptions in the EXE must fit their slot; a string several items share changes for all of them (the reply lists them under also). Zone and story edits are mirrored into both ghost.npc copies; an enemy whose attacks live in another arena module is refused.",
      tool_input_schema(props({
        {"table", Prop("string").one_of(kGameRecordTables)},
        {"index", Prop("integer").min(0)},
        {"fields", Prop("object").additional(true)},
      }), {"table", "index", "fields"}));
  add(list, "list_event_packs", "List event packs", ToolKind::Read,
      "The 50 NPC/event packs (npc/0…49): the place each serves, actors, lines, speakers, chunks, triggers, and whether the project changed it.",
      empty_input_schema());
  // The actor slots reported here are the numbers that get_script, check_script and edit_script
  // take as actor.
  add(list, "get_pack", "Get an event pack", ToolKind::Read,
      "One pack as the project has it: actors (slot, script entry, home chunk, speaker, tags like shop/inn/chest), both trigger tables, program list and the size budget. Use get_dialogue for its text and get_script for an actor's program.",
      tool_input_schema(props({
        {"pack", pack_property()},
      }), {"pack"}));
  // The offsets in its reply are the keys edit_dialogue expects. They are retail offsets, so a
  // line keeps its key even after an edit has moved its text to the end of the pack.
  add(list, "get_dialogue", "Get dialogue", ToolKind::Read,
      "Every line a pack's scripts show, keyed by its retail offset (the text id npc/7@07A8): kind (say, name, objective, choice), speaker, actors, the text in Tarnwick markup as the project has it, and whether the project edited it. Read get_reference text_markup before editing.",
      tool_input_schema(props({
        {"pack", pack_property()},
        {"query", Prop("string").describe("Only lines or speakers containing this text.")},
      }), {"pack"}));
  // Each entry of lines needs both offset and text, so putting a line back takes an explicit null;
  // an entry without text is invalid and not a request to restore. Offsets may be numbers or
  // strings because JSON has no hex literals: 0x07A8 is 7·256 + 10·16 + 8 = 1960. The kind belongs
  // to the tool and not to the call, so a dryRun is still announced as a change.
  add(list, "edit_dialogue", "Edit dialogue", ToolKind::Change,
      "Rewrites lines of one pack and saves it. Lines that outgrow their slot move to the end of the pack and their references are repointed; the reply has the pack's byte budget. Other edited lines keep their text. Set text to null to put a line back to retail. With dryRun nothing is saved.",
      tool_input_schema(props({
        {"pack", pack_property()},
        {"lines", Prop("array").items(Prop("object").properties(props({
            {"offset", Prop(types({"integer", "string"})).describe("The line's retail offset from get_dialogue: 1960, \"0x07A8\" or \"npc/7@07A8\".")},
            {"text", Prop(types({"string", "null"})).describe("New text in markup, keeping the line's {box:n} prefix; null = retail.")},
          })).required({"offset", "text"}))},
        {"dryRun", Prop("boolean").describe("Price the edit without saving.")},
      }), {"pack", "lines"}));
  // Its output can be altered and sent back as dsl to check_script or edit_script, which take the
  // whole program and not a part of it.
  add(list, "get_script", "Get an actor's script", ToolKind::Read,
      "An actor's event program in the script DSL, as the project has it, with the pool text as comments. Read get_reference script_dsl for the language.",
      tool_input_schema(props({
        {"pack", pack_property()},
        {"actor", Prop("integer").min(0).describe("Actor slot (from get_pack).")},
      }), {"pack", "actor"}));
  // Here dsl must be a string, whereas edit_script also takes null, since there is no program to
  // check when the retail one is put back. Read, because nothing is saved.
  add(list, "check_script", "Check a script", ToolKind::Read,
      "Parses and validates a program for an actor without saving: errors and warnings with line numbers, and where the save would land in the pack's budget.",
      tool_input_schema(props({
        {"pack", Prop("integer").min(0).max(49)},
        {"actor", Prop("integer").min(0)},
        {"dsl", Prop("string").describe("The whole program.")},
      }), {"pack", "actor", "dsl"}));
  // dsl is required although it may be null. Leaving it out is invalid, so restoring the retail
  // program can't happen through a forgotten argument.
  add(list, "edit_script", "Edit an actor's script", ToolKind::Change,
      "Assembles a program for an actor and saves the pack. The whole program is replaced; text, placement and trigger edits stay. Fails with the first error while the program doesn't check. dsl null puts the retail program back.",
      tool_input_schema(props({
        {"pack", Prop("integer").min(0).max(49)},
        {"actor", Prop("integer").min(0)},
        {"dsl", Prop(types({"string", "null"})).describe("The whole program, as get_script prints it.")},
      }), {"pack", "actor", "dsl"}));
  // Neither query nor flag is required, so {} is valid too. Both spellings of a flag name the same
  // one: 0x081 is 8·16 + 1 = 129. The range in the text, 0x000–0x1FF, is 0–511 in decimal.
  add(list, "find_flags", "Find event flags", ToolKind::Read,
      "Looks up story flags (0x000–0x1FF): the curated name and meaning, and, for one flag, every place a script or trigger sets, clears or tests it. Search by text (\"ferry\", \"chapter 3\") or give a flag number.",
      tool_input_schema(props({
        {"query", Prop("string").describe("Words in the flag's name, meaning or area.")},
        {"flag", Prop(types({"integer", "string"})).describe("One flag: 129 or \"0x081\".")},
      }), {}));
  // The enum sits on the items of links, so each element is checked and one unknown kind makes the
  // whole call invalid. Leaving place out changes the reply from the pages of one place to a list
  // of places, whose names are what place takes.
  add(list, "get_story", "Get the story graph", ToolKind::Read,
      "The story as the Story screen draws it: every event the player can start is a page (scene, talk, examine, silent, spot or step), and pages join through the flags they set and read. Without place: each place with its page counts. With place: its pages in story order (id, kind, title, chunk, layer, chapter, node and branch counts), the links touching them ({from, to, kind: unlocks · removes · changes · cues · clears, flag, flagName}) and the pages at their far ends. Examine spots are left out unless spots; links narrows the link kinds.",
      tool_input_schema(props({
        {"place", Prop("string").describe("A place from the list without one, e.g. \"Doze\".")},
        {"spots", Prop("boolean").describe("Include examine spots (beds, jars, tables: mostly one line; default false).")},
        {"links", Prop("array").items(Prop("string").one_of({"unlocks", "removes", "changes", "cues", "clears"})).describe("Only these link kinds (default all). changes and clears are most of a place's links; [\"unlocks\", \"cues\", \"removes\"] is the story's order.")},
      }), {}));
  // The id is a string because it isn't a number even when it looks like one: as JSON numbers 6.1
  // and 6.10 would be equal, though they name actor records 1 and 10 of pack 6. The "6.t1234" form
  // couldn't be a number at all.
  add(list, "get_page", "Get a story page", ToolKind::Read,
      "One story page: how it starts (walk-in point, talk ladder or step record), its flow as nested nodes (say with lines and their offsets, flag set/clear, branch with then/else lanes, warp, battle, give, chest, shop, staging…) at hex addresses with flag and item names, and the pages it links with (in: what unlocks or changes it; out: what it unlocks or changes).",
      tool_input_schema(props({
        {"id", Prop("string").describe("Page id from get_story: \"6.11\" (pack.actor record) or \"6.t1234\" (a step record).")},
      }), {"id"}));
  // What id means depends on kind, and the ranges share one number space: item 1005 is Zazizi Ruz
  // 5, and battle 256 (0x100) is the first story battle while 255 is still a zone. 0x10C4 is 4096
  // + 12·16 + 4 = 4292. A text lookup also needs pack, because an offset is only unique within
  // one; required can't depend on kind, so the description says it.
  add(list, "story_uses", "Find story uses", ToolKind::Read,
      "Every story node that touches one thing: a dialogue line, a flag, an item (Zazizi Ruz n is 1000 + n), a chunk (warps and inns), a battle (zone < 0x100, story ≥ 0x100), a shop or a sound request (sfx, bgm). Each use is {page, at, title, place, kind, node}.",
      tool_input_schema(props({
        {"kind", Prop("string").one_of({"text", "flag", "item", "chunk", "battle", "shop", "sfx", "bgm"})},
        {"id", Prop(types({"integer", "string"})).describe("The line's offset, flag, item, chunk, battle, shop or sound number: 4292 or \"0x10C4\".")},
        {"pack", Prop("integer").min(0).max(49).describe("text: the line's pack (required). flag: for a scratch flag (0x000–0x03F), only that pack's place; without it every place.")},
      }), {"kind", "id"}));
  // The three filters are optional. Here pack is a bare integer without the 0–49 bounds, as it
  // only narrows the result.
  add(list, "list_areas", "List world areas", ToolKind::Read,
      "The places of the world: each event pack with its place name and the chunks it serves (for a story state), plus the project's new areas. Chunks no pack serves are plain overworld terrain.",
      tool_input_schema(props({
        {"query", Prop("string").describe("Only chunks whose place contains this text.")},
        {"pack", Prop("integer").describe("Only chunks this pack serves.")},
        {"flags", story_flags_property()},
      }), {}));
  add(list, "get_area", "Get a world area", ToolKind::Read,
      "One chunk: its actors (names, talk scripts, placement), the triggers that fire there (doors with destinations, talk and flag records), room for added actors and the actors that can be copied.",
      tool_input_schema(props({
        {"chunk", chunk_property()},
        {"flags", story_flags_property()},
      }), {"chunk"}));
  // Here from is a chunk id, while in add_actor the same name is an actor slot. Leaving it out
  // asks for blank ground, so the property must stay optional.
  add(list, "new_area", "Make a new area", ToolKind::Change,
      "Adds a new chunk past the end of the disc (id 1328+, or the base's newAreaFirst+ on a base): a copy of an existing chunk, or flat walled ground. Link it with link_door to reach it.",
      tool_input_schema(props({
        {"from", Prop("integer").describe("Chunk to copy; leave out for blank ground.")},
      }), {}));
  // Both ends are required in full, since the tool makes a door at each. The arrival point is
  // worked out from the box and facing of the end concerned, so a wrong facing can put the Knight
  // inside a wall even when the box itself is well placed.
  add(list, "link_door", "Link two places with doors", ToolKind::Change,
      "Adds a door at each end: stepping into the box at `from` takes the Knight to `to` and back. Both arrival points must be walkable ground.",
      tool_input_schema(props({
        {"from", door_end},
        {"to", door_end},
        {"flags", story_flags_property()},
      }), {"from", "to"}));
  // The index counts the records the project added to that pack, not every trigger in it, so it
  // has to be taken from get_area. The properties have no descriptions of their own; the tool's
  // text explains them.
  add(list, "remove_door", "Remove an added door", ToolKind::Discard,
      "Removes a door the project added (index among that pack's added records, as get_area lists them) and, with partner, the door leading back.",
      tool_input_schema(props({
        {"pack", Prop("integer")},
        {"index", Prop("integer")},
        {"partner", Prop("boolean")},
      }), {"pack", "index"}));
  // Cells convert to chunk-local centres: col 0 is 0·32 − 2048 + 16 = −2032 and col 127 is 2032.
  // Directions have three scales in this list: dir counts 4096 to a full turn, so 1024 is a
  // quarter; a door's facing counts 45° steps, each worth 512 of these units; and rot in
  // place_design counts quarter turns.
  add(list, "add_actor", "Add an actor", ToolKind::Change,
      "Places a copy of an existing actor (its talk script, model and type) on a chunk at a walk cell. get_area lists the actors that can be copied and the room left.",
      tool_input_schema(props({
        {"chunk", chunk_property()},
        {"from", Prop("integer").describe("Actor slot to copy (get_area copyable).")},
        {"col", Prop("integer").min(0).max(127).describe("Walk cell column (x = col·32 − 2048 + 16).")},
        {"row", Prop("integer").min(0).max(127).describe("Walk cell row (z = row·32 − 2048 + 16).")},
        {"dir", Prop("integer").min(0).max(4095).describe("Facing, 4096 = full turn.")},
        {"flags", story_flags_property()},
        {"character", Prop("integer").min(0).describe("Look like this character the pack brought in from another pack (its model, poses, shadow and kind) instead of the copied actor's.")},
      }), {"chunk", "from", "col", "row"}));
  // Slots close up after a removal. To take out slots 12 and 14, remove 14 first; after removing
  // 12, the actor from 14 would be found in 13.
  add(list, "remove_actor", "Remove an added actor", ToolKind::Discard,
      "Removes an actor the project added. Later added actors move down a slot.",
      tool_input_schema(props({
        {"pack", Prop("integer")},
        {"slot", Prop("integer")},
      }), {"pack", "slot"}));
  // Its bgm and cue values are the pair that remove_music needs to name a song.
  add(list, "list_music", "List streamed music", ToolKind::Read,
      "The songs the project streams from audio files (bgm, cue, file new/N, title, length, loop), and whether its base has the music player (a Brimvale base: brimvale-blank 1.1 or later).",
      empty_input_schema());
  // Music file 57 lies inside the 0–60 bounds and is ruled out by the text alone, as a minimum and
  // maximum can't leave a hole. For loopFrom, absent and null differ: absent means 0, so the whole
  // song loops, and null means it plays once. It is a "number", so a loop point such as 12.5
  // seconds fits.
  add(list, "stream_music", "Stream an audio file as a song", ToolKind::Change,
      "Makes an audio file on this computer (MP3, OGG, FLAC, WAV, AIFF or M4A) play as song `cue` of music file bgm/<bgm>, wherever the game plays that song (areas, battles, scenes): encoded to SPU-ADPCM, stored as a spare file and streamed from the disc. Area and battle music are bgm/1–56 and 58–60 (cue 1 is their song); bgm/0 holds the overworld theme (cue 1) and other common songs. A zone's field BGM byte (get_game_data encounters) and a battle area say which bgm plays where. dryRun reports without saving.",
      tool_input_schema(props({
        {"bgm", Prop("integer").min(0).max(60).describe("Music file bgm/n (not 57, the flight's).")},
        {"cue", Prop("integer").min(1).max(50).describe("The song's cue (1 for an area's or a battle's music).")},
        {"path", Prop("string").describe("Absolute path of the audio file.")},
        {"rate", Prop("integer").min(8000).max(44100).describe("Hz it plays at (default 22050; 32000 sounds better and costs more disc and buffer).")},
        {"stereo", Prop("boolean").describe("Default true; mono halves the size and doubles the buffer.")},
        {"loopFrom", Prop(types({"number", "null"})).describe("Seconds the song loops back to at its end (default 0: the whole song loops). null plays it once.")},
        {"volume", Prop("number").min(0).max(1).describe("Voice volume (default 0.8).")},
        {"dryRun", Prop("boolean")},
      }), {"bgm", "cue", "path"}));
  // Discard, because the stored stream goes. The original sequence comes back by itself, so there
  // is no argument for what to put in its place.
  add(list, "remove_music", "Take a streamed song out", ToolKind::Discard,
      "Takes a song's stream out, so the cue plays its original sequence again.",
      tool_input_schema(props({
        {"bgm", Prop("integer")},
        {"cue", Prop("integer")},
      }), {"bgm", "cue"}));
  // Comes before add_sound in use: it gives the bank ids that bank takes and the free room that
  // decides whether a sound fits.
  add(list, "list_sounds", "List sound banks and added sounds", ToolKind::Read,
      "The sound effects the project added (bank, cue, the script line that plays it, name, length, where it plays) and every bank that can take one, with its free room in bytes. SPU RAM is full on retail: an area's music bank (bgm/n) plays where that music plays, the common bank (bgm/0) everywhere, and a streamed song's bank (stream_music) has the most room.",
      empty_input_schema());
  // The bank is a string because banks belong to several families (bgm, sys, npcsnd), and a number
  // alone wouldn't tell them apart. The lower limit of rate is 4000 here against 8000 in
  // stream_music. To stop a looping sound, the high bit is set on its id: for 0x022E that is
  // 0x8000 | 0x022E = 0x822E.
  add(list, "add_sound", "Add a sound effect", ToolKind::Change,
      "Adds an audio file on this computer (MP3, OGG, FLAC, WAV, AIFF or M4A) to a sound bank as a new sound effect: a sample and a cue. It returns `script`, the line an event script plays it with (`sfx 0x022E`: edit_script, Tier-2 op 0x12), and where it plays. Works on retail and on bases. dryRun reports without saving.",
      tool_input_schema(props({
        {"bank", Prop("string").describe("bgm/n (an area's music bank: plays where that music plays), bgm/0 (common), bgm/47 (scenes), sys/0 (system, nearly full), sys/8 (field) or npcsnd/n. list_sounds gives each one's room.")},
        {"path", Prop("string").describe("Absolute path of the audio file.")},
        {"name", Prop("string").describe("A name for it (the file's name by default).")},
        {"rate", Prop("integer").min(4000).max(44100).describe("Hz it plays at (default 22050; 11025 halves its size).")},
        {"volume", Prop("number").min(0).max(1).describe("Default 0.5, about the game's own effects.")},
        {"loop", Prop("boolean").describe("Loop until stopped (sfx 0x8000 | id stops it): ambience.")},
        {"dryRun", Prop("boolean")},
      }), {"bank", "path"}));
  // The cue is counted within its bank, so both are required. The bank is the same kind of string
  // that add_sound takes.
  add(list, "remove_sound", "Remove an added sound", ToolKind::Discard,
      "Takes a sound effect the project added back out of its bank.",
      tool_input_schema(props({
        {"bank", Prop("string")},
        {"cue", Prop("integer")},
      }), {"bank", "cue"}));
  // Both arguments have defaults that depend on the project or the disc, so they are described in
  // words and not as fixed values. Because bps has such a default, leaving it out is not the same
  // as sending false.
  add(list, "build_image", "Build a patched disc", ToolKind::Change,
      "Writes a patched .bin/.cue and a .bps patch of the project into its builds folder (2–5 s), then verifies it. Returns the build record with output paths, or why it failed.",
      tool_input_schema(props({
        {"name", Prop("string").describe("File name stem; default: the project's name.")},
        {"bps", Prop("boolean").describe("Also write a .bps patch (default: when the disc is the verified Redump dump, which a BPS needs as its source).")},
      }), {}));
  // The build numbers it reports are what emulator_launch and play_start take as build.
  add(list, "list_builds", "List builds", ToolKind::Read,
      "The project's builds, newest first: status, outputs and whether the files are still there.",
      empty_input_schema());
  // Port is required, so 8080 has to be sent even when Redux listens on its default. From here on,
  // the emulator_ tools act on PCSX-Redux and the play_ tools on Tarnwick's own emulator.
  add(list, "emulator_connect", "Attach the emulator", ToolKind::Emulator,
      "Attaches a PCSX-Redux started with its web server (-webserver -webserver-port N) so changes can be pushed and seen in game.",
      tool_input_schema(props({
        {"port", Prop("integer").describe("Redux web server port (8080 by default).")},
      }), {"port"}));
  // Emulator gives the same hints as Change, readOnlyHint false and destructiveHint false; the two
  // differ only for code that reads the kind itself. An absent bootState means true on a base that
  // ships a state, so skipping it takes an explicit false.
  add(list, "emulator_launch", "Launch the emulator", ToolKind::Emulator,
      "Starts PCSX-Redux (the paths in Tarnwick's Settings → Emulator) on the base's image or a build, in Tarnwick's private profile (never the user's Redux settings or memory cards), and attaches it. On a base that ships a boot save state it then loads it, so the game is in free roam at the base's starting spot about a second after Redux answers. Stops a Redux Tarnwick launched before.",
      tool_input_schema(props({
        {"build", Prop("integer").describe("Build number to run (list_builds). Default: the base's image on a project built on a base, else the newest build with an image.")},
        {"bootState", Prop("boolean").describe("Load the base's boot save state once Redux runs (default true when the base ships one). It fits the base's image and builds that kept the base's EXE; otherwise the reply's stateError says why and the game boots from the start.")},
        {"headless", Prop("boolean").describe("No Redux window (default false: the user can watch and play).")},
      }), {}));
  // Force defaults to false, so the check of the running EXE is only skipped on an explicit
  // request.
  add(list, "emulator_load_base_state", "Start from the base's save state", ToolKind::Emulator,
      "Loads the base's boot save state into the attached Redux: free roam at the base's starting spot, past the opening, in under a second. Refuses when Redux runs an image whose EXE isn't the base's (retail, another base), unless force.",
      tool_input_schema(props({
        {"force", Prop("boolean").describe("Load it whatever image Redux runs (default false).")},
      }), {}));
  add(list, "emulator_stop", "Stop the emulator", ToolKind::Emulator,
      "Quits the PCSX-Redux Tarnwick launched. A Redux the user started themselves keeps running.",
      empty_input_schema());
  // Change and not Emulator, although it works on a running game, because it writes files into the
  // image. Both arguments are optional: without ids every changed file is meant, and reload
  // defaults to true, so {} pushes everything and re-enters the chunk.
  add(list, "emulator_push", "Push changes to the emulator", ToolKind::Change,
      "Writes the project's version of files into the image the attached Redux runs and, with reload, makes the game re-enter the current chunk so it reads them. Files that grew past their extent, new areas and the EXE need a built image instead; the reply lists them.",
      tool_input_schema(props({
        {"ids", Prop("array").items(Prop("string")).describe("File ids; default every changed file.")},
        {"reload", Prop("boolean").describe("Re-enter the current chunk (default true).")},
      }), {}));
  // x and z belong together, but required lists fixed names only, so the rule that each needs the
  // other is in their descriptions. Without both, the Knight keeps his present x and z.
  add(list, "emulator_warp", "Warp in the emulator", ToolKind::Emulator,
      "Sends the running game to a chunk and waits for it to arrive. Only works while the game is on a field map. With x and z the Knight lands on the nearest spot he can stand on there (on the current chunk, without a warp); otherwise he keeps his x/z.",
      tool_input_schema(props({
        {"chunk", chunk_property()},
        {"x", Prop("integer").describe("Chunk-local x to land on (-2048..2047); needs z.")},
        {"z", Prop("integer").describe("Chunk-local z to land on (-2048..2047); needs x.")},
      }), {"chunk"}));
  // Read, since it only looks at the running game. It shows the attached Redux; play_screenshot is
  // its counterpart for the built-in emulator.
  add(list, "emulator_screenshot", "Emulator screenshot", ToolKind::Read,
      "The attached emulator's current frame as an image, to see a change in game.",
      empty_input_schema());
  // Village defaults to true, so a start from power-on takes an explicit false. The choice of
  // build also limits later steps: by the texts, play_sync works on the project laid over the disc
  // and not on a build run as built.
  add(list, "play_start", "Play in Tarnwick", ToolKind::Emulator,
      "Starts Tarnwick's own emulator (the Play screen; no PCSX-Redux or BIOS needed) on the project as it is now, or with build on that build's image as built. With village (default true) the game starts in free roam in Doze (chunk 78): from the saved village snapshot, else by playing the opening on a fixed tape (about 20 s, once). Restarts it when another image runs. The user sees it on the Play screen and in the Game camera panes.",
      tool_input_schema(props({
        {"build", Prop("integer").describe("Build number to run as built (list_builds). Default: the project, laid over the disc, so play_sync can bring changes in.")},
        {"village", Prop("boolean").describe("Start in free roam in Doze (default true); false boots from power-on (the FMV, the title).")},
      }), {}));
  add(list, "play_status", "Tarnwick emulator status", ToolKind::Read,
      "Whether Tarnwick's own emulator runs, what it runs (the project or a build), the chunk the game is on, the Knight's x/height/z, the frame and speed.",
      empty_input_schema());
  // Emulator, where emulator_push is a Change. Here there is no list of ids: the whole project is
  // laid over the disc, and reload only decides whether the game reads it at once.
  add(list, "play_sync", "Sync the project into the game", ToolKind::Emulator,
      "Lays the project's current build over the disc Tarnwick's emulator runs and, with reload, makes the game re-enter its chunk so it reads the changes now (about 3 s). Changes to the EXE or files that moved need play_start again; the reply lists them. Not for a build run as built.",
      tool_input_schema(props({
        {"reload", Prop("boolean").describe("Re-enter the current chunk (default true).")},
      }), {}));
  // Has the same arguments and wording as emulator_warp, for the other emulator. A change to one
  // schema usually belongs in both.
  add(list, "play_warp", "Warp in Tarnwick's emulator", ToolKind::Emulator,
      "Sends the game Tarnwick's emulator runs to a chunk and waits for it to arrive (field maps only). With x and z the Knight lands on the nearest spot he can stand on there.",
      tool_input_schema(props({
        {"chunk", chunk_property()},
        {"x", Prop("integer").describe("Chunk-local x to land on (-2048..2047); needs z.")},
        {"z", Prop("integer").describe("Chunk-local z to land on (-2048..2047); needs x.")},
      }), {"chunk"}));
  // The enum is on the array's items, so every button name is checked, in lower case. Frames run
  // at 60 a second: the default 6 is 0.1 s and the limit of 600 is 10 s. That limit is in the text
  // and not in the schema.
  add(list, "play_press", "Press pad buttons", ToolKind::Emulator,
      "Holds PS1 pad buttons in Tarnwick's emulator for a number of frames (60 a second), then lets go: walk (up/down/left/right for 30–60 frames), talk or confirm (cross, 6 frames), cancel (circle), the menu (triangle). Returns once they are released; take play_screenshot to see the result.",
      tool_input_schema(props({
        {"buttons", Prop("array").items(Prop("string").one_of({"up", "down", "left", "right", "cross", "circle", "square", "triangle", "l1", "r1", "l2", "r2", "start", "select"}))},
        {"frames", Prop("integer").describe("How long to hold them, 1–600 frames (default 6).")},
      }), {"buttons"}));
  add(list, "play_screenshot", "Tarnwick emulator screenshot", ToolKind::Read,
      "The picture Tarnwick's emulator shows now (640×480), to see a change in game.",
      empty_input_schema());
  add(list, "play_stop", "Stop Tarnwick's emulator", ToolKind::Emulator,
      "Stops Tarnwick's own emulator (the memory card is saved).",
      empty_input_schema());
  // Supplies the ids for the design tools below. Saved designs and presets are separate kinds of
  // id, which is why get_design has an argument for each.
  add(list, "list_designs", "List house designs", ToolKind::Read,
      "The project's house designs (screen 23, the House workbench): id, name, size and where each is placed; the presets to start a new one from; and the styles with each colour slot's retail keys. Read get_reference house_design before writing a design.",
      empty_input_schema());
  // Either id or preset is meant to be given. A plain required list can't express a choice of two,
  // so neither is marked and the texts explain it.
  add(list, "get_design", "Get a house design", ToolKind::Read,
      "One design as JSON, a saved one (id) or a preset to start from (preset), with its problems and what it costs to build.",
      tool_input_schema(props({
        {"id", Prop("string").describe("A saved design's id (list_designs).")},
        {"preset", Prop("string").describe("A preset's id (list_designs).")},
      }), {}));
  // The design is declared as an object with no member schema, so any object fits; its format is
  // described by the house_design topic of get_reference. The same holds for save_design and
  // walk_design.
  add(list, "check_design", "Check a house design", ToolKind::Read,
      "Checks a design without saving it: its problems (errors block saving, warnings don't) and, when it builds, its polygons, vertices, texture tiles and palettes, and each inside storey's. With camera, also where the field camera loses the Knight, turned 45° as the town camera is (outside and on each inside storey), the cells and what hides him (the Game camera view's hatching).",
      tool_input_schema(props({
        {"design", Prop("object").describe("The design (get_reference house_design).")},
        {"camera", Prop("boolean").describe("Also test the field camera's sight of the Knight.")},
      }), {"design"}));
  // Whether id is present decides between replacing and creating. Leaving it out by mistake gives
  // a second design and not an error, so it can't be marked as required.
  add(list, "save_design", "Save a house design", ToolKind::Change,
      "Saves a design to the project's library (My houses in the World editor's Library), its library item built from the disc's textures. With id it replaces that design and rebuilds every place it stands; without, it is saved as a new design. Refused while the design has errors (check_design).",
      tool_input_schema(props({
        {"id", Prop("string").describe("A saved design to replace; leave out for a new one.")},
        {"design", Prop("object").describe("The design (get_reference house_design).")},
      }), {"design"}));
  // Col and row are optional here, unlike in add_actor, because leaving them out means the middle
  // of the chunk. Rot counts quarter turns, so 3 is 270° anticlockwise.
  add(list, "place_design", "Place a house", ToolKind::Change,
      "Stands a saved design in a chunk, as the World editor's Library does: its footprint's corner at walk cell (col, row), 0–127, 32 units a cell (the chunk's middle when left out), turned rot quarter turns. Tried on a copy of the chunk first, and refused with the reason when it can't take it. A design with an inside gets its new areas and doors.",
      tool_input_schema(props({
        {"id", Prop("string").describe("A saved design's id.")},
        {"chunk", chunk_property()},
        {"col", Prop("integer").min(0).max(127)},
        {"row", Prop("integer").min(0).max(127)},
        {"rot", Prop("integer").min(0).max(3).describe("Quarter turns anticlockwise.")},
      }), {"id", "chunk"}));
  // Covers three uses with optional arguments: a saved design by id, one given as JSON, or leave
  // to end the walk. Emulator and not Change, since by its text nothing is saved to the project.
  add(list, "walk_design", "Walk a house in the game", ToolKind::Emulator,
      "Walk it: lays a design (a saved one, or given as JSON) over the project in the built-in emulator, on a scratch new area with its inside in the next ones, and puts the Knight at its front door. Nothing is saved to the project. Starts the game on the project first when it isn't running it; play_screenshot then shows it, and play_press walks him in. leave takes him back where he was and drops the house.",
      tool_input_schema(props({
        {"id", Prop("string").describe("A saved design's id.")},
        {"design", Prop("object").describe("A design as JSON, instead of id.")},
        {"leave", Prop("boolean").describe("End the walk instead.")},
      }), {}));
  // One flat set of arguments serves all screens, and the prefix in each description tells which
  // screen reads it; the schema accepts any mix. Flag has two uses, on the flag screen and on the
  // story map. At takes a string besides a number for the hex form and for "trigger": 0x1B12 is
  // 4096 + 11·256 + 18 = 6930.
  add(list, "show_in_app", "Show in Tarnwick", ToolKind::Read,
      "Brings a screen up in Tarnwick so the user sees what you looked at or changed: an enemy, a pack's dialogue or scripts, a chunk in the world viewer or editor, a flag, a story page (with a node selected) or a place's story map, the changes list, Build & test, the Play screen or a house design in the House workbench.",
      tool_input_schema(props({
        {"screen", Prop("string").one_of({"overview", "files", "enemy", "dialogue", "script", "world", "world_editor", "flag", "story", "changes", "build", "play", "houses"})},
        {"id", Prop("string").describe("files: canonical id. houses: a design's id (list_designs).")},
        {"index", Prop("integer").describe("enemy: n of enemy/n.")},
        {"pack", Prop("integer").describe("dialogue, script: pack number.")},
        {"offset", Prop(types({"integer", "string"})).describe("dialogue: line offset to select.")},
        {"actor", Prop("integer").describe("script: actor slot.")},
        {"chunk", Prop("integer").describe("world, world_editor: chunk id.")},
        {"flag", Prop(types({"integer", "string"})).describe("flag: flag number. story with place: the state to select on the map.")},
        {"page", Prop("string").describe("story: page id (get_story), e.g. \"6.11\".")},
        {"at", Prop(types({"integer", "string"})).describe("story: the node to select, by its address from get_page (6930 or \"0x1B12\"), or \"trigger\".")},
        {"place", Prop("string").describe("story without page: the place whose story map to open, e.g. \"Doze\".")},
      }), {"screen"}));
  // The topic names are quoted in other descriptions, for example text_markup in get_dialogue,
  // script_dsl in get_script and house_design in list_designs. Renaming one here would leave those
  // texts pointing at a topic the enum refuses.
  add(list, "get_reference", "Reference", ToolKind::Read,
      "How Tarnwick writes things: text_markup (dialogue control codes), script_dsl (the event script language and its opcodes), ids (file ids, chunks, coordinates, flags) or house_design (the House workbench's design format).",
      tool_input_schema(props({
        {"topic", Prop("string").one_of({"text_markup", "script_dsl", "ids", "house_design"})},
      }), {"topic"}));
  return list;
}

// The span looks into a function-local static, so it and the pointers from find_tool stay valid
// until the program shuts down.
std::span<const McpTool> tool_catalogue() {
  // Initialised on the first call. C++ guarantees this happens once even when several threads
  // arrive together, and the list is const afterwards, so reading it needs no lock.
  static const std::vector<McpTool> list = build_tool_catalogue();
  return list;
}

// Compares the whole name exactly, with case, in list order; if a name were added twice, the first
// entry would win. Returns null for an unknown name, which the caller has to test before using the
// tool. The pointer refers to the shared list and must not be deleted.
const McpTool* find_tool(std::string_view name) {
  for (const McpTool& t : tool_catalogue()) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

// Writes one entry as the tool object of the MCP tools list. The body isn't part of it, and the
// kind appears only as hints: edit_enemy (Change) gets readOnlyHint false and destructiveHint
// false, while revert_file (Discard) gets false and true.
json::Value tool_object(const McpTool& tool) {
  json::Object annotations;
  annotations.insert_or_assign("title", tool.title);
  annotations.insert_or_assign("readOnlyHint", tool.kind == ToolKind::Read);
  // MCP gives this hint a meaning only for tools that aren't read-only, and assumes true when it
  // is missing. It is therefore left out for Read but written as false for Change and Emulator,
  // which would otherwise count as destructive.
  if (tool.kind != ToolKind::Read) annotations.insert_or_assign("destructiveHint", tool.kind == ToolKind::Discard);
  // Also true by default in MCP, so it has to be sent to say false.
  annotations.insert_or_assign("openWorldHint", false);
  json::Object o;
  o.insert_or_assign("name", tool.name);
  // The title is sent here as well as in the annotations, so a client that looks in just one of
  // the two places finds it.
  o.insert_or_assign("title", tool.title);
  o.insert_or_assign("description", tool.description);
  // A copy, because the tool is const and its schema has to remain for the next listing.
  o.insert_or_assign("inputSchema", tool.input_schema);
  o.insert_or_assign("annotations", std::move(annotations));
  return o;
}

// Builds the JSON afresh on each call from the shared list. It returns the bare array, so the
// caller has to put it under the member its reply needs.
json::Value list_tools() {
  json::Array tools;
  tools.reserve(kToolCount);
  for (const McpTool& t : tool_catalogue()) tools.push_back(tool_object(t));
  return tools;
}

}  // namespace tw::editor::mcp
