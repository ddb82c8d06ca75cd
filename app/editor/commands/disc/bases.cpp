/*
 * Loads, records, mounts and describes a project's base, a patch that turns the retail disc into
 * the image the editor opens. A choice is checked against the open disc and the project first; a
 * mount then builds the image in a blocking job, and only afterwards records the base under the
 * edit lock and switches the application to the new disc. The mounted base keeps the retail disc's
 * handle, so an unmount can put that disc back and a later mount can start from it. Each running
 * mount has its own cancel token in one process-wide list.
 */
#include "editor/commands/disc/bases.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "editor/commands/story/catalogue.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/dispatch/progress_channel.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/base/materialise.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/flags/catalogue.hpp"
#include "tw-core/flags/flag_key.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/base_choice.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/summary.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::editor::commands {

namespace {

namespace fs = std::filesystem;
namespace progress = core::progress;
namespace cb = core::base;
using core::CommandError;
using core::CommandResult;

// A base folder, or the base.json inside one.
fs::path base_folder_of(const std::string& path) {
  const fs::path p(path);
  // Only the last component is looked at, and the file system isn't asked: `mods/base.json` gives
  // `mods`, while `mods` stays `mods`.
  return p.filename() == "base.json" ? p.parent_path() : p;
}

// Copies base.json and every file it names from `from` into `to`, then loads the copy.
CommandResult<cb::BaseManifest> copy_base(const cb::LoadedBase& from, const fs::path& to) {
  std::error_code ec;
  // A folder that exists already is no error: create_directories leaves `ec` clear, so only a real
  // failure ends the copy.
  fs::create_directories(to, ec);
  if (ec) return std::unexpected(CommandError{"BASE_IO", fmt::format("{}: {}", to.string(), ec.message())});
  const cb::BaseManifest& m = from.manifest;
  // The copy holds just the files the manifest names; anything else lying in the source folder
  // stays behind.
  std::vector<std::string> names{"base.json", m.patch.bps};
  if (m.catalogues.flags) names.push_back(*m.catalogues.flags);
  if (m.savestates.boot) names.push_back(*m.savestates.boot);
  for (const std::string& name : names) {
    // The names come from the manifest, so each must resolve to a file inside the base folder
    // before it is read. The target path built next is used only after this has passed.
    const auto source = cb::contained_base_file(from.folder, name);
    const fs::path target = to / name;
    if (!source) {
      return std::unexpected(CommandError{"BASE_IO", name + ": not a file inside the base folder"});
    }
    // A name may have folders in it: `states/boot` needs `states` made in the copy first, since
    // copy_file creates no folders.
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      return std::unexpected(CommandError{"BASE_IO", fmt::format("{}: {}", target.parent_path().string(), ec.message())});
    }
    // Without overwrite_existing, a file already present in `to` would make copy_file report an
    // error.
    fs::copy_file(*source, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(CommandError{"BASE_IO", fmt::format("copying {}: {}", name, ec.message())});
  }
  // The manifest handed back is read from the copied files, not taken over from `from`, so a copy
  // that doesn't load is an error here.
  auto copy = cb::load_base_manifest(to);
  if (!copy) return std::unexpected(std::move(copy.error()));
  return std::move(copy->manifest);
}

// The flag catalogue a base ships, read from the chosen folder (below it,
// through no link, at most kRecordCap bytes) and checked against the base's
// own flag count.
CommandResult<core::flags::Catalogue> read_base_catalogue(const cb::LoadedBase& base, const std::string& name) {
  const fs::path file = base.folder / name;
  auto entry = core::platform::entry_beneath(base.folder, name);
  // A file over the cap is refused by its size, before its content is read. A missing entry, or
  // one of another kind, passes this test and is left to the checked read below.
  if (entry && entry->kind == core::platform::EntryKind::file && entry->size > cb::kRecordCap) {
    return std::unexpected(core::to_command_error(
        core::CoreError::io(file, std::make_error_code(std::errc::file_too_large))));
  }
  // The count is worked out from the default profile with this base laid over it, so it doesn't
  // depend on what is mounted at the time.
  const std::uint16_t flag_count = core::flags::usable_flag_count(
      core::engine::engine_profile_for_base(core::engine::default_engine_profile(), base.manifest).flag_count);
  auto named = core::flags::read_catalogue_checked(core::project::ProjectPath{base.folder, name, {}, false}, flag_count);
  if (!named) return std::unexpected(core::to_command_error(std::move(named.error())));
  return std::move(*named);
}

// Sends the mount's progress records: one per change of a step's whole percentage.
class MountProgress {
 public:
  // Keeps a reference to `sink`, not a copy, so the sink must outlive the reporter.
  MountProgress(const progress::ProgressSink& sink, const fs::path& retail, std::string source_crc)
      : sink_(sink), retail_size_(size_or_zero(retail)), source_crc_(std::move(source_crc)) {}

  // `done` and `total` count both steps as one run, with the retail disc's size as the border. For
  // a retail size of 700 and a total of 1000, done = 350 is step 0 at 50%, and done = 850 is step
  // 1 at 150 of 300, again 50%.
  void operator()(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t r = retail_size_;
    std::uint64_t step = 0, step_done = done, step_total = r;
    if (done > r) {
      step = 1;
      step_done = done - r;
      step_total = total - r;
      // Closes step 0 once, at the first call past the border and before any progress of step 1. A
      // `done` equal to the retail size still belongs to step 0, at 100%.
      if (!applying_) {
        applying_ = true;
        sink_(progress::StepDone{0, "CRC32 " + source_crc_});
      }
    }
    // The lower limit of 1 keeps an empty step from dividing by zero.
    const std::uint64_t percent = step_done * 100 / std::max<std::uint64_t>(step_total, 1);
    // The step is part of the comparison, so 100% of step 0 followed directly by 100% of step 1
    // still sends both records.
    if (last_ == std::pair(step, percent)) return;
    last_ = std::pair(step, percent);
    sink_(progress::Progress{step, step_done, step_total, std::nullopt});
  }
  // Still false after the image is made means that step 0 was never closed here; mount_base_job
  // then closes it.
  bool applying() const { return applying_; }

 private:
  static std::uint64_t size_or_zero(const fs::path& file) {
    std::error_code ec;
    // This overload reports through `ec` and doesn't throw. With a size of 0, each call with
    // `done` above 0 counts as step 1, so a disc that can't be measured costs only the split
    // between the steps.
    const std::uint64_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
  }

  const progress::ProgressSink& sink_;
  // The first step (reading the retail disc) ends at its size.
  std::uint64_t retail_size_;
  std::string source_crc_;
  // Empty until the first record is sent, so the first call is reported whatever its percentage.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> last_;
  bool applying_ = false;
};

// What the job hands back to run_mount. It is held by value, so the application keeps its old disc
// until run_mount decides to switch.
struct MountDone {
  cb::Materialised image;
  core::fs::OpenDisc disc;
};

// Builds, opens and fingerprints the image without touching the application's state, which is why
// it takes no AppState. The step numbers 0 to 2 index the three titles sent in Started. A failure
// is only returned; run_mount sends the Failed record for it.
CommandResult<MountDone> mount_base_job(const cb::LoadedBase& base, const fs::path& bases, const fs::path& retail,
                                        const std::atomic<bool>& cancel, const progress::ProgressSink& sink) {
  const std::string key = cb::base_key(base.manifest);
  sink(progress::Started{"Opening " + key, {"Checking the retail disc", "Applying the base", "Opening the base"}});
  MountProgress reporter(sink, retail, base.manifest.source.crc32);
  auto image = cb::materialise_base(base, bases, retail, cancel,
                                    [&](std::uint64_t d, std::uint64_t t) { reporter(d, t); });
  if (!image) return std::unexpected(std::move(image.error()));
  // No progress past the retail size is taken to mean that a finished image was reused. If the
  // reporter did get past it, it has closed step 0 already, and a second record would repeat that.
  if (!reporter.applying()) sink(progress::StepDone{0, "cached"});
  sink(progress::StepDone{1, fmt::format("{} sectors", image->sectors)});
  auto disc = open_disc(image->image, false);
  if (!disc) return std::unexpected(std::move(disc.error()));
  // The identity is put together from the figures that came with the image, so nothing is hashed
  // again here.
  core::identity::DiscIdentity identity;
  identity.crc32 = image->crc32;
  identity.sha1 = image->sha1;
  identity.size = image->bytes;
  identity.sectors = image->sectors;
  disc->fingerprint = std::move(identity);
  sink(progress::StepDone{2, fmt::format("{} entries", disc->table->entries.size())});
  return MountDone{std::move(*image), std::move(*disc)};
}

// The project's base, loaded only when project.json names one and `base` is
// a folder of the project, not a link leading elsewhere.
CommandResult<std::optional<cb::LoadedBase>> load_project_base(const core::project::Project& project) {
  std::optional<cb::LoadedBase> loaded;
  // The callback keeps the whole LoadedBase in `loaded`, because the core function passes back
  // only the manifest, and callers here need the folder as well.
  auto manifest = core::project::load_project_base(
      project, [&](const fs::path& folder) -> CommandResult<cb::BaseManifest> {
        auto base = cb::load_base_manifest(folder);
        if (!base) return std::unexpected(std::move(base.error()));
        loaded = std::move(*base);
        return loaded->manifest;
      });
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // A project without a base is an empty success, not an error; base_mount turns it into
  // BASE_NONE, and base_current passes it on as empty.
  if (!*manifest) return std::optional<cb::LoadedBase>();
  return loaded;
}

// Puts the retail disc back as the open one, after moving the savestate addresses to its
// executable's layout. It is also installed as a project hook below, so it must cope with no base
// being mounted: then only the clearing is left.
void unmount_base(state::AppState& app) {
  if (const state::BaseHandle base = app.current_base()) {
    if (base->retail) {
      core::savestate::relocate_game_addresses(base->retail->exe.layout.get());
      app.set_disc(base->retail);
    }
  }
  app.clear_base();
}

}  // namespace

ReservedView ReservedView::of(const cb::BaseReserved& r) { return {r.flags, r.battles, r.chunks, r.packs}; }

MountedBaseFacts MountedBaseFacts::of(const state::MountedBase& base) {
  const cb::BaseManifest& m = base.manifest;
  // Derived afresh from the default profile and the manifest, so the facts describe this base even
  // if another profile is active.
  const core::engine::EngineProfile profile =
      core::engine::engine_profile_for_base(core::engine::default_engine_profile(), m);
  // Points into the project's own copy of the base. It stays empty when the manifest names no boot
  // state, and isn't checked for existence.
  std::optional<std::string> savestate;
  if (m.savestates.boot) savestate = (base.project_base_dir / *m.savestates.boot).string();
  // The values are given by position, so their order must match the one MountedBaseFacts declares.
  return {cb::base_key(m),
          m.name,
          core::project::base_new_area_first(m),
          base.retail ? base.retail->image.path().string() : std::string(),
          base.source_crc32,
          ReservedView::of(m.reserved),
          ReservedView::of(m.released),
          std::move(savestate),
          profile.flag_count,
          profile.tier2_ext};
}

// The list and the mount share the token, so cancel_all can set it while the job reads it on
// another thread. It is listed before the caller receives it, so no cancel after that can miss it.
MountCancels::Token MountCancels::begin() {
  auto token = std::make_shared<std::atomic<bool>>(false);
  std::lock_guard lock(mutex_);
  running_.push_back(token);
  return token;
}

// Tokens are compared by pointer, not by the flag inside, so a mount removes its own and no other.
void MountCancels::end(const Token& token) {
  std::lock_guard lock(mutex_);
  std::erase(running_, token);
}

// Reaches only the mounts listed now; one begun later starts with a fresh flag. The tokens stay
// listed until their mounts end, and nothing here waits for that.
void MountCancels::cancel_all() {
  std::lock_guard lock(mutex_);
  for (const Token& token : running_) token->store(true);
}

std::size_t MountCancels::running() {
  std::lock_guard lock(mutex_);
  return running_.size();
}

// run_mount and base_cancel have only this function in common, so both must get the same object.
// C++ builds a local static once, even when two threads arrive together.
MountCancels& mount_cancels() {
  static MountCancels cancels;
  return cancels;
}

// Only names the folder; it isn't created here.
CommandResult<fs::path> bases_folder() {
  auto app_data = project::app_data_dir();
  if (!app_data) return std::unexpected(std::move(app_data.error()));
  return *app_data / "bases";
}

// Works for a base that is neither recorded nor mounted. `fits_disc` has three states: it is set
// only when a disc is there and its identity is known, and load_base_choice refuses on a plain
// false alone.
BaseInfo base_info(const cb::LoadedBase& base, state::AppState& app) {
  state::DiscHandle disc;
  // While a base is mounted the open disc is the patched image, but the manifest's CRC32 is that
  // of the retail disc. The disc kept by the mount is therefore asked first.
  if (const state::BaseHandle mounted = app.current_base()) disc = mounted->retail;
  if (!disc) disc = app.current_disc();
  const cb::BaseManifest& m = base.manifest;
  BaseInfo info;
  info.dir = base.folder.string();
  info.id = m.id;
  info.version = m.version;
  info.tag = cb::base_key(m);
  info.name = m.name;
  info.new_area_first = core::project::base_new_area_first(m);
  info.source_crc32 = m.source.crc32;
  if (disc) {
    if (auto identity = app.opened_disc_identity(*disc)) info.fits_disc = core::text::equal_ignoring_ascii_case(identity->crc32, m.source.crc32);
  }
  std::error_code ec;
  const auto size = fs::file_size(cb::base_file_path(base, m.patch.bps), ec);
  // A patch that can't be measured is shown as 0 bytes and doesn't fail the whole answer.
  info.patch_bytes = ec ? 0 : size;
  info.has_flags = m.catalogues.flags.has_value();
  info.has_savestate = m.savestates.boot.has_value();
  info.reserved = ReservedView::of(m.reserved);
  info.boot = m.boot;
  return info;
}

std::optional<core::json::Value> mounted_base_json(state::AppState& app, const fs::path& disc_path) {
  const state::BaseHandle base = app.current_base();
  if (!base) return std::nullopt;
  const fs::path image(base->image.image);
  // Compares component by component, so `a//b` equals `a/b`. Nothing is resolved on disc: a link
  // to the image, or a relative path to it, counts as another file.
  if (!std::ranges::equal(image, disc_path)) return std::nullopt;
  return core::json::to_value(MountedBaseFacts::of(*base));
}

// A missing folder, an unreadable one and a CRC32 that matches nothing all give none, so the
// caller can't tell them apart.
std::optional<std::string> known_base_for_crc(std::string_view crc32) {
  auto bases = bases_folder();
  if (!bases) return std::nullopt;
  std::error_code ec;
  std::vector<fs::path> folders;
  // Both the constructor and increment report through `ec`, so a folder that can't be walked ends
  // the loop without throwing.
  for (fs::directory_iterator it(*bases, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) folders.push_back(it->path());
  }
  // Directory order is unspecified. Sorting makes the first path win each time, should two images
  // share a CRC32.
  std::ranges::sort(folders);
  for (const fs::path& folder : folders) {
    if (auto ready = cb::read_ready_json(folder); ready && core::text::equal_ignoring_ascii_case(ready->crc32, crc32)) {
      return ready->tag;
    }
  }
  return std::nullopt;
}

CommandResult<BaseInfo> base_inspect(dispatch::CallContext&, state::AppState& app, std::string path) {
  auto base = cb::load_base_manifest(base_folder_of(path));
  if (!base) return std::unexpected(std::move(base.error()));
  return base_info(*base, app);
}

CommandResult<std::optional<BaseInfo>> base_current(dispatch::CallContext&, state::AppState& app) {
  std::optional<cb::LoadedBase> loaded;
  {
    // The project stays locked only while its base is loaded; the lock is gone before base_info
    // asks the application about its discs.
    auto project = app.project().lock();
    if (!*project) return std::optional<BaseInfo>();
    auto base = load_project_base(**project);
    if (!base) return std::unexpected(std::move(base.error()));
    if (!*base) return std::optional<BaseInfo>();
    loaded = std::move(**base);
  }
  return std::optional<BaseInfo>(base_info(*loaded, app));
}

namespace {

// A chosen base against the open disc and the open project, before anything
// changes: the disc it applies to, a project without a base and without edits.
CommandResult<cb::LoadedBase> load_base_choice(state::AppState& app, const std::string& path) {
  auto base = cb::load_base_manifest(base_folder_of(path));
  if (!base) return std::unexpected(std::move(base.error()));
  const BaseInfo info = base_info(*base, app);
  // An unset `fits_disc` doesn't equal false, so with no disc open the choice passes.
  // project_set_base can thus record a base before a disc is opened, while a mount is stopped
  // later by retail_for_base.
  if (info.fits_disc == false) {
    return std::unexpected(CommandError{
        "BASE_WRONG_RETAIL",
        fmt::format("{} applies to the disc with CRC32 {}; the open disc is different.", info.tag, info.source_crc32)});
  }
  return std::move(*base);
}

// A mount runs this twice: before the long job, to refuse early, and again in record_base, because
// the project was unlocked in between. Choosing the same base a second time is refused too.
CommandResult<void> check_project_takes_base(const core::project::Project& p) {
  if (p.file.base) {
    return std::unexpected(
        CommandError{"BASE_ALREADY", fmt::format("This project is already on {}@{}.", p.file.base->id, p.file.base->version)});
  }
  return core::project::check_base_choice(p);
}

// Records `base` as the project's base: a copy in its `base` folder, and the
// base's flag names when the project names none. All or nothing.
CommandResult<void> record_base(core::project::Project& p, const cb::LoadedBase& base) {
  // Everything that can refuse the choice is checked before anything changes.
  if (auto ok = check_project_takes_base(p); !ok) return std::unexpected(std::move(ok.error()));
  // The base's flag names start a project that names none. The base is not
  // mounted yet, so its keys are checked against its own flag count rather
  // than the active profile's.
  std::optional<core::flags::Catalogue> take_names;
  if (const auto& flags_file = base.manifest.catalogues.flags) {
    // Read and checked even if the project has names of its own, so a base whose catalogue doesn't
    // read is refused either way.
    auto named = read_base_catalogue(base, *flags_file);
    if (!named) return std::unexpected(std::move(named.error()));
    if (core::flags::read_project_catalogue(p).flags.empty()) take_names = std::move(*named);
  }
  // The project's catalogue as it was, put back if the choice fails after
  // the names were written.
  std::optional<CatalogueBefore> before;
  // `before` is filled only after the old catalogue was captured, which is how the failure path
  // below knows whether there is anything to put back.
  auto write_names = [&](const cb::BaseManifest&) -> CommandResult<void> {
    if (!take_names) return {};
    auto kept = catalogue_before(p);
    if (!kept) return std::unexpected(std::move(kept.error()));
    before = std::move(*kept);
    if (auto w = core::project::write_json_document(p.in_folder(core::flags::kCatalogueFile), *take_names); !w) {
      restore_catalogue(p, *before);
      return std::unexpected(core::to_command_error(std::move(w.error())));
    }
    return {};
  };
  // Both callbacks use this function's locals by reference, so they hold only for the length of
  // this call.
  auto set = core::project::set_project_base(p, [&](const fs::path& to) { return copy_base(base, to); }, write_names);
  if (!set) {
    if (before) restore_catalogue(p, *before);
    return std::unexpected(std::move(set.error()));
  }
  if (take_names) {
    const core::project::HistoryFields fields{
        {"base", core::json::to_value(take_names->base)},
        {"names", core::json::Value(static_cast<std::uint64_t>(take_names->flags.size()))},
    };
    (void)core::project::append_history(p, "catalogue", fields);
  }
  return {};
}

// The retail disc a base applies to: the mounted base's, else the open disc,
// checked to be the size the base was made from.
CommandResult<state::DiscHandle> retail_for_base(state::AppState& app, const cb::LoadedBase& base) {
  state::DiscHandle retail;
  // Mounting while a base is already mounted starts from the retail disc again, since a base isn't
  // applied on top of a patched image.
  if (const state::BaseHandle mounted = app.current_base()) retail = mounted->retail;
  if (!retail) retail = app.current_disc();
  if (!retail) return std::unexpected(kNoDisc);
  // Counts whole sectors: a file of ten and a half sectors gives 10.
  const auto found = static_cast<std::uint32_t>(retail->image.size() / core::disc::kRawSectorSize);
  // base_mount doesn't go through load_base_choice, so this is its check of the disc before the
  // long job starts.
  if (base.manifest.source.sectors != found) {
    return std::unexpected(CommandError{
        "BASE_WRONG_RETAIL", fmt::format("{} applies to the {}-sector retail disc; the open disc has {} sectors.",
                                         cb::base_key(base.manifest), base.manifest.source.sectors, found)});
  }
  return retail;
}

// Makes the base image: `record`, when given, runs once the image is open
// and before anything changes in the application; its failure is the
// mount's. Then the image becomes the open disc and the base's profile the
// active one.
using RecordMount = std::function<CommandResult<fs::path>()>;  // answers the project's base folder

// Until `record` has succeeded, a failure leaves the open disc, the mounted base and the engine
// profile as they were. After that the switch has no step that can refuse; only the summary at the
// end can still answer an error.
CommandResult<DiscSummary> run_mount(dispatch::CallContext& ctx, state::AppState& app, const cb::LoadedBase& base,
                                     const state::DiscHandle& retail, shell::Channel on_event,
                                     const RecordMount& record) {
  auto bases = bases_folder();
  if (!bases) return std::unexpected(std::move(bases.error()));
  // Only a mount makes the base's executable layout known process-wide.
  cb::register_base_exe_layout(base);
  // This mount's own cancel token: base_cancel sets it, another mount never clears it.
  const MountCancels::Token cancel = mount_cancels().begin();
  // Takes the token off the list on every way out, early returns included; otherwise running()
  // would go on counting finished mounts. It refers to `cancel`, so it must be declared after it.
  struct End {
    const MountCancels::Token& token;
    ~End() { mount_cancels().end(token); }
  } end{cancel};

  const progress::ProgressSink sink = dispatch::channel_sink(std::move(on_event));
  const fs::path retail_path = retail->image.path();
  auto job = ctx.blocking([&] { return mount_base_job(base, *bases, retail_path, *cancel, sink); });
  // The outer result is a failure of the blocking call, the inner one the mount's own, which is
  // also told to the channel.
  if (!job) return std::unexpected(std::move(job.error()));
  if (!*job) {
    sink(progress::Failed{job->error().code, job->error().message});
    return std::unexpected(std::move(job->error()));
  }
  // The base's record and the disc edits stage against change together.
  const state::EditLock edit = app.lock_edits();
  // `record` takes the project lock inside the edit lock, the same order as in project_set_base
  // and project_clear_base. The opposite order could deadlock with them.
  auto project_base = record();
  if (!project_base) {
    sink(progress::Failed{project_base.error().code, project_base.error().message});
    return std::unexpected(std::move(project_base.error()));
  }

  // Comes before set_base and set_disc, so the base's profile is already active when the new disc
  // appears.
  core::engine::set_engine_profile(std::make_shared<const core::engine::EngineProfile>(
      core::engine::engine_profile_for_base(core::engine::default_engine_profile(), base.manifest)));
  MountDone& done = **job;
  // `retail` is stored because set_disc below replaces it as the open disc; unmount_base and
  // retail_for_base fetch it from here.
  app.set_base(std::make_shared<const state::MountedBase>(state::MountedBase{
      base.manifest, done.image, base.manifest.source.crc32, std::move(*project_base), retail}));
  auto disc = std::make_shared<const core::fs::OpenDisc>(std::move(done.disc));
  // The savestate addresses must belong to the executable of the open disc, so they move together
  // with it, as in unmount_base.
  core::savestate::relocate_game_addresses(disc->exe.layout.get());
  app.set_disc(disc);
  sink(progress::Finished{});
  return build_disc_summary(*disc, app);
}

}  // namespace

// Only records the base; no image is built and the open disc stays. base_mount later works from
// this record.
CommandResult<core::project::ProjectSummary> project_set_base(dispatch::CallContext&, state::AppState& app,
                                                              std::string path) {
  const state::EditLock edit = app.lock_edits();
  auto base = load_base_choice(app, path);
  if (!base) return std::unexpected(std::move(base.error()));
  auto project = app.project().lock();
  if (!*project) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project first."});
  core::project::Project& p = **project;
  if (auto recorded = record_base(p, *base); !recorded) return std::unexpected(std::move(recorded.error()));
  auto summary = core::project::project_summary(p, core::project::kSummaryHistory);
  if (!summary) return std::unexpected(core::to_command_error(std::move(summary.error())));
  return std::move(*summary);
}

CommandResult<DiscSummary> project_mount_base(dispatch::CallContext& ctx, state::AppState& app, std::string path,
                                              shell::Channel on_event) {
  auto base = load_base_choice(app, path);
  if (!base) return std::unexpected(std::move(base.error()));
  fs::path folder;
  {
    // Refuses an unfit project before the long job and notes its folder. The lock ends with the
    // block, because the record step below takes it again.
    auto project = app.project().lock();
    if (!*project) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project first."});
    if (auto ok = check_project_takes_base(**project); !ok) return std::unexpected(std::move(ok.error()));
    folder = (*project)->folder;
  }
  auto retail = retail_for_base(app, *base);
  if (!retail) return std::unexpected(std::move(retail.error()));
  // The base is recorded only once its image opened, in the project the
  // mount began with.
  return run_mount(ctx, app, *base, *retail, std::move(on_event), [&]() -> CommandResult<fs::path> {
    auto project = app.project().lock();
    // The project was unlocked while the image was built. If another one is open by now its folder
    // differs, and the base must not be recorded there.
    if (!*project || (*project)->folder != folder) {
      return std::unexpected(CommandError{"NO_PROJECT", "The project was closed while its base was being applied."});
    }
    if (auto recorded = record_base(**project, *base); !recorded) return std::unexpected(std::move(recorded.error()));
    return (*project)->base_dir();
  });
}

CommandResult<core::project::ProjectSummary> project_clear_base(dispatch::CallContext&, state::AppState& app) {
  const state::EditLock edit = app.lock_edits();
  // Filled inside the block and returned after it, so the project lock is released before
  // unmount_base changes the discs.
  core::project::ProjectSummary answer;
  {
    auto project = app.project().lock();
    if (!*project) return std::unexpected(CommandError{"NO_PROJECT", "Open a project first."});
    core::project::Project& p = **project;
    // A failure here returns before the unmount, so a base that is still recorded stays mounted.
    if (auto cleared = core::project::clear_project_base(p); !cleared) return std::unexpected(std::move(cleared.error()));
    auto summary = core::project::project_summary(p, core::project::kSummaryHistory);
    if (!summary) return std::unexpected(core::to_command_error(std::move(summary.error())));
    answer = std::move(*summary);
  }
  // A mounted base is always the open project's: it goes with the record.
  unmount_base(app);
  return answer;
}

// The base is in the project already, so the record step passed to run_mount writes nothing and
// only answers the folder.
CommandResult<DiscSummary> base_mount(dispatch::CallContext& ctx, state::AppState& app, shell::Channel on_event) {
  std::optional<cb::LoadedBase> base;
  {
    auto project = app.project().lock();
    if (!*project) return std::unexpected(CommandError{"NO_PROJECT", "Open a project first."});
    auto loaded = load_project_base(**project);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (!*loaded) return std::unexpected(CommandError{"BASE_NONE", "This project is on the retail disc."});
    base = std::move(**loaded);
  }
  auto retail = retail_for_base(app, *base);
  if (!retail) return std::unexpected(std::move(retail.error()));
  return run_mount(ctx, app, *base, *retail, std::move(on_event), [&]() -> CommandResult<fs::path> {
    auto project = app.project().lock();
    return *project ? (*project)->base_dir() : fs::path();
  });
}

// Raises the flags and returns without waiting. The call names no mount, so it can't stop just one
// of several.
void base_cancel(dispatch::CallContext&) { mount_cancels().cancel_all(); }

// Has no error result: trouble with the boot state goes into `problem`, beside the fields that
// could be filled. The chunk slot address is passed in, so the function needs no AppState and can
// run in a blocking job.
BaseState base_boot_state_summary(const state::MountedBase& base, std::uint32_t chunk_slot_table) {
  const cb::BaseManifest& m = base.manifest;
  BaseState out;
  out.tag = cb::base_key(m);
  out.name = m.name;
  out.image = base.image.cue;
  out.sectors = base.image.sectors;
  // Put together from the mounted manifest and the project's copy, so base.json isn't read again.
  const cb::LoadedBase loaded{base.project_base_dir, m, std::nullopt};
  // The project's `base` swapped for a link since the mount leads elsewhere: not read.
  std::error_code link_ec;
  if (m.savestates.boot && fs::is_symlink(base.project_base_dir, link_ec)) {
    out.file = cb::base_file_path(loaded, *m.savestates.boot).string();
    out.problem = core::project::link_refused(base.project_base_dir.parent_path(), base.project_base_dir.filename()).message();
    return out;
  }
  // Path and size are filled before the load, so they are there even when the load fails.
  if (m.savestates.boot) {
    const fs::path file = cb::base_file_path(loaded, *m.savestates.boot);
    out.file = file.string();
    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    out.bytes = ec ? 0 : size;
  }
  auto read = cb::load_base_savestate(loaded);
  // An error sets `problem`; an empty result sets nothing, so the chunk and the idle flag keep
  // their defaults.
  if (!read) {
    out.problem = std::move(read.error().message);
  } else if (*read) {
    const core::savestate::ReduxSaveState& state = **read;
    out.chunk = core::savestate::save_state_chunk(state);
    const auto field = core::savestate::field_state_from_save_state(state, chunk_slot_table);
    // `field` is tested first because the two checks after it read through it.
    out.idle_on_field =
        field && core::savestate::field_state_on_field(*field) && core::savestate::field_state_idle(*field);
  }
  return out;
}

CommandResult<std::optional<BaseState>> base_state(dispatch::CallContext& ctx, state::AppState& app) {
  const state::BaseHandle base = app.current_base();
  if (!base) return std::optional<BaseState>();
  // While a base is mounted the open disc is its image: its executable's
  // layout says where the game keeps the chunk slots.
  const state::DiscHandle disc = app.current_disc();
  const std::uint32_t slots =
      core::savestate::game_addresses_for_layout(disc ? disc->exe.layout.get() : nullptr).chunk_slots;
  // The job works from the handle and the address fetched above, so it doesn't look at the
  // application's state while that may change.
  auto job = ctx.blocking([&] { return base_boot_state_summary(*base, slots); });
  if (!job) return std::unexpected(std::move(job.error()));
  return std::optional<BaseState>(std::move(*job));
}

// The commands that call ctx.blocking are added as async, the others inline. The readers after
// each function fill its parameters after the CallContext, in order.
void register_bases_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::channel;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("base_inspect", &base_inspect, app, read_path("path"));
  table.add_inline("base_current", &base_current, app);
  table.add_inline("project_set_base", &project_set_base, app, read_path("path"));
  table.add_async("base_mount", &base_mount, app, channel("onEvent"));
  table.add_async("project_mount_base", &project_mount_base, app, read_path("path"), channel("onEvent"));
  table.add_inline("project_clear_base", &project_clear_base, app);
  table.add_inline("base_cancel", &base_cancel);
  table.add_async("base_state", &base_state, app);

  // Starts from the hooks set so far and changes two, so that putting the whole set back keeps the
  // rest.
  project::ProjectAreaHooks hooks = project::project_area_hooks();
  hooks.mounted_base_key = [](const state::MountedBase& base) { return cb::base_key(base.manifest); };
  hooks.unmount_base = unmount_base;
  project::set_project_area_hooks(std::move(hooks));
}

}  // namespace tw::editor::commands
