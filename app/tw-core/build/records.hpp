#pragma once
// The record every build run leaves in builds/NNNN/build.json, and the
// records inside it. One declaration per record drives the file (sorted
// keys) and the command answers (declaration order).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::build {

// The editor's version text, written into records and patches.
inline constexpr std::string_view kAppVersion = "0.1.27";

struct BuildError {
  std::string code;
  std::string message;
  std::optional<std::string> asset;
  friend bool operator==(const BuildError&, const BuildError&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BuildError>("BuildError", field("code", &BuildError::code), field("message", &BuildError::message),
                              field("asset", &BuildError::asset, omit_none));
  }
};

struct Span {
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  friend bool operator==(const Span&, const Span&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Span>("Span", field("lba", &Span::lba), field("sectors", &Span::sectors));
  }
};

struct PlanRecord {
  std::string id;
  std::string action;  // inPlace relocate newArea chunk exe excluded blocked
  std::uint64_t bytes = 0;
  Span from;
  std::optional<Span> to;
  std::vector<std::uint16_t> entries;
  std::uint32_t sectors_changed = 0;
  friend bool operator==(const PlanRecord&, const PlanRecord&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlanRecord>("PlanRecord", field("id", &PlanRecord::id), field("action", &PlanRecord::action),
                              field("bytes", &PlanRecord::bytes), field("from", &PlanRecord::from),
                              field("to", &PlanRecord::to), field("entries", &PlanRecord::entries, defaulted),
                              field("sectorsChanged", &PlanRecord::sectors_changed, defaulted));
  }
};

struct OutputFile {
  std::string path;
  std::uint64_t bytes = 0;
  std::string crc32;
  std::optional<std::string> sha1;
  friend bool operator==(const OutputFile&, const OutputFile&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<OutputFile>("OutputFile", field("path", &OutputFile::path), field("bytes", &OutputFile::bytes),
                              field("crc32", &OutputFile::crc32), field("sha1", &OutputFile::sha1, omit_none));
  }
};

struct BuildOutputs {
  std::optional<OutputFile> bin;
  std::optional<std::string> cue;
  std::optional<OutputFile> bps;
  std::optional<std::string> readme;
  std::uint64_t image_bytes = 0;
  std::string crc32;
  std::string sha1;
  std::uint32_t sectors_appended = 0;
  std::uint32_t entries_rewritten = 0;
  std::uint32_t exe_sectors_written = 0;
  std::uint32_t sectors_encoded = 0;
  std::uint32_t sectors_changed = 0;
  std::uint32_t volume_from = 0;
  std::uint32_t volume_to = 0;
  std::uint32_t files_verified = 0;
  std::uint64_t duration_ms = 0;
  friend bool operator==(const BuildOutputs&, const BuildOutputs&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = BuildOutputs;
    return record<B>("BuildOutputs", field("bin", &B::bin), field("cue", &B::cue), field("bps", &B::bps),
                     field("readme", &B::readme), field("imageBytes", &B::image_bytes), field("crc32", &B::crc32),
                     field("sha1", &B::sha1), field("sectorsAppended", &B::sectors_appended),
                     field("entriesRewritten", &B::entries_rewritten),
                     field("exeSectorsWritten", &B::exe_sectors_written),
                     field("sectorsEncoded", &B::sectors_encoded), field("sectorsChanged", &B::sectors_changed),
                     field("volumeFrom", &B::volume_from), field("volumeTo", &B::volume_to),
                     field("filesVerified", &B::files_verified), field("durationMs", &B::duration_ms));
  }
};

struct DiscInput {
  std::string path;
  std::uint32_t sectors = 0;
  std::optional<std::string> crc32;
  std::optional<std::string> sha1;
  bool verified = false;
  friend bool operator==(const DiscInput&, const DiscInput&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<DiscInput>("DiscInput", field("path", &DiscInput::path), field("sectors", &DiscInput::sectors),
                             field("crc32", &DiscInput::crc32), field("sha1", &DiscInput::sha1),
                             field("verified", &DiscInput::verified));
  }
};

struct BuildInputs {
  std::string app;
  std::optional<std::string> snapshot;
  std::uint64_t manifest_rev = 0;
  DiscInput disc;
  std::vector<std::string> outputs;  // "bin+cue", "bps"
  bool postgap = false;
  std::string out_dir;
  std::vector<std::string> excluded;
  friend bool operator==(const BuildInputs&, const BuildInputs&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using I = BuildInputs;
    return record<I>("BuildInputs", field("app", &I::app), field("snapshot", &I::snapshot),
                     field("manifestRev", &I::manifest_rev), field("disc", &I::disc), field("outputs", &I::outputs),
                     field("postgap", &I::postgap), field("outDir", &I::out_dir),
                     field("excluded", &I::excluded, defaulted));
  }
};

inline constexpr std::string_view kStatusRunning = "running";
inline constexpr std::string_view kStatusBuilt = "built";
inline constexpr std::string_view kStatusFailed = "failed";
inline constexpr std::string_view kStatusCancelled = "cancelled";

struct BuildRecord {
  std::uint32_t schema = 1;
  std::uint32_t number = 0;
  std::string label;
  std::string status;
  std::string started;
  std::optional<std::string> finished;
  std::string dir;
  BuildInputs inputs;
  std::vector<PlanRecord> plan;
  std::optional<BuildOutputs> result;
  std::optional<BuildError> error;
  json::Value test;  // room for a boot-test result; kept as read
  friend bool operator==(const BuildRecord&, const BuildRecord&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = BuildRecord;
    return record<R>("BuildRecord", field("schema", &R::schema), field("number", &R::number),
                     field("label", &R::label), field("status", &R::status), field("started", &R::started),
                     field("finished", &R::finished), field("dir", &R::dir, defaulted),
                     field("inputs", &R::inputs, defaulted), field("plan", &R::plan, defaulted),
                     field("result", &R::result), field("error", &R::error), field("test", &R::test, defaulted));
  }
};

// A core error as a build error: its code and sentence, no asset.
BuildError build_error_from_core_error(const CoreError& error);
BuildError build_error_from_command_error(const CommandError& error);
// The error with `asset` replaced.
BuildError with_asset(BuildError error, std::string asset);
// BUILD_VERIFY_FAILED with the text, no asset.
BuildError build_verify_failed(std::string message);
// BUILD_CANCELLED "The build was cancelled. Nothing was kept."
BuildError build_cancelled();
// IO "{path}: {error}".
BuildError build_io_error(const std::filesystem::path& path, const std::error_code& error);
BuildError build_io_error(const std::filesystem::path& path, std::string_view error);

// build.json as stored: sorted keys, two-space indent, one final line feed.
std::string build_record_document(const BuildRecord& record);
// The record as a command answer: compact, declaration order.
std::string build_record_json(const BuildRecord& record);
// None when the text doesn't read as a record.
std::optional<BuildRecord> parse_build_record(std::string_view text);
// Writes build.json atomically.
Result<void> write_build_record(const std::filesystem::path& file, const BuildRecord& record);
// The same for files of a project folder: `rel` below `root` is written
// atomically and through no symbolic link, so a link planted in the project
// (builds/, a build folder, the file itself) is refused.
Result<void> write_file_beneath(const std::filesystem::path& root, const std::filesystem::path& rel, ByteSpan bytes);
Result<void> write_build_record(const std::filesystem::path& root, const std::filesystem::path& rel,
                                const BuildRecord& record);

}  // namespace tw::core::build
