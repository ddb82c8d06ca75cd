/*
 * Stores downloaded bases as package folders and decides whether a stored one may still be used.
 * Reading goes through published.json first, which supplies the entry; the files are then checked
 * against that entry's sizes and digests, and opening a base also loads its base.json and compares
 * it with the entry. Nothing is held in memory between calls: the state is the folder's contents,
 * including a record of earlier hashes that spares unchanged files a second hashing. That record
 * is only a shortcut, and losing it costs time but no correctness.
 */
#include "tw-core/base/downloaded.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/file_identity.hpp"

namespace tw::core::base {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPublished = "published.json";
// The most that is held in memory while hashing, however large the file is.
constexpr std::size_t kHashBlock = 1 << 20;
// The files found intact, kept with the package. The "_" keeps the name out
// of the package file names (letters, digits, dots and dashes).
constexpr std::string_view kChecks = "file_checks.json";
// A record with another number is dropped whole, and every file is hashed again.
constexpr std::uint32_t kChecksFormat = 1;
// A file changed less than this before it was hashed could change again
// within one tick of a coarse file clock: its check is not kept.
constexpr auto kSettled = std::chrono::seconds(2);

// A file that hashed to its SHA-256 while it had this size and modification time.
struct FileCheck {
  std::string name;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // nanoseconds since 1970
  // Copied from the entry, so an entry that comes to list another digest no longer matches the
  // kept check.
  std::string sha256;

  static constexpr auto json_record() {
    return json::record<FileCheck>("FileCheck", json::field("name", &FileCheck::name),
                                   json::field("size", &FileCheck::size), json::field("modified", &FileCheck::modified),
                                   json::field("sha256", &FileCheck::sha256));
  }
  // An earlier hash is reused only when all four fields are equal, so a field added here becomes
  // part of that test.
  friend bool operator==(const FileCheck&, const FileCheck&) = default;
};

struct FileChecks {
  std::uint32_t format = kChecksFormat;
  std::vector<FileCheck> files;

  static constexpr auto json_record() {
    return json::record<FileChecks>("FileChecks", json::field("format", &FileChecks::format),
                                    json::field("files", &FileChecks::files));
  }
};

// An absolute name, a root or drive, or a ".." component.
bool leads_outside(std::string_view name) {
  const fs::path rel(name);
  // An empty name would join to the folder itself. The root tests are needed beside is_absolute
  // because on Windows "C:x" and "\x" aren't absolute, yet joining them to a folder discards some
  // or all of it.
  if (name.empty() || rel.is_absolute() || rel.has_root_name() || rel.has_root_directory()) return true;
  // Looks at whole components of the text only: "a..b" passes, "a/../b" doesn't. Links on the disk
  // are left to contained_base_file.
  for (const auto& part : rel) {
    if (part == "..") return true;
  }
  return false;
}

CommandError io_error(const fs::path& path, std::string_view why) {
  return CommandError{"BASE_IO", fmt::format("{}: {}", path.string(), why)};
}

// A file of the folder, read only when it is a regular file inside it.
std::expected<Bytes, std::string> read_in_folder(const fs::path& folder, std::string_view name) {
  const auto path = contained_base_file(folder, name);
  if (!path) {
    std::error_code ec;
    // Asked only for a better message: the system's reason if there is one, the fixed sentence
    // otherwise. The refusal is already settled.
    [[maybe_unused]] const fs::file_status status = fs::status(folder / name, ec);
    return std::unexpected(ec ? ec.message() : std::string("not a file inside the package folder"));
  }
  return read_base_file(folder, name, kRecordCap);
}

// The folder's own name, also when the path ends in a separator.
fs::path folder_name(const fs::path& folder) {
  return folder.has_filename() ? folder.filename() : folder.parent_path().filename();
}

// One answer for the different ways open_saved_base finds no such base: a malformed id or version,
// no published.json, or an entry for another base.
CommandError not_downloaded(std::string_view id, std::string_view version) {
  return CommandError{"BASE_NOT_DOWNLOADED",
                      fmt::format("{}@{} hasn't been downloaded, and the bases catalogue can't be reached to fetch it.",
                                  id, version)};
}

// Same id: newest version first, by the texts backwards when either isn't a version.
bool listed_before(const DownloadedBase& a, const DownloadedBase& b) {
  if (a.saved.base.id != b.saved.base.id) return a.saved.base.id < b.saved.base.id;
  const std::string& x = a.saved.base.version;
  const std::string& y = b.saved.base.version;
  // Versions that compare equal, such as "1" and "1.0", put neither first, so they keep the order
  // they were found in.
  if (const auto c = compare_versions(x, y)) return *c == std::strong_ordering::greater;
  return x > y;
}

// The kept checks; none when the record is missing, unreadable or of another format.
std::vector<FileCheck> read_file_checks(const fs::path& folder) {
  auto bytes = read_in_folder(folder, kChecks);
  // An empty answer matches no file, so each failure here leads to hashing and not to an error.
  if (!bytes) return {};
  auto checks = json::from_text<FileChecks>(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!checks || checks->format != kChecksFormat) return {};
  return std::move(checks->files);
}

// Best effort: a record that can't be written only means hashing again.
void write_file_checks(const fs::path& folder, std::vector<FileCheck> files) {
  const std::string text = json::to_text(FileChecks{kChecksFormat, std::move(files)});
  const ByteSpan bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  (void)disc::write_file_atomic(folder / kChecks, bytes);
}

// The file's size and modification time when it is a regular file inside the folder.
std::optional<platform::FileStamp> stamp_inside(const fs::path& folder, std::string_view name) {
  // Refused by its text before the disk is touched. No stamp isn't a verdict:
  // check_downloaded_base goes on to downloaded_file_state, which tells missing from differing.
  if (leads_outside(name)) return std::nullopt;
  const auto path = contained_base_file(folder, name);
  if (!path) return std::nullopt;
  return platform::file_stamp(*path);
}

}  // namespace

fs::path packages_folder(const fs::path& bases) { return bases / "packages"; }

// Meant to be a single path component, which holds when both texts follow the name rule, since
// that rule allows no separator. read_published_json compares a folder's own name with this text,
// so changing the form makes packages already stored unreadable.
std::string package_folder_name(std::string_view id, std::string_view version) {
  return fmt::format("{}@{}", id, version);
}

fs::path package_dir(const fs::path& bases, const Published& entry) {
  return packages_folder(bases) / package_folder_name(entry.id, entry.version);
}

// Goes from cheap to costly: the name, what is on the disk, the size, and only then the digest. It
// takes no account of the kept checks; skipping a file is the caller's decision.
CommandResult<DownloadedFileState> downloaded_file_state(const fs::path& folder, const PublishedFile& file) {
  if (leads_outside(file.name)) return DownloadedFileState::Missing;
  const fs::path path = folder / file.name;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  // The status follows links, so a link whose target is gone counts as missing. An error in asking
  // does too.
  if (ec || status.type() == fs::file_type::not_found) return DownloadedFileState::Missing;
  // A folder, a device, or a link leading out of the folder.
  const auto inside = contained_base_file(folder, file.name);
  if (!inside) return DownloadedFileState::Differs;

  auto opened = platform::RandomAccessFile::open(*inside);
  if (!opened) return std::unexpected(io_error(path, opened.error().message()));
  // Asked of the opened file, not of the path, so the size compared and the bytes hashed belong to
  // the same file.
  const auto size = opened->size();
  if (!size) return std::unexpected(io_error(path, size.error().message()));
  if (*size != file.size) return DownloadedFileState::Differs;
  digest::Sha256 hash;
  // An empty file gets an empty buffer and skips the loop, and the digest of no bytes is compared
  // like any other.
  Bytes block(static_cast<std::size_t>(std::min<std::uint64_t>(*size, kHashBlock)));
  for (std::uint64_t at = 0; at < *size;) {
    // A file of 2621440 bytes is read as 1048576, 1048576 and 524288. The same limit sized the
    // buffer, so n fits in it.
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(*size - at, kHashBlock));
    if (auto r = opened->read_at(at, std::span(block).first(n)); !r) {
      // Shortened while being read: no longer the file it was.
      if (r.error().end_of_file) return DownloadedFileState::Differs;
      return std::unexpected(io_error(path, r.error().error.message()));
    }
    hash.update(ByteSpan(block).first(n));
    at += n;
  }
  // Compared as text, so the case of the digits matters; check_catalogue_entry has lowered the
  // digests of entries read from a catalogue or from published.json.
  return digest::to_hex(hash.finish()) == file.sha256 ? DownloadedFileState::Intact : DownloadedFileState::Differs;
}

CommandResult<LoadedBase> check_package_manifest(const fs::path& folder, const Published& entry) {
  auto loaded = load_base_manifest(folder);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  const BaseManifest& m = loaded->manifest;
  // Compared as text, not as versions: an entry for "1" doesn't accept a base.json that says
  // "1.0".
  if (m.id != entry.id || m.version != entry.version) {
    return std::unexpected(CommandError{
        "BASE_DOWNLOAD_MISMATCH", fmt::format("The catalogue lists {}@{}, but the downloaded base.json is {}@{}.",
                                              entry.id, entry.version, m.id, m.version)});
  }
  // The patch is always named, the other two only when present. The pointers reach into the loaded
  // manifest, which therefore must not be moved before the loop is done. A further file field in
  // the manifest needs its own line here, or its file goes unchecked.
  std::vector<const std::string*> named{&m.patch.bps};
  if (m.catalogues.flags) named.push_back(&*m.catalogues.flags);
  if (m.savestates.boot) named.push_back(&*m.savestates.boot);
  for (const std::string* name : named) {
    // Catalogue names are plain, so "./p.bps" has to become "p.bps" to be found. The normal form
    // serves the comparison only; the error quotes the name as base.json has it.
    const std::string plain = fs::path(*name).lexically_normal().generic_string();
    if (std::ranges::none_of(entry.files, [&](const PublishedFile& f) { return f.name == plain; })) {
      return std::unexpected(
          CommandError{"BASE_MISSING_FILE", "base.json names " + *name + ", which isn't in the package."});
    }
  }
  return std::move(*loaded);
}

// The target is touched only by the final rename, so a failure before it leaves an earlier
// published.json as it was. Errors name the target even when writing the .part file failed.
CommandResult<void> write_published_json(const fs::path& folder, std::string_view catalogue, const Published& entry) {
  const Saved saved{kCatalogueFormat, std::string(catalogue), entry};
  const std::string text = json::indent_text(json::to_text(saved));
  const fs::path target = folder / kPublished;
  const fs::path part = folder / (std::string(kPublished) + ".part");
  std::error_code ec;
  // The outcome is ignored, because having nothing to remove is the usual case.
  fs::remove(part, ec);  // a link left there is not written through
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto w = platform::write_file_durable(part, bytes); !w) return std::unexpected(io_error(target, w.error().message()));
  if (auto r = platform::rename_over(part, target); !r) return std::unexpected(io_error(target, r.error().message()));
  return {};
}

CommandResult<Saved> read_published_json(const fs::path& folder) {
  const fs::path path = folder / kPublished;
  // Gives each failure in this function the same code and the path in front; the caller tells them
  // apart only by the sentence.
  auto bad = [&](std::string_view why) {
    return std::unexpected(CommandError{"BASE_SAVED_BAD", fmt::format("{}: {}", path.string(), why)});
  };
  auto bytes = read_in_folder(folder, kPublished);
  if (!bytes) return bad(bytes.error());
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!disc::is_valid_utf8(text)) return bad("stream did not contain valid UTF-8");
  auto saved = json::from_text<Saved>(text);
  if (!saved) return bad(saved.error().to_string());
  if (saved->version != kCatalogueFormat) {
    return bad(fmt::format("format {} isn't one this Tarnwick reads.", saved->version));
  }
  // Changes the entry too, lowering its digests. It comes before the folder test so that the id
  // and version are known good when the expected name is built from them.
  if (auto fault = check_catalogue_entry(saved->base, "the entry")) return bad(*fault);
  const std::string expected = package_folder_name(saved->base.id, saved->base.version);
  const std::string own = folder_name(folder).string();
  if (!disc::is_valid_utf8(own) || own != expected) {
    return bad(fmt::format("it is for {}, which belongs in {}/.", published_base_key(saved->base), expected));
  }
  return std::move(*saved);
}

// Passes a file either by a kept check that still matches or by hashing it now. The first file
// that fails ends the run before the record is written, so hashes done earlier in that run aren't
// kept.
CommandResult<void> check_downloaded_base(const fs::path& folder, const Saved& saved) {
  const std::string key = published_base_key(saved.base);
  const std::vector<FileCheck> kept = read_file_checks(folder);
  // Rebuilt from nothing in the entry's order, so checks for files the entry doesn't list drop
  // out.
  std::vector<FileCheck> checks;
  for (const PublishedFile& file : saved.base.files) {
    // Taken before hashing: a change while hashing leaves a stamp that no
    // longer matches, so the next check hashes again.
    const auto stamp = stamp_inside(folder, file.name);
    if (stamp && stamp->size == file.size) {
      // Describes the file as it must be now: the entry's name, size and digest with the time
      // found on the disk. Finding exactly this among the kept checks means those contents were
      // hashed before.
      const FileCheck check{file.name, file.size, stamp->modified_ns, file.sha256};
      if (std::ranges::find(kept, check) != kept.end()) {
        checks.push_back(check);
        continue;
      }
    }
    // Read before hashing starts, so the time spent hashing a large file can't make a fresh change
    // look settled.
    const std::int64_t hashed_at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
    auto state = downloaded_file_state(folder, file);
    if (!state) return std::unexpected(std::move(state.error()));
    if (*state == DownloadedFileState::Intact) {
      // With a file changed at 10 s, hashing begun at 11.5 s or at exactly 12 s keeps no check,
      // and at 12.5 s it does. A modification time in the future isn't kept either. The file
      // passes in each case; it is only hashed again next time.
      if (stamp && stamp->modified_ns + std::chrono::nanoseconds(kSettled).count() < hashed_at)
        checks.push_back({file.name, file.size, stamp->modified_ns, file.sha256});
      continue;
    }
    const std::string_view what = *state == DownloadedFileState::Missing
                                      ? "is missing"
                                      : "no longer matches the SHA-256 it was downloaded with";
    return std::unexpected(CommandError{
        "BASE_DOWNLOAD_CHANGED",
        fmt::format("{}'s {} {}, so it can't be used. Download it again when the bases catalogue can be reached.", key,
                    file.name, what)});
  }
  // Nothing is written when each file matched its kept check in the same order, so repeated checks
  // leave an unchanged package alone.
  if (checks != kept) write_file_checks(folder, std::move(checks));
  return {};
}

std::vector<DownloadedBase> list_downloaded_bases(const fs::path& bases) {
  std::vector<DownloadedBase> items;
  std::error_code ec;
  // Without a packages folder the iterator sets the error and the list is empty. An error part way
  // ends the loop with what was found so far.
  for (fs::directory_iterator it(packages_folder(bases), ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    // A link is no package folder: following it would read from elsewhere.
    if (it->symlink_status(kind_ec).type() != fs::file_type::directory || kind_ec) continue;
    auto saved = read_published_json(it->path());
    // Folders without a usable published.json are left out silently, as there is no entry to show
    // for them.
    if (!saved) continue;
    // A failed check doesn't drop the base: the item carries the reason along. The check has to
    // run before the next line moves the saved entry away.
    auto check = check_downloaded_base(it->path(), *saved);
    items.push_back({it->path(), std::move(*saved), std::move(check)});
  }
  // Insertion sort: stable, and well defined even though the fallback to
  // text order for unparsable versions is not transitive with version order.
  for (std::size_t i = 1; i < items.size(); ++i) {
    // Each item moves forward past neighbours it belongs before and stops at the first it doesn't,
    // so the loop ends whatever the comparison answers. std::sort demands a consistent order and
    // has undefined behaviour without one.
    for (std::size_t j = i; j > 0 && listed_before(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
  }
  return items;
}

CommandResult<SavedBase> open_saved_base(const fs::path& bases, std::string_view id, std::string_view version) {
  // Comes before the path is built, so a text such as "../x" doesn't become part of one.
  if (!follows_name_rule(id) || !follows_name_rule(version)) return std::unexpected(not_downloaded(id, version));
  const fs::path folder = packages_folder(bases) / package_folder_name(id, version);
  // Tells a base that isn't there from one whose record is damaged, which the read below reports
  // as BASE_SAVED_BAD.
  if (!contained_base_file(folder, kPublished)) return std::unexpected(not_downloaded(id, version));
  auto saved = read_published_json(folder);
  if (!saved) return std::unexpected(std::move(saved.error()));
  if (saved->base.id != id || saved->base.version != version) return std::unexpected(not_downloaded(id, version));
  // Precedes loading, so base.json is parsed only after the listed files, itself among them, have
  // matched their records.
  if (auto check = check_downloaded_base(folder, *saved); !check) return std::unexpected(std::move(check.error()));
  auto loaded = check_package_manifest(folder, saved->base);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return SavedBase{std::move(*loaded), std::move(*saved)};
}

// A quick test for presence: a file with the right size and other contents passes. An entry with
// no files gives true.
bool package_files_present(const fs::path& folder, const Published& entry) {
  for (const PublishedFile& file : entry.files) {
    if (leads_outside(file.name)) return false;
    const auto path = contained_base_file(folder, file.name);
    std::error_code ec;
    // The order matters: the path is tested before it is dereferenced, and file_size sets ec
    // before ec is read. On failure file_size returns the largest value, which could equal a
    // listed size, so the comparison alone isn't enough.
    if (!path || fs::file_size(*path, ec) != file.size || ec) return false;
  }
  return true;
}

}  // namespace tw::core::base
