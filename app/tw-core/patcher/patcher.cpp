#include "tw-core/patcher/patcher.hpp"

#include <cstring>

#include <fmt/format.h>

#include "tw-core/bps/apply.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/file_identity.hpp"

namespace tw::core::patcher {

namespace {

std::expected<Bytes, CommandError> read_whole_file(const std::filesystem::path& path) {
  auto fail = [&](const std::error_code& ec) { return std::unexpected(to_command_error(CoreError::io(path, ec))); };
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return fail(file.error());
  auto size = file->size();
  if (!size) return fail(size.error());
  Bytes bytes(*size);
  if (auto r = file->read_at(0, bytes); !r) {
    if (r.error().end_of_file) return std::unexpected(to_command_error(CoreError::io_eof(path)));
    return fail(r.error().error);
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

std::string candidate_list(std::span<const SourceCandidate> candidates) {
  std::string out;
  for (const auto& c : candidates) {
    if (!out.empty()) out += ", ";
    out += fmt::format("{} is {} bytes with CRC32 {}", file_name_text(c.path), c.size, c.crc32.value_or("unknown"));
  }
  return out;
}

}  // namespace

std::optional<CommandError> refuse_foreign_patch(ByteSpan bytes) {
  if (bytes.size() < 3) return std::nullopt;
  static constexpr std::uint8_t kVcdiff[3] = {0xD6, 0xC3, 0xC4};
  if (std::memcmp(bytes.data(), "PPF", 3) == 0 || std::memcmp(bytes.data(), kVcdiff, 3) == 0) {
    return format_error("PPF and xdelta patches can't be applied yet; BPS can");
  }
  if (bytes.size() >= 5 && std::memcmp(bytes.data(), "PATCH", 5) == 0) {
    return CommandError{"PATCH_IPS", "IPS can't address a 437 MB image; use BPS"};
  }
  return std::nullopt;
}

std::string patch_error_code(std::string_view text) {
  const auto colon = text.find(':');
  if (colon != std::string_view::npos && colon >= 6 && text.starts_with("PATCH_")) {
    return std::string(text.substr(0, colon));
  }
  return "PATCH_FAILED";
}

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

CommandResult<PatchInspection> inspect_patch_file(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected(bytes.error());
  if (auto refused = refuse_foreign_patch(*bytes)) return std::unexpected(*refused);
  auto info = bps::inspect_bps(*bytes);
  if (!info) return std::unexpected(format_error(info.error()));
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
                                             std::span<const SourceCandidate> candidates) {
  if (candidates.empty()) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  const std::filesystem::path out = out_arg;
  const std::filesystem::path cue = cue_sheet_path(out);
  auto patch = read_whole_file(patch_arg);
  if (!patch) return std::unexpected(patch.error());
  for (const auto& c : candidates) {
    // The cue sheet is written too, so it may not land on an image either.
    if (names_image(out, c) || names_image(cue, c)) {
      return std::unexpected(
          CommandError{"PATCH_OVERWRITE", "choose a new file; the source image is never overwritten"});
    }
  }
  auto info = bps::inspect_bps(*patch);
  if (!info) return std::unexpected(format_error(info.error()));
  const auto choice = match_patch_source(info->source_size, info->source_crc32, candidates);
  if (!choice) {
    return std::unexpected(CommandError{
        "PATCH_WRONG_SOURCE", fmt::format("PATCH_WRONG_SOURCE: the patch needs {} bytes with CRC32 {}; {}",
                                          info->source_size, info->source_crc32, candidate_list(candidates))});
  }
  const SourceCandidate& source = candidates[choice->index];
  auto image = read_whole_file(source.path);
  if (!image) return std::unexpected(image.error());
  auto patched = bps::apply_bps_in_memory(*patch, *image);
  if (!patched) return std::unexpected(CommandError{patch_error_code(patched.error()), patched.error()});
  image->clear();
  image->shrink_to_fit();

  if (auto w = disc::write_file_atomic(out, *patched); !w) return std::unexpected(to_command_error(w.error()));
  const std::string cue_text = cue_sheet_text(out);
  if (auto w = disc::write_file_atomic(cue, ByteSpan(reinterpret_cast<const std::uint8_t*>(cue_text.data()), cue_text.size()));
      !w) {
    return std::unexpected(to_command_error(w.error()));
  }
  return PatchApplied{display_text(out), display_text(cue), patched->size(), bps::crc32_hex(*patched),
                      display_text(source.path)};
}

}  // namespace tw::core::patcher
