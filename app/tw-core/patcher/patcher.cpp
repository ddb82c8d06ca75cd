#include "tw-core/patcher/patcher.hpp"

#include <algorithm>
#include <functional>
#include <cstring>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "tw-core/bps/apply.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/file_identity.hpp"

namespace tw::core::patcher {

namespace {

// What the inspection reads at once from the start of the file (a patch no
// longer than this is read whole), and the pieces a longer one's own
// checksum is taken in.
constexpr std::uint64_t kInspectHead = 64u << 10;
constexpr std::uint64_t kInspectChunk = 4u << 20;
// An existing cue sheet longer than this is none the patcher wrote.
constexpr std::uint64_t kMaxOwnCueBytes = 64u << 10;

CommandError read_error(const std::filesystem::path& path, const std::error_code& ec) {
  return to_command_error(CoreError::io(path, ec));
}

CommandError read_error(const std::filesystem::path& path, const platform::ReadFailure& f) {
  return to_command_error(f.end_of_file ? CoreError::io_eof(path) : CoreError::io(path, f.error));
}

// The patch file opened, and its size when it is at most kMaxPatchBytes.
std::expected<std::pair<platform::RandomAccessFile, std::uint64_t>, CommandError> open_patch(
    const std::filesystem::path& path) {
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(read_error(path, file.error()));
  auto size = file->size();
  if (!size) return std::unexpected(read_error(path, size.error()));
  if (*size > kMaxPatchBytes) {
    return std::unexpected(read_error(path, std::make_error_code(std::errc::file_too_large)));
  }
  return std::pair(std::move(*file), *size);
}

// Read in pieces of this size when the reading is reported.
constexpr std::uint64_t kPatcherReadPiece = 4u << 20;

// The whole file; `read_so_far`, when given, hears the bytes read after each
// piece.
std::expected<Bytes, CommandError> read_whole_file(
    const std::filesystem::path& path, std::uint64_t cap = UINT64_MAX,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& read_so_far = {}) {
  auto fail = [&](const std::error_code& ec) { return std::unexpected(read_error(path, ec)); };
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return fail(file.error());
  auto size = file->size();
  if (!size) return fail(size.error());
  if (*size > cap) return fail(std::make_error_code(std::errc::file_too_large));
  Bytes bytes(*size);
  const std::uint64_t piece = read_so_far ? kPatcherReadPiece : std::max<std::uint64_t>(*size, 1);
  for (std::uint64_t at = 0; at < *size; at += piece) {
    const auto part = std::span(bytes).subspan(at, std::min(piece, *size - at));
    if (auto r = file->read_at(at, part); !r) {
      if (r.error().end_of_file) return std::unexpected(to_command_error(CoreError::io_eof(path)));
      return fail(r.error().error);
    }
    if (read_so_far) read_so_far(at + part.size(), *size);
  }
  return bytes;
}

// A path as the pages show it: ill-formed UTF-8 replaced.
std::string display_text(const std::filesystem::path& path) {
  const std::string& native = path.native();
  return disc::utf8_lossy(ByteSpan(reinterpret_cast<const std::uint8_t*>(native.data()), native.size()));
}

CommandError format_error(std::string message) { return {"PATCH_FORMAT", std::move(message)}; }

// Whether writing `path` would replace the candidate's image: the same path
// text, or the same file reached another way (relative path, link, letter
// case on a case-insensitive volume).
bool names_image(const std::filesystem::path& path, const SourceCandidate& candidate) {
  return path == candidate.path || platform::is_same_file(path, candidate.path);
}

// What stands at the cue sheet's path before anything is written: nothing,
// or the very cue sheet this output gets (left by an earlier apply to the
// same output). Anything else, a link included, is refused: it may be the
// source disc's own cue sheet.
struct CueBefore {
  std::optional<platform::FileId> id;  // none: no file there
};

CommandError foreign_cue(const std::filesystem::path& cue) {
  return {"PATCH_OVERWRITE",
          fmt::format("choose a new file; {} is a cue sheet this image didn't get from the patcher, and it is never "
                      "overwritten",
                      display_text(cue))};
}

std::expected<CueBefore, CommandError> examine_cue(const std::filesystem::path& cue, std::string_view wanted) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(cue, ec);
  if (ec && status.type() != std::filesystem::file_type::not_found) return std::unexpected(read_error(cue, ec));
  if (status.type() == std::filesystem::file_type::not_found) return CueBefore{};
  if (status.type() != std::filesystem::file_type::regular) return std::unexpected(foreign_cue(cue));
  auto file = platform::RandomAccessFile::open(cue);
  if (!file) return std::unexpected(foreign_cue(cue));
  auto size = file->size();
  if (!size || *size != wanted.size() || *size > kMaxOwnCueBytes) return std::unexpected(foreign_cue(cue));
  std::string text(wanted.size(), '\0');
  if (!file->read_at(0, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size())) || text != wanted) {
    return std::unexpected(foreign_cue(cue));
  }
  auto id = platform::file_id(cue);
  if (!id) return std::unexpected(foreign_cue(cue));
  return CueBefore{id};
}

// The cue sheet's path still holds what examine_cue let through.
bool cue_unchanged(const std::filesystem::path& cue, const CueBefore& before) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(cue, ec);
  if (status.type() == std::filesystem::file_type::not_found) return !before.id;
  if (ec || status.type() != std::filesystem::file_type::regular || !before.id) return false;
  return platform::file_id(cue) == before.id;
}

std::string candidate_list(std::span<const SourceCandidate> candidates) {
  std::string out;
  for (const auto& c : candidates) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{} is {} bytes with CRC32 {}", file_name_text(c.path), c.size, c.crc32.value_or("unknown"));
  }
  return out;
}

// The furthest an IPS record's 24-bit offset reaches.
constexpr std::uint64_t kIpsReach = 0x1000000;

// Bytes in megabytes of 1,000,000, halves rounded up: "437 MB" from 10 MB, else "2.1 MB".
std::string megabytes_text(std::uint64_t bytes) {
  if (bytes >= 10'000'000) return fmt::format("{} MB", (bytes + 500'000) / 1'000'000);
  const std::uint64_t tenths = (bytes + 50'000) / 100'000;
  return fmt::format("{}.{} MB", tenths / 10, tenths % 10);
}

CommandError ips_refusal(std::optional<std::uint64_t> image_bytes) {
  if (!image_bytes) return CommandError{"PATCH_IPS", "IPS patches can't be applied; use BPS"};
  if (*image_bytes > kIpsReach) {
    return CommandError{"PATCH_IPS", fmt::format("IPS can't address a {} image; use BPS", megabytes_text(*image_bytes))};
  }
  return CommandError{"PATCH_IPS",
                      fmt::format("IPS patches can't be applied, only BPS ones; this image is {}", megabytes_text(*image_bytes))};
}

}  // namespace

std::optional<CommandError> refuse_foreign_patch(ByteSpan bytes, std::optional<std::uint64_t> image_bytes) {
  if (bytes.size() < 3) return std::nullopt;
  static constexpr std::uint8_t kVcdiff[3] = {0xD6, 0xC3, 0xC4};
  if (std::memcmp(bytes.data(), "PPF", 3) == 0 || std::memcmp(bytes.data(), kVcdiff, 3) == 0) {
    return format_error("PPF and xdelta patches can't be applied yet; BPS can");
  }
  if (bytes.size() >= 5 && std::memcmp(bytes.data(), "PATCH", 5) == 0) {
    return ips_refusal(image_bytes);
  }
  return std::nullopt;
}

std::string patch_error_code(std::string_view text) { return std::string(bps::bps_failure_code(text)); }

std::string file_name_text(const std::filesystem::path& path) {
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const std::string name = std::filesystem::path(text).filename().string();
  if (name == "." || name == ".." || name == "/") return {};
  return disc::utf8_lossy(ByteSpan(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
}

std::filesystem::path cue_sheet_path(const std::filesystem::path& out) {
  std::filesystem::path cue = out;
  cue.replace_extension("cue");
  return cue;
}

std::string cue_sheet_text(const std::filesystem::path& out) {
  return disc::cue_sheet_text(out.filename().string());
}

namespace {

CommandResult<bps::BpsInfo> inspect_bps_file(const std::filesystem::path& path, const platform::RandomAccessFile& file,
                                             std::uint64_t size, std::optional<std::uint64_t> image_bytes) {
  auto read = [&](std::uint64_t at, std::uint64_t n) -> std::expected<Bytes, CommandError> {
    Bytes bytes(static_cast<std::size_t>(n));
    if (auto r = file.read_at(at, bytes); !r) return std::unexpected(read_error(path, r.error()));
    return bytes;
  };
  // A short file is read whole and read the ordinary way.
  auto head = read(0, std::min<std::uint64_t>(size, kInspectHead));
  if (!head) return std::unexpected(head.error());
  if (auto refused = refuse_foreign_patch(*head, image_bytes)) return std::unexpected(*refused);
  if (size <= kInspectHead) {
    auto info = bps::inspect_bps(*head);
    if (!info) return std::unexpected(format_error(info.error()));
    return std::move(*info);
  }

  // The header's three numbers take at most ten bytes each, so they read
  // from the head as from the whole file; the metadata, the checksums and
  // the patch's own CRC-32 are taken from the file piece by piece.
  if (std::memcmp(head->data(), "BPS1", 4) != 0) {
    return std::unexpected(format_error("not a BPS patch (no BPS1 header)"));
  }
  std::uint64_t cursor = 4;
  std::uint64_t numbers[3] = {};
  for (std::uint64_t& n : numbers) {
    auto v = bps::read_bps_number(*head, cursor);
    if (!v) return std::unexpected(format_error(v.error()));
    n = *v;
  }
  if (!fits(size, cursor, numbers[2])) return std::unexpected(format_error("the metadata runs past the end"));
  auto metadata = read(cursor, numbers[2]);
  if (!metadata) return std::unexpected(metadata.error());
  auto tail = read(size - bps::kChecksumsSize, bps::kChecksumsSize);
  if (!tail) return std::unexpected(tail.error());

  digest::Crc32 crc;
  Bytes piece(static_cast<std::size_t>(std::min<std::uint64_t>(kInspectChunk, size)));
  for (std::uint64_t at = 0, end = size - 4; at < end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), end - at));
    const std::span<std::uint8_t> part(piece.data(), n);
    if (auto r = file.read_at(at, part); !r) return std::unexpected(read_error(path, r.error()));
    crc.update(part);
    at += n;
  }

  bps::BpsInfo info;
  info.size = size;
  info.source_size = numbers[0];
  info.target_size = numbers[1];
  info.metadata = std::string(disc::trim_unicode_space(disc::utf8_lossy(*metadata)));
  const std::uint32_t stored = load_u32le(tail->data() + 8);
  info.source_crc32 = digest::crc32_hex(load_u32le(tail->data()));
  info.target_crc32 = digest::crc32_hex(load_u32le(tail->data() + 4));
  info.patch_crc32 = digest::crc32_hex(stored);
  info.patch_ok = crc.value() == stored;
  return info;
}

}  // namespace

CommandResult<PatchInspection> inspect_patch_file(const std::string& path, std::optional<std::uint64_t> image_bytes) {
  auto opened = open_patch(path);
  if (!opened) return std::unexpected(opened.error());
  auto info = inspect_bps_file(path, opened->first, opened->second, image_bytes);
  if (!info) return std::unexpected(info.error());
  return PatchInspection{path, file_name_text(path), "BPS", std::move(*info)};
}

CommandResult<PatchSourceAnswer> describe_patch_source(std::uint64_t source_size, std::string_view source_crc32,
                                                       std::span<const SourceCandidate> candidates) {
  if (candidates.empty()) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  const auto choice = match_patch_source(source_size, source_crc32, candidates);
  const SourceCandidate& c = candidates[choice ? choice->index : 0];
  return PatchSourceAnswer{display_text(c.path), file_name_text(c.path), c.size, c.crc32, c.role,
                           choice ? choice->fit : SourceFit::Wrong};
}

CommandResult<PatchApplied> apply_patch_file(const std::string& patch_arg, const std::string& out_arg,
                                             std::span<const SourceCandidate> candidates,
                                             const progress::ProgressSink& sink) {
  auto report = [&](const progress::DownloadEvent& event) {
    if (sink) sink(event);
  };
  if (candidates.empty()) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  const std::filesystem::path out = out_arg;
  const std::filesystem::path cue = cue_sheet_path(out);
  auto patch = read_whole_file(patch_arg, kMaxPatchBytes);
  if (!patch) return std::unexpected(patch.error());
  for (const auto& c : candidates) {
    // The cue sheet is written too, so it may not land on an image either.
    if (names_image(out, c) || names_image(cue, c)) {
      return std::unexpected(
          CommandError{"PATCH_OVERWRITE", "choose a new file; the source image is never overwritten"});
    }
  }
  // An image named *.cue would be its own cue sheet.
  if (out == cue || platform::is_same_file(out, cue)) return std::unexpected(foreign_cue(cue));
  const std::string cue_text = cue_sheet_text(out);
  auto cue_before = examine_cue(cue, cue_text);
  if (!cue_before) return std::unexpected(cue_before.error());
  auto info = bps::inspect_bps(*patch);
  if (!info) return std::unexpected(format_error(info.error()));
  const auto choice = match_patch_source(info->source_size, info->source_crc32, candidates);
  if (!choice) {
    return std::unexpected(CommandError{
        "PATCH_WRONG_SOURCE", fmt::format("{}{} bytes with CRC32 {}; {}", bps::kPatchWrongSourceStart,
                                          info->source_size, info->source_crc32, candidate_list(candidates))});
  }
  const SourceCandidate& source = candidates[choice->index];
  report(progress::Started{"Applying the patch", {kPatcherSteps.begin(), kPatcherSteps.end()}});
  auto image = read_whole_file(source.path, UINT64_MAX, [&](std::uint64_t done, std::uint64_t total) {
    report(progress::Progress{0, done, total, std::nullopt});
  });
  if (!image) return std::unexpected(image.error());
  report(progress::StepDone{0, std::nullopt});
  auto patched = bps::apply_bps_in_memory(*patch, *image);
  if (!patched) return std::unexpected(CommandError{patch_error_code(patched.error()), patched.error()});
  image->clear();
  image->shrink_to_fit();
  report(progress::StepDone{1, std::nullopt});

  if (auto w = disc::write_file_atomic(out, *patched); !w) return std::unexpected(to_command_error(w.error()));
  // Something put at the cue sheet's path meanwhile is left alone.
  if (!cue_unchanged(cue, *cue_before)) return std::unexpected(foreign_cue(cue));
  if (auto w = disc::write_file_atomic(cue, ByteSpan(reinterpret_cast<const std::uint8_t*>(cue_text.data()), cue_text.size()));
      !w) {
    return std::unexpected(to_command_error(w.error()));
  }
  report(progress::StepDone{2, std::nullopt});
  return PatchApplied{display_text(out), display_text(cue), patched->size(), bps::crc32_hex(*patched),
                      display_text(source.path)};
}

}  // namespace tw::core::patcher
