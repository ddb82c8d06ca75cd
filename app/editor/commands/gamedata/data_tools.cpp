/*
 * Answers an agent's calls on enemy profiles and game tables: every tool body parses its JSON
 * arguments, takes the open files and the game data cache from the app's states, and returns a
 * JSON reply or a CommandError. The edits take the edit lock before they read, lay the given
 * fields over that read as JSON, turn the result back into a typed record and pass it on with the
 * untouched read, all under the same lock. Battle stats are worked out from the editable fields
 * whenever a reply is built. Failures to read the tables go through one wrapper that rewords them
 * for the table asked for.
 */
#include "editor/commands/gamedata/data_tools.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "editor/commands/gamedata/gamedata.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/mcp/replies.hpp"
#include "editor/mcp/tool_args.hpp"
#include "editor/mcp/tool_bodies.hpp"
#include "tw-core/edit/tables/tables.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::commands {

namespace {

namespace json = core::json;
namespace gd = core::gamedata;
namespace ce = core::edit;
using core::CommandError;
using core::CommandResult;

// Holds references only, so it must not outlive the app whose states it was taken from.
struct DataToolState {
  state::AppState& files;
  GameDataCache& cache;
};

// Both states must already be in app.states, since what find returns is dereferenced directly.
DataToolState data_tool_state(dispatch::App& app) {
  return {*app.states.find<state::AppState>(), *app.states.find<GameDataCache>()};
}

// The same id, enemy/7 for index 7, is used to look the file up in the overlay and to name it in
// replies.
std::string enemy_file_id(std::uint16_t index) { return fmt::format("enemy/{}", index); }

// A record as the JSON object the agent edits (every record here writes as an object).
json::Object data_tool_object(json::Value value) {
  // Taken by value so that the object can be moved out. A value that is not an object becomes an
  // empty object instead of an error.
  json::Object* o = value.as_object();
  return o != nullptr ? std::move(*o) : json::Object{};
}

// `given` put into `current`, read back as T (BAD_ARGUMENTS for an unknown
// key or a value the record's reader refuses).
template <class T>
CommandResult<std::pair<T, json::Object>> merged_record(const json::Value& arguments, const json::Object& current,
                                                        const json::Object& given) {
  auto merged = mcp::apply_given_fields(current, given);
  if (!merged) return std::unexpected(std::move(merged.error()));
  // Reads a copy, because the merged JSON itself is moved into the result further down.
  auto typed = json::from_value<T>(json::Value(*merged));
  if (!typed) return std::unexpected(mcp::arguments_refusal(arguments, typed.error(), "fields"));
  return std::pair<T, json::Object>(std::move(*typed), std::move(*merged));
}

json::Value battle_json(const ce::EnemyFields& fields) { return json::to_value(enemy_battle_stats(fields)); }

// A failure to read the game tables, in the words of the table a tool
// wanted (`what`, "enemy table"): a disc whose tables don't read has none.
CommandError tables_failure(CommandError e, std::string_view what) {
  // Only a format failure is reworded. Any other error reaches the agent with its own code and
  // message.
  if (e.code != "DATA_BAD_FORMAT") return e;
  // Only the code is moved out, so the message is still whole when the text is formatted. The code
  // stays the same, so callers can go on matching on it.
  return CommandError{std::move(e.code),
                      fmt::format("This disc has no {}: its game tables don't read ({}).", what, e.message)};
}

template <class T>
CommandResult<T> or_tables_failure(CommandResult<T> r, std::string_view what) {
  if (!r) return std::unexpected(tables_failure(std::move(r.error()), what));
  return r;
}

constexpr std::string_view kEnemyTable = "enemy table";

}  // namespace

const std::vector<std::int64_t>& enemy_exp_curve() {
  // A function's static is initialised once, even when threads arrive together, and lives until
  // the program ends, so the returned reference stays good.
  static const std::vector<std::int64_t> curve = [] {
    std::vector<std::int64_t> c(1000, 0);
    std::int64_t step = 15;
    // Entry 0 stays 0. The steps run 15, 18, 22, 27, so the totals begin 0, 15, 33, 55, 82, and
    // the step that leads to level k can be had again as c[k] - c[k - 1].
    for (std::size_t k = 1; k < c.size(); ++k) {
      c[k] = c[k - 1] + step;
      // The division drops the remainder: 18 / 4 is 4, which makes the next step 22. Once the cap
      // is reached every later level adds 32767, so the totals keep rising in a straight line.
      step = std::min<std::int64_t>(step + step / 4, 32767);
    }
    return c;
  }();
  return curve;
}

// Works in 64-bit integers throughout and divides after multiplying, so fractions are dropped only
// at each division. At level 10 the level adds 21 to atk, 18 to def, 10 to spd and 13 to status,
// before the bonuses and the fixed amounts.
EnemyBattleStats enemy_battle_stats(const ce::EnemyFields& f) {
  const std::int64_t level = std::max<std::int64_t>(f.level, 1);
  std::int64_t hp = f.hp_base + 10;
  // The test for level 2 keeps the divisor at 1 or more. The order of the divisions matters to the
  // rounding: level 10 with hp_base 20 gives 1000 / 9 = 111, then 111 / 2 = 55, so 20 + 16 + 55 =
  // 91. Levels 0 and 1 get hp_base + 10.
  if (f.level >= 2) hp = f.hp_base + 16 + level * level * level / (level - 1) / 2;
  EnemyBattleStats s;
  s.max_hp = std::clamp<std::int64_t>(hp, 1, 32767);
  s.atk = 210 * level / 100 + f.atk + 7;
  s.def = 180 * level / 100 + f.def + 10;
  s.spd = f.spd + level;
  s.status = 130 * level / 100 + f.stat + 8;
  const auto& c = enemy_exp_curve();
  // The step that leads to this level, 82 - 55 = 27 at level 4. Both indices are held to 999, the
  // last entry, so from level 1000 on they meet, the step is 0 and only the profile's own exp
  // counts.
  const std::int64_t step = c[static_cast<std::size_t>(std::min<std::int64_t>(level, 999))] -
                            c[static_cast<std::size_t>(std::min<std::int64_t>(level - 1, 999))];
  const std::int64_t base = step / 6 + f.exp;
  // The highest roll is 7 above the base, and neither end falls below 0. A base of 5 gives [5,
  // 12], -3 gives [0, 4], and -10 gives [0, 0].
  s.exp = {std::max<std::int64_t>(base, 0), std::max<std::int64_t>(base, -7) + 7};
  // Built on the finished exp range, so exp must be set first. With exp [5, 12] and a gold bonus
  // of 4 it gives 5 + 2 + 4 = 11 and 12 + 6 + 4 = 22. A negative bonus can't bring it below 1.
  for (std::size_t i = 0; i < 2; ++i) s.gold[i] = std::max<std::int64_t>(s.exp[i] + s.exp[i] / 2 + f.gold, 1);
  return s;
}

CommandResult<mcp::ToolOutput> list_enemies_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::ListEnemiesArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const DataToolState s = data_tool_state(app);
  auto tables = or_tables_failure(project_game_data(s.files, s.cache), kEnemyTable);
  if (!tables) return std::unexpected(std::move(tables.error()));
  json::Array rows;
  for (const gd::EnemyProfile& p : (*tables)->enemies) {
    // A plain substring match that heeds upper and lower case. An empty query matches every name,
    // the same as giving none.
    if (args->query && p.name.find(*args->query) == std::string::npos) continue;
    json::Object row;
    row.insert_or_assign("index", json::Value(p.id));
    row.insert_or_assign("name", json::Value(p.name));
    row.insert_or_assign("level", json::Value(p.level));
    row.insert_or_assign("battle", battle_json(ce::enemy_fields_from_profile(p)));
    row.insert_or_assign("dropA", json::Value(p.drop_a));
    row.insert_or_assign("chanceA", json::Value(p.chance_a));
    row.insert_or_assign("dropB", json::Value(p.drop_b));
    row.insert_or_assign("chanceB", json::Value(p.chance_b));
    // The key is left out, not set to false, for an enemy without a file in the overlay. It tells
    // that the project holds a file for this enemy, not which fields differ; get_enemy answers
    // that.
    if (s.files.overlay_lookup(enemy_file_id(p.id)) != nullptr) row.insert_or_assign("changed", json::Value(true));
    rows.push_back(json::Value(std::move(row)));
  }
  return mcp::ToolOutput(json::Value(std::move(rows)));
}

CommandResult<mcp::ToolOutput> get_enemy_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::GetEnemyArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const DataToolState s = data_tool_state(app);
  auto detail = or_tables_failure(data_enemy_body(s.files, s.cache, args->index), kEnemyTable);
  if (!detail) return std::unexpected(std::move(detail.error()));
  // A second read, of the disc's own tables, gives the side that the project's profile is compared
  // with.
  auto retail = or_tables_failure(retail_game_data(s.files, s.cache), kEnemyTable);
  if (!retail) return std::unexpected(std::move(retail.error()));
  // Searched by id, so the index an agent gives need not be the profile's position in the list.
  const auto on_disc = std::ranges::find((*retail)->enemies, args->index, &gd::EnemyProfile::id);
  if (on_disc == (*retail)->enemies.end()) return std::unexpected(no_enemy_profile(args->index));
  const ce::EnemyFields mine = ce::enemy_fields_from_profile(detail->profile);
  const ce::EnemyFields theirs = ce::enemy_fields_from_profile(*on_disc);
  json::Object retail_part;
  retail_part.insert_or_assign("fields", json::to_value(theirs));
  retail_part.insert_or_assign("battle", battle_json(theirs));
  json::Object reply;
  reply.insert_or_assign("id", json::Value(enemy_file_id(args->index)));
  reply.insert_or_assign("fields", json::to_value(mine));
  reply.insert_or_assign("battle", battle_json(mine));
  reply.insert_or_assign("retail", json::Value(std::move(retail_part)));
  // Compares the project's fields with the disc's, so it shows everything the project has changed
  // so far, not just the last edit.
  reply.insert_or_assign("edited", json::to_value(ce::changed_enemy_fields(mine, theirs)));
  reply.insert_or_assign("profile", json::to_value(detail->profile));
  return mcp::ToolOutput(json::Value(std::move(reply)));
}

CommandResult<mcp::ToolOutput> edit_enemy_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::EditEnemyArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  // The arguments are checked before the lock is taken, so a malformed call never makes other
  // edits wait.
  auto given = mcp::object_argument(args->fields, "fields");
  if (!given) return std::unexpected(std::move(given.error()));
  const DataToolState s = data_tool_state(app);
  // The project's profile is read and the rewritten file staged under one
  // lock, the read handed in as what the agent read: only the fields it
  // names are written, and a page edit landing meanwhile is read, never
  // written over.
  const state::EditLock edit = s.files.lock_edits();
  auto detail = or_tables_failure(data_enemy_body(s.files, s.cache, args->index), kEnemyTable);
  if (!detail) return std::unexpected(std::move(detail.error()));
  const ce::EnemyFields read = ce::enemy_fields_from_profile(detail->profile);
  // The current fields in JSON form are the base that the given ones are laid over, so a field the
  // agent leaves out keeps the value just read.
  const json::Object current = data_tool_object(json::to_value(read));
  if (auto empty = mcp::empty_fields_refusal(current, *given)) return std::unexpected(std::move(*empty));
  auto merged = merged_record<ce::EnemyFields>(arguments, current, *given);
  if (!merged) return std::unexpected(std::move(merged.error()));
  // Gets both the merged fields and the read they started from, which is how the staging call can
  // tell the agent's changes from values merely carried along.
  auto staged = stage_enemy_edit_locked(s.files, edit, args->index, merged->first, read);
  if (!staged) return std::unexpected(std::move(staged.error()));
  json::Object reply;
  reply.insert_or_assign("id", json::Value(enemy_file_id(args->index)));
  // The reply is built from what the staging call returns, not from the merged fields sent to it.
  reply.insert_or_assign("fields", json::to_value(staged->fields));
  reply.insert_or_assign("battle", battle_json(staged->fields));
  reply.insert_or_assign("edited", json::to_value(staged->edited));
  reply.insert_or_assign("project", mcp::project_summary_json(staged->project));
  return mcp::ToolOutput(json::Value(std::move(reply)));
}

namespace {

json::Value shop_row_json(const gd::ShopList& shop, const gd::ItemTable& items) {
  json::Array entries;
  for (std::uint8_t id : shop.items) {
    json::Object entry;
    entry.insert_or_assign("id", json::Value(id));
    // A shop can list an id past the end of the item table. Such an entry is kept under a made-up
    // name: with 100 items, id 120 shows as "item 120".
    entry.insert_or_assign("name", json::Value(id < items.items.size() ? items.items[id].name
                                                                       : fmt::format("item {}", id)));
    entries.push_back(json::Value(std::move(entry)));
  }
  json::Object row;
  row.insert_or_assign("shop", json::Value(shop.id));
  row.insert_or_assign("items", json::Value(std::move(entries)));
  row.insert_or_assign("sharedWith", json::to_value(shop.shared_with));
  return json::Value(std::move(row));
}

// A table edit's "fields" record, where it has one: the agent gives its
// members (and, without one, the edit's own members but the table and key).
json::Object* agent_fields_of(json::Object& edit) {
  // The result points into `edit`, so writing through it changes the edit itself, and it must not
  // be used once `edit` has been moved from. Null means there is no "fields" member or that it is
  // not an object.
  json::Value* nested = edit.find("fields");
  return nested != nullptr ? nested->as_object() : nullptr;
}

}  // namespace

namespace {

// One whole table of get_game_data, `table` one of mcp::kGameDataTables.
CommandResult<mcp::ToolOutput> read_game_table(const DataToolState& s, const std::string& table,
                                               const std::optional<std::string>& query) {
  if (table == "toys") {
    auto toys = data_toys_body(s.files, s.cache, false);
    if (!toys) return std::unexpected(std::move(toys.error()));
    return mcp::ToolOutput(json::to_value(*toys));
  }
  if (table == "growth") {
    auto growth = data_growth_body(s.files, s.cache, false);
    if (!growth) return std::unexpected(std::move(growth.error()));
    return mcp::ToolOutput(json::to_value(*growth));
  }
  if (table == "encounters") {
    // Encounters are written straight from the project's decoded tables, while the other tables go
    // through a page body of their own.
    auto tables = project_game_data(s.files, s.cache);
    if (!tables) return std::unexpected(std::move(tables.error()));
    return mcp::ToolOutput(json::to_value((*tables)->encounters));
  }
  if (table == "items" || table == "shops") {
    // Shops need the items too, because their lists hold only ids and the names come from the item
    // table.
    auto items = data_items_body(s.files, s.cache, false);
    if (!items) return std::unexpected(std::move(items.error()));
    json::Object reply;
    if (table == "items") {
      // Without a query the whole items body is returned; with one the reply holds only the
      // matching rows under "items". The query narrows this table alone.
      if (!query) return mcp::ToolOutput(json::to_value(*items));
      json::Array found;
      for (const gd::ItemRow& row : items->items) {
        if (row.name.find(*query) != std::string::npos) found.push_back(json::to_value(row));
      }
      reply.insert_or_assign("items", json::Value(std::move(found)));
      return mcp::ToolOutput(json::Value(std::move(reply)));
    }
    auto shops = data_shops_body(s.files, s.cache, false);
    if (!shops) return std::unexpected(std::move(shops.error()));
    json::Array rows;
    for (const gd::ShopList& shop : shops->shops) rows.push_back(shop_row_json(shop, *items));
    reply.insert_or_assign("shops", json::Value(std::move(rows)));
    reply.insert_or_assign("note", json::Value("Shops that share a list (sharedWith) sell the same items."));
    return mcp::ToolOutput(json::Value(std::move(reply)));
  }
  // get_game_data_tool refuses unlisted names first, so this is reached only by a name that is in
  // its list but has no branch above.
  return std::unexpected(mcp::unknown_game_data_table(table));
}

}  // namespace

CommandResult<mcp::ToolOutput> get_game_data_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::GetGameDataArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  const std::string& table = args->table;
  // Checked before the failure text is put together, so a mistyped name is answered as an unknown
  // table and not as one the disc lacks.
  if (std::ranges::find(mcp::kGameDataTables, table) == mcp::kGameDataTables.end()) {
    return std::unexpected(mcp::unknown_game_data_table(table));
  }
  // "This disc has no item table", "… no growth table".
  const std::string what = (table.ends_with('s') ? table.substr(0, table.size() - 1) : table) + " table";
  return or_tables_failure(read_game_table(data_tool_state(app), table, args->query), what);
}

CommandResult<mcp::ToolOutput> edit_game_data_tool(dispatch::App& app, const json::Value& arguments) {
  auto args = mcp::read_arguments<mcp::EditGameDataArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  auto given = mcp::object_argument(args->fields, "fields");
  if (!given) return std::unexpected(std::move(given.error()));
  const DataToolState s = data_tool_state(app);
  // From the read of the record to the staging of the files it changes, the
  // read handed in as what the agent read: only the fields it names are
  // written, and a page edit of the same record is read, never written over.
  // The agents' tool leaves story behaviours to the page.
  const state::EditLock held = s.files.lock_edits();
  if (std::ranges::find(mcp::kGameRecordTables, args->table) == mcp::kGameRecordTables.end()) {
    return std::unexpected(mcp::unknown_game_record_table(args->table));
  }
  auto tables = or_tables_failure(project_game_data(s.files, s.cache), args->table + " table");
  if (!tables) return std::unexpected(std::move(tables.error()));
  // This typed read serves twice: as the base of the merge and, unchanged, as the read handed to
  // data_set_locked.
  auto read = held_table_record(**tables, args->table, args->index);
  if (!read) return std::unexpected(std::move(read.error()));
  json::Object edit_value = data_tool_object(json::to_value(*read));
  json::Object* nested = agent_fields_of(edit_value);
  json::Object current;
  if (nested != nullptr) {
    current = *nested;
  } else {
    for (const auto& [key, value] : edit_value) {
      // The table name and the key say which record this is, so they are kept out of the fields
      // that can be given. They stay in edit_value, and the finished edit still points at the
      // record that was read.
      if (key != "table" && key != table_edit_key(*read)) current.insert_or_assign(key, value);
    }
  }
  if (auto empty = mcp::empty_fields_refusal(current, *given)) return std::unexpected(std::move(*empty));
  auto merged = mcp::apply_given_fields(current, *given);
  if (!merged) return std::unexpected(std::move(merged.error()));
  if (nested != nullptr) {
    *nested = *merged;
  } else {
    // Puts the merged members back over the old ones. The table name and key are not among them
    // and keep their values.
    for (const auto& [key, value] : *merged) edit_value.insert_or_assign(key, value);
  }
  // `nested` points into edit_value, which the next statement moves from, so what the error text
  // needs to know is saved first.
  const bool fields_nested = nested != nullptr;
  auto edit = json::from_value<ce::Edit>(json::Value(std::move(edit_value)));
  // The edit holds the given fields under "fields" as the arguments do, or
  // (a record of no nested fields) at its top level.
  if (!edit) return std::unexpected(mcp::arguments_refusal(arguments, edit.error(), fields_nested ? "" : "fields"));
  // Still under the lock taken at the top, so no other holder of the edit lock can change the
  // record between the read and this write.
  auto set = data_set_locked(s.files, held, s.cache, *edit, *read);
  if (!set) return std::unexpected(std::move(set.error()));

  json::Object reply;
  reply.insert_or_assign("table", json::Value(args->table));
  reply.insert_or_assign("index", json::Value(args->index));
  // The whole merged record, with the fields the agent didn't name, so it sees the full result
  // without another call.
  reply.insert_or_assign("fields", json::Value(std::move(*merged)));
  reply.insert_or_assign("file", json::to_value(set->files));
  reply.insert_or_assign("also", json::to_value(set->also));
  reply.insert_or_assign("notes", json::to_value(set->notes));
  reply.insert_or_assign("project", mcp::project_summary_json(set->project));
  return mcp::ToolOutput(json::Value(std::move(reply)));
}

// Only stores function pointers under the tool names, so nothing is read from the app until a tool
// is called.
void register_data_tools() {
  mcp::set_tool_body("list_enemies", &list_enemies_tool);
  mcp::set_tool_body("get_enemy", &get_enemy_tool);
  mcp::set_tool_body("edit_enemy", &edit_enemy_tool);
  mcp::set_tool_body("get_game_data", &get_game_data_tool);
  mcp::set_tool_body("edit_game_data", &edit_game_data_tool);
}

}  // namespace tw::editor::commands
