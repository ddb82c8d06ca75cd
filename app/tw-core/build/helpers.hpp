#pragma once
// Small routines the build stages, the build commands and other areas share.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/base/base_manifest.hpp"
#include "tw-core/build/plan.hpp"
#include "tw-core/build/records.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/text/digits.hpp"

namespace tw::core::build {

// The first chunk id for new areas: the manifest's newAreaFirst when above 1328, else 1328.
std::uint32_t new_area_first_floor(const base::BaseManifest& manifest);
// base_key lives beside the manifest (base::base_key).

// The largest of `start` and the end of every active new-area chunk slot.
std::uint32_t new_area_end(const std::vector<PlanItem>& items, std::uint32_t start);
// F + i for each of the first `count` 2048-byte blocks in which the strings differ.
std::vector<std::uint32_t> changed_block_lbas(ByteSpan next, ByteSpan old, std::uint32_t first, std::uint32_t count);
// True when both paths resolve to one existing file.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);
// True when two neighbouring entries of the group point at different extents.
bool alias_group_extents_differ(const std::vector<std::uint16_t>& entries, const fs::FileTable& table);
// BUILD_CANCELLED when the flag is set, else BPS_VERIFY_FAILED with the text.
BuildError bps_verify_failed(const std::atomic<bool>& cancel, std::string message);

// A decimal folder name (optional "+", leading zeros, at most 2^32 - 1), or none.
std::optional<std::uint32_t> build_number_of_entry(std::string_view name);
// The largest build.json or owner file read back; a larger one is skipped.
inline constexpr std::uint64_t kMaxBuildRecordBytes = 16u * 1024 * 1024;
// The text of platform::read_file_beneath (a regular file below `root`,
// through no symbolic link, of at most `cap` bytes); none when it fails.
std::optional<std::string> read_text_beneath(const std::filesystem::path& root, const std::filesystem::path& rel,
                                             std::uint64_t cap);
// Each readable builds/<entry>/build.json of a project folder, in listing
// order; dir set from the folder. Links under the project folder are not
// followed and oversized records are skipped.
std::vector<BuildRecord> read_build_records(const std::filesystem::path& project_folder);

// A finished build whose image has the CRC32 and SHA-1 `crc32` and `sha1`
// (hex, any case), with the project folder it was found in: the one that
// wrote the file `image` when one did, else the newest such build of the
// first folder that has one. A build writes no mark into its image, so the
// record of what it made is how an image it made is known again, whether its
// own .bin or one a player made with its patch.
struct BuiltImage {
  std::filesystem::path project_folder;
  BuildRecord record;
};
std::optional<BuiltImage> find_built_image(std::span<const std::filesystem::path> project_folders,
                                           const std::filesystem::path& image, std::string_view crc32,
                                           std::string_view sha1);
// The project folder an image lies in when it lies where a build writes by
// default (<project>/builds/<number>/<file>), else none.
std::optional<std::filesystem::path> project_folder_of_build_output(const std::filesystem::path& image);
struct OutputPresence {
  bool image_exists = false;
  bool bps_exists = false;
};
std::vector<OutputPresence> build_output_presence(const std::vector<BuildRecord>& records);

inline constexpr std::uint64_t kStepPrepare = 0;
inline constexpr std::uint64_t kStepCopy = 1;
inline constexpr std::uint64_t kStepWrite = 2;
inline constexpr std::uint64_t kStepTable = 3;
inline constexpr std::uint64_t kStepVolume = 4;
inline constexpr std::uint64_t kStepVerify = 5;
inline constexpr std::uint64_t kStepBps = 6;
std::vector<std::string> build_step_titles();

std::vector<std::string> decimal_texts(const std::vector<std::uint32_t>& numbers);
// Control characters and / \ : * ? " < > | become hyphens; nothing else changes.
std::string sanitize_file_name_chars(std::string_view text);

// A file name as one word of a POSIX shell command line: in single quotes,
// each single quote in it written '\'', and "./" before a leading hyphen.
std::string shell_quoted(std::string_view text);

using text::with_commas;
// The bytes of a text, to write as they are.
inline ByteSpan text_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
// "s" unless n is 1.
inline std::string_view plural_s(std::uint64_t n) { return n == 1 ? "" : "s"; }

}  // namespace tw::core::build
