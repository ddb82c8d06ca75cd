/*
 * Turns numbers and strings into their JSON text, places separators for the Writer, and indents
 * finished compact text. Floats get their shortest digits from std::to_chars, and `layout` then
 * decides where the point or exponent goes. The Writer carries a single flag, need_comma_, between
 * calls and does not check nesting, so callers must pair begin and end calls and write a key
 * before each member's value.
 */
#include "tw-core/json/writer.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace tw::core::json {
namespace {

// Lays out shortest digits (from the scientific form) the way the number
// printers of this format do. `fixed_max` is the largest decimal exponent + 1
// written without an exponent, `small_min` the smallest (exclusive).
std::string layout(const char* sci, std::size_t len, int fixed_max, int small_min) {
  std::string_view s(sci, len);
  std::string out;
  if (!s.empty() && s[0] == '-') {
    out.push_back('-');
    s.remove_prefix(1);
  }
  const auto e_pos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e_pos)) {
    if (c != '.') digits.push_back(c);
  }
  int exp10 = 0;
  // from_chars does not accept a leading plus, so it is stepped over; a minus is left for it to
  // read.
  std::from_chars(s.data() + e_pos + 1 + (s[e_pos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
  if (digits == "0") {
    out += "0.0";
    return out;
  }
  const int length = static_cast<int>(digits.size());
  // For 1500, "1.5e+03" gives digits 15, kk 4 and k 2, so two zeros are added: "1500.0". For 12.5,
  // kk is 2 and k is -1, so the point falls inside the digits. For 0.001, kk is -2 and two zeros
  // follow the point.
  const int kk = exp10 + 1;  // 10^(kk-1) <= v < 10^kk
  const int k = kk - length;  // exponent of the last digit
  if (0 <= k && kk <= fixed_max) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (0 < kk && kk <= fixed_max) {
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (small_min < kk && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (length > 1) {
      out.push_back('.');
      out += digits.substr(1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

template <class F>
std::string format_float(F value, int fixed_max, int small_min) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  return layout(buf, static_cast<std::size_t>(res.ptr - buf), fixed_max, small_min);
}

constexpr char hex_digits[] = "0123456789abcdef";

}  // namespace

// With these limits 1e15 is still written out in full and 1e16 becomes "1e16"; 0.00001 stays fixed
// and 1e-6 does not.
std::string format_f64(double value) { return format_float(value, 16, -5); }
std::string format_f32(float value) { return format_float(value, 13, -6); }

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Without the unsigned cast, bytes from 0x80 up could be negative and be taken for control
    // characters, breaking UTF-8 text.
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Plain characters are copied as whole runs: `start` marks the first one not yet copied, and
    // the run is flushed before an escape and once more after the loop.
    out.append(s, start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex_digits[c >> 4]);
        out.push_back(hex_digits[c & 15]);
    }
  }
  out.append(s, start, s.size() - start);
  out.push_back('"');
}

// The flag says whether a value already stands before this place in the same container. Opening a
// container or writing a key clears it; a finished value or container sets it.
void Writer::before_value() {
  if (need_comma_) out_.push_back(',');
  need_comma_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::unsigned_int(std::uint64_t n) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::signed_int(std::int64_t n) {
  before_value();
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::f64(double f) {
  before_value();
  out_ += std::isfinite(f) ? format_f64(f) : "null";
}

void Writer::f32(float f) {
  before_value();
  out_ += std::isfinite(f) ? format_f32(f) : "null";
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  need_comma_ = false;
}

// Places its own comma, then clears the flag so that the value after the colon gets none.
void Writer::key(std::string_view k) {
  if (need_comma_) out_.push_back(',');
  append_quoted(out_, k);
  out_.push_back(':');
  need_comma_ = false;
}

void Writer::end_object() {
  out_.push_back('}');
  need_comma_ = true;
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  need_comma_ = false;
}

void Writer::end_array() {
  out_.push_back(']');
  need_comma_ = true;
}

// The text is not checked, so it must be one complete JSON value.
void Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
}

std::string indent_text(std::string_view compact) { return indent_text(compact, "  "); }

// Works character by character without parsing. Only the string state matters, since brackets,
// commas and colons inside a string must not be treated as structure.
std::string indent_text(std::string_view compact, std::string_view unit) {
  std::string out;
  out.reserve(compact.size() * 2);
  std::size_t depth = 0;
  bool in_string = false;
  auto newline = [&] {
    out.push_back('\n');
    for (std::size_t level = 0; level < depth; ++level) out.append(unit);
  };
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (in_string) {
      out.push_back(c);
      // The escaped character is copied as is, so an escaped quote cannot end the string.
      if (c == '\\' && i + 1 < compact.size()) {
        out.push_back(compact[++i]);
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        out.push_back(c);
        break;
      case '{':
      case '[':
        out.push_back(c);
        // An empty pair is recognised by looking one character ahead, which relies on there being
        // no white space between the brackets.
        if (i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
          out.push_back(compact[++i]);
        } else {
          ++depth;
          newline();
        }
        break;
      case '}':
      case ']':
        // The depth drops before the line break, so the closing bracket lines up with the line
        // that opened it. Balanced input keeps this unsigned count from going below zero.
        --depth;
        newline();
        out.push_back(c);
        break;
      case ',':
        out.push_back(c);
        newline();
        break;
      case ':':
        out.append(": ");
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace tw::core::json
