#pragma once
// Compact JSON output and the number and string forms every output uses.

#include <cstdint>
#include <string>
#include <string_view>

namespace tw::core::json {

// Shortest text that reads back as the same number: "1.0", "0.001", "1e-7",
// "1.5e300". Fixed notation up to 16 integer digits, and down to four zeros
// after the point; scientific notation beyond.
std::string format_f64(double value);
// The same for single precision (fixed up to 13 digits, down to five zeros).
std::string format_f32(float value);
// A JSON string literal: quotes, backslashes and control characters escaped
// ("\n" style where JSON has one, else "\u00XX"); everything else as is.
void append_quoted(std::string& out, std::string_view s);
// Compact JSON text re-indented with member order kept: two spaces per level,
// one member or element per line, ": " after keys, "{}" and "[]" on one line,
// no final line feed. The input must be balanced, as the Writer's output is.
std::string indent_text(std::string_view compact);
// The same with `unit` for each level of indentation in place of two spaces.
std::string indent_text(std::string_view compact, std::string_view unit);

// Writes one value without white space. Keys and values are written in the
// order given; the writer only places the separators.
class Writer {
 public:
  void null();
  void boolean(bool b);
  void unsigned_int(std::uint64_t n);
  void signed_int(std::int64_t n);
  // Infinities and NaN, which JSON cannot hold, are written as null.
  void f64(double f);
  void f32(float f);
  void string(std::string_view s);
  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();
  // Text already in JSON form, written as one value.
  void raw(std::string_view json);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  bool need_comma_ = false;
};

}  // namespace tw::core::json
