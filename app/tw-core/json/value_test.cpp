/*
 * Checks the two policies for repeated keys, how a record reader treats repeats, and JSON Pointer
 * lookup. The plain parse serves as the reference for KeepLast, so the two ways of reading are
 * held to the same tree. Expected errors include the position, which pins down where reading stops
 * as well as why.
 */
#include "tw-core/json/value.hpp"

#include <optional>

#include <gtest/gtest.h>

#include "tw-core/json/reader.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::json {
namespace {

// The columns point at the closing quote of the second key: in the second case that is column 10,
// before the value 2 is read. The last case shows that keys are compared after their escapes are
// decoded.
TEST(ValueDuplicateKeys, RefuseFailsAtAnyDepthWhereKeepLastKeepsTheLast) {
  const struct {
    const char* text;
    const char* refused;  // the error under Refuse, or null when it reads
  } cases[] = {
      {R"({"a":1,"b":{"c":[1,{"d":2}]}})", nullptr},
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {R"({"a":{"b":[{"c":1,"c":1}]}})", "duplicate field `c` at line 1 column 21"},
      {R"([{"x":1},{"x":1}])", nullptr},
      {R"({"k":1,"\u006b":2})", "duplicate field `k` at line 1 column 15"},
  };
  for (const auto& c : cases) {
    auto strict = parse(c.text, DuplicateKeys::Refuse);
    if (c.refused == nullptr) {
      EXPECT_TRUE(strict) << c.text;
    } else {
      ASSERT_FALSE(strict) << c.text;
      EXPECT_EQ(strict.error().to_string(), c.refused);
    }
    auto loose = parse(c.text, DuplicateKeys::KeepLast);
    ASSERT_TRUE(loose) << c.text;
    EXPECT_EQ(*loose, *parse(c.text)) << c.text;
  }
  EXPECT_EQ(*parse(R"({"a":{"b":1,"b":2}})"), *parse(R"({"a":{"b":2}})"));
}

TEST(ValueDuplicateKeys, KeepLastNotesTheFirstRepeat) {
  const auto noted = [](std::string_view text) {
    Reader r(text);
    Value v;
    std::optional<std::string> repeated;
    EXPECT_TRUE(parse_value(r, v, DuplicateKeys::KeepLast, &repeated) && r.finish()) << text;
    EXPECT_EQ(v, *parse(text));
    return repeated;
  };
  // The same key in an outer and an inner object is no repeat.
  EXPECT_EQ(noted(R"({"a":1,"b":[{"a":1}]})"), std::nullopt);
  // The inner x is met before the second b, so x is the one noted.
  EXPECT_EQ(noted(R"({"a":{"x":1,"y":1,"x":2},"b":1,"b":2})"), "x");
  EXPECT_EQ(noted(R"([1,{"":1,"":2}])"), "");
}

// Inside the open `extra` data a repeat keeps the last value, even for the map's own key k,
// whereas a repeated field of the record is refused.
TEST(ValueDuplicateKeys, OtherDocumentsReadAsBefore) {
  struct Doc {
    std::map<std::string, Value> extra;
    std::uint32_t rev = 0;
    static constexpr auto json_record() {
      return record<Doc>("Doc", field("extra", &Doc::extra, defaulted), field("rev", &Doc::rev, defaulted));
    }
  };
  auto doc = from_text<Doc>(R"({"extra":{"k":{"a":1,"a":2},"k":{"b":[3]}},"rev":1})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->extra.at("k"), *parse(R"({"b":[3]})"));
  auto twice = from_text<Doc>(R"({"rev":1,"rev":2})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error().to_string(), "duplicate field `rev` at line 1 column 14");
}

TEST(ValuePointer, FindsWhatEachPointerNames) {
  auto doc = parse(R"({"a":[{"b":1},{"c/d":2,"e~f":3}],"":4,"x":null})");
  ASSERT_TRUE(doc);
  const Value& v = *doc;
  struct Case {
    const char* pointer;
    std::optional<std::uint64_t> number;  // none: nothing stands there (or not a number)
  };
  const Case cases[] = {
      {"/a/0/b", 1}, {"/a/1/c~1d", 2}, {"/a/1/e~0f", 3}, {"/", 4},
      {"/a/2", std::nullopt},   // past the end
      {"/a/01", std::nullopt},  // leading zero
      {"/a/-", std::nullopt},   {"/a/0/b/c", std::nullopt}, {"a", std::nullopt}, {"/missing", std::nullopt},
  };
  // A pointer that goes on past a scalar, as "/a/0/b/c" does, finds nothing.
  for (const Case& c : cases) {
    const Value* at = v.at_pointer(c.pointer);
    if (c.number) {
      ASSERT_NE(at, nullptr) << c.pointer;
      EXPECT_EQ(at->as_u64(), c.number) << c.pointer;
    } else {
      EXPECT_TRUE(at == nullptr) << c.pointer;
    }
  }
  // Compares addresses: the lookup returns a node of the tree itself.
  EXPECT_EQ(v.at_pointer(""), &v);
  ASSERT_NE(v.at_pointer("/x"), nullptr);
  // A member holding null is found, unlike a missing one, which gives a null pointer.
  EXPECT_TRUE(v.at_pointer("/x")->is_null());
}

}  // namespace
}  // namespace tw::core::json
