#pragma once
// history.jsonl: one compact JSON object per line, appended and never
// rewritten; read back as the newest events first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/project/project_path.hpp"

namespace tw::core::project {

struct Project;

using HistoryFields = std::map<std::string, json::Value>;

// A record's JSON members as a line's own fields, and an event's own fields
// read back as the record (none when they don't read as one).
HistoryFields history_fields_of(const json::Value& record);
json::Value own_fields_value(const HistoryEvent& event);
template <class T>
std::optional<T> read_own_fields(const HistoryEvent& event) {
  auto read = json::from_value<T>(own_fields_value(event));
  if (!read) return std::nullopt;
  return std::move(*read);
}

// {"v":1,"t":...,"kind":...} then the own fields in key order, no white space.
// Own fields named v, t or kind are left out: they would repeat a key.
std::string history_line(std::string_view time, std::string_view kind, const HistoryFields& fields);

// One line as an event: an object with `v` (unsigned 32-bit), `t` and `kind`
// (strings); every other key is an own field. None when it doesn't read.
std::optional<HistoryEvent> parse_history_line(std::string_view line);

// Appends one line stamped now (IO naming history.jsonl).
Result<void> append_history(const Project& project, std::string_view kind, const HistoryFields& fields);
Result<void> append_history_to(const std::filesystem::path& file, std::string_view kind, const HistoryFields& fields);
Result<void> append_history_to(const ProjectPath& file, std::string_view kind, const HistoryFields& fields);
// The same, the line flushed to the disk before the call answers.
Result<void> append_history_durably(const ProjectPath& file, std::string_view kind, const HistoryFields& fields);

// The newest events of a history and how many of its lines didn't read.
struct HistoryTail {
  std::vector<HistoryEvent> events;  // newest first
  std::uint64_t skipped = 0;         // non-empty lines that aren't UTF-8 or aren't an event
  friend bool operator==(const HistoryTail&, const HistoryTail&) = default;
};

// At most n events, newest first. A missing or unreadable file gives none; a
// line that doesn't read (a broken byte, a torn write) is skipped and counted,
// and every other line still shows. Reads only what was appended since the
// last call (the project keeps the newest events it has seen).
HistoryTail read_history_tail(Project& project, std::size_t n);
// The same, reading the whole file.
HistoryTail read_history_file(const std::filesystem::path& file, std::size_t n);
// Only the events of read_history_file.
std::vector<HistoryEvent> read_history_file_tail(const std::filesystem::path& file, std::size_t n);

// The files the project has staged as the object `digest`: the manifest's
// entries whose current object it is, then every other file the history's
// autosave lines name with it, each once, newest line first. Reads the whole
// history: for telling a user what an object is, not for every edit.
std::vector<std::string> files_staged_with(const Project& project, std::string_view digest);

}  // namespace tw::core::project
