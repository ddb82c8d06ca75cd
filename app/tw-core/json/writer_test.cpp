/*
 * Pins down the exact text the JSON writer gives for numbers, strings and nested values. Some
 * tests format single numbers or drive Writer call by call; others go through parse and then
 * to_text or to_pretty_text, so the parser's handling of objects is checked along with the output.
 * The last test looks at parsed values themselves.
 */
#include "tw-core/json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tw-core/json/value.hpp"

namespace tw::core::json {
namespace {

TEST(JsonWriter, DoublesInTheirShortestForm) {
  // Plain digits run from 0.00001 up to just below 1e16; outside that range the text turns to an
  // exponent. Minus zero keeps its sign.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {1.5e16, "1.5e16"},
      {1234567890123456.0, "1234567890123456.0"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1.5e300, "1.5e300"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_f64(value), text) << text;
}

TEST(JsonWriter, FloatsInTheirShortestForm) {
  // For floats the switch comes elsewhere: 1e12f is written out but 1e13f isn't, and 1e-6f still
  // is.
  const std::pair<float, const char*> cases[] = {
      {0.1f, "0.1"},     {1.0f, "1.0"},       {1e12f, "1000000000000.0"}, {1e13f, "1e13"},
      {1e-5f, "0.00001"}, {1e-6f, "0.000001"}, {1e-7f, "1e-7"},           {3.4028235e38f, "3.4028235e38"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_f32(value), text) << text;
}

TEST(JsonWriter, CompactValuesAndEscapes) {
  Writer w;
  w.begin_object();
  w.key("a\"b");
  // The length is passed so that the string holds the 12 listed bytes. The slash, 0x7f and the two
  // UTF-8 bytes must come out unescaped.
  w.string(std::string("\x01\x1f\b\f\n\r\t/\\\x7f\xc3\xa9", 12));
  w.key("n");
  w.begin_array();
  w.null();
  w.boolean(false);
  w.signed_int(-3);
  w.unsigned_int(18446744073709551615u);
  // JSON has no NaN or infinity, so both become null.
  w.f64(std::nan(""));
  w.f32(std::numeric_limits<float>::infinity());
  w.begin_object();
  w.end_object();
  w.begin_array();
  w.end_array();
  w.end_array();
  w.end_object();
  EXPECT_EQ(w.text(),
            "{\"a\\\"b\":\"\\u0001\\u001f\\b\\f\\n\\r\\t/\\\\\x7f\xc3\xa9\","
            "\"n\":[null,false,-3,18446744073709551615,null,null,{},[]]}");
}

TEST(JsonWriter, PrettyTextAndSortedObjects) {
  auto v = parse(R"({"b":[1,{"y":2,"x":[]}],"a":{},"c":"s","B":null})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_pretty_text(*v),
            "{\n"
            "  \"B\": null,\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"x\": [],\n"
            "      \"y\": 2\n"
            "    }\n"
            "  ],\n"
            "  \"c\": \"s\"\n"
            "}");
  // Keys sort by byte value, which puts "B" (0x42) before "a" (0x61).
  EXPECT_EQ(to_text(*v), R"({"B":null,"a":{},"b":[1,{"x":[],"y":2}],"c":"s"})");
  EXPECT_EQ(to_pretty_text(Value(Array{})), "[]");
  EXPECT_EQ(to_pretty_text(Value(-1.5)), "-1.5");
}

TEST(JsonWriter, IndentsByTheGivenUnitAndLeavesStringsAlone) {
  const std::string compact = R"({"a":[1,{"b":"x,{:}\"]"}],"e":[],"o":{}})";
  EXPECT_EQ(indent_text(compact, "\t"),
            "{\n\t\"a\": [\n\t\t1,\n\t\t{\n\t\t\t\"b\": \"x,{:}\\\"]\"\n\t\t}\n\t],\n\t\"e\": [],\n\t\"o\": {}\n}");
  EXPECT_EQ(indent_text(compact, "  "), indent_text(compact));
}

TEST(JsonValue, ObjectsReplaceARepeatedKeyAndStaySorted) {
  auto v = parse(R"({"k":1,"a":2,"k":3})");
  ASSERT_TRUE(v);
  const Object& o = *v->as_object();
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(o.begin()->first, "a");
  EXPECT_EQ(v->find("k")->as_u64(), 3u);
  EXPECT_EQ(v->find("missing"), nullptr);
  // Integer access gives nullopt for a value outside the type's range and for a double, even a
  // whole one such as 2.0.
  EXPECT_EQ(Value(-5).as_u64(), std::nullopt);
  EXPECT_EQ(Value(5).as_i64(), 5);
  EXPECT_EQ(Value(2.0).as_u64(), std::nullopt);
}

}  // namespace
}  // namespace tw::core::json
