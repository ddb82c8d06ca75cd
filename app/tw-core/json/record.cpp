/*
 * Holds the parts of typed reading that do not depend on the type being read, so the templates in
 * the header can call them: choosing a variant by name, reading null and single characters,
 * wording failures and checking lengths. Functions that read take the shared Reader, move its
 * cursor and answer false once a failure is recorded in it. Some failures are placed at once;
 * others are left pending until the caller has closed the enclosing array or object and calls
 * fix_position.
 */
#include "tw-core/json/record.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace tw::core::json {
namespace {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  // An empty list would end as a bare "one of ", so match_variant answers that case before
  // calling.
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

// Compares whole names, case included, and leaves `index` untouched on failure. The failure is
// placed where the cursor stands: right after a name just read, but after the closing brace when a
// tagged object was scanned first.
bool match_variant(Reader& r, std::string_view name, std::span<const std::string_view> names, std::size_t& index) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) {
      index = i;
      return true;
    }
  }
  if (names.empty()) {
    return r.fail_custom_here(fmt::format("unknown variant `{}`, there are no variants", name), Fault::Choice);
  }
  return r.fail_custom_here(fmt::format("unknown variant `{}`, expected {}", name, one_of(names)), Fault::Choice);
}

// The variant name inside {"name": null}.
bool read_variant_identifier(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '"') return r.invalid_type_at_peek("variant identifier");
  r.eat();
  std::string name;
  return r.parse_string(name) && match_variant(r, name, names, index);
}

}  // namespace

bool read_unit(Reader& r) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  // One byte decides: anything starting with `n` is taken as null, so `nul` fails on its spelling
  // and not as a wrong type.
  if (c != 'n') return r.invalid_type_at_peek("unit");
  r.eat();
  return r.parse_ident("ull");
}

bool read_variant_name(Reader& r, std::string_view name, std::span<const std::string_view> names,
                       std::size_t& index) {
  return match_variant(r, name, names, index);
}

bool read_char(Reader& r, char& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '"') return r.invalid_type_at_peek("a character");
  r.eat();
  std::string s;
  if (!r.parse_string(s)) return false;
  if (s.size() != 1 || static_cast<unsigned char>(s[0]) >= 0x80) {
    return r.fail_custom_here(fmt::format("invalid value: {}, expected a character", describe_string(s)), Fault::Value,
                              "a character");
  }
  out = s[0];
  return true;
}

std::string missing_field_message(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field_message(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

bool refuse_missing_field(Reader& r, std::string_view key) {
  // The failure must exist before within_key can put the key in front of its path. Its place stays
  // open until the caller's fix_position.
  r.fail_later(missing_field_message(key), Fault::Missing);
  return r.within_key(key);
}

bool refuse_duplicate_field(Reader& r, std::string_view key) {
  r.fail_later(duplicate_field_message(key), Fault::Duplicate);
  return r.within_key(key);
}

std::string struct_expected(std::string_view name) { return fmt::format("struct {}", name); }

std::string struct_length_message(std::size_t given, std::string_view name, std::size_t fields) {
  return fmt::format("invalid length {}, expected struct {} with {} element{}", given, name, fields,
                     fields == 1 ? "" : "s");
}

std::string adjacent_expected(std::string_view name) { return fmt::format("adjacently tagged enum {}", name); }

std::string adjacent_length_message(std::size_t given, std::string_view name) {
  return fmt::format("invalid length {}, expected {}", given, adjacent_expected(name));
}

std::string fewer_elements_message(std::size_t given) {
  return fmt::format("invalid length {}, expected fewer elements in array", given);
}

// Goes through all remaining elements so the message can give the full count: with 2 taken from
// `[1,2,3,4]`, two more are skipped and the length reported is 4. `first` is the caller's own
// flag, carried on because elements may already have been read. The closing bracket is left for
// end_seq.
bool refuse_surplus_elements(Reader& r, bool& first, std::size_t taken) {
  std::size_t extra = 0;
  for (;;) {
    const auto step = r.next_element(first);
    if (step == Reader::Step::Failed) return false;
    if (step == Reader::Step::End) break;
    if (!r.ignore_value()) return false;
    ++extra;
  }
  return extra == 0 || r.fail_later(fewer_elements_message(taken + extra), Fault::Length);
}

std::string fixed_array_expected(std::size_t length) {
  return fmt::format("an array of length {}", length);
}

std::string fixed_array_length_message(std::size_t given, std::size_t length) {
  return fmt::format("invalid length {}, expected {}", given, fixed_array_expected(length));
}

bool read_variant_key(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
  return read_variant_identifier(r, names, index);
}

bool close_single_key_object(Reader& r) {
  const int close = r.skip_whitespace();
  if (close == '}') {
    r.eat();
    return true;
  }
  // A second member ends up here too. For `{"A":null,"B":null}` the comma is only looked at, so
  // the failure sits at column 9, after the null.
  return r.fail_here(close == Reader::end ? msg::eof_object : msg::expected_value);
}

bool read_single_key_tree_object(Reader& r, std::string& key, Value& value) {
  // A tree's object is checked for its size before its member is read.
  if (!r.enter()) return false;
  r.eat();
  bool first = true;
  std::size_t count = 0;
  std::string name;
  Value member;
  for (;;) {
    const auto step = r.next_key(first);
    if (step == Reader::Step::Failed) return false;
    if (step == Reader::Step::End) break;
    name.clear();
    if (!r.read_key(name) || !r.object_colon() || !r.parse_value(member)) return false;
    // Only the first member is kept; later ones are read just to be counted. `key` and `value` may
    // therefore be filled even when the size check below fails.
    if (++count == 1) {
      key = name;
      value = std::move(member);
    }
  }
  // At End the closing brace is still unread.
  r.eat();
  r.leave();
  if (count != 1) return r.fail_custom_here("invalid value: map, expected map with a single key");
  return true;
}

bool read_enum_index(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c == '"') {
    r.eat();
    std::string name;
    return r.parse_string(name) && match_variant(r, name, names, index);
  }
  if (c != '{') {
    if (r.source() == Reader::Source::Tree) return r.invalid_type_at_peek("string or map");
    return r.fail_at_peek(msg::expected_value);
  }
  // The one-member object form of a variant without data.
  if (r.source() == Reader::Source::Tree) {
    std::string name;
    Value value;
    // Size comes before name here, while the text path below checks the name as soon as it is
    // read. An object with two unknown keys thus fails for its size in a tree, but as an unknown
    // variant in a text.
    if (!read_single_key_tree_object(r, name, value) || !match_variant(r, name, names, index)) return false;
    return read_tree_value(r, value, [](Reader& inner) { return read_unit(inner); });
  }
  if (!r.enter()) return false;
  r.eat();
  if (!read_variant_identifier(r, names, index) || !r.object_colon() || !read_unit(r)) return false;
  r.leave();
  return close_single_key_object(r);
}

// Reached from enum_name when a value matches no declared name. Writing has no failure result to
// return, so this surfaces as an exception.
void unnamed_enum_value() { throw std::logic_error("enum value without a JSON name"); }

}  // namespace tw::core::json
