#pragma once
// The cursor under every JSON reading. It reads one text strictly and keeps
// the first failure with the place where reading stopped: the line from 1 and
// the column as the bytes consumed on that line. Failures are sticky; each
// failing call answers false so a caller can `return r.fail...(...)`. The
// failure's path in the value is built as the readers return from it: a
// record, list or map whose member failed puts that member's key or index in
// front (within_key, within_index), so reading that succeeds pays nothing.
//
// The steps mirror the grammar's parts (value, object key, array element,
// end of object/array), so typed readers built on it stop at the same byte
// and say the same sentence whichever record they read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tw-core/json/error.hpp"

namespace tw::core::json {

class Value;

// A number as written: non-negative integers unsigned (-0 among them),
// negative ones signed, anything with a fraction or exponent (or beyond 64
// bits) floating.
struct Number {
  enum class Kind : std::uint8_t { Unsigned, Signed, Float };
  Kind kind = Kind::Unsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

namespace msg {
inline constexpr std::string_view eof_value = "EOF while parsing a value";
inline constexpr std::string_view eof_list = "EOF while parsing a list";
inline constexpr std::string_view eof_object = "EOF while parsing an object";
inline constexpr std::string_view eof_string = "EOF while parsing a string";
inline constexpr std::string_view expected_colon = "expected `:`";
inline constexpr std::string_view expected_list_comma_or_end = "expected `,` or `]`";
inline constexpr std::string_view expected_object_comma_or_end = "expected `,` or `}`";
inline constexpr std::string_view expected_ident = "expected ident";
inline constexpr std::string_view expected_value = "expected value";
inline constexpr std::string_view expected_double_quote = "expected `\"`";
inline constexpr std::string_view invalid_escape = "invalid escape";
inline constexpr std::string_view invalid_number = "invalid number";
inline constexpr std::string_view number_out_of_range = "number out of range";
inline constexpr std::string_view invalid_unicode = "invalid unicode code point";
inline constexpr std::string_view control_character =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view key_must_be_string = "key must be a string";
inline constexpr std::string_view expected_numeric_key = "invalid value: expected key to be a number in quotes";
inline constexpr std::string_view lone_leading_surrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view trailing_comma = "trailing comma";
inline constexpr std::string_view trailing_characters = "trailing characters";
inline constexpr std::string_view unexpected_end_of_hex_escape = "unexpected end of hex escape";
inline constexpr std::string_view recursion_limit = "recursion limit exceeded";
}  // namespace msg

class Reader {
 public:
  // Text: a document or message as written. Tree: the compact text of a value
  // tree (command arguments); failures then carry no place.
  enum class Source : std::uint8_t { Text, Tree };
  static constexpr int end = -1;
  // Arrays and objects may nest this deep, less one.
  static constexpr int nesting_limit = 128;

  explicit Reader(std::string_view text, Source source = Source::Text);

  Source source() const { return source_; }
  bool failed() const { return failed_; }
  Error take_error();

  // --- cursor
  int peek() const { return index_ < text_.size() ? static_cast<unsigned char>(text_[index_]) : end; }
  void eat() { ++index_; }
  // Skips blanks, tabs, line feeds and carriage returns; answers the next byte.
  int skip_whitespace();

  // --- failures (all answer false; only the first failure is kept)
  // Placed after the bytes consumed so far; a fault of the grammar.
  bool fail_here(std::string_view message);
  // Placed on the byte being looked at (one past the consumed bytes).
  bool fail_at_peek(std::string_view message);
  // Not placed yet: the reader of the enclosing array or object places it
  // once it has closed (see fix_position). `expected` is what the reader
  // wanted there, by its own name ("u16"), when it has one.
  bool fail_later(std::string message, Fault fault = Fault::Value, std::string_view expected = {});
  void fix_position();
  // fail_later + fix_position.
  bool fail_custom_here(std::string message, Fault fault = Fault::Value, std::string_view expected = {});
  // Takes over a failure of another reading (a value of a tree read on its
  // own), its path and kind with it, placed here.
  bool fail_with(Error error);

  // After a failure inside the member `key` (or element `index`) of the
  // object (or array) being read: puts it in front of the failure's path.
  // Answers false, so a reader can `return read(...) || r.within_key(k)`.
  bool within_key(std::string_view key);
  bool within_index(std::size_t index);

  // "invalid type: <what the next value is>, expected <expected>", consuming
  // that value when it is a scalar.
  bool invalid_type_at_peek(std::string_view expected);

  // --- parts of the grammar
  bool parse_ident(std::string_view rest);
  // After the opening quote; leaves the cursor after the closing one.
  bool parse_string(std::string& out);
  // Checks the form and the UTF-8 of the text, not what its escapes decode to.
  bool ignore_string();
  // At a '-' or a digit.
  bool parse_number(Number& out);
  // Any value, skipped without building it; not subject to the nesting limit.
  bool ignore_value();
  // Any value, built as a tree (a repeated key keeps its last value).
  bool parse_value(Value& out);

  // Counting the nesting of arrays and objects; call with '[' or '{' peeked.
  bool enter();
  void leave() { ++remaining_depth_; }

  enum class Step : std::uint8_t { Item, End, Failed };
  // Object members: at Item the key's opening quote is next.
  Step next_key(bool& first);
  // Reads the key (opening quote next).
  bool read_key(std::string& out);
  bool object_colon();
  // Array elements: at Item an element is next.
  Step next_element(bool& first);
  // Closing an array or object: runs also after a failure inside, since the
  // place of a pending failure is taken after it.
  bool end_seq();
  bool end_map();

  // Only white space may follow the value.
  bool finish();

  // A place to come back to: a tagged choice looks through its object for the
  // tag first, then reads the object again as the variant it names.
  std::size_t mark() const { return index_; }
  void rewind(std::size_t mark) { index_ = mark; }

 private:
  bool fail_at(std::size_t index, std::string_view message);
  bool decode_hex_escape(std::uint16_t& out);
  bool parse_escape(std::string& out);
  bool parse_unicode_escape(std::string& out);
  bool ignore_escape();
  bool scan_number(Number* out);

  std::string_view text_;
  std::size_t index_ = 0;
  Source source_;
  int remaining_depth_ = nesting_limit;
  bool failed_ = false;
  bool placed_ = false;
  std::size_t error_index_ = 0;
  std::string error_message_;
  std::string error_path_;
  Fault error_fault_ = Fault::Syntax;
  std::string error_expected_;
};

// An object member by member, its '{' peeked: `member()` runs with a key's
// opening quote next and answers false after a failure. The object is closed
// also after one, so a pending failure is placed after the bytes read.
template <class Member>
bool read_members(Reader& r, Member&& member) {
  if (!r.enter()) return false;
  r.eat();
  bool ok = true;
  bool first = true;
  for (;;) {
    const Reader::Step step = r.next_key(first);
    if (step == Reader::Step::End) break;
    if (step == Reader::Step::Failed || !member()) {
      ok = false;
      break;
    }
  }
  r.leave();
  ok = r.end_map() && ok;
  if (!ok) r.fix_position();
  return ok;
}

// An array element by element, its '[' peeked: `element()` runs with an
// element next, as `member()` above.
template <class Element>
bool read_elements(Reader& r, Element&& element) {
  if (!r.enter()) return false;
  r.eat();
  bool ok = true;
  bool first = true;
  for (;;) {
    const Reader::Step step = r.next_element(first);
    if (step == Reader::Step::End) break;
    if (step == Reader::Step::Failed || !element()) {
      ok = false;
      break;
    }
  }
  r.leave();
  ok = r.end_seq() && ok;
  if (!ok) r.fix_position();
  return ok;
}

// How a message names a value it did not expect.
std::string describe_number(const Number& n);
std::string describe_string(std::string_view s);

// Integer reading shared by every integer width: a number within
// [min, max] or the matching "invalid type"/"invalid value" failure.
bool read_unsigned(Reader& r, std::uint64_t max, std::string_view name, std::uint64_t& out);
bool read_signed(Reader& r, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out);
bool read_float(Reader& r, std::string_view name, double& out);
bool read_bool(Reader& r, bool& out);
bool read_string(Reader& r, std::string& out);
// A map key holding an integer between the quotes (opening quote next).
bool read_unsigned_key(Reader& r, std::uint64_t max, std::string_view name, std::uint64_t& out);
bool read_signed_key(Reader& r, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out);

}  // namespace tw::core::json
