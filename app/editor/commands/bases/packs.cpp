/*
 * Lists content packs, downloads their patches, and puts packs into the open project or takes them
 * out. A pack's state and files are worked out through one set of readers over the retail disc,
 * the open disc, the project's staged copies and the stored patches. Waits on the network come
 * before the edit lock is taken, so the disc and the pack's state are looked at again once it is
 * held. Each edit gathers its changed files in one list and stages them with a single call, so a
 * step that fails before that call leaves nothing staged.
 */
#include "editor/commands/bases/packs.hpp"

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>

#include "editor/commands/bases/base_fetch.hpp"
#include "editor/commands/bases/download_file.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/platform/http/url_display.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"

#ifndef TW_PACKS_DEFAULT_URL
// Used by packs_url when the environment variable is unset or isn't valid UTF-8; a build may
// define its own value.
#define TW_PACKS_DEFAULT_URL ""
#endif

namespace tw::editor::commands {

namespace {

namespace fs = std::filesystem;
namespace pk = core::pack;
using core::Bytes;
using core::CommandError;
using core::CommandResult;

constexpr const char* kPacksUrlVariable = "TW_PACKS_URL";

CommandError unknown_pack(std::string_view id) { return {"PACK_UNKNOWN", fmt::format("no content pack {}", id)}; }

// On success the pointer is never null, so callers dereference it twice without a check. They must
// hold on to it while they use readers made from the manifest, because those refer to it.
CommandResult<std::shared_ptr<const pk::PackManifest>> known_pack(std::string_view id) {
  auto m = pk::builtin_pack_by_id(id);
  if (!m) return std::unexpected(unknown_pack(id));
  return m;
}

// Files read from one disc, each read once; used on one thread.
class PackDiscReads {
 public:
  explicit PackDiscReads(state::DiscHandle disc) : disc_(std::move(disc)) {}
  core::SharedBytes read(std::string_view id) {
    auto it = read_.find(id);
    // A failed read is stored as a null entry, so a missing file is also looked for only once.
    if (it == read_.end()) {
      auto bytes = core::fs::read_disc_file(*disc_, id);
      it = read_.emplace(std::string(id), bytes ? std::make_shared<const Bytes>(std::move(*bytes)) : nullptr).first;
    }
    return it->second;
  }

 private:
  state::DiscHandle disc_;
  std::map<std::string, core::SharedBytes, std::less<>> read_;
};

// The limit in milliseconds, 30 seconds until set_pack_read_timeout changes it. It is read when
// fetch_pack_files makes its client, so a change affects the next fetch and not one under way.
std::atomic<std::int64_t>& pack_read_timeout_ms() {
  static std::atomic<std::int64_t> limit{30'000};
  return limit;
}

// One fetch per pack folder at a time, across the process.
std::mutex& pack_fetch_mutex(const fs::path& dir) {
  static std::mutex guard;
  static std::map<std::string, std::unique_ptr<std::mutex>> by_dir;
  std::lock_guard lock(guard);
  // Entries are never erased and each mutex sits behind its own pointer, so the returned reference
  // stays valid after the guard is released and while the map grows. The key is the path's text:
  // two spellings of one folder would get two mutexes.
  auto& slot = by_dir[dir.string()];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

// Downloads one patch into memory, checks it, and only then writes it through PartFile, so a body
// that fails the check never touches the pack folder. The caller holds the folder's fetch mutex,
// which keeps two fetches in this process off the same part file.
CommandResult<void> fetch_one_patch(http::Client& client, const std::string& server, const fs::path& dir,
                                    const pk::PackManifest& m, const pk::PackFile& f) {
  if (server.empty()) return std::unexpected(CommandError{"PACK_NETWORK", "No pack server is set for this build."});
  const std::string url = pack_patch_url(server, m, f);
  const std::string host = url_host(url);
  Bytes body;
  bool head_seen = false;
  std::optional<CommandError> stopped;
  auto got = client.get(
      url,
      [&](const http::Head& head) {
        head_seen = true;
        // A status outside 200 to 299 stops the transfer before its body is collected, so an error
        // page is never taken for a patch.
        if (head.status < 200 || head.status > 299) {
          stopped = CommandError{"PACK_HTTP", fmt::format("{} answered {} {} for {}. Try again later.", host,
                                                          head.status, http::reason_phrase(head.status), f.patch)};
          return http::Flow::Stop;
        }
        return http::Flow::Continue;
      },
      [&](std::span<const std::uint8_t> chunk) {
        body.insert(body.end(), chunk.begin(), chunk.end());
        // The rest of a body longer than the pinned size is never read.
        return body.size() > f.patch_size ? http::Flow::Stop : http::Flow::Continue;
      });
  // Looked at before the transfer's own result, so a refused status gives its own message whatever
  // get returns for a stopped transfer.
  if (stopped) return std::unexpected(std::move(*stopped));
  if (!got) {
    const http::Failure& failure = got.error();
    // Failing to connect, or timing out before an answer begins, counts as being offline. The same
    // timeout halfway through the body has head_seen set and is reported below as a download that
    // stopped.
    if (!head_seen && (failure.kind == http::FailureKind::Connect || failure.kind == http::FailureKind::Timeout)) {
      return std::unexpected(CommandError{
          "PACK_OFFLINE", fmt::format("Couldn\u2019t reach {} for {}. Check your connection and try again.", host,
                                      m.title)});
    }
    return std::unexpected(CommandError{"PACK_NETWORK", fmt::format("The download from {} stopped: {}.", host,
                                                                    http::text_without_url_users(failure.description))});
  }
  // One error serves the check below and both of PartFile's checks, so the user reads the same
  // sentence whichever of them finds the mismatch. The name and host are copied in, since the
  // lambda is also stored inside the part's error callbacks.
  auto changed = [patch = f.patch, host] {
    return CommandError{"PACK_DOWNLOAD_CHANGED",
                        fmt::format("{} from {} isn't the patch this Tarnwick expects.", patch, host)};
  };
  if (!pk::patch_is_intact(body, f)) return std::unexpected(changed());
  PartFile part({dir, f.patch, f.patch_size, f.patch_sha256},
                {"PACK_IO", [changed](std::uint64_t) { return changed(); },
                 [changed](const std::string&) { return changed(); }});
  if (auto opened = part.open(); !opened) return opened;
  if (auto written = part.write(body); !written) return written;
  return part.finish();
}

// Searches from the back, so the latest entry for an id wins. The pointer leads into the vector
// and is good only until that vector changes.
const project::FileBytes* pending_file(const std::vector<project::FileBytes>* pending, std::string_view id) {
  if (!pending) return nullptr;
  for (auto it = pending->rbegin(); it != pending->rend(); ++it) {
    if (it->id == id) return &*it;
  }
  return nullptr;
}

// The project's copy, or the one an earlier step of the same edit computed.
CommandResult<Bytes> current_bytes(state::AppState& app, const state::DiscHandle& disc,
                                   const std::vector<project::FileBytes>* pending, std::string_view id) {
  if (const project::FileBytes* p = pending_file(pending, id)) {
    // A dropped entry means the edit puts the disc's copy back. The overlay must not be asked
    // here, because it still holds the staged copy that this edit is about to remove.
    if (p->drop) return core::fs::read_disc_file(*disc, id);
    return p->bytes;
  }
  return app.read_file_overlay_first(*disc, id);
}

// The executable with the pack's writes done (forward) or taken back.
CommandResult<project::FileBytes> pack_exe_file(state::AppState& app, const state::DiscHandle& disc,
                                                const std::vector<project::FileBytes>& pending,
                                                const pk::PackManifest& m, bool forward) {
  auto exe = current_bytes(app, disc, &pending, "exe");
  if (!exe) return std::unexpected(std::move(exe.error()));
  // The pack's writes go onto the executable as it stands now, not onto a clean disc copy, so
  // other edits and the writes of other packs in the same executable are carried along.
  auto written = pk::write_pack_exe_bytes(m, *exe, forward);
  if (!written) return std::unexpected(core::to_command_error(std::move(written.error())));
  return project::FileBytes{"exe", std::move(*written)};
}

// The pack's file as the pack makes it, or none when its patch is missing.
bool is_pack_result(const pk::PackReaders& r, const pk::PackFile& f, const Bytes& current) {
  // Compares with a fresh build from the retail file and the patch. When that can't be made, the
  // size and CRC-32 in the manifest stand in, so the question can still be answered after the
  // downloaded patch was deleted.
  if (auto built = pk::build_pack_file(f, r.retail, r.patch)) return built->bytes == current;
  return pk::matches_fingerprint(current, f.target_size, f.target_crc32);
}

}  // namespace

// Only works out the path. The folder itself is made by PartFile::open when the first patch is
// stored.
CommandResult<fs::path> packs_dir() {
  auto data = project::app_data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  return *data / "packs";
}

std::string packs_url() {
  if (const char* v = std::getenv(kPacksUrlVariable); v != nullptr && core::disc::is_valid_utf8(v)) return v;
  return TW_PACKS_DEFAULT_URL;
}

// Trailing slashes are cut so that the joined address has single ones: server "s//", id "a",
// version 2 and patch "f.p" give "s/a/2/f.p".
std::string pack_patch_url(std::string_view server, const pk::PackManifest& manifest, const pk::PackFile& file) {
  while (server.ends_with('/')) server.remove_suffix(1);
  return fmt::format("{}/{}/{}/{}", server, manifest.id, manifest.version, file.patch);
}

// The version is part of the folder's name, so patches of one version are never looked up for
// another.
fs::path pack_download_dir(const fs::path& packs, const pk::PackManifest& manifest) {
  return packs / fmt::format("{}-{}", manifest.id, manifest.version);
}

std::optional<Bytes> downloaded_pack_file(const fs::path& packs, const pk::PackManifest& manifest,
                                          const pk::PackFile& file) {
  std::ifstream in(pack_download_dir(packs, manifest) / file.patch, std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the pin tells a longer file without reading it all.
  Bytes bytes(static_cast<std::size_t>(file.patch_size) + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Reaching the end early sets the fail bit but not the bad bit, so a short file passes here and
  // gcount gives its true length. With a pin of 100 bytes, an 80-byte file is cut to 80 and a
  // 150-byte file comes out as 101; neither has the pinned length.
  if (in.bad()) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (!pk::patch_is_intact(bytes, file)) return std::nullopt;
  return bytes;
}

// The manifest is held by reference and must outlive the returned loader; the folder is copied.
pk::PatchLoader pack_patch_source(const fs::path& packs, const pk::PackManifest& manifest) {
  return [packs, &manifest](const pk::PackFile& f) { return downloaded_pack_file(packs, manifest, f); };
}

CommandResult<void> fetch_pack_files(const fs::path& packs, const pk::PackManifest& manifest) {
  const std::string server = packs_url();
  const fs::path dir = pack_download_dir(packs, manifest);
  // Held through all the downloads. A second caller for the same folder waits here, then finds the
  // files the first one stored and skips them in the loop.
  std::lock_guard one_fetch(pack_fetch_mutex(dir));
  auto client = download_client(std::chrono::milliseconds(pack_read_timeout_ms().load()));
  if (!client) return std::unexpected(std::move(client.error()));
  for (const pk::PackFile& f : manifest.files) {
    // Files already stored and intact are skipped, so a fetch that failed on its third file starts
    // again at the third. With nothing missing no request is sent, and the server's address isn't
    // even looked at.
    if (downloaded_pack_file(packs, manifest, f)) continue;
    if (auto got = fetch_one_patch(*client, server, dir, manifest, f); !got) return got;
  }
  return {};
}

void set_pack_read_timeout(std::chrono::milliseconds limit) { pack_read_timeout_ms().store(limit.count()); }

pk::PackRelease disc_pack_release(const core::fs::OpenDisc& disc) { return pk::pack_release_of(disc.exe.release); }

// Builds the four readers that pack_state and the planning functions work through. They keep the
// discs alive through shared handles, but refer to the manifest and to the pending list without
// owning them, so both must outlive the readers. Pending entries are looked up at each call,
// whereas the overlay is the one fetched here.
pk::PackReaders pack_readers(state::AppState& app, const state::DiscHandle& disc, const fs::path& packs,
                             const pk::PackManifest& manifest, const std::vector<project::FileBytes>* pending) {
  const state::BaseHandle base = app.current_base();
  // Without a mounted base, or with one that has no retail disc, the open disc itself serves as
  // the retail source.
  const state::DiscHandle retail = base && base->retail ? base->retail : disc;
  // A disc never changes, so each file is read from it once for all three
  // readers; the project's staged copies are taken as they stand now, and
  // each stored patch is read and checked once.
  const auto on_disc = std::make_shared<PackDiscReads>(disc);
  // The same handle shares one cache, so a file wanted both as retail and as the disc's copy is
  // read once.
  const auto on_retail = retail == disc ? on_disc : std::make_shared<PackDiscReads>(retail);
  const auto overlay = app.overlay_file_source();
  // A missing patch is remembered as missing too. Readers made before a download go on reporting
  // it absent, so code that needs the new patch has to make new readers after the fetch.
  const auto stored = std::make_shared<std::map<std::string, std::optional<Bytes>, std::less<>>>();
  // The order must match the fields of PackReaders: retail, disc, current, patch.
  return {
      [on_retail](std::string_view id) { return on_retail->read(id); },
      [on_disc](std::string_view id) { return on_disc->read(id); },
      [on_disc, overlay, pending](std::string_view id) -> core::SharedBytes {
        // The newest source comes first: what this edit has already computed, then the project's
        // staged copy, then the disc.
        if (const project::FileBytes* p = pending_file(pending, id)) {
          if (p->drop) return on_disc->read(id);
          return std::make_shared<const Bytes>(p->bytes);
        }
        if (const core::SharedBytes* staged = core::overlay::staged_lookup(&overlay->files, id)) return *staged;
        // A staged file that couldn't be read gives null. Falling through to the disc would make
        // the project's copy look unchanged.
        if (overlay->errors.contains(id)) return nullptr;
        return on_disc->read(id);
      },
      [stored, load = pack_patch_source(packs, manifest)](const pk::PackFile& f) {
        auto it = stored->find(f.patch);
        if (it == stored->end()) it = stored->emplace(f.patch, load(f)).first;
        return it->second;
      }};
}

PackListEntry pack_list_entry(state::AppState& app, const state::DiscHandle& disc, const fs::path& packs,
                              const pk::PackManifest& m) {
  const pk::PackReaders r = pack_readers(app, disc, packs, m);
  PackListEntry e;
  e.id = m.id;
  e.title = m.title;
  e.summary = m.summary;
  e.release = m.release;
  for (const pk::PackFile& f : m.files) e.files.push_back(f.id);
  if (!m.exe_writes.empty()) e.files.emplace_back("exe");
  e.state = pk::pack_state(m, disc_pack_release(*disc), r);
  // The flight is read from the project's current file rather than from the pack, so the list
  // shows one the user has changed. The field stays empty when the pack isn't applied or no block
  // is found.
  if (std::holds_alternative<pk::PackApplied>(e.state.value) && m.flyover) {
    if (auto current = r.current(m.flyover->file)) {
      if (auto block = core::flyover::find_flyover_block(*current, m.flyover->magic)) {
        e.flyover = FlyoverView{std::move(block->flyover), block->room};
      }
    }
  }
  e.downloaded = true;
  for (const pk::PackFile& f : m.files) {
    // Goes through the reader's cache, so a patch already loaded while the state was worked out
    // isn't read from the folder again.
    if (!r.patch(f)) {
      e.downloaded = false;
      break;
    }
  }
  e.download_bytes = pk::pack_download_bytes(m);
  e.play_as = m.play_as;
  return e;
}

// Tells whether a pack in conflict may still be written over the project without losing the user's
// work. Each planned file must already equal the pack's result, equal the disc's copy, or be
// absent from both places. With one file patched and another still as on the disc the answer is
// true; a single other edit in either makes it false.
bool pack_can_reapply(const pk::PackManifest& m, const pk::PackReaders& r) {
  auto planned = pk::plan_pack_files(m, r.retail, r.patch);
  if (!planned) return false;
  for (const pk::PlannedFile& p : *planned) {
    const auto current = r.current(p.id);
    const auto on_disc = r.disc(p.id);
    if (current && *current == p.bytes) continue;
    if (!current && !on_disc) continue;
    // Present on one side only: the project has added or lost this file, so writing over it could
    // destroy an edit.
    if (!current || !on_disc) return false;
    if (*current != *on_disc) return false;
  }
  return true;
}

// Computes the files that adding the pack would stage, without staging them. The EditLock
// parameter is unused in the body: asking for it makes the caller hold the lock, so the project
// can't be edited between this reading and the staging. Pending holds what earlier steps of the
// same edit produced and is seen as the current state.
CommandResult<std::vector<project::FileBytes>> pack_addition_files(state::AppState& app, const state::EditLock&,
                                                                   const state::DiscHandle& disc,
                                                                   const fs::path& packs, const pk::PackManifest& m,
                                                                   const std::vector<project::FileBytes>& pending) {
  const pk::PackReaders r = pack_readers(app, disc, packs, m, &pending);
  std::vector<pk::PlannedFile> made;
  const pk::PackState state = pk::pack_state(m, disc_pack_release(*disc), r, made);
  if (const auto* u = std::get_if<pk::PackUnavailable>(&state.value)) {
    return std::unexpected(CommandError{"PACK_UNAVAILABLE", u->reason});
  }
  if (const auto* c = std::get_if<pk::PackConflict>(&state.value)) {
    // A conflict stops the addition only if some file holds other edits; a pack that is merely
    // half applied goes on and is completed.
    if (!pack_can_reapply(m, r)) {
      return std::unexpected(CommandError{"PACK_CONFLICT", c->reason});
    }
  }
  // The state has already made every file when nothing stood in its way.
  core::EditResult<std::vector<pk::PlannedFile>> planned =
      made.empty() ? pk::plan_pack_files(m, r.retail, r.patch)
                   : core::EditResult<std::vector<pk::PlannedFile>>(std::move(made));
  if (!planned) return std::unexpected(core::to_command_error(std::move(planned.error())));
  std::vector<project::FileBytes> files;
  for (pk::PlannedFile& p : *planned) {
    // Adding the pack again keeps the flight the project already has.
    if (m.flyover && m.flyover->file == p.id) {
      const auto current = r.current(p.id);
      const auto ours = core::flyover::find_flyover_block(p.bytes, m.flyover->magic);
      const auto theirs = current ? core::flyover::find_flyover_block(*current, m.flyover->magic) : std::nullopt;
      // The project's flight is kept only if it differs from the pack's own and check_flyover
      // reports nothing against it. It is checked against the room in the newly built block,
      // because that block is where it will be written.
      if (ours && theirs && theirs->flyover != ours->flyover &&
          !core::flyover::check_flyover(theirs->flyover, ours->room, core::flyover::overworld_chunk)) {
        core::flyover::write_flyover_block(p.bytes, *ours, theirs->flyover);
      }
    }
    files.push_back({std::move(p.id), std::move(p.bytes)});
  }
  // The executable isn't among the planned files, so its writes are added last, on top of any
  // executable already in pending.
  if (!m.exe_writes.empty()) {
    auto exe = pack_exe_file(app, disc, pending, m, true);
    if (!exe) return std::unexpected(std::move(exe.error()));
    files.push_back(std::move(*exe));
  }
  return files;
}

// Computes the files that take the pack out, again without staging them. Whole files are dropped,
// so the disc's copy shows once more, while the executable gets only the pack's own writes
// reversed and keeps its other edits.
CommandResult<std::vector<project::FileBytes>> revert_pack_files(state::AppState& app, const state::EditLock&,
                                                                 const state::DiscHandle& disc,
                                                                 const pk::PackManifest& m,
                                                                 const std::vector<project::FileBytes>& pending) {
  std::vector<project::FileBytes> files;
  for (const pk::PackFile& f : m.files) {
    // The bytes aren't used. The read proves that the disc can supply the file, so the removal
    // fails here rather than dropping the project's copy with nothing behind it.
    auto on_disc = core::fs::read_disc_file(*disc, f.id);
    if (!on_disc) return std::unexpected(std::move(on_disc.error()));
    files.push_back(project::FileBytes::dropped(f.id));
  }
  if (!m.exe_writes.empty()) {
    auto exe = pack_exe_file(app, disc, pending, m, false);
    if (!exe) return std::unexpected(std::move(exe.error()));
    files.push_back(std::move(*exe));
  }
  return files;
}

namespace {

// Before the edit lock: the pack must fit the open disc, and then its
// missing patches are downloaded, waiting on the network.
CommandResult<void> fetch_fitting_pack(state::AppState& app, const fs::path& packs, const pk::PackManifest& m) {
  {
    // The handle and the readers live only in this block, so they are let go before the wait on
    // the network.
    const state::DiscHandle disc = app.current_disc();
    if (!disc) return std::unexpected(kNoDisc);
    const pk::PackState state = pk::pack_state(m, disc_pack_release(*disc), pack_readers(app, disc, packs, m));
    // A pack that can't go on this disc is refused here, before anything is downloaded for it.
    if (const auto* u = std::get_if<pk::PackUnavailable>(&state.value)) {
      return std::unexpected(CommandError{"PACK_UNAVAILABLE", u->reason});
    }
  }
  return fetch_pack_files(packs, m);
}

// A pack applied, or in conflict with what the project made of its files,
// has its files in the project.
bool pack_files_in_project(const pk::PackState& state) {
  return std::holds_alternative<pk::PackApplied>(state.value) || std::holds_alternative<pk::PackConflict>(state.value);
}

// Under the edit lock: the open disc, and the pack's readers and state there.
struct OpenPack {
  state::DiscHandle disc;
  pk::PackReaders readers;
  pk::PackState state;
};

CommandResult<OpenPack> open_pack(state::AppState& app, const state::EditLock&, const pk::PackManifest& m) {
  state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto packs = packs_dir();
  if (!packs) return std::unexpected(std::move(packs.error()));
  pk::PackReaders readers = pack_readers(app, disc, *packs, m);
  pk::PackState state = pk::pack_state(m, disc_pack_release(*disc), readers);
  // The readers refer to the manifest given here, so the caller must keep it for as long as it
  // uses the result. The disc is moved last, after the readers and the state have been made from
  // it.
  return OpenPack{std::move(disc), std::move(readers), std::move(state)};
}

}  // namespace

CommandResult<PackReply> add_pack_to_project(state::AppState& app, std::string_view id) {
  auto m = known_pack(id);
  if (!m) return std::unexpected(std::move(m.error()));
  auto packs = packs_dir();
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The download waits on the network outside the edit lock.
  if (auto fetched = fetch_fitting_pack(app, *packs, **m); !fetched) return std::unexpected(std::move(fetched.error()));

  const state::EditLock edit = app.lock_edits();
  // Taken again under the lock, since another disc may have been opened during the download.
  // pack_addition_files works out the pack's state anew for the same reason.
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto files = pack_addition_files(app, edit, disc, *packs, **m);
  if (!files) return std::unexpected(std::move(files.error()));
  auto summary = project::stage_project_files(app, edit, std::move(*files), "pack");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return PackReply{std::move(*summary), std::nullopt};
}

CommandResult<std::vector<PackListEntry>> packs_list(state::AppState& app) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto packs = packs_dir();
  if (!packs) return std::unexpected(std::move(packs.error()));
  std::vector<PackListEntry> entries;
  for (const auto& m : *pk::builtin_packs()) entries.push_back(pack_list_entry(app, disc, *packs, *m));
  return entries;
}

CommandResult<PackReply> pack_remove(state::AppState& app, std::string_view id) {
  auto m = known_pack(id);
  if (!m) return std::unexpected(std::move(m.error()));
  const state::EditLock edit = app.lock_edits();
  auto open = open_pack(app, edit, **m);
  if (!open) return std::unexpected(std::move(open.error()));
  if (!pack_files_in_project(open->state)) {
    return std::unexpected(CommandError{"PACK_NOT_APPLIED", fmt::format("{} isn't in this project", (*m)->title)});
  }
  const pk::PackReaders& r = open->readers;
  // Worked out before the snapshot is made, so a disc that can't supply a file ends the removal
  // without leaving a snapshot behind.
  auto files = revert_pack_files(app, edit, open->disc, **m);
  if (!files) return std::unexpected(std::move(files.error()));

  // Files the user changed beyond the pack go back to the disc's copy too:
  // a snapshot keeps them first.
  std::vector<std::string> edited;
  for (const pk::PackFile& f : (*m)->files) {
    const auto current = r.current(f.id);
    const auto on_disc = r.disc(f.id);
    // A file counts as edited when it matches neither the disc nor the pack's own result, so a
    // flight changed through pack_flyover_set counts as well. The executable isn't looked at,
    // because its other edits survive the removal.
    if (current && on_disc && *current != *on_disc && !is_pack_result(r, f, *current)) edited.push_back(f.id);
  }
  std::optional<std::string> notice;
  if (!edited.empty()) {
    const std::string name = fmt::format("Before taking out {}", (*m)->title);
    // The project's lock is held for the snapshot only and is released at the end of this block,
    // before the files are staged.
    auto slot = app.project().lock();
    if (!*slot) return std::unexpected(CommandError{"NO_PROJECT", "Open or create a project to save edits."});
    // A snapshot that fails ends the removal here, while the project still has the edited files.
    auto snap = core::project::create_snapshot(**slot, name, core::project::kSnapshotNamed);
    if (!snap) return std::unexpected(core::to_command_error(std::move(snap.error())));
    notice = fmt::format("{} had other edits; the snapshot \u201c{}\u201d keeps them.", fmt::join(edited, ", "), name);
  }
  auto summary = project::stage_project_files(app, edit, std::move(*files), "pack");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return PackReply{std::move(*summary), std::move(notice)};
}

CommandResult<PackReply> pack_flyover_set(state::AppState& app, std::string_view id,
                                          const core::flyover::Flyover& flyover) {
  auto m = known_pack(id);
  if (!m) return std::unexpected(std::move(m.error()));
  const state::EditLock edit = app.lock_edits();
  auto open = open_pack(app, edit, **m);
  if (!open) return std::unexpected(std::move(open.error()));
  // Stricter than pack_remove: a pack in conflict is refused too, and only an applied one can have
  // its flight changed.
  if (!std::holds_alternative<pk::PackApplied>(open->state.value)) {
    return std::unexpected(CommandError{"PACK_NOT_APPLIED", fmt::format("Add {} first.", (*m)->title)});
  }
  if (!(*m)->flyover) return std::unexpected(CommandError{"PACK_NO_FLYOVER", "This pack has no flyover."});
  const std::string& file = (*m)->flyover->file;
  // Starts from the project's copy, so setting the flight a second time works on the file the
  // first call left.
  auto current = app.read_file_overlay_first(*open->disc, file);
  if (!current) return std::unexpected(std::move(current.error()));
  auto bytes = pk::set_pack_flyover(**m, *current, flyover, core::flyover::overworld_chunk);
  if (!bytes) return std::unexpected(core::to_command_error(std::move(bytes.error())));
  std::vector<project::FileBytes> files;
  files.push_back({file, std::move(*bytes)});
  // Staged as "editor", where adding or removing a pack is staged as "pack".
  auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return PackReply{std::move(*summary), std::nullopt};
}

CommandResult<void> pack_fetch(std::string_view id) {
  auto m = known_pack(id);
  if (!m) return std::unexpected(std::move(m.error()));
  auto packs = packs_dir();
  if (!packs) return std::unexpected(std::move(packs.error()));
  return fetch_pack_files(*packs, **m);
}

namespace {

// Later files of one edit replace earlier ones of the same id.
void merge_pack_files(std::vector<project::FileBytes>& into, std::vector<project::FileBytes> more) {
  // Keeps at most one entry for an id that comes in. If one pack's removal drops a file and the
  // next pack supplies it, the drop is erased and only the new bytes are staged.
  for (project::FileBytes& f : more) {
    std::erase_if(into, [&](const project::FileBytes& e) { return e.id == f.id; });
    into.push_back(std::move(f));
  }
}

}  // namespace

// Switches to the chosen pack in one edit: every other play-as pack found in the project is taken
// out, then the chosen one is added on top of that result. Without an id only the taking out
// happens. An empty optional in a successful reply means there was nothing to change.
CommandResult<std::optional<core::project::ProjectSummary>> play_as_set(state::AppState& app,
                                                                        std::optional<std::string> id) {
  std::shared_ptr<const pk::PackManifest> chosen;
  if (id) {
    auto m = known_pack(*id);
    if (!m) return std::unexpected(std::move(m.error()));
    if (!(*m)->play_as) {
      return std::unexpected(
          CommandError{"PACK_NOT_PLAY_AS", fmt::format("{} doesn't change who you play", (*m)->title)});
    }
    chosen = *m;
  }
  auto packs = packs_dir();
  if (!packs) return std::unexpected(std::move(packs.error()));
  // The chosen pack is checked and downloaded before any other pack is touched.
  if (chosen) {
    if (auto fetched = fetch_fitting_pack(app, *packs, *chosen); !fetched) {
      return std::unexpected(std::move(fetched.error()));
    }
  }

  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  std::vector<project::FileBytes> files;
  for (const auto& m : *pk::builtin_packs()) {
    // This compares pointers and not ids, so it relies on known_pack handing out the same manifest
    // objects that the list holds.
    if (!m->play_as || m == chosen) continue;
    // The readers see the files gathered so far. After a first pack's executable writes are taken
    // back, the next pack is judged and reversed against that newer executable, not the one still
    // staged.
    const pk::PackState state = pk::pack_state(*m, disc_pack_release(*disc), pack_readers(app, disc, *packs, *m, &files));
    if (!pack_files_in_project(state)) continue;
    auto out = revert_pack_files(app, edit, disc, *m, files);
    if (!out) return std::unexpected(std::move(out.error()));
    merge_pack_files(files, std::move(*out));
  }
  if (chosen) {
    const pk::PackState state =
        pk::pack_state(*chosen, disc_pack_release(*disc), pack_readers(app, disc, *packs, *chosen, &files));
    // If the chosen pack is already applied once the others are out, nothing is added and its
    // files stay as they are.
    if (!std::holds_alternative<pk::PackApplied>(state.value)) {
      auto in = pack_addition_files(app, edit, disc, *packs, *chosen, files);
      if (!in) return std::unexpected(std::move(in.error()));
      merge_pack_files(files, std::move(*in));
    }
  }
  // Reached with an empty list when no other play-as pack was in the project and the chosen one,
  // if given, was already applied. Nothing is staged then.
  if (files.empty()) return std::nullopt;
  return project::stage_project_files(app, edit, std::move(files), "pack");
}

namespace {

CommandResult<std::vector<PackListEntry>> packs_list_command(dispatch::CallContext&, state::AppState& app) {
  return packs_list(app);
}
CommandResult<PackReply> pack_apply_command(dispatch::CallContext&, state::AppState& app, std::string id) {
  return add_pack_to_project(app, id);
}
CommandResult<PackReply> pack_remove_command(dispatch::CallContext&, state::AppState& app, std::string id) {
  return pack_remove(app, id);
}
CommandResult<PackReply> pack_flyover_set_command(dispatch::CallContext&, state::AppState& app, std::string id,
                                                  core::flyover::Flyover flyover) {
  return pack_flyover_set(app, id, flyover);
}
CommandResult<void> pack_fetch_command(dispatch::CallContext&, std::string id) { return pack_fetch(id); }
CommandResult<std::optional<core::project::ProjectSummary>> play_as_set_command(dispatch::CallContext&,
                                                                                state::AppState& app,
                                                                                std::optional<std::string> id) {
  return play_as_set(app, std::move(id));
}

}  // namespace

// The three commands that may download, pack_fetch, pack_apply and play_as_set, are added as async
// because they can wait on the network; the others never fetch. The arguments after each function
// pointer must follow the order of that function's parameters after the call context.
void register_packs_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  constexpr auto app = dispatch::state<state::AppState>("state");
  table.add_inline("packs_list", &packs_list_command, app);
  table.add_async("pack_fetch", &pack_fetch_command, arg<std::string>("id"));
  table.add_async("pack_apply", &pack_apply_command, app, arg<std::string>("id"));
  table.add_inline("pack_remove", &pack_remove_command, app, arg<std::string>("id"));
  table.add_inline("pack_flyover_set", &pack_flyover_set_command, app, arg<std::string>("id"),
                   arg<core::flyover::Flyover>("flyover"));
  // A null id goes back to the Knight and the Baby.
  table.add_async("play_as_set", &play_as_set_command, app, dispatch::arg_or_null<std::string>("id"));
}

}  // namespace tw::editor::commands
