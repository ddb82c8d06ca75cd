/*
 * Keeps a project's house designs as JSON files and turns each one into a prefab that chunk scenes
 * can place. A save checks and builds the design, rebuilds the chunks that place its prefab, and
 * hands the design, prefab, scene and chunk files to one staging call; an import reads a house
 * file and goes through that same save. Saves and deletes take the app's edit lock and then a
 * process-wide library lock. During a save a thread-local slot holds the unsaved design, so that
 * the loader answers with it while chunks are rebuilt. The same code keeps one unsaved draft
 * beside the designs, and the command table at the end exposes it all by name.
 */
#include "editor/commands/houses/house_library.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iterator>
#include <system_error>
#include <utility>
#include <variant>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/houses/house.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/shell/app_info.hpp"
#include "editor/shell/wire.hpp"
#include "editor/state/named_mutex.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/house/house_file_io.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/leftovers.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace house = core::house;
namespace kit = core::kit;
using core::Bytes;
using core::CommandError;
using core::CommandResult;

// The lock is made on the first call and shared by the whole process. Both users take it after the
// edit lock; code taking the two the other way round could deadlock with them.
state::NamedMutex<std::monostate>& library_lock() {
  static state::NamedMutex<std::monostate> lock{"house library lock"};
  return lock;
}

fs::path houses_folder(const fs::path& project) { return project / "houses"; }

// The library's files are reached below the project folder without following
// a link: a shared project's houses or prefabs folder may be one to anywhere.
constexpr std::string_view kHousesRel = "houses";
core::project::ProjectPath in_project(const fs::path& project, const fs::path& rel) { return {project, rel}; }

// A folder or a link under that name counts as present too, since any kind but none does. A look
// that fails counts as absent.
bool present(const core::project::ProjectPath& file) {
  auto entry = core::platform::entry_beneath(file.root, file.rel);
  return entry && entry->kind != core::platform::EntryKind::none;
}

// Makes the houses folder, or finds it, with no link on the way.
CommandResult<void> make_houses_folder(const fs::path& project) {
  if (auto made = core::platform::make_folders_beneath(project, kHousesRel); !made) {
    return std::unexpected(kit::kit_io_error(core::project::write_error(in_project(project, kHousesRel), made.error())));
  }
  return {};
}

// Saving, listing and deleting all find the prefab through this one mapping, "barn" to
// "house-barn", and nothing else records the link for them. Changing the prefix would cut existing
// prefabs and placed scenes off from their designs.
std::string prefab_id_of(std::string_view id) { return "house-" + std::string(id); }

// Ids become file names by adding ".json", so one with a separator could name a file outside the
// houses folder. An empty id is refused as well, as it would name just ".json".
bool usable_id(std::string_view id) { return !id.empty() && kit::names_one_file(id); }

CommandError house_missing(std::string_view id, std::string_view reason) {
  return {"HOUSE_MISSING", fmt::format("No design {} in this project ({}).", id, reason)};
}

CommandError refused_id(std::string_view id) {
  return house_missing(id, "a design id can't hold a slash, a backslash or a colon");
}

std::string design_text(const house::HouseDesign& design) {
  std::string text;
  house::write_house_design_pretty(design, text, "  ");
  return text;
}

// A view onto the text's own storage, with no copy made: the string must outlive whatever reads
// the span.
core::ByteSpan text_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Whole milliseconds, with the rest cut off: 1,234,567,890 ns gives 1234. A failed look, an entry
// that isn't a plain file and a time before 1970 all give 0, which sorts last in the library's
// list.
std::uint64_t modified_ms(const core::project::ProjectPath& file) {
  auto entry = core::platform::entry_beneath(file.root, file.rel);
  if (!entry || entry->kind != core::platform::EntryKind::file || entry->modified_ns < 0) return 0;
  return static_cast<std::uint64_t>(entry->modified_ns / 1'000'000);
}

// A file as it was before a save: its bytes, or none when it had none.
struct HeldFile {
  core::project::ProjectPath path;
  std::optional<Bytes> bytes;
};

// The bytes are read before the path is moved into the result; the other way round the read would
// get an emptied path.
HeldFile hold_file(core::project::ProjectPath path) {
  auto bytes = core::project::read_file_bytes(path);
  return HeldFile{std::move(path), bytes ? std::optional<Bytes>(std::move(*bytes)) : std::nullopt};
}

// Puts the file back as it was; failures are passed over (the save already
// answers the error that made it undo).
void restore_file(const HeldFile& held) {
  // Tests whether bytes were held, not whether there were any: a file of zero length is written
  // back as an empty file rather than removed.
  if (held.bytes) {
    (void)core::project::write_bytes_atomic(held.path, *held.bytes);
  } else {
    (void)core::platform::remove_file_beneath(held.path.root, held.path.rel);
  }
}

// The failing rebuild's code is kept, so a caller can still branch on the cause; only the message
// gains the chunk number.
CommandError rebuild_error(std::uint32_t chunk, const CommandError& error) {
  return {error.code,
          fmt::format("Chunk {} couldn't take the changed house, so nothing was updated: {}", chunk, error.message)};
}

CommandResult<void> io_result(const core::Result<void>& written) {
  if (!written) return std::unexpected(kit::kit_io_error(written.error()));
  return {};
}

// Temporary files of this editor's own writes that a stopped save or draft
// write left in the houses folder; one a writer still holds stays.
void clear_house_temporaries(const fs::path& houses) {
  // With the error code overloads a missing or unreadable folder ends the loop instead of
  // throwing. This sweep is only tidying, so its errors are dropped and the save or draft write
  // goes on.
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(houses, ec), end; !ec && it != end; it.increment(ec)) {
    // Names are gathered first and removed after the walk, because it is unspecified whether a
    // directory iterator notices entries deleted while it runs.
    if (core::project::is_temp_file_name(it->path().filename().string())) found.push_back(it->path());
  }
  for (const fs::path& path : found) core::platform::remove_abandoned_file(path);
}

// The House workbench's draft: the open, unsaved design with its undo
// position, as the page's own text, in one file of the project's houses
// folder. The name isn't a design's, so the library never lists it.
// It is kept while its text, escaped as a call sends it, fits in the most
// one page call carries; a call past that never arrives, and the page server
// answers it with the same refusal (house_draft_too_large).
bool draft_passes_a_call(std::string_view text) {
  // Measures the text as a JSON string, not its raw length. A quote inside it takes at least two
  // bytes and the string gains two outer quotes, so 10 bytes with one quote among them count as 13
  // or more. A text exactly at the limit still passes.
  core::json::Writer sent;
  sent.string(text);
  return sent.take().size() > shell::wire::kMaxCallMessage;
}

}  // namespace

CommandError house_draft_too_large() {
  // The shift by 20 divides bytes by 1,048,576 to give whole MiB, so a limit of 16,777,216 bytes
  // would read as 16.
  return CommandError{"HOUSE_DRAFT_LARGE",
                      fmt::format("The draft is too large to keep: its text as sent passes the {} MiB a call may carry.",
                                  shell::wire::kMaxCallMessage >> 20)};
}

namespace {

core::project::ProjectPath draft_file(const fs::path& project) {
  return in_project(project, fs::path(kHousesRel) / "open-design.draft");
}

CommandResult<std::optional<std::string>> read_house_draft(state::AppState& app) {
  const state::EditLock edit = app.lock_edits();
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  const core::project::ProjectPath file = draft_file(*project);
  // No draft is a normal answer, an empty optional, and not an error. When the look itself fails,
  // control falls through to the read, whose error then tells the caller why.
  if (auto there = core::platform::entry_beneath(file.root, file.rel); there && there->kind == core::platform::EntryKind::none) {
    return std::optional<std::string>{};
  }
  auto text = core::project::read_file_text(file);
  if (!text) return std::unexpected(kit::kit_io_error(text.error()));
  return std::optional<std::string>{std::move(*text)};
}

// `text` none takes the draft away.
CommandResult<void> write_house_draft(state::AppState& app, const std::optional<std::string>& text) {
  // Checked before the lock and the project lookup, so an oversized draft is refused without
  // waiting for a running save and without touching the draft already kept.
  if (text && draft_passes_a_call(*text)) return std::unexpected(house_draft_too_large());
  const state::EditLock edit = app.lock_edits();
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  const core::project::ProjectPath file = draft_file(*project);
  if (!text) {
    auto removed = core::platform::remove_file_beneath(file.root, file.rel);
    // A draft that is already gone counts as removed, so taking it away twice succeeds both times.
    if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
      return std::unexpected(kit::kit_io_error(core::project::write_error(file, removed.error())));
    }
    return {};
  }
  if (auto made = make_houses_folder(*project); !made) return made;
  clear_house_temporaries(houses_folder(*project));
  return io_result(core::project::write_text_atomic(file, *text));
}

// The design a save is about to write, read in place of its file by the
// rebuilds the save runs (on the save's thread, under its edit lock).
struct HouseDesignInPlace {
  // The pointer is borrowed from the save's caller and is null when no save is running on this
  // thread. The id must match too, so that loads of other designs still go to their files.
  std::string id;
  const house::HouseDesign* design = nullptr;
};
// One slot per thread: a load on another thread during the save keeps reading the file that stands
// on disk.
thread_local HouseDesignInPlace t_house_design_in_place;

class HouseDesignInPlaceScope {
 public:
  HouseDesignInPlaceScope(std::string id, const house::HouseDesign& design) {
    t_house_design_in_place = {std::move(id), &design};
  }
  // Clears the slot rather than restoring an earlier value, so two of these scopes must not be
  // nested on one thread. Being a destructor, it also runs on each early return of the save, which
  // keeps the pointer from outliving the design.
  ~HouseDesignInPlaceScope() { t_house_design_in_place = {}; }
  HouseDesignInPlaceScope(const HouseDesignInPlaceScope&) = delete;
  HouseDesignInPlaceScope& operator=(const HouseDesignInPlaceScope&) = delete;
};

// The first of base, base-1, base-2, ... that no design file holds.
std::string free_house_id(const fs::path& project, const std::string& base) {
  // With barn.json and barn-1.json in the folder, "barn" gives "barn-2". Anything under the name
  // makes it taken, a folder included, and a look that fails isn't read as free. The answer holds
  // only while the caller keeps the library lock, since nothing is created here to reserve the id.
  for (std::uint64_t n = 0;; ++n) {
    std::string id = n == 0 ? base : fmt::format("{}-{}", base, n);
    auto entry = core::platform::entry_beneath(project, fs::path(kHousesRel) / (id + ".json"));
    if (entry && entry->kind == core::platform::EntryKind::none) return id;
  }
}

// The one rule of names for a design's name, where it is saved, imported
// or exported: a file written under a name the editor's own import would
// refuse is never made.
std::optional<CommandError> house_design_name_refusal(const house::HouseDesign& design) {
  // The name is checked with its outer spaces trimmed, so "  Barn " is judged as "Barn"; the
  // design itself keeps the name as given. The problem text is worded to complete the sentence in
  // the message.
  if (auto problem = core::disc::name_text_problem(core::disc::trim_unicode_space(design.name))) {
    return CommandError{"HOUSE_NAME", "The design's name " + *problem + "."};
  }
  return std::nullopt;
}

}  // namespace


CommandResult<house::HouseDesign> load_saved_house_design(const fs::path& project, std::string_view id) {
  if (!usable_id(id)) return std::unexpected(refused_id(id));
  // Must come before the file is read: during a save the file still holds the old design, or
  // doesn't exist for a new one, and a chunk would be rebuilt with the wrong house or fail. The
  // caller gets a copy.
  if (t_house_design_in_place.design && t_house_design_in_place.id == id) return *t_house_design_in_place.design;
  const fs::path file = houses_folder(project) / (std::string(id) + ".json");
  const core::project::ProjectPath at = in_project(project, fs::path(kHousesRel) / (std::string(id) + ".json"));
  auto text = core::project::read_file_text(at);
  if (!text) {
    // If something stands at the path, the read's own error is the reason given; otherwise the
    // standard "no such file" text is used.
    const std::string reason =
        present(at) ? text.error().message() : std::make_error_code(std::errc::no_such_file_or_directory).message();
    return std::unexpected(house_missing(id, reason));
  }
  auto design = house::parse_house_design_json(*text);
  if (!design) {
    return std::unexpected(
        CommandError{"HOUSE_BAD", fmt::format("{} doesn't parse: {}", file.string(), design.error().message)});
  }
  return std::move(*design);
}

// Name and summary come from the design passed in, while the prefab, the placements and the time
// are looked up in the project. A save therefore calls this only after staging, or it would report
// the state from before.
HouseListItem house_list_item(const fs::path& project, const std::string& id, const house::HouseDesign& design) {
  HouseListItem item;
  item.id = id;
  item.name = design.name;
  item.chip = house::summarise_plan(design);
  const std::string prefab = prefab_id_of(id);
  if (present(in_project(project, fs::path("prefabs") / (prefab + ".json")))) item.prefab = prefab;
  for (const kit::SceneUse& use : kit::list_chunk_scenes(project, prefab)) item.placed.push_back({use.chunk, use.count});
  item.modified = modified_ms(in_project(project, fs::path(kHousesRel) / (id + ".json")));
  return item;
}

std::vector<HouseListItem> list_house_designs(state::AppState& app) {
  std::vector<HouseListItem> items;
  auto project = kit_project_dir(app);
  if (!project) return items;
  auto names = core::platform::list_folder_beneath(*project, kHousesRel);
  if (!names) return items;
  for (const std::string& name : *names) {
    const fs::path path(name);
    // Lets other files of the folder pass, the draft among them. The id is the name without its
    // last extension: "barn.json" gives "barn" and "a.b.json" gives "a.b".
    if (path.extension() != ".json") continue;
    const std::string id = path.stem().string();
    auto design = load_saved_house_design(*project, id);
    // One design that can't be read or parsed is left out, and the rest are still listed.
    if (!design) continue;
    items.push_back(house_list_item(*project, id, *design));
  }
  // Sorts by falling time. Designs with equal times, such as several at 0, keep the order in which
  // the folder listing gave them.
  std::ranges::stable_sort(items, std::ranges::greater{}, &HouseListItem::modified);
  return items;
}

CommandResult<house::HouseDesign> get_house_design(state::AppState& app, std::string_view id) {
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  return load_saved_house_design(*project, id);
}

CommandResult<HouseSaved> save_house_design(state::AppState& app, world::WorldCache& cache,
                                            const std::optional<std::string>& id, const house::HouseDesign& design,
                                            const KitTools& tools) {
  if (id && !usable_id(*id)) return std::unexpected(refused_id(*id));
  if (auto refused = house_design_name_refusal(design)) return std::unexpected(std::move(*refused));
  for (const house::HouseProblem& problem : house::list_design_problems(design)) {
    // Only problems marked as errors stop the save; the others are passed over without being
    // reported here.
    if (problem.error) return std::unexpected(CommandError{"HOUSE_DESIGN", problem.message});
  }
  // From the first look at the project to the staging: one writer at a time.
  const state::EditLock edit = app.lock_edits();
  // Held until the function returns, so the id found free below can't be taken by another save,
  // nor the design deleted, before the staging is done.
  auto library = library_lock().lock();
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  const fs::path houses = houses_folder(*project);
  if (auto made = make_houses_folder(*project); !made) return std::unexpected(std::move(made.error()));

  // Building comes before an id is chosen or a chunk rebuilt, so a design that can't be built
  // costs no rebuilds and changes no design file. The houses folder may already have been made by
  // then.
  auto built = check_and_build_design(app, cache, design);
  if (!built) return std::unexpected(std::move(built.error()));
  const std::string text = design_text(design);
  clear_house_temporaries(houses);

  // A new design takes the first id no design file holds; nothing is written
  // before the one staging, which takes the design, the prefab, the scenes
  // and every rebuilt chunk together.
  const std::string chosen =
      id ? kit::prefab_id_from_name(*id) : free_house_id(*project, kit::prefab_id_from_name(design.name));
  // A new design named so that its id is "barn", with barn.json already there, becomes "barn-1"
  // with the prefab "house-barn-1". A given id passes through the same name function but skips the
  // search, so its file is replaced.
  const std::string prefab_id = prefab_id_of(chosen);
  kit::Prefab prefab = std::move(built->prefab);
  prefab.design = chosen;

  // Every placed chunk rebuilt with the new prefab, and its house inside
  // with the new design.
  const HouseDesignInPlaceScope in_place(chosen, design);
  const PrefabOverrides overrides{{prefab_id, prefab}};
  std::vector<ChunkCommit> commits;
  for (const kit::SceneUse& use : kit::list_chunk_scenes(*project, prefab_id)) {
    auto run = run_chunk_scene(app, edit, cache, *disc, use.chunk, {}, nullptr, &overrides);
    if (!run) return std::unexpected(rebuild_error(use.chunk, run.error()));
    // Each commit is prepared with the ones before it in hand, so that files several chunks share
    // can be taken into account. The order of this loop therefore matters again when the files are
    // merged below.
    auto commit = prepare_chunk_commit(app, edit, cache, *disc, std::move(*run), commits);
    if (!commit) return std::unexpected(rebuild_error(use.chunk, commit.error()));
    commits.push_back(std::move(*commit));
  }

  const kit::PrefabPictures pictures{tools.plan(prefab, kPrefabPlanPixelsPerCell),
                                     tools.view(prefab, kPrefabThumbSide)};
  auto prefab_files = kit::prefab_replacing_files(*project, prefab, prefab_id, pictures);
  if (!prefab_files) return std::unexpected(std::move(prefab_files.error()));
  std::vector<core::project::SideFile> side;
  side.push_back({fs::path("houses") / (chosen + ".json"), std::make_shared<const Bytes>(text.begin(), text.end())});
  for (kit::PrefabFile& file : *prefab_files) {
    side.push_back({std::move(file.rel), std::make_shared<const Bytes>(std::move(file.bytes))});
  }

  HouseSaved saved;
  saved.prefab = kit::prefab_summary(prefab_id, prefab);
  std::vector<project::FileBytes> files;
  for (ChunkCommit& commit : commits) {
    // The scene files travel in the same staging call as the chunk files made from them, so they
    // are not written as a separate step.
    std::ranges::move(chunk_scene_side_files(*project, commit.chunk, commit.scene, commit.base),
                      std::back_inserter(side));
    saved.rebuilt.push_back(commit.chunk);
    for (project::FileBytes& file : commit.files) {
      // Keeps one entry per file id, with the later commit winning. If the commits of chunks 3 and
      // 4 both carry file 7, the first copy is dropped and the one from chunk 4 is staged.
      std::erase_if(files, [&](const project::FileBytes& f) { return f.id == file.id; });
      files.push_back(std::move(file));
    }
  }
  // Noted now because the list is moved away in the next call. When no chunk file changed, the
  // design and prefab still go through the staging, but the reply carries no project summary.
  const bool stages = !files.empty();
  auto staged = project::stage_project_files(app, edit, std::move(files), std::move(side), "editor");
  if (!staged) return std::unexpected(std::move(staged.error()));
  if (stages) saved.project = std::move(*staged);
  // Read from what now stands; reading can't fail.
  saved.design = house_list_item(*project, chosen, design);
  return saved;
}

CommandResult<void> delete_house_design(state::AppState& app, std::string_view id) {
  const state::EditLock edit = app.lock_edits();
  auto library = library_lock().lock();
  auto project = kit_project_dir(app);
  if (!project) return std::unexpected(std::move(project.error()));
  if (!usable_id(id)) return std::unexpected(refused_id(id));
  const std::string prefab_id = prefab_id_of(id);
  // Looked up under both locks, so a save can't run between this check and the removal. Deleting a
  // placed prefab would leave scenes naming a house that no longer exists.
  const std::vector<kit::SceneUse> uses = kit::list_chunk_scenes(*project, prefab_id);
  if (!uses.empty()) {
    std::string where;
    for (const kit::SceneUse& use : uses) where += fmt::format("{}chunk {}", where.empty() ? "" : ", ", use.chunk);
    return std::unexpected(CommandError{"HOUSE_PLACED", fmt::format("It is placed in {}. Remove it there first.", where)});
  }
  // The design and its prefab go together: a file that can't be removed puts
  // back the ones already gone and answers why.
  const fs::path prefabs = "prefabs";
  // The design file goes last, so the design stays in the library's list until its prefab files
  // are gone. Files that don't exist are passed over, so a design without pictures deletes just as
  // well.
  const fs::path doomed[] = {prefabs / (prefab_id + ".thumb.png"), prefabs / (prefab_id + ".png"),
                             prefabs / (prefab_id + ".json"), fs::path(kHousesRel) / (std::string(id) + ".json")};
  std::vector<HeldFile> gone;
  for (const fs::path& rel : doomed) {
    const core::project::ProjectPath file = in_project(*project, rel);
    // The content has to be read before the removal, since afterwards this is the only copy from
    // which the file can be put back.
    HeldFile held = hold_file(file);
    auto removed = core::platform::remove_file_beneath(file.root, file.rel);
    if (!removed && removed.error() != std::errc::no_such_file_or_directory) {
      // Undoes in reverse: if the prefab's JSON can't be removed, the large picture returns first
      // and then the thumbnail. The file that failed isn't in the list, as it is added only after
      // its removal.
      for (auto it = gone.rbegin(); it != gone.rend(); ++it) restore_file(*it);
      return std::unexpected(CommandError{"IO", fmt::format("Design {} was kept: {} can't be removed ({}).", id,
                                                            file.full().string(),
                                                            core::project::reach_reason(file, removed.error()))});
    }
    if (held.bytes) gone.push_back(std::move(held));
  }
  return {};
}

CommandResult<void> export_house_file(const house::HouseDesign& design, const state::CheckedOutputPath& file) {
  // Refused before any output is made, so an existing file at the chosen path stays as it was.
  if (auto refused = house_design_name_refusal(design)) return std::unexpected(std::move(*refused));
  auto bytes = house::write_house_file(design, fmt::format("Tarnwick {}", kVersion));
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  return io_result(state::write_output_file(file, text_bytes(*bytes)));
}

CommandResult<HouseSaved> import_house_file(state::AppState& app, world::WorldCache& cache, const std::string& path,
                                            const KitTools& tools) {
  const auto unreadable = [&path](std::string_view why) {
    return std::unexpected(CommandError{"IO", fmt::format("{} can't be read as a house file: {}.", path, why)});
  };
  std::error_code ec;
  // Follows links, unlike the reads inside the project folder: the path is the user's own choice,
  // and a link to a regular file is accepted.
  const fs::file_status status = fs::status(path, ec);
  if (ec) return unreadable(ec.message());
  if (!fs::is_regular_file(status)) {
    return unreadable(fs::is_directory(status) ? "it is a folder" : "it is not a regular file");
  }
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return unreadable(ec.message());
  // The limit is 4,194,304 bytes; a file of exactly that size passes and one byte more is refused.
  // Testing the size first keeps a huge file from being loaded into memory.
  if (size > kMaxHouseFileBytes) {
    return std::unexpected(CommandError{
        "TWHOUSE_BAD", fmt::format("{} is larger than 4 MB, so it is no house file this program wrote.", path)});
  }
  auto text = core::project::read_file_text(fs::path(path));
  if (!text) return std::unexpected(kit::kit_io_error(text.error()));
  auto file = house::read_house_file(*text);
  if (!file) return std::unexpected(core::to_command_error(std::move(file.error())));
  // Passing no id means an import never replaces a design: importing the same file twice gives,
  // say, "barn" and "barn-1". The locks, the name check and the design checks all happen inside
  // the save.
  return save_house_design(app, cache, std::nullopt, file->design, tools);
}

void register_house_library_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  using dispatch::CallContext;
  // These two bind the shared state by key, so handlers receive it as references after the call
  // context; the arguments that follow must stand in the same order as the handler's parameters.
  constexpr auto app = dispatch::state<state::AppState>("state");
  constexpr auto world = dispatch::state<world::WorldCache>("cache");
  table.add_inline(
      "house_designs", [](CallContext&, state::AppState& s) -> CommandResult<std::vector<HouseListItem>> {
        return list_house_designs(s);
      },
      app);
  table.add_inline(
      "house_design_get",
      [](CallContext&, state::AppState& s, std::string id) -> CommandResult<house::HouseDesign> { return get_house_design(s, id); },
      app, arg<std::string>("id"));
  table.add_inline(
      "house_design_delete",
      [](CallContext&, state::AppState& s, std::string id) -> CommandResult<void> { return delete_house_design(s, id); },
      app, arg<std::string>("id"));
  table.add_inline(
      "house_design_export",
      [](CallContext&, state::AppState& s, house::HouseDesign design, std::string path) -> CommandResult<std::string> {
        // The export takes only a checked path, and this is where the raw one from the call
        // becomes one. A refusal returns before the design is turned into bytes.
        auto file = state::check_output_path(s, path, {state::kOutputRefused});
        if (!file) return std::unexpected(std::move(file.error()));
        if (auto written = export_house_file(design, *file); !written) return std::unexpected(written.error());
        return path;
      },
      app, arg<house::HouseDesign>("design"), write_path("path"));
  table.add_inline(
      "house_draft_get",
      [](CallContext&, state::AppState& s) -> CommandResult<std::optional<std::string>> { return read_house_draft(s); },
      app);
  // A null text removes the draft.
  table.add_inline(
      "house_draft_put",
      [](CallContext&, state::AppState& s, std::optional<std::string> text) -> CommandResult<void> {
        return write_house_draft(s, text);
      },
      app, dispatch::arg_or_null<std::string>("text"));
  // The build, the rebuilds and the writes run on the blocking pool; a null
  // id saves a new design rather than replacing one.
  table.add_async(
      "house_design_save",
      [](CallContext& ctx, state::AppState& s, world::WorldCache& c, std::optional<std::string> id,
         house::HouseDesign design) -> CommandResult<HouseSaved> {
        // Capturing by reference works because the call hands back the result before the handler
        // goes on, so the id and the design outlive the work on the pool.
        auto saved = ctx.blocking([&] { return save_house_design(s, c, id, design, kit_tools()); });
        if (!saved) return std::unexpected(std::move(saved.error()));
        return std::move(*saved);
      },
      app, world, dispatch::arg_or_null<std::string>("id"), arg<house::HouseDesign>("design"));
  table.add_async(
      "house_design_import",
      [](CallContext& ctx, state::AppState& s, world::WorldCache& c, std::string path) -> CommandResult<HouseSaved> {
        auto saved = ctx.blocking([&] { return import_house_file(s, c, path, kit_tools()); });
        if (!saved) return std::unexpected(std::move(saved.error()));
        return std::move(*saved);
      },
      app, world, read_path("path"));
}

}  // namespace tw::editor::commands
