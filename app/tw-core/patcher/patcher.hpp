#pragma once
// The file patcher: inspecting a patch file, choosing the open image it
// applies to, and applying it into a new image with a cue sheet beside it.
// The source image is never written.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tw-core/bps/header.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/patcher/source_match.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::core::patcher {

struct PatchInspection {
  std::string path;  // as passed
  std::string file_name;
  std::string format = "BPS";
  bps::BpsInfo info;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PatchInspection>("PatchInspection", field("path", &PatchInspection::path),
                                   field("fileName", &PatchInspection::file_name),
                                   field("format", &PatchInspection::format), field("info", &PatchInspection::info));
  }
  friend bool operator==(const PatchInspection&, const PatchInspection&) = default;
};

struct PatchSourceAnswer {
  std::string path;
  std::string file_name;
  std::uint64_t size = 0;
  std::optional<std::string> crc32;  // written as null when unknown
  std::string role;
  SourceFit fit = SourceFit::Wrong;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PatchSourceAnswer>(
        "PatchSourceAnswer", field("path", &PatchSourceAnswer::path), field("fileName", &PatchSourceAnswer::file_name),
        field("size", &PatchSourceAnswer::size), field("crc32", &PatchSourceAnswer::crc32),
        field("role", &PatchSourceAnswer::role), field("fit", &PatchSourceAnswer::fit));
  }
  friend bool operator==(const PatchSourceAnswer&, const PatchSourceAnswer&) = default;
};

struct PatchApplied {
  std::string image;
  std::string cue;
  std::uint64_t bytes = 0;
  std::string crc32;
  std::string source;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PatchApplied>("PatchApplied", field("image", &PatchApplied::image),
                                field("cue", &PatchApplied::cue), field("bytes", &PatchApplied::bytes),
                                field("crc32", &PatchApplied::crc32), field("source", &PatchApplied::source));
  }
  friend bool operator==(const PatchApplied&, const PatchApplied&) = default;
};

// The largest patch file read: a patch for a CD image is smaller than the
// image; a bigger file is refused before any of it is held.
inline constexpr std::uint64_t kMaxPatchBytes = 1ull << 30;

// Reads the patch file and, for BPS, its header facts, streaming it: only the
// header, the metadata and the checksums are held. A file over
// kMaxPatchBytes is refused (IO, "File too large"). IPS, PPF and xdelta
// are recognised by their first bytes and refused (PATCH_IPS, PATCH_FORMAT);
// a failing own checksum is reported in info.patchOk, not refused.
// `image_bytes` is the size of the open disc image, which the IPS refusal names.
CommandResult<PatchInspection> inspect_patch_file(const std::string& path,
                                                  std::optional<std::uint64_t> image_bytes = std::nullopt);

// The candidate the patch needs and how it fits; the open disc with "wrong"
// when none fits. NO_DISC for an empty list.
CommandResult<PatchSourceAnswer> describe_patch_source(std::uint64_t source_size, std::string_view source_crc32,
                                                       std::span<const SourceCandidate> candidates);

// Applies the patch file to the candidate it fits, in memory, and writes the
// new image to `out` and its cue sheet beside it. `out` may name no candidate
// image, however it is spelt (PATCH_OVERWRITE); nor may the cue sheet's path
// hold anything but this very output's cue sheet (PATCH_OVERWRITE: the
// source disc's own cue sheet sits beside `out` when it is written next to
// the source). Nothing is written before the patch has applied.
//
// Once the source is chosen, `sink` hears a start record with the steps of
// kPatcherSteps, the bytes of the source read so far and each step's end;
// the caller sends the finished or failed record.
inline constexpr std::array<std::string_view, 3> kPatcherSteps{"Read the source image", "Apply the patch",
                                                               "Write the new image"};
CommandResult<PatchApplied> apply_patch_file(const std::string& patch, const std::string& out,
                                             std::span<const SourceCandidate> candidates,
                                             const progress::ProgressSink& sink = {});

// --- Pieces of the above, public so they can be tested alone. ---

// The refusal of a patch recognised by its first bytes as IPS, PPF or xdelta.
// An IPS refusal names the open image's size (`image_bytes`) when there is one:
// IPS offsets reach only its first 16 MiB.
std::optional<CommandError> refuse_foreign_patch(ByteSpan bytes, std::optional<std::uint64_t> image_bytes = std::nullopt);

// The command code of an applier's text (bps::bps_failure_code).
std::string patch_error_code(std::string_view text);

// The last component of the path as text (U+FFFD for what is not UTF-8);
// empty when there is none.
std::string file_name_text(const std::filesystem::path& path);

// `out` with its extension replaced by (or, without one, followed by) "cue".
std::filesystem::path cue_sheet_path(const std::filesystem::path& out);
// The one-track Mode 2 cue sheet naming `out`'s file.
std::string cue_sheet_text(const std::filesystem::path& out);

}  // namespace tw::core::patcher
