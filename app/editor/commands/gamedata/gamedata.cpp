/*
 * Loads the game's data tables for the editor's commands and turns edits of single records into
 * new file bytes for the project. Reads go through a cache with one slot for the disc's own tables
 * and one for the project's, and a project with nothing staged shares the disc's set. A save runs
 * under the edit lock: it finds the record the project holds, merges in the fields the caller
 * changed, lets a writer for that table produce the bytes, and stages the files that differ. Enemy
 * profiles take a path of their own, straight from the enemy file instead of the cached tables.
 * Where both cache slots are locked at once, the project slot is locked first.
 */
#include "editor/commands/gamedata/gamedata.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/common/field_save.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::commands {

namespace {

namespace gd = core::gamedata;
using core::Bytes;
using core::CommandError;
using core::CommandResult;

// The files the loader reads.
bool is_table_file(std::string_view id) {
  // Decides which staging errors stop a load of the project's tables. The first five ids must
  // match exactly, while the enemy and toy files match by prefix: an error on "enemy/12" counts,
  // one on "sys/90" doesn't. A new file read by the loader has to be named here too, or its
  // staging error would be skipped.
  return id == "exe" || id == "ovr/2" || id == "ovr/4" || id == "sys/9" || id == "sys/10" ||
         id.starts_with("enemy/") || id.starts_with("toy/");
}

// `source` says where the files come from and `base` is the disc's executable, in both callers.
// The result is a shared pointer to const tables, so a caller can go on reading its set after the
// cache slot has moved on to another one.
core::CommandResult<SharedGameTables> load_from(const gd::GameDataSource& source, const core::release::BootExe& base) {
  auto tables = gd::load_game_tables(source, base);
  if (!tables) return std::unexpected(game_data_error(std::move(tables.error())));
  return std::make_shared<const gd::GameTables>(std::move(*tables));
}

// The retail slot's lookup and load; the caller holds its lock.
CommandResult<SharedGameTables> retail_locked(GameDataCache::RetailSlot& slot, const core::fs::OpenDisc& disc) {
  // The key ties the tables to the disc they were loaded from, so after another disc is opened the
  // old set fails this test and is loaded anew.
  if (slot.tables && slot.disc == core::fs::disc_key(disc)) return slot.tables;
  // The null third argument leaves staged files out of the view, and the disc's executable serves
  // as both the source's and the base.
  auto tables = load_from(gd::GameDataSource{core::fs::DiscView{disc.image, *disc.table, nullptr}, disc.exe}, disc.exe);
  if (!tables) return tables;
  // The slot changes only after a load that worked. A failed load isn't remembered: the slot keeps
  // its earlier key and tables, and the next call tries again.
  slot.disc = core::fs::disc_key(disc);
  slot.tables = *tables;
  return tables;
}

// The executable the project reads its tables from: the staged one when it
// opens as a PS-X EXE of the disc's release, else the disc's.
std::optional<core::release::BootExe> staged_exe(const core::fs::OpenDisc& disc, const state::Overlay& files) {
  const auto it = files.find("exe");
  // An id that is absent and an id with a null entry both count as not staged.
  if (it == files.end() || !it->second) return std::nullopt;
  auto exe = core::release::parse_boot_exe(disc.exe.lba, *it->second);
  // Bytes that don't parse and an executable of another release get the same answer as no staged
  // file: no error, and the caller uses the disc's executable. EditFiles::exe() follows the same
  // rule, so edits are placed by the executable the tables were loaded with.
  if (!exe || exe->release != disc.exe.release) return std::nullopt;
  return std::move(*exe);
}

// Common body of the read commands: picks the disc's or the project's tables, then lets `member`
// take one part out. The result is a T of its own, and the local shared pointer keeps the tables
// alive while `member` reads them.
template <class T, class F>
CommandResult<T> read_member(state::AppState& app, GameDataCache& cache, bool retail, F member) {
  auto tables = retail ? retail_game_data(app, cache) : project_game_data(app, cache);
  if (!tables) return std::unexpected(std::move(tables.error()));
  return member(**tables);
}

// Searches by the profile's id, so the order of the enemies doesn't matter. The pointer returned
// leads into `tables` and lasts only as long as the caller holds them; null means no profile has
// that id.
const gd::EnemyProfile* find_enemy(const gd::GameTables& tables, std::uint16_t index) {
  const auto it = std::find_if(tables.enemies.begin(), tables.enemies.end(),
                               [&](const gd::EnemyProfile& e) { return e.id == index; });
  return it == tables.enemies.end() ? nullptr : &*it;
}

}  // namespace

CommandError game_data_error(core::EditError error) { return core::to_command_error(std::move(error)); }

// The slot stays locked through the load, so a second caller arriving meanwhile waits and then
// finds the finished tables instead of loading them again. The local disc handle keeps the disc in
// hand for the whole load.
CommandResult<SharedGameTables> retail_game_data(state::AppState& app, GameDataCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto slot = cache.retail.lock();
  return retail_locked(*slot, *disc);
}

// Cached by disc and overlay stamp together. The overlay is fetched once and used throughout, so
// the tables and the stamp stored beside them describe the same staged files even if the project's
// staging moves on during the load.
CommandResult<SharedGameTables> project_game_data(state::AppState& app, GameDataCache& cache) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const std::shared_ptr<const state::OverlaySource> overlay = app.overlay_file_source();

  auto slot = cache.project.lock();
  // The stamps are compared for equality, not for order: a slot filled from any other overlay,
  // earlier or later, is loaded again.
  if (slot->tables && slot->disc == core::fs::disc_key(*disc) && slot->stamp == overlay->stamp) return slot->tables;

  CommandResult<SharedGameTables> tables;
  // Both lists have to be empty. With no files but one error, the shortcut would serve the disc's
  // tables and hide that a staged file couldn't be served.
  if (overlay->files.empty() && overlay->errors.empty()) {
    // Nothing staged: the retail tables, shared (project slot held first).
    auto retail = cache.retail.lock();
    // The retail slot is locked here while the project slot is already held. Code that took the
    // two in the opposite order could deadlock with this; retail_game_data takes only the retail
    // lock. Afterwards both slots point at the same set of tables.
    tables = retail_locked(*retail, *disc);
  } else {
    // A staged table file that can't be served fails the load rather than
    // reading as the disc's.
    for (const auto& [id, error] : overlay->errors) {
      // Errors on ids outside the table files are passed over, since the tables don't depend on
      // them.
      if (is_table_file(id)) return std::unexpected(core::to_command_error(error));
    }
    const std::optional<core::release::BootExe> exe = staged_exe(*disc, overlay->files);
    // The view looks at the staged files through a pointer into `overlay`, which this function
    // holds until the load is done. The source gets the project's executable if there is a usable
    // one, while the load's second argument stays the disc's.
    const gd::GameDataSource source{core::fs::DiscView{disc->image, *disc->table, &overlay->files},
                                    exe ? *exe : disc->exe};
    tables = load_from(source, disc->exe);
  }
  // A failure leaves the slot as it was. Its old stamp or disc key still differs from the current
  // one, so the older tables aren't handed out in place of the error.
  if (!tables) return tables;
  slot->disc = core::fs::disc_key(*disc);
  slot->stamp = overlay->stamp;
  slot->tables = *tables;
  return tables;
}

// Drops the reason for a failure: no open disc and a load error both come back as an empty
// optional. Callers that need to tell them apart have to use project_game_data.
std::optional<gd::EncounterTables> project_encounters(state::AppState& app, GameDataCache& cache) {
  auto tables = project_game_data(app, cache);
  if (!tables) return std::nullopt;
  return (*tables)->encounters;
}

// Takes the edit lock and holds it until the reply is made; the work itself is in
// stage_enemy_edit_locked.
CommandResult<EnemyStageReply> stage_enemy_edit(state::AppState& app, std::uint16_t n,
                                                const core::edit::EnemyFields& fields,
                                                const core::edit::EnemyFields& read, bool undo) {
  // From the read of the project's copy to its staging: no other edit between.
  const state::EditLock edit = app.lock_edits();
  return stage_enemy_edit_locked(app, edit, n, fields, read, undo);
}

// For a caller that already holds the edit lock, which is passed in and handed on to the staging.
// `fields` is what the caller wants, `read` what it had been shown; comparing the two tells which
// fields it changed. Nothing is staged until the last step, so each earlier error leaves the
// project as it was.
CommandResult<EnemyStageReply> stage_enemy_edit_locked(state::AppState& app, const state::EditLock& edit,
                                                       std::uint16_t n, const core::edit::EnemyFields& fields,
                                                       const core::edit::EnemyFields& read, bool undo) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // Checked before the id is built and read, so a number out of range gets the message that names
  // the valid range instead of a file error.
  if (n < gd::kFirstEnemy || n > gd::kLastEnemy) return std::unexpected(no_enemy_profile(n));
  const std::string id = fmt::format("enemy/{}", n);
  // Chosen from the disc's executable and used for both decodes below, so the project's and the
  // disc's texts are read the same way and can be compared.
  const bool wide = gd::wide_text(disc->exe);

  // The project's copy (a staged copy that can't be read is an error, never the disc's).
  auto current = app.read_file_overlay_first(*disc, id);
  if (!current) return std::unexpected(std::move(current.error()));
  auto profile = gd::parse_enemy_file(id, n, *current, wide);
  if (!profile) return std::unexpected(core::to_command_error(std::move(profile.error())));
  // Only the fields the caller changed go in; the others keep what the project holds.
  const FieldMerge<core::edit::EnemyFields> merge =
      merge_fields(core::edit::enemy_fields_from_profile(*profile), read, fields, undo);
  // A refused merge ends the edit as a whole; the fields that would have been accepted aren't
  // staged either.
  if (merge.refused) return std::unexpected(core::to_command_error(*merge.refused));

  // The disc's copy, decoded before anything is staged.
  auto disc_bytes = core::fs::read_disc_file(*disc, id);
  // Read past the overlay, for the reply's list of fields that differ from the disc. Say a field
  // is 40 on the disc and 50 in the project, and the caller read 50 and sends 60: the merged 60 is
  // compared with 40, not with 50. A disc copy that can't be read or decoded fails the edit here,
  // before anything is staged.
  if (!disc_bytes) return std::unexpected(std::move(disc_bytes.error()));
  auto disc_profile = gd::parse_enemy_file(id, n, *disc_bytes, wide);
  if (!disc_profile) return std::unexpected(core::to_command_error(std::move(disc_profile.error())));
  const core::edit::EnemyFields on_disc = core::edit::enemy_fields_from_profile(*disc_profile);
  // Built before the staging, with no project summary yet. The summary is filled in only when a
  // file has been staged.
  EnemyStageReply reply{std::nullopt, core::edit::changed_enemy_fields(merge.merged, on_disc), merge.merged,
                        merge.clashes};
  // With no field to write the call still succeeds: the caller gets the merged values, the
  // differences from the disc and the clashes, but no project summary.
  if (merge.written.empty()) return reply;

  // The writer is given the project's bytes and the profile parsed from them, not the disc's, so
  // the edit builds on what the project already holds.
  auto bytes = core::edit::apply_enemy_fields(*profile, *current, merge.merged);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  auto summary = project::stage_project_file(app, edit, id, std::move(*bytes), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  reply.project = std::move(*summary);
  return reply;
}

// This and the five bodies after it differ only in the member they copy out. `retail` true reads
// the disc's tables, false the project's with its staged files.
CommandResult<gd::ItemTable> data_items_body(state::AppState& app, GameDataCache& cache, bool retail) {
  return read_member<gd::ItemTable>(app, cache, retail, [](const gd::GameTables& t) { return t.items; });
}

CommandResult<gd::ShopTable> data_shops_body(state::AppState& app, GameDataCache& cache, bool retail) {
  return read_member<gd::ShopTable>(app, cache, retail, [](const gd::GameTables& t) { return t.shops; });
}

CommandResult<gd::GrowthTable> data_growth_body(state::AppState& app, GameDataCache& cache, bool retail) {
  return read_member<gd::GrowthTable>(app, cache, retail, [](const gd::GameTables& t) { return t.growth; });
}

CommandResult<gd::ToyTables> data_toys_body(state::AppState& app, GameDataCache& cache, bool retail) {
  return read_member<gd::ToyTables>(app, cache, retail, [](const gd::GameTables& t) { return t.toys; });
}

CommandResult<gd::EncounterTables> data_encounters_body(state::AppState& app, GameDataCache& cache, bool retail) {
  return read_member<gd::EncounterTables>(app, cache, retail, [](const gd::GameTables& t) { return t.encounters; });
}

CommandResult<std::vector<gd::EnemyProfile>> data_enemies_body(state::AppState& app, GameDataCache& cache,
                                                               bool retail) {
  return read_member<std::vector<gd::EnemyProfile>>(app, cache, retail,
                                                    [](const gd::GameTables& t) { return t.enemies; });
}

// Shared by the range check of the enemy edit and the two lookups in data_enemy_body, so an
// unknown enemy reads the same to the user in each case.
CommandError no_enemy_profile(std::uint16_t index) {
  return CommandError{"TABLE_UNKNOWN_ENTRY", fmt::format("No enemy profile for enemy/{}: the enemies are enemy/{} to enemy/{}.",
                                                         index, gd::kFirstEnemy, gd::kLastEnemy)};
}

// Puts the project's profile beside the disc's. project_game_data has released its slot by the
// time the retail tables are fetched, so the two locks aren't nested here unless that function
// itself nests them. `project` and `retail` must stay alive until the detail is made, since `mine`
// and `disc` point into them.
CommandResult<gd::EnemyDetail> data_enemy_body(state::AppState& app, GameDataCache& cache, std::uint16_t index) {
  const CommandError none = no_enemy_profile(index);
  auto project = project_game_data(app, cache);
  if (!project) return std::unexpected(std::move(project.error()));
  const gd::EnemyProfile* mine = find_enemy(**project, index);
  if (mine == nullptr) return std::unexpected(none);
  auto retail = retail_game_data(app, cache);
  if (!retail) return std::unexpected(std::move(retail.error()));
  const gd::EnemyProfile* disc = find_enemy(**retail, index);
  if (disc == nullptr) return std::unexpected(none);
  // True when the overlay has a copy of the enemy's file, whether or not any value in it differs
  // from the disc's.
  const bool staged = app.overlay_lookup(fmt::format("enemy/{}", index)) != nullptr;
  return gd::enemy_detail(*mine, *disc, staged);
}

namespace {

namespace ce = core::edit;

// The reads and the staging choice of one table edit.
class EditFiles {
 public:
  // Made for a single edit and thrown away with it. Each read asks the app for the overlay at that
  // moment, so the edit lock is what makes several reads of one edit agree.
  EditFiles(state::AppState& app, const core::fs::OpenDisc& disc) : app_(app), disc_(disc) {}

  // The project's current bytes of a file.
  CommandResult<Bytes> read(std::string_view id) { return app_.read_file_overlay_first(disc_, id); }
  // The same without a copy when the project has staged the file.
  CommandResult<std::shared_ptr<const Bytes>> read_shared(std::string_view id) {
    // A staged file comes back as the very buffer the overlay shares, which is why it is const and
    // must be copied before it is changed. Only a file that isn't staged is read into a new
    // buffer.
    if (core::SharedBytes staged = app_.overlay_lookup(id)) return staged;
    auto bytes = read(id);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::make_shared<const Bytes>(std::move(*bytes));
  }
  const core::fs::OpenDisc& disc() const { return disc_; }
  // The bytes the project's base holds, without the project's staged copies;
  // kept, so that the staging takes the same bytes instead of reading again.
  CommandResult<std::shared_ptr<const Bytes>> base(std::string_view id) {
    // Goes straight to the disc and never looks at the overlay, unlike read().
    auto bytes = core::fs::read_disc_file(disc_, id);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return std::make_shared<const Bytes>(std::move(*bytes));
  }
  // The executable the tables are placed by: the project's when it opens as
  // a PS-X EXE, else the disc's (as the tables are loaded).
  CommandResult<core::release::BootExe> exe() {
    // Failing to read the file is an error, but bytes that don't open as an executable, or open as
    // one of another release, fall back to the disc's.
    auto bytes = read("exe");
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto opened = core::release::parse_boot_exe(disc_.exe.lba, std::move(*bytes));
    if (!opened || opened->release != disc_.exe.release) return disc_.exe;
    return std::move(*opened);
  }

  // Adds the file unless its bytes equal `current`, the project's bytes of
  // it; with `disc`, the disc's bytes this edit read of it.
  static void stage_if_changed(std::string id, Bytes bytes, core::ByteSpan current, TableEditResult& result,
                               std::shared_ptr<const Bytes> disc = nullptr) {
    // The sizes are compared first because this form of std::equal takes its length from `bytes`
    // alone: with 12 new bytes against 10 current ones it would read 2 past the end. When nothing
    // changed the file is left out, so a result with no files means there is nothing to stage.
    if (bytes.size() == current.size() && std::equal(bytes.begin(), bytes.end(), current.begin())) return;
    result.files.push_back({std::move(id), std::move(bytes), false, std::move(disc)});
  }

 private:
  // Both members are references, so the app and the disc must outlive this object.
  state::AppState& app_;
  const core::fs::OpenDisc& disc_;
};

CommandError edit_failure(core::EditError e) { return core::to_command_error(std::move(e)); }

// Both ghost.npc copies through one writer; each staged when it changed.
template <class Write>
CommandResult<TableEditResult> ghost_edit(EditFiles& files, Write write) {
  // Both copies are read before the writer runs, and the writer gets both, so a failure on either
  // side gives no result at all. Each is then compared on its own: if the edit alters only sys/10,
  // the result holds that file alone.
  auto sys9 = files.read("sys/9");
  if (!sys9) return std::unexpected(std::move(sys9.error()));
  auto sys10 = files.read("sys/10");
  if (!sys10) return std::unexpected(std::move(sys10.error()));
  auto written = write(core::ByteSpan(*sys9), core::ByteSpan(*sys10));
  if (!written) return std::unexpected(edit_failure(std::move(written.error())));
  TableEditResult result;
  EditFiles::stage_if_changed("sys/9", std::move(written->sys9), *sys9, result);
  EditFiles::stage_if_changed("sys/10", std::move(written->sys10), *sys10, result);
  return result;
}

// One executable writer whose result is the new bytes.
template <class Write>
CommandResult<TableEditResult> exe_edit(EditFiles& files, Write write) {
  // The writers passed in take the bytes by value, so `*exe` stays as it was read and can still be
  // compared with the new bytes below.
  auto exe = files.read("exe");
  if (!exe) return std::unexpected(std::move(exe.error()));
  auto written = write(*exe);
  if (!written) return std::unexpected(edit_failure(std::move(written.error())));
  TableEditResult result;
  EditFiles::stage_if_changed("exe", std::move(*written), *exe, result);
  return result;
}

// An executable writer with texts, given the project's executable opened for
// the edit (its one copy, written in place) and the disc's as it was opened;
// its `also` too.
template <class Write>
CommandResult<TableEditResult> exe_text_edit(EditFiles& files, Write write) {
  // The shared buffer serves as the "before" of the comparison, and the explicit copy below is the
  // one the writer changes. Writing into the shared buffer would alter the staged file under its
  // other holders and make each edit look unchanged.
  auto exe = files.read_shared("exe");
  if (!exe) return std::unexpected(std::move(exe.error()));
  auto project = ce::open_exe_for_edit(Bytes(**exe));
  if (!project) return std::unexpected(edit_failure(std::move(project.error())));
  auto written = write(std::move(*project), files.disc().exe);
  if (!written) return std::unexpected(edit_failure(std::move(written.error())));
  TableEditResult result;
  EditFiles::stage_if_changed("exe", std::move(written->bytes), **exe, result);
  result.also = std::move(written->also);
  return result;
}

}  // namespace

// Picks the writer by the edit's type and returns the new bytes without staging them. It takes no
// lock, so the caller must hold the edit lock from before `tables` were fetched until the result
// is staged. `tables` are used for the zone, story and behaviour edits only, and have to match the
// files the project holds now.
CommandResult<TableEditResult> apply_table_edit(state::AppState& app, const core::fs::OpenDisc& disc,
                                                const gd::GameTables& tables, const ce::Edit& edit) {
  EditFiles files(app, disc);
  return std::visit(
      [&](const auto& e) -> CommandResult<TableEditResult> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ce::ItemEdit>) {
          return exe_text_edit(files, [&](core::release::BootExe mine, const core::release::BootExe& base) {
            return ce::write_item_record(std::move(mine), base, e.id, e.fields);
          });
        } else if constexpr (std::is_same_v<E, ce::ToyEdit>) {
          return exe_text_edit(files, [&](core::release::BootExe mine, const core::release::BootExe& base) {
            return ce::write_toy_row(std::move(mine), base, e.row, e.fields);
          });
        } else if constexpr (std::is_same_v<E, ce::DropEdit>) {
          // Only ovr/4 can end up in the result; the executable is read for placing the table and
          // isn't changed.
          auto ovr4 = files.read("ovr/4");
          if (!ovr4) return std::unexpected(std::move(ovr4.error()));
          auto exe = files.exe();
          if (!exe) return std::unexpected(std::move(exe.error()));
          auto written = ce::write_drop_code(*exe, *ovr4, e.code, e.item);
          if (!written) return std::unexpected(edit_failure(std::move(written.error())));
          TableEditResult result;
          EditFiles::stage_if_changed("ovr/4", std::move(*written), *ovr4, result);
          return result;
        } else if constexpr (std::is_same_v<E, ce::ShopEdit>) {
          // Three inputs: the project's overlay to change, the disc's copy of the same file for
          // the writer to consult, and the executable for placement.
          auto ovr2 = files.read("ovr/2");
          if (!ovr2) return std::unexpected(std::move(ovr2.error()));
          auto base = files.base("ovr/2");
          if (!base) return std::unexpected(std::move(base.error()));
          auto exe = files.exe();
          if (!exe) return std::unexpected(std::move(exe.error()));
          auto written = ce::write_shop_list(*exe, *ovr2, core::ByteSpan(**base), e.id, e.items, e.split);
          if (!written) return std::unexpected(edit_failure(std::move(written.error())));
          TableEditResult result;
          // Other shops named by the writer are reported to the caller: a sharer numbered 7
          // becomes "shop 7" in `also`. The number is an 8-bit integer, which fmt prints as digits
          // and not as a character.
          for (const std::uint8_t sharer : written->sharers) result.also.push_back(fmt::format("shop {}", sharer));
          // The disc's bytes are moved into the result here, so this has to come after the writer
          // has used them. The staging can then take them along instead of reading the file again.
          EditFiles::stage_if_changed("ovr/2", std::move(written->bytes), *ovr2, result, std::move(*base));
          return result;
        } else if constexpr (std::is_same_v<E, ce::AbilitiesEdit>) {
          // The number is checked before it becomes part of a file id, so a bad one gets the
          // check's own error and no file is looked up. Toy 12 gives "toy/12".
          if (auto ok = ce::check_toy_file_number(e.toy); !ok) return std::unexpected(edit_failure(ok.error()));
          const std::string id = fmt::format("toy/{}", e.toy);
          auto file = files.read(id);
          if (!file) return std::unexpected(std::move(file.error()));
          auto written = ce::write_toy_abilities(*file, e.fields);
          if (!written) return std::unexpected(edit_failure(std::move(written.error())));
          TableEditResult result;
          result.notes = std::move(written->notes);
          EditFiles::stage_if_changed(id, std::move(written->bytes), *file, result);
          return result;
        } else if constexpr (std::is_same_v<E, ce::SpeciesEdit>) {
          return ghost_edit(files, [&](core::ByteSpan sys9, core::ByteSpan sys10) {
            return ce::write_species_edit(sys9, sys10, e.id, e.fields);
          });
        } else if constexpr (std::is_same_v<E, ce::ZoneEdit>) {
          // The writer gets the loaded encounters and enemies beside the raw bytes. Tables from
          // before an earlier edit would have it judge this one against records the files no
          // longer hold.
          return ghost_edit(files, [&](core::ByteSpan sys9, core::ByteSpan sys10) {
            return ce::write_zone_edit(tables.encounters, tables.enemies, sys9, sys10, e.id, e.fields);
          });
        } else if constexpr (std::is_same_v<E, ce::StoryEdit>) {
          return ghost_edit(files, [&](core::ByteSpan sys9, core::ByteSpan sys10) {
            return ce::write_story_edit(tables.encounters, tables.enemies, sys9, sys10, e.id, e.fields);
          });
        } else if constexpr (std::is_same_v<E, ce::BehaviourEdit>) {
          // Checked against the loaded encounters first, so a refused value costs no read or copy
          // of the executable.
          if (auto ok = ce::check_behaviour_edit(tables.encounters, e.id, e.value); !ok) {
            return std::unexpected(edit_failure(ok.error()));
          }
          return exe_edit(files, [&](Bytes exe) { return ce::write_story_behaviour(std::move(exe), e.id, e.value); });
        } else if constexpr (std::is_same_v<E, ce::ScriptedEdit>) {
          return exe_edit(files,
                          [&](Bytes exe) { return ce::write_scripted_battle(std::move(exe), e.index, e.fields); });
        } else {
          // An edit type added to the variant without a branch above stops the build here instead
          // of being sent to the template writer.
          static_assert(std::is_same_v<E, ce::TemplateEdit>);
          // The save judged the fields it writes (merge_fields); a stored
          // value it keeps is written back as it is.
          return exe_edit(files, [&](Bytes exe) { return ce::encode_template_row(std::move(exe), e.index, e.fields); });
        }
      },
      edit.value);
}

namespace {

// The record of each table, as the tables hold it; none when they hold no
// record of that key.
std::optional<ce::ItemEdit> held_record_of(const gd::GameTables& t, const ce::ItemEdit& e) {
  // In this family of overloads `e` supplies the record's key and nothing else; its other fields
  // are ignored. Where the key is a position it is checked against the table's size, so with 100
  // items 99 is the last id that finds one.
  if (e.id >= t.items.items.size()) return std::nullopt;
  const gd::ItemRow& r = t.items.items[e.id];
  // The inner braces fill the fields by position, so their order here must follow the order in
  // which the edit type declares them.
  return ce::ItemEdit{e.id, {r.name, r.price, r.cls, r.stat, r.val, r.stat2, r.val2, r.elem, r.desc}};
}
std::optional<ce::DropEdit> held_record_of(const gd::GameTables& t, const ce::DropEdit& e) {
  if (e.code >= t.items.drop_remap.size()) return std::nullopt;
  return ce::DropEdit{e.code, static_cast<std::int16_t>(t.items.drop_remap[e.code])};
}
std::optional<ce::ShopEdit> held_record_of(const gd::GameTables& t, const ce::ShopEdit& e) {
  // Shops are found by their id, not by position. The third value is the split flag, which asks
  // for something to be done and isn't part of a stored record, hence false.
  const auto shop = std::ranges::find(t.shops.shops, e.id, &gd::ShopList::id);
  if (shop == t.shops.shops.end()) return std::nullopt;
  return ce::ShopEdit{e.id, shop->items, false};
}
std::optional<ce::ToyEdit> held_record_of(const gd::GameTables& t, const ce::ToyEdit& e) {
  if (e.row >= t.toys.roster.size()) return std::nullopt;
  return ce::ToyEdit{e.row, ce::toy_row_reply(t.toys.roster[e.row])};
}
std::optional<ce::AbilitiesEdit> held_record_of(const gd::GameTables& t, const ce::AbilitiesEdit& e) {
  // The roster row's own toy file, else a toy file no row lists.
  const gd::ToyFile* block = nullptr;
  // A row within the roster may have no file, and a number may lie past the roster's end; both go
  // on to the search by name. With 30 rows, toy 40 skips this line and is looked for as "toy/40"
  // among the unlisted files.
  if (e.toy < t.toys.roster.size() && t.toys.roster[e.toy].file) block = &*t.toys.roster[e.toy].file;
  if (block == nullptr) {
    const auto it = std::ranges::find(t.toys.unlisted, fmt::format("toy/{}", e.toy), &gd::ToyFile::asset);
    if (it != t.toys.unlisted.end()) block = &*it;
  }
  if (block == nullptr) return std::nullopt;
  return ce::AbilitiesEdit{e.toy, ce::index_record_reply(*block)};
}
std::optional<ce::SpeciesEdit> held_record_of(const gd::GameTables& t, const ce::SpeciesEdit& e) {
  if (e.id >= t.encounters.species.size()) return std::nullopt;
  const gd::SpeciesRecord& r = t.encounters.species[e.id];
  return ce::SpeciesEdit{e.id, {r.group, r.level}};
}
std::optional<ce::ZoneEdit> held_record_of(const gd::GameTables& t, const ce::ZoneEdit& e) {
  if (e.id >= t.encounters.zones.size()) return std::nullopt;
  const gd::ZoneRecord& r = t.encounters.zones[e.id];
  return ce::ZoneEdit{e.id, {r.pairs, r.arena, r.flags, r.area}};
}
const gd::StoryBattle* held_story_battle(const gd::GameTables& t, std::uint16_t id) {
  // Story ids don't start at zero: kFirstStoryBattle is entry 0 and the id two above it is entry
  // 2. The lower bound is tested before the subtraction, which would otherwise go below zero and
  // turn into a huge index.
  if (id < gd::kFirstStoryBattle) return nullptr;
  const std::size_t at = id - gd::kFirstStoryBattle;
  return at < t.encounters.story.size() ? &t.encounters.story[at] : nullptr;
}
std::optional<ce::StoryEdit> held_record_of(const gd::GameTables& t, const ce::StoryEdit& e) {
  const gd::StoryBattle* r = held_story_battle(t, e.id);
  if (r == nullptr) return std::nullopt;
  return ce::StoryEdit{e.id, {r->formation, r->arena, r->flags, r->area}};
}
std::optional<ce::BehaviourEdit> held_record_of(const gd::GameTables& t, const ce::BehaviourEdit& e) {
  // A base without the behaviour table holds none.
  const gd::StoryBattle* r = held_story_battle(t, e.id);
  // An empty behaviour is treated like a missing battle, so a behaviour edit finds no record where
  // the battle itself exists.
  if (r == nullptr || !r->behaviour) return std::nullopt;
  return ce::BehaviourEdit{e.id, *r->behaviour};
}
std::optional<ce::ScriptedEdit> held_record_of(const gd::GameTables& t, const ce::ScriptedEdit& e) {
  if (e.index >= t.encounters.scripted.size()) return std::nullopt;
  const gd::ScriptedBattle& r = t.encounters.scripted[e.index];
  return ce::ScriptedEdit{e.index, {r.map, r.arena, r.species, r.area}};
}
std::optional<ce::TemplateEdit> held_record_of(const gd::GameTables& t, const ce::TemplateEdit& e) {
  if (e.index >= t.growth.templates.size()) return std::nullopt;
  return ce::TemplateEdit{e.index, t.growth.templates[e.index]};
}

// Every table edit's first field is its record's key.
template <class E>
constexpr auto table_key_field() {
  // Yields the field's JSON name together with its member pointer. Because it takes position 0,
  // putting another field first in an edit's json_record() would change what identifies the record
  // in lookups, checks and messages.
  return core::json::field_at<0>(E::json_record().fields);
}

template <class E>
std::uint64_t table_key_of(const E& e) {
  // Widened to 64 bits so that keys of different integer types can go through the same comparisons
  // and messages.
  return static_cast<std::uint64_t>(e.*table_key_field<E>().member);
}

// The names are indexed by the variant's index, so tag and alternative must stay in the same
// order.
constexpr auto kTableEditTags = ce::Edit::json_tagged();

std::string_view table_tag(const ce::Edit& edit) { return kTableEditTags.names[edit.value.index()]; }

// BAD_ARGUMENTS when `read` isn't of the record `edit` names.
std::optional<CommandError> read_of_another_record(const ce::Edit& edit, const ce::Edit& read) {
  // Has to come before the visit: std::get<E> on `read` throws when it holds another alternative.
  // After the tables agree the keys are compared, so values read of record 4 can't be merged into
  // an edit of record 5 of the same table.
  if (edit.value.index() != read.value.index()) {
    return CommandError{"BAD_ARGUMENTS",
                        fmt::format("The values read are of the {} table, but the edit is of the {} table.",
                                    table_tag(read), table_tag(edit))};
  }
  return std::visit(
      [&](const auto& e) -> std::optional<CommandError> {
        using E = std::decay_t<decltype(e)>;
        const std::uint64_t key = table_key_of(e);
        const std::uint64_t read_key = table_key_of(std::get<E>(read.value));
        if (key == read_key) return std::nullopt;
        const std::string_view table = table_tag(edit);
        const std::string_view name = table_key_field<E>().name;
        return CommandError{"BAD_ARGUMENTS",
                            fmt::format("The values read are of {} {} {}, but the edit is of {} {} {}.", table, name,
                                        read_key, table, name, key)};
      },
      edit.value);
}

// The edit the caller's changes make of the held record: the save rule of
// field_save.hpp over the edit's own fields. `stored`, `read` and `wanted`
// hold one table and key.
FieldMerge<ce::Edit> merge_table_edit(const ce::Edit& stored, const ce::Edit& read, const ce::Edit& wanted,
                                      bool undo) {
  // Only `wanted` is visited; std::get would throw if `stored` or `read` held another type. The
  // save meets this by calling read_of_another_record first and by looking up `stored` with the
  // edit itself, which gives back the same alternative.
  return std::visit(
      [&](const auto& w) {
        using E = std::decay_t<decltype(w)>;
        FieldMerge<E> m = merge_fields(std::get<E>(stored.value), std::get<E>(read.value), w, undo);
        // Wraps the merged record back into the general edit and passes the lists and the refusal
        // on unchanged.
        return FieldMerge<ce::Edit>{ce::Edit{std::move(m.merged)}, std::move(m.written), std::move(m.clashes),
                                    std::move(m.refused), std::move(m.warnings)};
      },
      wanted.value);
}

// A record as the project holds it once `written` has landed: a split asks
// for a list of the shop's own and is never held.
ce::Edit as_held(ce::Edit written) {
  // Without this the reply would show the caller a record with the split still asked for, while a
  // later read of the same shop gives false.
  if (auto* shop = std::get_if<ce::ShopEdit>(&written.value)) shop->split = false;
  return written;
}

}  // namespace

// Looks up the record that `like` names, choosing the overload by its type. The answer holds the
// same alternative and key, with the values from `tables`.
std::optional<ce::Edit> held_table_record(const gd::GameTables& tables, const ce::Edit& like) {
  return std::visit(
      [&](const auto& e) -> std::optional<ce::Edit> {
        auto held = held_record_of(tables, e);
        if (!held) return std::nullopt;
        return ce::Edit{std::move(*held)};
      },
      like.value);
}

// Finds a record by table name and number, for callers without an edit in hand. A name that
// matches no table gives BAD_ARGUMENTS; a known table without that record gives
// TABLE_UNKNOWN_ENTRY.
CommandResult<ce::Edit> held_table_record(const gd::GameTables& tables, std::string_view table, std::uint64_t index) {
  using Choice = decltype(ce::Edit::value);
  // An edit of that table naming the record, its other values left empty.
  std::optional<ce::Edit> like;
  // Kept apart from `like`, which also stays empty when the table exists but the number doesn't
  // fit its key type.
  bool known = false;
  // Called once for each alternative of the variant; the one whose tag matches builds an otherwise
  // empty edit with just the key set.
  const auto naming = [&]<std::size_t I>() {
    using E = std::variant_alternative_t<I, Choice>;
    if (kTableEditTags.names[I] != table) return;
    known = true;
    using Key = typename decltype(table_key_field<E>())::Member;
    // Tested before the cast, which would wrap: with an 8-bit key, 256 would become 0 and find the
    // first record instead of none.
    if (index > std::numeric_limits<Key>::max()) return;
    E e{};
    e.*table_key_field<E>().member = static_cast<Key>(index);
    like = ce::Edit{std::move(e)};
  };
  // Expands the variant's indices at compile time and calls `naming` for each in turn, so a new
  // edit type is covered without a change here.
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (naming.template operator()<I>(), ...);
  }(std::make_index_sequence<std::variant_size_v<Choice>>());
  if (!known) return std::unexpected(CommandError{"BAD_ARGUMENTS", fmt::format("No table \u201C{}\u201D.", table)});
  std::optional<ce::Edit> held = like ? held_table_record(tables, *like) : std::nullopt;
  if (!held) {
    return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", fmt::format("{} has no record {}.", table, index)});
  }
  return std::move(*held);
}

std::string_view table_edit_key(const ce::Edit& edit) {
  return std::visit([](const auto& e) { return table_key_field<std::decay_t<decltype(e)>>().name; }, edit.value);
}

CommandResult<DataSetReply> data_set_body(state::AppState& app, GameDataCache& cache, const ce::Edit& edit,
                                          const ce::Edit& read, bool undo) {
  // From the read of the project's tables to the staging of what changed: two
  // edits never change the same bytes as they were before either.
  const state::EditLock held = app.lock_edits();
  return data_set_locked(app, held, cache, edit, read, undo);
}

// The save itself, for a caller already holding the edit lock. Checks come first, then the lookup
// of the stored record, the merge, the writer and last the staging, so an error at any step before
// the staging leaves the project unchanged.
CommandResult<DataSetReply> data_set_locked(state::AppState& app, const state::EditLock& held, GameDataCache& cache,
                                            const ce::Edit& edit, const ce::Edit& read, bool undo) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  // `read` is matched with `edit` before the tables are loaded; the merge further down relies on
  // it.
  if (auto other = read_of_another_record(edit, read)) return std::unexpected(std::move(*other));
  // The record as the project holds it now, from the tables the read
  // commands serve (and the encounter edits are checked against).
  auto tables = project_game_data(app, cache);
  if (!tables) return std::unexpected(std::move(tables.error()));
  const std::optional<ce::Edit> stored = held_table_record(**tables, edit);
  if (!stored) {
    // No such record: the table's writer refuses the key in its own words.
    auto applied = apply_table_edit(app, *disc, **tables, edit);
    if (!applied) return std::unexpected(std::move(applied.error()));
    const std::uint64_t key = std::visit([](const auto& e) { return table_key_of(e); }, edit.value);
    return std::unexpected(
        CommandError{"TABLE_UNKNOWN_ENTRY", fmt::format("{} has no record {}.", table_tag(edit), key)});
  }
  FieldMerge<ce::Edit> merge = merge_table_edit(*stored, read, edit, undo);
  if (merge.refused) return std::unexpected(core::to_command_error(std::move(*merge.refused)));

  DataSetReply reply;
  // The answer when there is nothing to write: the record as stored, the clashes, and neither
  // files nor a project summary. After a write it is replaced by the merged record.
  reply.now = *stored;
  reply.clashes = std::move(merge.clashes);
  if (merge.written.empty()) return reply;
  // The writer gets the merged record, not the caller's: fields the caller left alone carry the
  // project's present values, even if its own copy of them is out of date.
  auto applied = apply_table_edit(app, *disc, **tables, merge.merged);
  if (!applied) return std::unexpected(std::move(applied.error()));
  // The ids are noted now because the files themselves are moved into the staging below.
  for (const project::FileBytes& f : applied->files) reply.files.push_back(f.id);
  reply.also = std::move(applied->also);
  // Warnings from the merge come first, then the writer's notes.
  reply.notes = std::move(merge.warnings);
  reply.notes.insert(reply.notes.end(), applied->notes.begin(), applied->notes.end());
  // Moves the merged record away, so this has to follow the writer's use of it.
  reply.now = as_held(std::move(merge.merged));
  // Empty when the writer's bytes equal those the project already has. The save then succeeds
  // without a manifest write, and the reply has no project summary.
  if (!applied->files.empty()) {
    // Every file of the edit in one manifest write: all land or none do.
    auto summary = project::stage_project_files(app, held, std::move(applied->files), "editor");
    if (!summary) return std::unexpected(std::move(summary.error()));
    reply.project = std::move(*summary);
  }
  return reply;
}

// Asks the zone finder for a record for `song` and returns the zone with the files that would have
// to be staged. Like apply_table_edit it stages nothing and takes no lock, so both are up to the
// caller.
CommandResult<ZoneForSong> find_or_add_zone_record(state::AppState& app, const core::fs::OpenDisc& disc,
                                                   std::uint8_t song) {
  EditFiles files(app, disc);
  auto sys9 = files.read("sys/9");
  if (!sys9) return std::unexpected(std::move(sys9.error()));
  auto base = files.base("sys/9");
  if (!base) return std::unexpected(std::move(base.error()));
  auto sys10 = files.read("sys/10");
  if (!sys10) return std::unexpected(std::move(sys10.error()));
  auto pick = ce::find_or_add_zone_record(*sys9, **base, *sys10, song);
  if (!pick) return std::unexpected(edit_failure(std::move(pick.error())));
  ZoneForSong out{pick->zone, {}};
  // Without a write the zone comes back with an empty result and there is nothing to stage. With
  // one, each file is still left out if its bytes didn't change, and only sys/9 carries along the
  // disc's bytes, since only that file was read from the disc.
  if (pick->write) {
    EditFiles::stage_if_changed("sys/9", std::move(pick->write->sys9), *sys9, out.result, std::move(*base));
    EditFiles::stage_if_changed("sys/10", std::move(pick->write->sys10), *sys10, out.result);
  }
  return out;
}

namespace {

// The command edge: the page's JSON arguments in, the bodies above.
template <class R>
using Answer = CommandResult<R>;

// An argument left out of the call means the project's tables.
bool pick_retail(const std::optional<bool>& retail) { return retail.value_or(false); }

// The functions from here on fit the bodies to the dispatcher: they accept its call context, which
// they don't use, and turn optional arguments into plain values.
Answer<gd::ItemTable> data_items(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                 std::optional<bool> retail) {
  return data_items_body(app, cache, pick_retail(retail));
}
Answer<gd::ShopTable> data_shops(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                 std::optional<bool> retail) {
  return data_shops_body(app, cache, pick_retail(retail));
}
Answer<gd::GrowthTable> data_growth(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                    std::optional<bool> retail) {
  return data_growth_body(app, cache, pick_retail(retail));
}
Answer<gd::ToyTables> data_toys(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                std::optional<bool> retail) {
  return data_toys_body(app, cache, pick_retail(retail));
}
Answer<gd::EncounterTables> data_encounters(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                            std::optional<bool> retail) {
  return data_encounters_body(app, cache, pick_retail(retail));
}
Answer<std::vector<gd::EnemyProfile>> data_enemies(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                                   std::optional<bool> retail) {
  return data_enemies_body(app, cache, pick_retail(retail));
}
Answer<gd::EnemyDetail> data_enemy(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                                   std::uint16_t index) {
  return data_enemy_body(app, cache, index);
}
// Without `undo` the call counts as an ordinary save.
Answer<DataSetReply> data_set(dispatch::CallContext&, state::AppState& app, GameDataCache& cache,
                              core::edit::Edit edit, core::edit::Edit read, std::optional<bool> undo) {
  return data_set_body(app, cache, edit, read, undo.value_or(false));
}
Answer<EnemyStageReply> edits_enemy_stage(dispatch::CallContext&, state::AppState& app, std::uint16_t index,
                                          core::edit::EnemyFields fields, core::edit::EnemyFields read,
                                          std::optional<bool> undo) {
  return stage_enemy_edit(app, index, fields, read, undo.value_or(false));
}

}  // namespace

// Ties each command name to its function. The entries after the function pointer line up one by
// one with its parameters after the call context, and the strings are the names under which the
// state and the JSON arguments are looked up, so renaming one here breaks the calls that use it.
void register_gamedata_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto cache = dispatch::state<GameDataCache>("gameData");
  const auto retail = arg<std::optional<bool>>("retail");
  table.add_inline("data_items", &data_items, app, cache, retail);
  table.add_inline("data_shops", &data_shops, app, cache, retail);
  table.add_inline("data_growth", &data_growth, app, cache, retail);
  table.add_inline("data_toys", &data_toys, app, cache, retail);
  table.add_inline("data_encounters", &data_encounters, app, cache, retail);
  table.add_inline("data_enemies", &data_enemies, app, cache, retail);
  table.add_inline("data_enemy", &data_enemy, app, cache, arg<std::uint16_t>("index"));
  // A save names what it read (`read`, required) and whether it is a step of Undo or Redo.
  const auto undo = arg<std::optional<bool>>("undo");
  // `edit` and `read` have the same type, so exchanging the two would still compile, and the save
  // would then take the old values for the wanted ones.
  table.add_inline("data_set", &data_set, app, cache, arg<core::edit::Edit>("edit"), arg<core::edit::Edit>("read"),
                   undo);
  // Takes no cache, since the enemy edit works on the enemy's file itself and not on the loaded
  // tables.
  table.add_inline("edits_enemy_stage", &edits_enemy_stage, app, arg<std::uint16_t>("index"),
                   arg<core::edit::EnemyFields>("fields"), arg<core::edit::EnemyFields>("read"), undo);
}

}  // namespace tw::editor::commands
