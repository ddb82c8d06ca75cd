/*
 * Reads JSON through a cursor that moves over a text view, and builds Value trees, fills typed
 * scalars, or skips values without storing them. Container reading is split into steps (find the
 * next item, read a key, pass the colon, close), which callers must run in that order. Failures
 * are reported by returning false, and the first one recorded stays: later ones leave its message
 * and position alone. Enclosing containers then add their key or index to its path on the way out,
 * and take_error turns the stored state into an Error with line and column.
 */
#include "tw-core/json/reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fmt/format.h>
#include <system_error>

#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::json {
namespace {

// Takes an int so that the result of peek(), including the end marker, can be passed without a
// cast.
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is not a hex digit; the caller must test for it before using the
// result.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Splits the code point into six-bit groups behind a lead byte: U+20AC becomes E2 82 AC.
// Surrogates and values above U+10FFFF are not checked here, so the caller has to exclude them.
void push_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    // The second byte has a narrower range after four lead bytes. E0 and F0 raise the lower bound
    // to shut out overlong forms, ED lowers the upper bound to shut out U+D800 to U+DFFF, and F4
    // lowers it to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only start overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // Must come before the continuation bytes are read; i is below n here, so the subtraction
    // cannot wrap.
    if (n - i < len) return false;
    const auto c1 = static_cast<unsigned char>(s[i + 1]);
    if (c1 < lo || c1 > hi) return false;
    for (std::size_t k = 2; k < len; ++k) {
      const auto ck = static_cast<unsigned char>(s[i + k]);
      if (ck < 0x80 || ck > 0xBF) return false;
    }
    i += len;
  }
  return true;
}

// Decodes one UTF-8 sequence of an already valid text.
std::uint32_t decode_utf8(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  const std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
  // 0x07 for four.
  std::uint32_t cp = c & (0x7F >> len);
  for (std::size_t k = 1; k < len && i + k < s.size(); ++k) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

std::string Error::to_string() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

Reader::Reader(std::string_view text, Source source) : text_(text), source_(source) {}

// Moves the strings out of the reader, so it is meant to be called once, after a failure. An error
// that was not pinned to an index gets the current cursor.
Error Reader::take_error() {
  Error e;
  e.message = std::move(error_message_);
  e.path = std::move(error_path_);
  e.fault = error_fault_;
  e.expected = std::move(error_expected_);
  if (source_ == Source::Text) {
    const std::size_t at = placed_ ? error_index_ : index_;
    const std::string_view before = text_.substr(0, std::min(at, text_.size()));
    const auto last_lf = before.rfind('\n');
    e.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    // Counts the bytes since the last line feed, up to the error index. For "[x" with x refused,
    // the index is one past x, which gives column 2.
    e.column = last_lf == std::string_view::npos ? before.size() : before.size() - last_lf - 1;
  }
  return e;
}

int Reader::skip_whitespace() {
  while (index_ < text_.size()) {
    const char c = text_[index_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
    ++index_;
  }
  return peek();
}

// Returns false in every case so that callers can write `return fail_at(...)`. The early exit
// keeps the first failure, which is the one nearest the cause.
bool Reader::fail_at(std::size_t index, std::string_view message) {
  if (failed_) return false;
  failed_ = true;
  placed_ = true;
  error_index_ = index;
  error_message_ = message;
  error_fault_ = Fault::Syntax;
  return false;
}

bool Reader::fail_here(std::string_view message) { return fail_at(index_, message); }

// Points one past the byte that was peeked but not eaten, so it lands where an eaten byte would
// have left the cursor. The min keeps the index inside the text when there is no such byte.
bool Reader::fail_at_peek(std::string_view message) {
  return fail_at(std::min(text_.size(), index_ + 1), message);
}

// Records a failure without a position. Until fix_position pins it, the error follows the cursor.
bool Reader::fail_later(std::string message, Fault fault, std::string_view expected) {
  if (failed_) return false;
  failed_ = true;
  placed_ = false;
  error_message_ = std::move(message);
  error_fault_ = fault;
  error_expected_ = expected;
  return false;
}

// Leaves a position that is already set alone, so it may be called repeatedly while unwinding.
void Reader::fix_position() {
  if (failed_ && !placed_) {
    placed_ = true;
    error_index_ = index_;
  }
}

bool Reader::fail_custom_here(std::string message, Fault fault, std::string_view expected) {
  fail_later(std::move(message), fault, expected);
  fix_position();
  return false;
}

// Takes over an error made elsewhere. Its line and column are dropped in favour of this reader's
// cursor, while its path is kept so that within_key and within_index can extend it.
bool Reader::fail_with(Error error) {
  if (failed_) return false;
  fail_custom_here(std::move(error.message), error.fault, error.expected);
  error_path_ = std::move(error.path);
  return false;
}

// Paths grow from the inside out. A failure at index 2 of "list" within "x" goes from "[2]" to
// "list[2]" to "x.list[2]": no dot is put before a bracket or after the last part. Without a
// failure the call changes nothing.
bool Reader::within_key(std::string_view key) {
  if (!failed_) return false;
  const bool joined = error_path_.empty() || error_path_.front() == '[';
  error_path_.insert(0, joined ? std::string(key) : std::string(key) + ".");
  return false;
}

bool Reader::within_index(std::size_t index) {
  if (!failed_) return false;
  const bool joined = error_path_.empty() || error_path_.front() == '[';
  // Here the dot follows the bracket: index 0 in front of "name" gives "[0].name", and in front of
  // "[1]" gives "[0][1]".
  error_path_.insert(0, fmt::format("[{}]{}", index, joined ? "" : "."));
  return false;
}

// Names what was found instead of the expected type. Scalars are read in full first, so a
// malformed one is reported as a syntax error and not as a wrong type, and the position falls
// after the value. Arrays and objects are named by their opening bracket alone, without being
// entered.
bool Reader::invalid_type_at_peek(std::string_view expected) {
  std::string what;
  switch (peek()) {
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      what = "null";
      break;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      what = "boolean `true`";
      break;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      what = "boolean `false`";
      break;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number n;
      if (!parse_number(n)) return false;
      what = describe_number(n);
      break;
    }
    case '"': {
      eat();
      std::string s;
      if (!parse_string(s)) return false;
      what = describe_string(s);
      break;
    }
    case '[':
      what = "sequence";
      break;
    case '{':
      what = "map";
      break;
    default:
      return fail_at_peek(msg::expected_value);
  }
  return fail_custom_here(fmt::format("invalid type: {}, expected {}", what, expected), Fault::Type, expected);
}

// The caller has eaten the first letter and passes the rest. A wrong byte is consumed before the
// failure, so the position includes it.
bool Reader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (index_ >= text_.size()) return fail_here(msg::eof_value);
    const char c = text_[index_++];
    if (c != expected) return fail_here(msg::expected_ident);
  }
  return true;
}

// Expects the cursor just after the opening quote. Text is appended to `out`, not assigned, so a
// caller that reuses a string must clear it first.
bool Reader::parse_string(std::string& out) {
  const std::size_t base = out.size();
  for (;;) {
    const std::size_t start = index_;
    while (index_ < text_.size()) {
      // Unsigned, because with a signed char the bytes from 0x80 up would be negative and pass for
      // control characters.
      const auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    // Copies a whole run of plain bytes at once; the run ends at a quote, a backslash, a control
    // byte or the end of the text.
    out.append(text_.substr(start, index_ - start));
    if (index_ == text_.size()) return fail_here(msg::eof_string);
    const char c = text_[index_];
    if (c == '"') {
      ++index_;
      // Checks just what this call appended, once the string is complete, since a multi-byte
      // character may be judged only as a whole.
      if (!valid_utf8(std::string_view(out).substr(base))) return fail_here(msg::invalid_unicode);
      return true;
    }
    if (c == '\\') {
      ++index_;
      if (!parse_escape(out)) return false;
      continue;
    }
    // Steps over the control byte so that the reported column is that of the byte itself.
    ++index_;
    return fail_here(msg::control_character);
  }
}

bool Reader::ignore_string() {
  // Escapes are not decoded, but the bytes must be UTF-8 as in a string that
  // is read (escapes are ASCII, so the raw text can be checked whole).
  const std::size_t start = index_;
  for (;;) {
    while (index_ < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[index_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++index_;
    }
    if (index_ == text_.size()) return fail_here(msg::eof_string);
    const char c = text_[index_];
    if (c == '"') {
      ++index_;
      // The cursor is already past the closing quote, hence the extra 1 in the length.
      if (!valid_utf8(text_.substr(start, index_ - 1 - start))) return fail_here(msg::invalid_unicode);
      return true;
    }
    if (c != '\\') return fail_here(msg::control_character);
    ++index_;
    if (!ignore_escape()) return false;
  }
}

bool Reader::decode_hex_escape(std::uint16_t& out) {
  // Fewer than four bytes left means that the text ends inside the escape. The cursor goes to the
  // end so that the error is placed there.
  if (text_.size() - index_ < 4) {
    index_ = text_.size();
    return fail_here(msg::eof_string);
  }
  std::uint16_t n = 0;
  bool ok = true;
  for (int k = 0; k < 4; ++k) {
    const int v = hex_value(static_cast<unsigned char>(text_[index_ + static_cast<std::size_t>(k)]));
    if (v < 0) ok = false;
    // For an invalid digit v is -1 and the mask yields 15; that does no harm because `ok` is
    // already false and n is then not handed out. All four bytes are consumed before the failure
    // is reported.
    n = static_cast<std::uint16_t>((n << 4) | (v & 15));
  }
  index_ += 4;
  if (!ok) return fail_here(msg::invalid_escape);
  out = n;
  return true;
}

// Expects the cursor just after the backslash, and consumes the escape letter before judging it.
bool Reader::parse_escape(std::string& out) {
  if (index_ >= text_.size()) return fail_here(msg::eof_string);
  const char c = text_[index_++];
  switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': return parse_unicode_escape(out);
    default: return fail_here(msg::invalid_escape);
  }
}

bool Reader::parse_unicode_escape(std::string& out) {
  std::uint16_t n = 0;
  if (!decode_hex_escape(n)) return false;
  // A trailing surrogate cannot start a pair.
  if (n >= 0xDC00 && n <= 0xDFFF) return fail_here(msg::lone_leading_surrogate);
  if (n < 0xD800 || n > 0xDBFF) {
    push_utf8(out, n);
    return true;
  }
  for (char expected : {'\\', 'u'}) {
    if (index_ >= text_.size()) return fail_here(msg::eof_string);
    if (text_[index_++] != expected) return fail_here(msg::unexpected_end_of_hex_escape);
  }
  std::uint16_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here(msg::lone_leading_surrogate);
  push_utf8(out, ((static_cast<std::uint32_t>(n - 0xD800) << 10) | (n2 - 0xDC00u)) + 0x10000u);
  return true;
}

bool Reader::ignore_escape() {
  if (index_ >= text_.size()) return fail_here(msg::eof_string);
  switch (text_[index_++]) {
    case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
      return true;
    case 'u': {
      // Skipped text is not decoded, so a lone surrogate passes here.
      std::uint16_t n = 0;
      return decode_hex_escape(n);
    }
    default:
      return fail_here(msg::invalid_escape);
  }
}

bool Reader::parse_number(Number& out) { return scan_number(&out); }

// Scans a number at the cursor; builds it when `out` is given. A skipped
// number is only checked for its form, never for its range.
bool Reader::scan_number(Number* out) {
  // The mode also chooses the message: a number cut off by the end of the text is an unfinished
  // value when building, but an invalid number when skipping.
  const bool build = out != nullptr;
  const std::size_t start = index_;
  bool negative = false;
  if (peek() == '-') {
    eat();
    negative = true;
  }
  if (index_ >= text_.size()) return fail_here(build ? msg::eof_value : msg::invalid_number);
  const char first = text_[index_++];
  // A zero must stand alone before the point or exponent, so 0.5 passes and 01 fails.
  if (first == '0') {
    if (is_digit(peek())) return fail_at_peek(msg::invalid_number);
  } else if (first >= '1' && first <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return fail_here(msg::invalid_number);
  }
  // Remembers where the integer digits stop, because the cursor may still move over a fraction and
  // an exponent.
  const std::size_t int_end = index_;
  bool is_float = false;
  if (peek() == '.') {
    is_float = true;
    eat();
    if (!is_digit(peek())) {
      return fail_at_peek(build && peek() == end ? msg::eof_value : msg::invalid_number);
    }
    while (is_digit(peek())) eat();
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    eat();
    if (peek() == '+' || peek() == '-') eat();
    if (index_ >= text_.size()) return fail_here(build ? msg::eof_value : msg::invalid_number);
    if (!is_digit(text_[index_++])) return fail_here(msg::invalid_number);
    while (is_digit(peek())) eat();
  }
  if (!build) return true;

  if (!is_float) {
    std::uint64_t significand = 0;
    // The sign is left out, since the digits are parsed as an unsigned magnitude.
    const char* digits = text_.data() + (negative ? start + 1 : start);
    auto res = std::from_chars(digits, text_.data() + int_end, significand);
    // Integers that fit 64 bits stay exact, such as 9007199254740993. A longer one such as
    // 123456789012345678901234567890 overflows here and falls through to the floating-point
    // reading below.
    if (res.ec == std::errc()) {
      if (!negative) {
        out->kind = Number::Kind::Unsigned;
        out->u = significand;
      } else if (significand == 0) {
        // -0 is the integer 0.
        out->kind = Number::Kind::Unsigned;
        out->u = 0;
      } else if (significand > (std::uint64_t{1} << 63)) {
        // Integers below the signed range are kept as floats.
        out->kind = Number::Kind::Float;
        out->f = -static_cast<double>(significand);
      } else {
        out->kind = Number::Kind::Signed;
        // Negating in unsigned arithmetic avoids signed overflow at the lowest value: a magnitude
        // of 2^63 wraps to itself and converts to the minimum of int64.
        out->i = static_cast<std::int64_t>(0 - significand);
      }
      return true;
    }
  }
  double value = 0;
  // The whole lexeme, sign included, goes to from_chars, so -0.0 keeps its sign while the integer
  // -0 does not.
  const std::string_view lexeme = text_.substr(start, index_ - start);
  auto res = std::from_chars(lexeme.data(), lexeme.data() + lexeme.size(), value);
  // from_chars reports overflow and underflow with the same code and leaves `value` unchanged, so
  // the two must be told apart from the text.
  if (res.ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is an error. Decide by the decimal
    // exponent of the first significant digit.
    long long magnitude = 0;
    std::string_view mantissa = lexeme.substr(negative ? 1 : 0);
    long long exp = 0;
    if (auto e = mantissa.find_first_of("eE"); e != std::string_view::npos) {
      std::string_view ex = mantissa.substr(e + 1);
      const bool neg_exp = !ex.empty() && ex[0] == '-';
      if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) ex.remove_prefix(1);
      for (char c : ex) {
        // The cap keeps a very long exponent from overflowing the accumulator; a billion is
        // already far beyond the range of a double.
        exp = std::min<long long>(exp * 10 + (c - '0'), 1'000'000'000LL);
      }
      if (neg_exp) exp = -exp;
      mantissa = mantissa.substr(0, e);
    }
    const auto dot = mantissa.find('.');
    const std::string_view int_part = mantissa.substr(0, dot);
    const auto nz = int_part.find_first_not_of('0');
    if (nz != std::string_view::npos) {
      // Digits after the first non-zero one count as powers of ten: 123 has magnitude 2. So 1e400
      // gives 0 + 400 and is an error.
      magnitude = static_cast<long long>(int_part.size() - nz) - 1;
    } else {
      const std::string_view frac = dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
      const auto fnz = frac.find_first_not_of('0');
      // Leading zeros of the fraction push the magnitude down: 0.001 has two, which gives -3. With
      // e-400 the sum is -403, so the value becomes zero.
      magnitude = fnz == std::string_view::npos ? -1 : -static_cast<long long>(fnz) - 1;
    }
    if (magnitude + exp >= 0) return fail_here(msg::number_out_of_range);
    value = negative ? -0.0 : 0.0;
  }
  out->kind = Number::Kind::Float;
  out->f = value;
  return true;
}

// Skips one value with an explicit stack in place of recursion, so nesting costs one byte per
// level and does not draw on remaining_depth_. Trailing text after the value is left for the
// caller.
bool Reader::ignore_value() {
  std::string stack;  // the open arrays and objects, as '[' or '{'
  for (;;) {
    // A value starts here.
    int c = skip_whitespace();
    // Tells a container that was just opened from a value that was just finished; a comma may
    // follow the latter but not the former.
    bool opened = false;
    switch (c) {
      case end:
        return fail_at_peek(msg::eof_value);
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        if (!scan_number(nullptr)) return false;
        break;
      case '"':
        eat();
        if (!ignore_string()) return false;
        break;
      case '[':
      case '{':
        stack.push_back(static_cast<char>(c));
        eat();
        opened = true;
        break;
      default:
        return fail_at_peek(msg::expected_value);
    }
    // Find where the next value starts, closing what ends here.
    bool accept_comma = !opened;
    // After a finished value this loop closes as many containers as end here. In [{"a":1}] the 1
    // is followed by two closers, both handled before the stack is empty and the method returns.
    for (;;) {
      if (stack.empty()) return true;
      const char frame = stack.back();
      c = skip_whitespace();
      if (c == ',' && accept_comma) {
        eat();
        break;
      }
      if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
        eat();
        stack.pop_back();
        // A closed container is itself a finished value of its parent, so a comma may now follow.
        accept_comma = true;
        continue;
      }
      if (c == end) return fail_at_peek(frame == '[' ? msg::eof_list : msg::eof_object);
      if (accept_comma) {
        return fail_at_peek(frame == '[' ? msg::expected_list_comma_or_end : msg::expected_object_comma_or_end);
      }
      // Reached just after an opening bracket: the first item starts here without a comma.
      break;
    }
    // Inside an object a key and a colon come before the next value, both for the first member and
    // after a comma.
    if (stack.back() == '{') {
      c = skip_whitespace();
      if (c == end) return fail_at_peek(msg::eof_object);
      if (c != '"') return fail_at_peek(msg::key_must_be_string);
      eat();
      if (!ignore_string()) return false;
      c = skip_whitespace();
      if (c == end) return fail_at_peek(msg::eof_object);
      if (c != ':') return fail_at_peek(msg::expected_colon);
      eat();
    }
  }
}

// Builds the value from the first byte that is not whitespace. Arrays and objects call back into
// this method for each item. `out` is assigned once the value is complete, so it keeps its old
// content on failure.
bool Reader::parse_value(Value& out) {
  const int c = skip_whitespace();
  switch (c) {
    case end:
      return fail_at_peek(msg::eof_value);
    case 'n':
      eat();
      if (!parse_ident("ull")) return false;
      out = Value();
      return true;
    case 't':
      eat();
      if (!parse_ident("rue")) return false;
      out = Value(true);
      return true;
    case 'f':
      eat();
      if (!parse_ident("alse")) return false;
      out = Value(false);
      return true;
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9': {
      Number n;
      if (!parse_number(n)) return false;
      // Keeps the kind that the scan chose, so integers are not rounded through a double.
      switch (n.kind) {
        case Number::Kind::Unsigned: out = Value(n.u); break;
        case Number::Kind::Signed: out = Value(n.i); break;
        case Number::Kind::Float: out = Value(n.f); break;
      }
      return true;
    }
    case '"': {
      eat();
      std::string s;
      if (!parse_string(s)) return false;
      out = Value(std::move(s));
      return true;
    }
    case '[': {
      Array items;
      if (!read_elements(*this, [&] {
            Value item;
            if (!parse_value(item)) return false;
            items.push_back(std::move(item));
            return true;
          })) {
        return false;
      }
      out = Value(std::move(items));
      return true;
    }
    case '{': {
      Object members;
      std::string key;
      if (!read_members(*this, [&] {
            // read_key appends, so without this the key would still hold the name of the member
            // before it.
            key.clear();
            Value item;
            if (!read_key(key) || !object_colon() || !parse_value(item)) return false;
            // A repeated key takes the later value: {"a":1,"a":2} ends with a as 2.
            members.insert_or_assign(key, std::move(item));
            return true;
          })) {
        return false;
      }
      out = Value(std::move(members));
      return true;
    }
    default:
      return fail_at_peek(msg::expected_value);
  }
}

// Counts before testing, so a budget of 3 admits two nested levels and fails on the third.
bool Reader::enter() {
  if (--remaining_depth_ == 0) return fail_at_peek(msg::recursion_limit);
  return true;
}

// Moves to the next member. `first` must be true for a new object and is cleared at its first
// member; from then on a comma is required. On Item the cursor is on the opening quote, as
// read_key expects, and on End it stays on the brace for end_map to eat.
Reader::Step Reader::next_key(bool& first) {
  int c = skip_whitespace();
  if (c == '}') return Step::End;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c != end) {
    if (!first) {
      fail_at_peek(msg::expected_object_comma_or_end);
      return Step::Failed;
    }
    first = false;
  } else {
    fail_at_peek(msg::eof_object);
    return Step::Failed;
  }
  if (c == '"') return Step::Item;
  // A closing brace can get here only after a comma, since one without a comma has already
  // returned End.
  if (c == '}') {
    fail_at_peek(msg::trailing_comma);
  } else if (c == end) {
    fail_at_peek(msg::eof_value);
  } else {
    fail_at_peek(msg::key_must_be_string);
  }
  return Step::Failed;
}

// The cursor must be on the opening quote, where next_key leaves it.
bool Reader::read_key(std::string& out) {
  eat();
  return parse_string(out);
}

bool Reader::object_colon() {
  const int c = skip_whitespace();
  if (c == ':') {
    eat();
    return true;
  }
  return fail_at_peek(c == end ? msg::eof_object : msg::expected_colon);
}

// Works like next_key, but on Item the cursor may be on any byte except a closing bracket. In [,1]
// the first comma is passed on as an item, and the value reader then refuses it.
Reader::Step Reader::next_element(bool& first) {
  int c = skip_whitespace();
  if (c == ']') return Step::End;
  if (c == ',' && !first) {
    eat();
    c = skip_whitespace();
  } else if (c != end) {
    if (!first) {
      fail_at_peek(msg::expected_list_comma_or_end);
      return Step::Failed;
    }
    first = false;
  } else {
    fail_at_peek(msg::eof_list);
    return Step::Failed;
  }
  if (c == ']') {
    fail_at_peek(msg::trailing_comma);
    return Step::Failed;
  }
  if (c == end) {
    fail_at_peek(msg::eof_value);
    return Step::Failed;
  }
  return Step::Item;
}

// Eats the bracket that next_element left in place. It also serves a caller that stops early: if
// one item of [1,2] was taken, the comma leads to trailing characters, whereas [1,] is a trailing
// comma.
bool Reader::end_seq() {
  const int c = skip_whitespace();
  if (c == ']') {
    eat();
    return true;
  }
  if (c == ',') {
    eat();
    return fail_at_peek(skip_whitespace() == ']' ? msg::trailing_comma : msg::trailing_characters);
  }
  return fail_at_peek(c == end ? msg::eof_list : msg::expected_list_comma_or_end);
}

bool Reader::end_map() {
  const int c = skip_whitespace();
  if (c == '}') {
    eat();
    return true;
  }
  if (c == ',') return fail_at_peek(msg::trailing_comma);
  return fail_at_peek(c == end ? msg::eof_object : msg::trailing_characters);
}

// Call it after the outermost value: nothing but whitespace may remain.
bool Reader::finish() {
  if (failed_) return false;
  if (skip_whitespace() != end) return fail_at_peek(msg::trailing_characters);
  return true;
}

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return fmt::format("integer `{}`", n.u);
    case Number::Kind::Signed: return fmt::format("integer `{}`", n.i);
    case Number::Kind::Float: break;
  }
  return fmt::format("floating point `{}`", format_f64(n.f));
}

// Expects valid UTF-8, which parse_string ensures. Quotes, backslashes and control characters are
// shown as escapes so that the message stays on one line.
std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t at = i;
    const std::uint32_t cp = decode_utf8(s, i);
    // decode_utf8 has already moved i forward, so each `continue` goes straight on to the next
    // character.
    switch (cp) {
      case '\0': out += "\\0"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      out += fmt::format("\\u{{{:x}}}", cp);
    } else {
      out.append(s.substr(at, i - at));
    }
  }
  out.push_back('"');
  return out;
}

// Reads an integer from 0 to `max`; `name` is the type shown in messages. A minus sign is let
// through so that -5 is reported as an invalid value and not as a wrong type, and -0 is accepted
// as 0. A float is a type error even when it is whole, such as 1.0.
bool read_unsigned(Reader& r, std::uint64_t max, std::string_view name, std::uint64_t& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '-' && !is_digit(c)) return r.invalid_type_at_peek(name);
  Number n;
  if (!r.parse_number(n)) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      if (n.u <= max) {
        out = n.u;
        return true;
      }
      return r.fail_custom_here(fmt::format("invalid value: {}, expected {}", describe_number(n), name), Fault::Value,
                                name);
    case Number::Kind::Signed:
      return r.fail_custom_here(fmt::format("invalid value: {}, expected {}", describe_number(n), name), Fault::Value,
                                name);
    case Number::Kind::Float:
      break;
  }
  return r.fail_custom_here(fmt::format("invalid type: {}, expected {}", describe_number(n), name), Fault::Type,
                            name);
}

// `max` must not be negative, as it is converted to unsigned for the comparison. An integer below
// the int64 range arrives as a Float and is therefore reported as a type error.
bool read_signed(Reader& r, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '-' && !is_digit(c)) return r.invalid_type_at_peek(name);
  Number n;
  if (!r.parse_number(n)) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      // Compared as unsigned, since converting n.u first could turn a value above the int64 range
      // into a negative one that passes.
      if (n.u <= static_cast<std::uint64_t>(max)) {
        out = static_cast<std::int64_t>(n.u);
        return true;
      }
      return r.fail_custom_here(fmt::format("invalid value: {}, expected {}", describe_number(n), name), Fault::Value,
                                name);
    case Number::Kind::Signed:
      if (n.i >= min && n.i <= max) {
        out = n.i;
        return true;
      }
      return r.fail_custom_here(fmt::format("invalid value: {}, expected {}", describe_number(n), name), Fault::Value,
                                name);
    case Number::Kind::Float:
      break;
  }
  return r.fail_custom_here(fmt::format("invalid type: {}, expected {}", describe_number(n), name), Fault::Type,
                            name);
}

// Integers are accepted too, and those beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.
bool read_float(Reader& r, std::string_view name, double& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '-' && !is_digit(c)) return r.invalid_type_at_peek(name);
  Number n;
  if (!r.parse_number(n)) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned: out = static_cast<double>(n.u); break;
    case Number::Kind::Signed: out = static_cast<double>(n.i); break;
    case Number::Kind::Float: out = n.f; break;
  }
  return true;
}

bool read_bool(Reader& r, bool& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c == 't' || c == 'f') {
    r.eat();
    if (!r.parse_ident(c == 't' ? "rue" : "alse")) return false;
    out = c == 't';
    return true;
  }
  return r.invalid_type_at_peek("a boolean");
}

bool read_string(Reader& r, std::string& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '"') return r.invalid_type_at_peek("a string");
  r.eat();
  // Needed because parse_string appends. The old content is therefore lost even if the reading
  // then fails.
  out.clear();
  return r.parse_string(out);
}

// Reads a map key such as "42" with the cursor on its opening quote.
bool read_unsigned_key(Reader& r, std::uint64_t max, std::string_view name, std::uint64_t& out) {
  r.eat();
  // Peeks without skipping whitespace, so " 1" is refused here although read_unsigned would skip
  // the space.
  const int c = r.peek();
  if (c != '-' && !is_digit(c)) return r.fail_here(msg::expected_numeric_key);
  if (!read_unsigned(r, max, name, out)) return false;
  // The quote must follow the number directly: "12a" and "12 " both fail here.
  if (r.peek() != '"') return r.fail_at_peek(msg::expected_double_quote);
  r.eat();
  return true;
}

// Follows the same steps as the unsigned form, so "-7" is a valid key when `min` allows it.
bool read_signed_key(Reader& r, std::int64_t min, std::int64_t max, std::string_view name, std::int64_t& out) {
  r.eat();
  const int c = r.peek();
  if (c != '-' && !is_digit(c)) return r.fail_here(msg::expected_numeric_key);
  if (!read_signed(r, min, max, name, out)) return false;
  if (r.peek() != '"') return r.fail_at_peek(msg::expected_double_quote);
  r.eat();
  return true;
}

}  // namespace tw::core::json
