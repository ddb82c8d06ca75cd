#include "tw-core/base/materialise.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>
#include <vector>

#include "tw-core/bps/apply.hpp"
#include "tw-core/bps/file_sink.hpp"
#include "tw-core/bps/header.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/output_file.hpp"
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

}  // namespace

std::optional<Materialised> read_ready_json(const fs::path& folder) {
  auto bytes = read_whole_file(folder / "ready.json");
  if (!bytes) return std::nullopt;
  auto m = json::from_text<Materialised>(
      std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!m) return std::nullopt;
  std::error_code ec;
  const auto size = fs::file_size(fs::path(m->image), ec);
  if (ec || size != m->bytes) return std::nullopt;
  return std::move(*m);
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

  // 1-2. A ready image of this target is the answer.
  const fs::path folder = base_image_folder(bases, m);
  if (auto ready = read_ready_json(folder); ready && text::equal_ignoring_ascii_case(ready->sha1, m.patch.target_sha1)) {
    return std::move(*ready);
  }

  // 3-6. The patch and what it says of its source.
  const auto patch_path = contained_base_file(base.folder, bps_name);
  if (!patch_path) return std::unexpected(io(bps_name + ": not a file inside the base folder"));
  auto patch = read_whole_file(*patch_path);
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
      if (cancel.load()) return std::unexpected(CommandError{"CANCELLED", "cancelled"});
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
  const fs::path part = folder / "base.bin.part";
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
    if (cancel.load()) return std::unexpected(CommandError{"CANCELLED", "cancelled"});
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
  if (auto r = platform::rename_over(part, image); !r) return std::unexpected(io(r.error().message()));
  const std::string cue_text = disc::cue_sheet_text("base.bin");
  if (auto w = platform::write_file_durable(
          cue, std::span(reinterpret_cast<const std::uint8_t*>(cue_text.data()), cue_text.size()));
      !w) {
    return std::unexpected(io(w.error().message()));
  }
  Materialised record{key,
                      image.string(),
                      cue.string(),
                      digest::crc32_hex(crc.value()),
                      sha1_text,
                      written,
                      static_cast<std::uint32_t>(written / kSector)};
  const std::string ready = serialize_materialised(record);
  if (auto w = platform::write_file_durable(
          folder / "ready.json", std::span(reinterpret_cast<const std::uint8_t*>(ready.data()), ready.size()));
      !w) {
    return std::unexpected(io(w.error().message()));
  }
  return record;
}

}  // namespace tw::core::base
