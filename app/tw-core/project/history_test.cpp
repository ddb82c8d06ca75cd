// The history log: the line format, and reading the newest events.

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::project {
namespace {

// Fields go in as rev, assets, kind and come out as assets, rev: sorted by key, with the own
// `kind` dropped in favour of the argument.
TEST(HistoryLine, OwnFieldsFollowInKeyOrder) {
  HistoryFields fields;
  fields.emplace("rev", json::Value(7));
  fields.emplace("assets", json::Value(json::Array{json::Value("npc/12")}));
  fields.emplace("kind", json::Value("ignored: it would repeat a key"));
  EXPECT_EQ(history_line("2026-01-02T03:04:05Z", "autosave", fields),
            R"({"v":1,"t":"2026-01-02T03:04:05Z","kind":"autosave","assets":["npc/12"],"rev":7})");
  // The quote and the line feed must come out escaped; a raw line feed would split the event over
  // two lines.
  EXPECT_EQ(history_line("t", "x\"y", {{"s", json::Value("a\nb")}}), R"({"v":1,"t":"t","kind":"x\"y","s":"a\nb"})");
}

TEST(HistoryLine, WhatReadsAsAnEvent) {
  auto unknown = parse_history_line(R"({"zeta":1,"kind":"build.custom","v":3,"t":"x","alpha":{"b":[1]}})");
  ASSERT_TRUE(unknown.has_value());
  // Any unsigned 32-bit `v` is accepted, not just the 1 that history_line writes.
  EXPECT_EQ(unknown->v, 3u);
  EXPECT_EQ(unknown->kind, "build.custom");
  ASSERT_EQ(unknown->fields.size(), 2u);
  EXPECT_EQ(unknown->fields.begin()->first, "alpha");
  // Writing back puts v, t and kind first and sorts the rest, so the input's key order isn't kept.
  EXPECT_EQ(json::to_text(*unknown), R"({"v":3,"t":"x","kind":"build.custom","alpha":{"b":[1]},"zeta":1})");

  // Covers nothing to read, a missing field, a cut-off line, `v` below zero, one past the 32-bit
  // maximum and written as a fraction, a `t` that isn't a string, and values that aren't objects.
  for (const char* bad : {"", "   ", R"({"v":1,"t":"x"})", R"({"v":1,"t":"x","kind":)", R"({"v":-1,"t":"x","kind":"k"})",
                          R"({"v":4294967296,"t":"x","kind":"k"})", R"({"v":1.0,"t":"x","kind":"k"})",
                          R"({"v":1,"t":2,"kind":"k"})", R"([1,"x","k"])", "null"}) {
    EXPECT_FALSE(parse_history_line(bad).has_value()) << bad;
  }
}

TEST(HistoryLine, ReaderRules) {
  struct Case {
    const char* line;
    const char* error;  // empty: reads
  };
  // The columns are part of what is checked: a duplicate is reported at the closing quote of the
  // second key (column 10 for `v`), a missing field at the closing brace (column 20 in a
  // 20-character line).
  const Case cases[] = {
      {R"({"v":7,"t":"x","kind":"k","n":null,"b":false,"a":[1,{"z":1}],"s":"t","f":2.5})", ""},
      {R"({"v":1,"t":"x","kind":"k","own":1,"own":"last"})", ""},
      {R"({"v":1,"v":2,"t":"x","kind":"k"})", "duplicate field `v` at line 1 column 10"},
      {R"({"v":1,"t":"x","kind":"k","kind":"again"})", "duplicate field `kind` at line 1 column 32"},
      {R"({"t":"x","kind":"k"})", "missing field `v` at line 1 column 20"},
      {R"({"v":1,"kind":"k"})", "missing field `t` at line 1 column 18"},
      {R"([1,"x","k"])", "invalid type: sequence, expected struct HistoryEvent at line 1 column 0"},
      {R"({"v":4294967296,"t":"x","kind":"k"})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
  };
  for (const auto& c : cases) {
    auto event = json::from_text<HistoryEvent>(c.line);
    EXPECT_EQ(event ? std::string() : event.error().to_string(), c.error) << c.line;
    // parse_history_line must agree with the codec: an event exactly where the expected error is
    // empty.
    EXPECT_EQ(parse_history_line(c.line).has_value(), std::string_view(c.error).empty()) << c.line;
  }
  auto own = parse_history_line(R"({"v":1,"t":"x","kind":"k","own":1,"own":"last"})");
  ASSERT_TRUE(own.has_value());
  EXPECT_EQ(own->fields.at("own"), json::Value("last"));
  auto typed = parse_history_line(cases[0].line);
  ASSERT_TRUE(typed.has_value());
  EXPECT_EQ(typed->v, 7u);
  // The own keys arrive as n, b, a, s, f and leave as a, b, f, n, s.
  EXPECT_EQ(json::to_text(*typed), R"({"v":7,"t":"x","kind":"k","a":[1,{"z":1}],"b":false,"f":2.5,"n":null,"s":"t"})");
}

class HistoryLog : public ::testing::Test {
 protected:
  // The folder is all these tests set on the project; its cache starts unprimed for each test.
  void SetUp() override { project.folder = dir.path(); }

  // Rewrites the file with `text` added, which allows what append_history can't produce: broken
  // bytes, half lines and lines without a line feed. A file that doesn't exist yet counts as
  // empty.
  void append_raw(std::string_view text) {
    auto old = read_file_text(project.history_jsonl());
    ASSERT_TRUE(write_text_atomic(project.history_jsonl(), (old ? *old : std::string()) + std::string(text)).has_value());
  }

  void append_events(int from, int to) {
    for (int i = from; i <= to; ++i) {
      // A failed ASSERT in a helper leaves only the helper; the test that called it carries on.
      ASSERT_TRUE(append_history(project, "autosave", {{"rev", json::Value(i)}}).has_value());
    }
  }

  // The cached read, checked against a read of the whole file.
  std::vector<HistoryEvent> tail(std::size_t n) { return counted_tail(n).events; }
  // Each call also moves the project's cache forward, so a call whose result is ignored still
  // matters to the steps after it. For n above kHistoryKept both sides read the whole file, and
  // the comparison says nothing about the cache.
  HistoryTail counted_tail(std::size_t n) {
    auto cached = read_history_tail(project, n);
    EXPECT_EQ(cached, read_history_file(project.history_jsonl(), n));
    return cached;
  }

  // An event without an unsigned `rev` shows as 0, which is why the tests number their events from
  // 1.
  static std::vector<std::uint64_t> revs(const std::vector<HistoryEvent>& events) {
    std::vector<std::uint64_t> out;
    for (const auto& e : events) {
      const auto it = e.fields.find("rev");
      out.push_back(it == e.fields.end() ? 0 : it->second.as_u64().value_or(0));
    }
    return out;
  }

  testing::TempDir dir;
  Project project;
};

TEST_F(HistoryLog, NewestFirstAndCapped) {
  EXPECT_TRUE(tail(20).empty());  // no file yet
  append_events(1, 25);
  const auto events = tail(20);
  ASSERT_EQ(events.size(), 20u);
  EXPECT_EQ(events.front().fields.at("rev"), json::Value(25));
  // The newest 20 of 25 events are 25 down to 6.
  EXPECT_EQ(events.back().fields.at("rev"), json::Value(6));
  EXPECT_EQ(tail(8).size(), 8u);
  EXPECT_EQ(tail(30).size(), 25u);
}

TEST_F(HistoryLog, BadLinesAreSkipped) {
  append_events(1, 1);
  // Becomes an empty line after the event above it, which is neither an event nor a skipped line.
  append_raw("\n");                                  // blank
  append_raw(R"({"v":1,"t":"x","kind":"autosave","rev":2)" "\n");  // cut off
  append_raw(R"({"v":1,"t":"x","rev":3})" "\n");   // no kind
  // The carriage return before the line feed must not spoil the line.
  append_raw(R"({"v":1,"t":"x","kind":"autosave","rev":4})" "\r\n");
  // A complete object counts as an event even before its line feed is there, so rev 5 comes first
  // below.
  append_raw(R"({"v":1,"t":"x","kind":"autosave","rev":5})");  // no final line feed
  const HistoryTail read = counted_tail(20);
  EXPECT_EQ(revs(read.events), (std::vector<std::uint64_t>{5, 4, 1}));
  EXPECT_EQ(read.skipped, 2u);  // the blank line is no fault
}

TEST_F(HistoryLog, AnInvalidUtf8LineIsSkippedAndCountedTheRestShows) {
  append_events(1, 3);
  // Fills the cache before the broken lines arrive, so they are met by a read of the added bytes
  // alone.
  EXPECT_EQ(counted_tail(20).skipped, 0u);
  // 0xC3 opens a two-byte character, but a quote follows it, so the line isn't UTF-8 although its
  // JSON is well formed.
  append_raw("{\"v\":1,\"t\":\"\xC3\",\"kind\":\"k\"}\n");
  append_raw("\xFF\xFE garbage\n");
  append_events(4, 5);
  const HistoryTail read = counted_tail(20);
  EXPECT_EQ(revs(read.events), (std::vector<std::uint64_t>{5, 4, 3, 2, 1}));
  EXPECT_EQ(read.skipped, 2u);
  // A broken line still being written counts until it is whole.
  append_raw("{\"v\":1,\"t\":\"\xE2\x82");
  // Two whole broken lines and the unfinished one, which ends inside a three-byte character.
  EXPECT_EQ(counted_tail(20).skipped, 3u);
  // 0xAC completes the character begun by 0xE2 0x82, so the line now reads as an event and the
  // count falls back to 2.
  append_raw("\xAC\",\"kind\":\"autosave\",\"rev\":6}\n");
  const HistoryTail mended = counted_tail(2);
  EXPECT_EQ(revs(mended.events), (std::vector<std::uint64_t>{6, 5}));
  // The count covers the whole history even though only two events were asked for.
  EXPECT_EQ(mended.skipped, 2u);
}

TEST_F(HistoryLog, ReadsOnlyWhatWasAppendedAndFollowsEveryChange) {
  // Every step is checked against a whole read by tail().
  append_events(1, 3);
  tail(20);
  const std::uint64_t consumed = project.history_cache.consumed;
  EXPECT_GT(consumed, 0u);
  append_raw(R"({"v":1,"t":"x","kind":"autosave",)");  // a line still being written
  EXPECT_EQ(revs(tail(20)), (std::vector<std::uint64_t>{3, 2, 1}));
  // The half line was looked at but not consumed, so the next read starts at its first byte again
  // and finds it complete.
  EXPECT_EQ(project.history_cache.consumed, consumed);
  append_raw(R"("rev":4})" "\n");
  EXPECT_EQ(revs(tail(20)), (std::vector<std::uint64_t>{4, 3, 2, 1}));
  append_events(5, 40);
  EXPECT_EQ(tail(20).front().fields.at("rev"), json::Value(40));
  // Forty events were written; the cache drops the oldest beyond its limit.
  EXPECT_EQ(project.history_cache.newest.size(), kHistoryKept);

  // The half line counted as skipped while it was unfinished; that count must not have stayed in
  // the cache.
  EXPECT_EQ(counted_tail(20).skipped, 0u);
  // Replaced by a shorter file: read afresh.
  ASSERT_TRUE(write_text_atomic(project.history_jsonl(), R"({"v":1,"t":"x","kind":"k","rev":9})" "\n").has_value());
  // One short line is smaller than the bytes consumed for forty events, and that is how the
  // replacement is noticed.
  EXPECT_EQ(revs(tail(20)), (std::vector<std::uint64_t>{9}));
  // Gone: nothing.
  std::filesystem::remove(project.history_jsonl());
  EXPECT_TRUE(tail(20).empty());
  append_events(1, 2);
  // The failed read in between cleared the cache, so the new file is read from its start.
  EXPECT_EQ(revs(tail(20)), (std::vector<std::uint64_t>{2, 1}));
}

TEST_F(HistoryLog, AppendFailsWithAnIoErrorNamingTheFile) {
  // A folder in the place of history.jsonl makes the append fail.
  std::filesystem::create_directories(project.history_jsonl());
  auto r = append_history(project, "autosave", {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code(), "IO");
  // rfind with position 0 tests for a prefix; the system's own reason after the colon is left
  // unchecked.
  EXPECT_EQ(r.error().message().rfind("could not write " + project.history_jsonl().string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace tw::core::project
