#pragma once
// An untyped JSON value, for data whose shape is open (a base's `profile`
// object, the extra fields of a history line, command arguments before they
// are read as a record). Objects keep their keys sorted by byte value and hold
// each key once: a repeated key keeps its last value.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/json/error.hpp"

namespace tw::core::json {

class Reader;
class Value;

class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using const_iterator = std::vector<Member>::const_iterator;

  Object();
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Adds the member, or replaces the value of the member with that key.
  Value& insert_or_assign(std::string key, Value value);

  std::size_t size() const;
  bool empty() const;
  const_iterator begin() const;
  const_iterator end() const;

  friend bool operator==(const Object&, const Object&);

 private:
  std::vector<Member> members_;
};

using Array = std::vector<Value>;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // Non-negative integers are kept unsigned and negative ones signed, so one
  // number has one representation.
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I n) {
    if constexpr (std::is_signed_v<I>) {
      if (n < 0) {
        v_ = static_cast<std::int64_t>(n);
        return;
      }
    }
    v_ = static_cast<std::uint64_t>(n);
  }
  Value(double f) : v_(f) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(json::Array a) : v_(std::move(a)) {}
  Value(json::Object o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_number() const { return kind() == Kind::Unsigned || kind() == Kind::Signed || kind() == Kind::Float; }

  const bool* as_bool() const { return std::get_if<bool>(&v_); }
  // The number when it is an integer of that range (a float never is).
  std::optional<std::uint64_t> as_u64() const;
  std::optional<std::int64_t> as_i64() const;
  std::optional<double> as_f64() const;
  const std::string* as_string() const { return std::get_if<std::string>(&v_); }
  const json::Array* as_array() const { return std::get_if<json::Array>(&v_); }
  json::Array* as_array() { return std::get_if<json::Array>(&v_); }
  const json::Object* as_object() const { return std::get_if<json::Object>(&v_); }
  json::Object* as_object() { return std::get_if<json::Object>(&v_); }

  // The member of an object, or null when this is no object or lacks the key.
  const Value* find(std::string_view key) const;
  // The value a JSON Pointer names ("/a/0/b", "~1" for "/" and "~0" for "~"
  // in a token; "" is this value), or null when nothing stands there.
  const Value* at_pointer(std::string_view pointer) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, json::Array, json::Object> v_;
};

// Defined here, where Value is complete.
inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }

// Reads one JSON value; only white space may follow it. Nesting deeper than
// 127 arrays or objects fails.
std::expected<Value, Error> parse(std::string_view text);

// What a key given twice in one object does: keeps the last value, or fails
// with "duplicate field `k`" (for data whose own rules forbid the repeat).
enum class DuplicateKeys : std::uint8_t { KeepLast, Refuse };
// parse, at any depth following `keys`.
std::expected<Value, Error> parse(std::string_view text, DuplicateKeys keys);
// The value under the reader's cursor, read as Reader::parse_value reads it
// but following `keys`. With KeepLast, `repeated` (when given and still
// empty) receives the first key found twice in one object, at any depth.
bool parse_value(Reader& r, Value& out, DuplicateKeys keys, std::optional<std::string>* repeated = nullptr);

// Compact text: no white space, object keys in their (sorted) order.
std::string to_text(const Value& value);
// Two spaces of indentation per level, one member or element per line,
// no final line feed.
std::string to_pretty_text(const Value& value);

}  // namespace tw::core::json
