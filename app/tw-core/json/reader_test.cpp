/*
 * Checks the JSON reading functions from the outside: texts go in through parse, which builds a
 * value tree, or from_text, which fills a C++ type, and the result is compared with a value or
 * with the full failure sentence. Since that sentence includes line and column, changing how many
 * bytes the reader consumes before failing breaks these tests even when the wording stays. Two
 * helpers turn success into an empty string, so one comparison covers both outcomes. The tests
 * share no state and can run in any order.
 */
#include "tw-core/json/reader.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::json {
namespace {

// Owned strings rather than literals, because some inputs are put together at run time, such as
// 127 opening brackets followed by 127 closing ones.
struct Case {
  std::string text;
  std::string error;  // empty: reads
};

// Takes the untyped path, so only grammar, number range, string content and nesting can fail here;
// there is no expected type to miss.
std::string value_error(const std::string& text) {
  auto v = parse(text);
  return v ? std::string() : v.error().to_string();
}

// T cannot be deduced from the argument and must be named at the call. It also needs a default
// value, since from_text starts from T{} and reads into it.
template <class T>
std::string typed_error(const std::string& text) {
  auto v = from_text<T>(text);
  return v ? std::string() : v.error().to_string();
}

// Covers values that are built. The bracket rows fix the nesting limit from both sides: 127 levels
// read, while the 128th opening bracket fails at its own column, 128.
TEST(JsonReader, SyntaxErrorsAndWhereReadingStopped) {
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"x", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n  {}", "trailing characters at line 2 column 3"},
      {"{}\n  \t\r\n", ""},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"a\\", "EOF while parsing a string at line 1 column 3"},
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD83D\\uDE00\"", ""},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {"\"\xff\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xc0\xaf\"", "invalid unicode code point at line 1 column 4"},
      {"\"caf\xc3\xa9\"", ""},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-a", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+", "EOF while parsing a value at line 1 column 3"},
      {"1ex", "invalid number at line 1 column 3"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[0,\n-1.5e400]", "number out of range at line 2 column 8"},
      {"1e-400", ""},
      {"123456789012345678901234567890", ""},
      {std::string(127, '[') + std::string(127, ']'), ""},
      {std::string(128, '['), "recursion limit exceeded at line 1 column 128"},
      {"{\"a\":1,\"a\":2}", ""},  // a value tree keeps the last
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_error(c.text), c.error) << c.text;
  }
}

TEST(JsonReader, SkippedValuesAreCheckedForFormOnly) {
  // With no fields declared, each key is unknown and its value goes through ignore_value, which is
  // the path under test.
  struct Empty {
    static constexpr auto json_record() { return record<Empty>("Empty"); }
  };
  // Skipping differs from building in several rows: `[1,]` says "expected value" instead of
  // "trailing comma", a lone `-` at the end of the text is an invalid number instead of an EOF,
  // and 1e999, a lone surrogate escape and 300 nested arrays pass. Raw bytes must still be UTF-8.
  // That failure comes after the closing quote: in the first such row the bad byte is the 7th and
  // the column is 8.
  const Case cases[] = {
      // Deep nesting and huge numbers inside an unknown key are skipped.
      {"{\"x\":" + std::string(300, '[') + std::string(300, ']') + "}", ""},
      {"{\"x\":1e999}", ""},
      {"{\"x\":\"\\uDC00\"}", ""},
      {"{\"x\":\"\xff\"}", "invalid unicode code point at line 1 column 8"},
      {"{\"x\":[\"\xed\xa0\x80\"]}", "invalid unicode code point at line 1 column 11"},
      {"{\"x\":{\"caf\xc3\xa9\":\"\\u00e9\xc3\"}}", "invalid unicode code point at line 1 column 23"},
      {"{\"x\":[1,]}", "expected value at line 1 column 9"},
      {"{\"x\":{\"a\":1,}}", "key must be a string at line 1 column 13"},
      {"{\"x\":{\"a\" 1}}", "expected `:` at line 1 column 11"},
      {"{\"x\":[1 2]}", "expected `,` or `]` at line 1 column 9"},
      {"{\"x\":[1", "EOF while parsing a list at line 1 column 7"},
      {"{\"x\":1.}", "invalid number at line 1 column 8"},
      {"{\"x\":-", "invalid number at line 1 column 6"},
      {"{\"x\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 7"},
      {"{\"x\":tru}", "expected ident at line 1 column 9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(typed_error<Empty>(c.text), c.error) << c.text;
  }
}

TEST(JsonReader, ValuesOfTheWrongTypeOrRange) {
  // A scalar of the wrong type is consumed before the failure is placed, so the column is its last
  // byte: `"abc"` ends at 5.
  EXPECT_EQ(typed_error<std::uint32_t>("\"abc\""), "invalid type: string \"abc\", expected u32 at line 1 column 5");
  EXPECT_EQ(typed_error<std::uint32_t>("-1"), "invalid value: integer `-1`, expected u32 at line 1 column 2");
  EXPECT_EQ(typed_error<std::uint32_t>("1.5"), "invalid type: floating point `1.5`, expected u32 at line 1 column 3");
  // The message shows the parsed number, not the source text, so 1e3 appears as 1000.0. An
  // exponent makes it floating, which no integer type accepts even when the value is whole.
  EXPECT_EQ(typed_error<std::uint32_t>("1e3"), "invalid type: floating point `1000.0`, expected u32 at line 1 column 3");
  // Without a fraction, -0 counts as unsigned zero and fits unsigned and signed types alike; -0.0
  // below stays floating and is refused.
  EXPECT_EQ(typed_error<std::uint32_t>("-0"), "");
  EXPECT_EQ(from_text<std::int8_t>("-0"), 0);
  EXPECT_EQ(typed_error<std::uint32_t>("-0.0"), "invalid type: floating point `-0.0`, expected u32 at line 1 column 4");
  EXPECT_EQ(typed_error<std::uint32_t>("4294967296"),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  // One above the largest u64 no longer fits 64 bits and becomes floating, so the complaint is
  // about the type. 4294967296 above is still an integer, so there it is about the value.
  EXPECT_EQ(typed_error<std::uint64_t>("18446744073709551616"),
            "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 20");
  EXPECT_EQ(typed_error<std::uint8_t>("300"), "invalid value: integer `300`, expected u8 at line 1 column 3");
  EXPECT_EQ(typed_error<std::int16_t>("40000"), "invalid value: integer `40000`, expected i16 at line 1 column 5");
  EXPECT_EQ(typed_error<std::int16_t>("-40000"), "invalid value: integer `-40000`, expected i16 at line 1 column 6");
  EXPECT_EQ(typed_error<std::int32_t>("12.0"), "invalid type: floating point `12.0`, expected i32 at line 1 column 4");
  EXPECT_EQ(typed_error<std::int64_t>("-9223372036854775809"),
            "invalid type: floating point `-9.223372036854776e18`, expected i64 at line 1 column 20");
  EXPECT_EQ(typed_error<std::uint32_t>("null"), "invalid type: null, expected u32 at line 1 column 4");
  // Arrays and objects are not consumed, unlike scalars. The column counts only what came before
  // them: 1 for the leading blank here, 0 for `{}` below.
  EXPECT_EQ(typed_error<std::uint32_t>(" [1]"), "invalid type: sequence, expected u32 at line 1 column 1");
  EXPECT_EQ(typed_error<std::uint32_t>("{}"), "invalid type: map, expected u32 at line 1 column 0");
  EXPECT_EQ(typed_error<std::uint32_t>("\"a\\\"b\\n\\u0001\""),
            "invalid type: string \"a\\\"b\\n\\u{1}\", expected u32 at line 1 column 14");
  EXPECT_EQ(typed_error<std::string>("null"), "invalid type: null, expected a string at line 1 column 4");
  EXPECT_EQ(typed_error<std::string>("true"), "invalid type: boolean `true`, expected a string at line 1 column 4");
  EXPECT_EQ(typed_error<bool>("1"), "invalid type: integer `1`, expected a boolean at line 1 column 1");
  EXPECT_EQ(typed_error<double>("\"1\""), "invalid type: string \"1\", expected f64 at line 1 column 3");
  EXPECT_EQ(typed_error<std::vector<int>>("{}"), "invalid type: map, expected a sequence at line 1 column 0");
  // Column 6 is the end of the bad element `"2"`, not the closing bracket at 7.
  EXPECT_EQ(typed_error<std::vector<int>>("[1,\"2\"]"),
            "invalid type: string \"2\", expected i32 at line 1 column 6");
  // The extra parentheses keep the comma between the map's template arguments from splitting the
  // macro's argument.
  EXPECT_EQ((typed_error<std::map<std::string, int>>("[]")),
            "invalid type: sequence, expected a map at line 1 column 0");
  EXPECT_EQ(typed_error<std::uint32_t>("5 6"), "trailing characters at line 1 column 3");
  // A leading `n` commits an optional to null, so a cut-off `nul` is an EOF and not a wrong type.
  // Anything else is read as the inner type, which is why the next message says u32.
  EXPECT_EQ(typed_error<std::optional<std::uint32_t>>("nul"), "EOF while parsing a value at line 1 column 3");
  EXPECT_EQ(typed_error<std::optional<std::uint32_t>>("true"),
            "invalid type: boolean `true`, expected u32 at line 1 column 4");
}

TEST(JsonReader, NumbersKeepTheirKind) {
  auto v = parse("[0, 18446744073709551615, -9223372036854775808, -1, 1.0, 1e2, -0]");
  // Stops the test here on a failed parse, since the lines below dereference the result.
  ASSERT_TRUE(v);
  const auto& a = *v->as_array();
  EXPECT_EQ(a[0].kind(), Value::Kind::Unsigned);
  // 18446744073709551615 has no exact double, so this holds only if the number was kept as an
  // integer.
  EXPECT_EQ(a[1].as_u64(), UINT64_MAX);
  EXPECT_EQ(a[2].as_i64(), INT64_MIN);
  EXPECT_EQ(a[3].as_i64(), -1);
  EXPECT_EQ(a[4].kind(), Value::Kind::Float);
  EXPECT_EQ(a[5].as_f64(), 100.0);
  EXPECT_EQ(a[6], Value(0));
}

TEST(JsonReader, StringsDecodeEscapes) {
  // The raw literal hands the backslashes to the reader untouched. The pair d83d, de00 must join
  // into the single code point U+1F600, four UTF-8 bytes, while 00e9 gives two.
  auto v = from_text<std::string>(R"("a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00")");
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, "a\"\\/\b\f\n\r\t\xc3\xa9\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace tw::core::json
