/*
 * Writes history events as single JSON lines at the end of a log and turns such lines back into
 * events, newest first. The append functions all end in append_line, which takes its text from
 * history_line. Reading splits the bytes in parse_lines, judges each line in read_line and parses
 * it through the HistoryEvent codec at the end, so a bad line costs only itself. read_history_tail
 * keeps its newest events and a byte position in the project's history_cache between calls, while
 * the other readers load the whole file.
 */
#include "tw-core/project/history.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/json/reader.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/project.hpp"

namespace tw::core::project {
namespace {

bool is_own_key(std::string_view key) { return key != "v" && key != "t" && key != "kind"; }

// One line as an event; none (and one more skipped) when it is not UTF-8 or
// not an event. An empty line is no event and no fault.
std::optional<HistoryEvent> read_line(std::string_view line, std::uint64_t& skipped) {
  if (line.empty()) return std::nullopt;
  auto event = disc::is_valid_utf8(line) ? parse_history_line(line) : std::nullopt;
  if (!event) ++skipped;
  return event;
}

// Parses the lines of `text` (a line feed ends a line, a carriage return
// before it is dropped, the last line needs none) onto the end of `out`.
template <class Out>
void parse_lines(std::string_view text, Out& out, std::uint64_t& skipped) {
  // For "a\r\nb" this reads "a", then "b"; text ending in a line feed leaves nothing over, so no
  // empty last line arises.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (auto event = read_line(line, skipped)) out.push_back(std::move(*event));
    // Must come before the remove_prefix: npos + 1 wraps to 0, which would remove nothing and loop
    // forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// The result is a view into `bytes`, which must outlive it and every line cut from it.
std::string_view as_text(const Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::string history_line(std::string_view time, std::string_view kind, const HistoryFields& fields) {
  json::Writer w;
  w.begin_object();
  w.key("v");
  w.unsigned_int(1);
  w.key("t");
  w.string(time);
  w.key("kind");
  w.string(kind);
  // HistoryFields is a std::map, so the own fields come out sorted by key whatever order they were
  // added in.
  for (const auto& [key, value] : fields) {
    if (!is_own_key(key)) continue;
    w.key(key);
    w.raw(json::to_text(value));
  }
  w.end_object();
  return w.take();
}

// A record that isn't a JSON object gives no fields rather than an error.
HistoryFields history_fields_of(const json::Value& record) {
  HistoryFields fields;
  if (const json::Object* members = record.as_object()) {
    for (const auto& [key, value] : *members) fields.insert_or_assign(key, value);
  }
  return fields;
}

// Leaves out v, t and kind, so read_own_fields sees just the members a record such as
// AutosaveFields would have written.
json::Value own_fields_value(const HistoryEvent& event) {
  json::Object members;
  for (const auto& [key, value] : event.fields) members.insert_or_assign(key, value);
  return json::Value(std::move(members));
}

// The parser's reason for refusing the line is dropped here; call json::from_text directly where
// the message matters.
std::optional<HistoryEvent> parse_history_line(std::string_view line) {
  auto event = json::from_text<HistoryEvent>(line);
  if (!event) return std::nullopt;
  return std::move(*event);
}

namespace {

Result<void> append_line(const ProjectPath& file, std::string_view kind, const HistoryFields& fields,
                         bool durable = false) {
  std::string line = history_line(disc::now_utc_iso8601(), kind, fields);
  // The line feed goes out in the same append as its line. Line feeds inside values are escaped by
  // the JSON writer, so this is the only one and one event stays one line.
  line.push_back('\n');
  auto a = platform::append_line_beneath(file.root, file.rel,
                                         ByteSpan(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()),
                                         durable);
  if (!a) return std::unexpected(write_error(file, a.error()));
  return {};
}

HistoryTail read_tail(const ProjectPath& file, std::size_t n) {
  auto bytes = read_file_bytes(file);
  // A missing file and one that can't be read look the same to the caller: no events and no
  // skipped lines.
  if (!bytes) return {};
  std::vector<HistoryEvent> events;
  HistoryTail out;
  // The whole file is parsed before `n` is applied, so `skipped` counts the bad lines of the whole
  // history, not just those among the newest n.
  parse_lines(as_text(*bytes), events, out.skipped);
  for (auto it = events.rbegin(); it != events.rend() && out.events.size() < n; ++it) {
    out.events.push_back(std::move(*it));
  }
  return out;
}

}  // namespace

Result<void> append_history_to(const std::filesystem::path& file, std::string_view kind, const HistoryFields& fields) {
  return append_line(file_in_folder(file), kind, fields);
}

Result<void> append_history_to(const ProjectPath& file, std::string_view kind, const HistoryFields& fields) {
  return append_line(file, kind, fields);
}

Result<void> append_history_durably(const ProjectPath& file, std::string_view kind, const HistoryFields& fields) {
  return append_line(file, kind, fields, true);
}

Result<void> append_history(const Project& project, std::string_view kind, const HistoryFields& fields) {
  return append_line(project.in_folder(kHistoryName), kind, fields);
}

HistoryTail read_history_file(const std::filesystem::path& file, std::size_t n) {
  return read_tail(file_in_folder(file), n);
}

std::vector<HistoryEvent> read_history_file_tail(const std::filesystem::path& file, std::size_t n) {
  return read_history_file(file, n).events;
}

HistoryTail read_history_tail(Project& project, std::size_t n) {
  const ProjectPath path = project.in_folder(kHistoryName);
  // The cache holds no more than kHistoryKept events, so a larger request can only be answered
  // from the whole file. This path leaves the cache as it is.
  if (n > kHistoryKept) return read_tail(path, n);
  HistoryCache& cache = project.history_cache;
  auto file = platform::FileBeneath::open(path.root, path.rel);
  // Starts as an error so that a file that didn't open and one whose size can't be had both take
  // the branch below.
  std::expected<std::uint64_t, std::error_code> size = std::unexpected(std::error_code());
  if (file) size = file->size();
  if (!size) {
    // Forgetting the cache makes a file that appears later be read from its first byte.
    cache = {};
    return {};
  }
  // The file only grows; a shorter one was replaced, so read it afresh.
  if (!cache.primed || *size < cache.consumed) {
    cache = HistoryCache{};
    cache.primed = true;
  }
  // `consumed` is at most the file's size by now, so the subtraction can't wrap.
  Bytes added(static_cast<std::size_t>(*size - cache.consumed));
  if (!added.empty() && !file->read_at(cache.consumed, added)) {
    cache = {};
    return {};
  }
  std::string_view text = as_text(added);
  // Whole lines are taken into the cache; a line still without its line feed
  // is read each time until it has one.
  const std::size_t last_lf = text.rfind('\n');
  // With "ab\ncd" the last line feed is at 2: `whole` is "ab\n", `rest` is "cd", and `consumed`
  // moves on by 3.
  const std::string_view whole = last_lf == std::string_view::npos ? std::string_view() : text.substr(0, last_lf + 1);
  const std::string_view rest = text.substr(whole.size());
  if (!whole.empty()) {
    parse_lines(whole, cache.newest, cache.skipped);
    while (cache.newest.size() > kHistoryKept) cache.newest.pop_front();
  }
  // Moves past whole lines only, readable or not, so the next read starts at the beginning of a
  // line and no bad line is counted twice.
  cache.consumed += whole.size();
  HistoryTail out;
  out.skipped = cache.skipped;
  // The unfinished line is counted in the answer, not in the cache; otherwise each call made
  // before its line feed arrives would add to the count again.
  if (auto event = read_line(rest, out.skipped)) out.events.push_back(std::move(*event));
  // The cache has its oldest event in front, so it is walked backwards; events are copied because
  // the cache keeps them for the next call.
  for (auto it = cache.newest.rbegin(); it != cache.newest.rend() && out.events.size() < n; ++it) {
    out.events.push_back(*it);
  }
  // Matters for n = 0, where the unfinished line may already have put one event in.
  if (out.events.size() > n) out.events.resize(n);
  return out;
}

std::vector<std::string> files_staged_with(const Project& project, std::string_view digest) {
  std::vector<std::string> out;
  // Keeps the first mention of a file, which is what puts manifest entries ahead of those found in
  // the history.
  const auto note = [&out](const std::string& id) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  };
  for (const auto& [key, entry] : project.manifest.entries) {
    if (entry.current.sha256 == digest) note(key);
  }
  // The largest n means no cap. The cached reader wouldn't do: it needs a mutable project.
  const HistoryTail tail = read_tail(project.in_folder(kHistoryName), std::numeric_limits<std::size_t>::max());
  for (const HistoryEvent& event : tail.events) {
    if (event.kind != kHistoryAutosave) continue;
    const auto line = read_own_fields<AutosaveFields>(event);
    if (!line || !line->entries) continue;
    for (const auto& [key, entry] : *line->entries) {
      // An entry can be present without a value, so it is tested before its digest is compared.
      if (entry && entry->current.sha256 == digest) note(key);
    }
  }
  return out;
}

}  // namespace tw::core::project

namespace tw::core::json {

// The three fields of the line are read as a record's fields (each once, of
// its type); every other key is an own field, a repeated one keeping its last
// value. Only the object form reads.
bool Codec<project::HistoryEvent>::read(Reader& r, project::HistoryEvent& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '{') return r.invalid_type_at_peek(struct_expected("HistoryEvent"));
  // Filled apart from `out`, which is assigned only once everything has read; a failed read leaves
  // `out` untouched.
  project::HistoryEvent event;
  bool seen_v = false;
  bool seen_t = false;
  bool seen_kind = false;
  // Runs before the colon is read, so a repeated v, t or kind fails whatever value follows it.
  const auto once = [&r](bool& seen, const std::string& key) {
    if (seen) return r.fail_later(duplicate_field_message(key));
    seen = true;
    return true;
  };
  std::string key;
  const bool members_read = read_members(r, [&] {
    key.clear();
    if (!r.read_key(key)) return false;
    if (key == "v") return once(seen_v, key) && r.object_colon() && json::read(r, event.v);
    if (key == "t") return once(seen_t, key) && r.object_colon() && json::read(r, event.t);
    if (key == "kind") return once(seen_kind, key) && r.object_colon() && json::read(r, event.kind);
    Value value;
    if (!r.object_colon() || !json::read(r, value)) return false;
    event.fields.insert_or_assign(key, std::move(value));
    return true;
  });
  if (!members_read) return false;
  // A missing field is placed after the closing brace.
  if (!seen_v) return r.fail_custom_here(missing_field_message("v"));
  // The checks run in the order v, t, kind, so an object lacking several fields names the first of
  // them: `{}` reports `v`.
  if (!seen_t) return r.fail_custom_here(missing_field_message("t"));
  if (!seen_kind) return r.fail_custom_here(missing_field_message("kind"));
  out = std::move(event);
  return true;
}

// Gives the layout of history_line but with the event's own `v` instead of a fixed 1, so an event
// read with v 3 is written back with 3.
void Codec<project::HistoryEvent>::write(Writer& w, const project::HistoryEvent& v) {
  w.begin_object();
  w.key("v");
  w.unsigned_int(v.v);
  w.key("t");
  w.string(v.t);
  w.key("kind");
  w.string(v.kind);
  for (const auto& [key, value] : v.fields) {
    // Events that were read can't hold these keys, but `fields` is an open map that callers can
    // fill, and a repeated v, t or kind wouldn't read back.
    if (!project::is_own_key(key)) continue;
    w.key(key);
    w.raw(to_text(value));
  }
  w.end_object();
}

Value Codec<project::HistoryEvent>::to_value(const project::HistoryEvent& v) {
  Object o;
  for (const auto& [key, value] : v.fields) {
    if (project::is_own_key(key)) o.insert_or_assign(key, value);
  }
  o.insert_or_assign("v", Value(v.v));
  o.insert_or_assign("t", Value(v.t));
  o.insert_or_assign("kind", Value(v.kind));
  return Value(std::move(o));
}

}  // namespace tw::core::json
