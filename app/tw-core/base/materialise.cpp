#include "tw-core/base/materialise.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

#include "tw-core/bps/apply.hpp"
#include "tw-core/bps/file_sink.hpp"
#include "tw-core/bps/header.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/output_file.hpp"
#include "tw-core/platform/path_component.hpp"
#include "tw-core/text/ascii.hpp"

namespace tw::core::base {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kChunk = 4u << 20;
constexpr std::uint64_t kSector = 2352;

CommandError io(std::string message) { return CommandError{"BASE_IO", std::move(message)}; }

std::string read_error(const platform::ReadFailure& f) {
  return f.end_of_file ? std::string("the file ended early") : f.error.message();
}

// The retail image read by position for the apply.
class RetailSource final : public bps::BpsSource {
 public:
  RetailSource(platform::RandomAccessFile file, fs::path path) : file_(std::move(file)), path_(std::move(path)) {}
  bps::BpsResult<void> read_exact_at(std::uint64_t offset, std::span<std::uint8_t> out) override {
    auto r = file_.read_at(offset, out);
    if (!r) return std::unexpected(fmt::format("{}: {}", path_.string(), read_error(r.error())));
    return {};
  }

 private:
  platform::RandomAccessFile file_;
  fs::path path_;
};

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

constexpr std::string_view kImage = "base.bin";
constexpr std::string_view kReady = "ready.json";

CommandError cancelled() { return CommandError{"CANCELLED", "cancelled"}; }

// A name no other run uses: this process's id and a count.
std::string unique_suffix() {
  static std::atomic<std::uint64_t> next{0};
  return fmt::format("{}-{}", platform::process_id(), next.fetch_add(1));
}

// The folder's base.bin as it measures now (never through a link).
std::optional<platform::EntryInfo> image_entry(const fs::path& folder) {
  auto entry = platform::entry_beneath(folder, kImage);
  if (!entry || entry->kind != platform::EntryKind::file) return std::nullopt;
  return *entry;
}

// ready.json as written, whatever base.bin measures now.
std::optional<Materialised> read_ready_record(const fs::path& folder) {
  auto bytes = platform::read_file_beneath(folder, kReady, kRecordCap);
  if (!bytes) return std::nullopt;
  auto m = json::from_text<Materialised>(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!m) return std::nullopt;
  return std::move(*m);
}

// Runs on one image folder take turns.
class FolderTurns {
 public:
  bool take(const std::string& folder, const std::atomic<bool>& cancel) {
    std::unique_lock lock(mutex_);
    while (busy_.contains(folder)) {
      if (cancel.load()) return false;
      // Woken when a run ends; the time-out only lets the cancel flag be seen.
      changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
    busy_.insert(folder);
    return true;
  }
  void give_back(const std::string& folder) {
    {
      std::lock_guard lock(mutex_);
      busy_.erase(folder);
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::string> busy_;
};

FolderTurns& folder_turns() {
  static FolderTurns turns;
  return turns;
}

class FolderTurn {
 public:
  explicit FolderTurn(std::string folder) : folder_(std::move(folder)) {}
  FolderTurn(const FolderTurn&) = delete;
  FolderTurn& operator=(const FolderTurn&) = delete;
  ~FolderTurn() { folder_turns().give_back(folder_); }

 private:
  std::string folder_;
};

std::span<const std::uint8_t> text_bytes(std::string_view text) {
  return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Writes ready.json through a file of its own, then renames it over the old
// one: a reader sees the old record or the new, never half of one.
CommandResult<void> write_ready_json(const fs::path& folder, const Materialised& record) {
  const std::string text = serialize_materialised(record);
  const fs::path temp = folder / fmt::format("{}.{}.part", kReady, unique_suffix());
  if (auto w = platform::write_file_durable(temp, text_bytes(text)); !w) {
    remove_quietly(temp);
    return std::unexpected(io(w.error().message()));
  }
  if (auto r = platform::rename_over(temp, folder / kReady); !r) {
    remove_quietly(temp);
    return std::unexpected(io(r.error().message()));
  }
  return {};
}

// An image its record no longer vouches for (another size or time, or a
// record from before times were kept): hashed again, and recorded afresh
// when it still is the target. None when it isn't or can't be read; the
// caller then builds it again.
CommandResult<std::optional<Materialised>> reverify_image(const fs::path& folder, const BaseManifest& m,
                                                          const std::atomic<bool>& cancel) {
  using Found = std::optional<Materialised>;
  const auto before = image_entry(folder);
  if (!before || before->size == 0 || before->size % kSector != 0) return Found();
  auto file = platform::FileBeneath::open(folder, kImage);
  if (!file) return Found();
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, before->size)));
  digest::Sha1 sha1;
  digest::Crc32 crc;
  for (std::uint64_t at = 0; at < before->size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, before->size - at));
    std::span<std::uint8_t> piece(buffer.data(), n);
    if (!file->read_at(at, piece)) return Found();
    sha1.update(piece);
    crc.update(piece);
    at += n;
    if (cancel.load()) return std::unexpected(cancelled());
  }
  const std::string sha1_text = digest::to_hex(sha1.finish());
  const auto after = image_entry(folder);
  if (!text::equal_ignoring_ascii_case(sha1_text, m.patch.target_sha1) || !after || after->size != before->size ||
      after->modified_ns != before->modified_ns) {
    return Found();
  }
  const fs::path cue = folder / "base.cue";
  if (auto e = platform::entry_beneath(folder, "base.cue"); !e || e->kind != platform::EntryKind::file) {
    if (auto w = platform::write_file_durable(cue, text_bytes(disc::cue_sheet_text("base.bin"))); !w) {
      return std::unexpected(io(w.error().message()));
    }
  }
  Materialised record{base_key(m),
                      (folder / kImage).string(),
                      cue.string(),
                      digest::crc32_hex(crc.value()),
                      sha1_text,
                      before->size,
                      static_cast<std::uint32_t>(before->size / kSector),
                      before->modified_ns};
  if (auto w = write_ready_json(folder, record); !w) return std::unexpected(std::move(w.error()));
  return Found(std::move(record));
}

}  // namespace

std::optional<Materialised> read_ready_json(const fs::path& folder) {
  auto m = read_ready_record(folder);
  if (!m || !m->modified || fs::path(m->image) != folder / kImage) return std::nullopt;
  const auto entry = image_entry(folder);
  if (!entry || entry->size != m->bytes || entry->modified_ns != *m->modified) return std::nullopt;
  return m;
}

std::string serialize_materialised(const Materialised& m) { return json::indent_text(json::to_text(m)); }

fs::path base_image_folder(const fs::path& bases, const BaseManifest& manifest) {
  const std::string& sha = manifest.patch.target_sha1;
  std::string_view head = sha;
  // Twelve bytes, unless the twelfth would split a character.
  if (sha.size() > 12 && (static_cast<unsigned char>(sha[12]) & 0xC0) != 0x80) head = head.substr(0, 12);
  return bases / (base_key(manifest) + "-" + std::string(head));
}

CommandResult<Materialised> materialise_base(const LoadedBase& base, const fs::path& bases, const fs::path& retail,
                                             const std::atomic<bool>& cancel, const MaterialiseProgress& progress) {
  const BaseManifest& m = base.manifest;
  const std::string& bps_name = m.patch.bps;
  const std::string key = base_key(m);
  auto report = [&](std::uint64_t done, std::uint64_t total) {
    if (progress) progress(done, total);
  };

  // 1-2. A ready image of this target is the answer. Another run on the
  // folder goes first: it may be making the image this one wants.
  const fs::path folder = base_image_folder(bases, m);
  // The folder is one entry of the bases folder, whatever the manifest's
  // texts hold: nothing is ever made or read elsewhere.
  if (!platform::is_entry_of(bases, folder)) {
    return std::unexpected(CommandError{"BASE_BAD_MANIFEST",
                                        "base.json's id, version and target SHA-1 don't make one folder name in the "
                                        "bases folder."});
  }
  if (!folder_turns().take(folder.string(), cancel)) return std::unexpected(cancelled());
  const FolderTurn turn(folder.string());
  if (auto ready = read_ready_json(folder); ready && text::equal_ignoring_ascii_case(ready->sha1, m.patch.target_sha1)) {
    return std::move(*ready);
  }
  if (auto old = read_ready_record(folder); old && text::equal_ignoring_ascii_case(old->sha1, m.patch.target_sha1)) {
    auto again = reverify_image(folder, m, cancel);
    if (!again) return std::unexpected(std::move(again.error()));
    if (*again) return std::move(**again);
  }

  // 3-6. The patch and what it says of its source.
  auto patch = read_base_file(base.folder, bps_name, kPatchCap);
  if (!patch) return std::unexpected(io(bps_name + ": " + patch.error()));
  auto info = bps::inspect_bps(*patch);
  if (!info) return std::unexpected(CommandError{"BASE_BAD_PATCH", bps_name + ": " + info.error()});
  if (!info->patch_ok) {
    return std::unexpected(
        CommandError{"BASE_BAD_PATCH", bps_name + " is damaged (its own checksum doesn't match)."});
  }
  if (!text::equal_ignoring_ascii_case(info->source_crc32, m.source.crc32)) {
    return std::unexpected(CommandError{
        "BASE_BAD_MANIFEST", fmt::format("base.json says the patch applies to CRC32 {}, but {} needs {}.",
                                         m.source.crc32, bps_name, info->source_crc32)});
  }
  const std::uint64_t total = info->source_size + info->target_size;

  // 7-8. The retail image is the patch's source.
  {
    auto file = platform::RandomAccessFile::open(retail);
    if (!file) return std::unexpected(io(fmt::format("{}: {}", retail.string(), file.error().message())));
    auto size = file->size();
    if (!size) return std::unexpected(io(fmt::format("{}: {}", retail.string(), size.error().message())));
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, *size)));
    digest::Crc32 crc;
    std::uint64_t read = 0;
    while (read < *size) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, *size - read));
      std::span<std::uint8_t> piece(buffer.data(), n);
      if (auto r = file->read_at(read, piece); !r) {
        return std::unexpected(io(fmt::format("{}: {}", retail.string(), read_error(r.error()))));
      }
      crc.update(piece);
      read += n;
      report(read, total);
      if (cancel.load()) return std::unexpected(cancelled());
    }
    const std::string found = digest::crc32_hex(crc.value());
    if (read != info->source_size || found != info->source_crc32) {
      return std::unexpected(CommandError{
          "BASE_WRONG_RETAIL",
          fmt::format("{} applies to the disc with CRC32 {} ({} bytes); this one is {} ({} bytes).", key,
                      info->source_crc32, info->source_size, found, read)});
    }
  }

  // 9-11. The part file behind the hashing sink. ready.json records paths as
  // JSON text, so a folder that isn't valid Unicode is refused here.
  if (!disc::is_valid_utf8(folder.string())) {
    return std::unexpected(io(folder.string() + ": the bases folder's path is not valid Unicode text"));
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(io(fmt::format("{}: {}", folder.string(), ec.message())));
  // A part file of this run's own: another run, in this process or another,
  // never truncates or writes into it.
  const fs::path part = folder / fmt::format("base.bin.{}.part", unique_suffix());
  remove_quietly(part);
  auto out = platform::OutputFile::create(part);
  if (!out) return std::unexpected(io(fmt::format("{}: {}", part.string(), out.error().message())));
  digest::Sha1 sha1;
  digest::Crc32 crc;
  const std::uint64_t source_size = info->source_size;
  bps::FileSink sink(std::move(*out), part, sha1, crc,
                     [&](std::uint64_t written) { report(source_size + written, total); });

  // 12-14. The apply.
  auto source_file = platform::RandomAccessFile::open(retail);
  if (!source_file) {
    remove_quietly(part);
    return std::unexpected(io(fmt::format("{}: {}", retail.string(), source_file.error().message())));
  }
  RetailSource source(std::move(*source_file), retail);
  auto applied = bps::apply_bps(*patch, cancel, source, sink);
  bps::BpsResult<void> flushed = applied ? sink.finish() : bps::BpsResult<void>();
  if (!applied || !flushed) {
    remove_quietly(part);
    if (cancel.load()) return std::unexpected(cancelled());
    return std::unexpected(
        CommandError{"BASE_BAD_PATCH", "applying " + bps_name + ": " + (!applied ? applied.error() : flushed.error())});
  }

  // The last piece rarely ends on a report boundary: report the end, so a
  // caller sees the apply even for an image smaller than one report.
  if (sink.total() % (4u << 20) != 0 || sink.total() == 0) report(source_size + sink.total(), total);

  // 15. The result is the target.
  const std::string sha1_text = digest::to_hex(sha1.finish());
  const std::uint64_t written = sink.total();
  if (!text::equal_ignoring_ascii_case(sha1_text, m.patch.target_sha1) || written % kSector != 0) {
    remove_quietly(part);
    return std::unexpected(
        CommandError{"BASE_BAD_RESULT", fmt::format("{} produced an image with SHA-1 {}; base.json expects {}.",
                                                    bps_name, sha1_text, m.patch.target_sha1)});
  }

  // 16-18. Into place; ready.json last.
  const fs::path image = folder / "base.bin";
  const fs::path cue = folder / "base.cue";
  if (auto r = platform::rename_over(part, image); !r) {
    remove_quietly(part);
    return std::unexpected(io(r.error().message()));
  }
  const std::string cue_text = disc::cue_sheet_text("base.bin");
  if (auto w = platform::write_file_durable(
          cue, std::span(reinterpret_cast<const std::uint8_t*>(cue_text.data()), cue_text.size()));
      !w) {
    return std::unexpected(io(w.error().message()));
  }
  // The image as verified: what it measures now goes into ready.json with its hashes.
  const auto entry = image_entry(folder);
  if (!entry || entry->size != written) {
    return std::unexpected(io(image.string() + ": the image changed as it was written"));
  }
  Materialised record{key,
                      image.string(),
                      cue.string(),
                      digest::crc32_hex(crc.value()),
                      sha1_text,
                      written,
                      static_cast<std::uint32_t>(written / kSector),
                      entry->modified_ns};
  if (auto w = write_ready_json(folder, record); !w) return std::unexpected(std::move(w.error()));
  return record;
}

}  // namespace tw::core::base
