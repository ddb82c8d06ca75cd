#pragma once
// Extracting a selection of game files into one folder: each under a name of
// its own, an index.json listing what was written, progress records while it
// works, and a cancel flag tested before every item.

#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/files/export.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/progress/download_event.hpp"

namespace tw::core::files {

// One file of an extraction as the page names it.
struct ExtractItem {
  std::string id;
  std::string name;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ExtractItem>("ExtractItem", field("id", &ExtractItem::id), field("name", &ExtractItem::name));
  }
};

// An item with the staged copy taken for it before the job started (or null).
struct ExtractJobItem {
  std::string id;
  std::string name;
  SharedBytes staged;
};

struct ExtractResult {
  std::string dir;
  std::string index;
  std::vector<ExportedFile> files;
  std::uint64_t bytes = 0;
  bool cancelled = false;
  std::vector<std::string> failed;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ExtractResult>("ExtractResult", field("dir", &ExtractResult::dir),
                                 field("index", &ExtractResult::index), field("files", &ExtractResult::files),
                                 field("bytes", &ExtractResult::bytes), field("cancelled", &ExtractResult::cancelled),
                                 field("failed", &ExtractResult::failed));
  }
};

// index.json of an extraction folder.
struct ExtractIndex {
  std::string tool = "Tarnwick";
  std::string disc;
  Version version = Version::Current;
  bool cancelled = false;
  std::vector<ExportedFile> files;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ExtractIndex>("ExtractIndex", field("tool", &ExtractIndex::tool), field("disc", &ExtractIndex::disc),
                                field("version", &ExtractIndex::version),
                                field("cancelled", &ExtractIndex::cancelled), field("files", &ExtractIndex::files));
  }
};

// The index in its file form: the record's order, two spaces per level, one
// key or element per line, no final line feed.
std::string extract_index_text(const ExtractIndex& index);

// Compact JSON re-indented that way ("[]" and "{}" stay on one line).
std::string indent_json(std::string_view compact);

struct ExtractJob {
  std::span<const ExtractJobItem> items;
  std::string dir;
  Version version = Version::Current;
  std::optional<std::string> title;
  // Asked for every file (the index too) before it is written; its refusal
  // fails that item (the index: the job). The caller has checked `dir`.
  TargetCheck check_target = nullptr;
};

// Runs the extraction one item after the other: each item is read on the
// calling thread, in order, and its file written by one of a few writer
// threads while the next is read; all files are written (or failed) before
// the index. An item that can't be read or written is listed in `failed`;
// only a folder that can't be made or an index that can't be written fails
// the whole job (IO, or the check's refusal).
// Files land only directly inside `dir`, under OutputNames' names.
CommandResult<ExtractResult> extract_files(const fs::OpenDisc& disc, const ExtractJob& job,
                                           const std::atomic<bool>& cancel, const progress::ProgressSink& sink);

}  // namespace tw::core::files
