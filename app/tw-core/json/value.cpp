/*
 * Builds, searches and prints an untyped JSON tree. Reading goes through a Reader, either by its
 * own parse_value or, where repeated keys need a policy, by TreeReader, which recurses into arrays
 * and objects itself and leaves scalars to the Reader. Objects are vectors sorted by key; lookup,
 * insertion and equality rest on that order. The compact output drives a Writer, while the pretty
 * output appends to a string and borrows the compact route for scalars, so both print numbers and
 * strings alike.
 */
#include "tw-core/json/value.hpp"

#include <algorithm>

#include "tw-core/json/reader.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::json {
namespace {

// Gives the first member whose key is not less than `key`. That may be the end or a member with a
// greater key, so callers compare the key before using the result.
auto lower_bound_key(const std::vector<Object::Member>& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Object::Member& m, std::string_view k) { return std::string_view(m.first) < k; });
}

void write_compact(Writer& w, const Value& v);

void write_compact_object(Writer& w, const Object& o) {
  w.begin_object();
  for (const auto& [k, item] : o) {
    w.key(k);
    write_compact(w, item);
  }
  w.end_object();
}

// The kind is the variant's own index, so the accessor dereferenced in each case cannot come back
// empty.
void write_compact(Writer& w, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: w.null(); break;
    case Value::Kind::Bool: w.boolean(*v.as_bool()); break;
    case Value::Kind::Unsigned: w.unsigned_int(*v.as_u64()); break;
    case Value::Kind::Signed: w.signed_int(*v.as_i64()); break;
    case Value::Kind::Float: w.f64(*v.as_f64()); break;
    case Value::Kind::String: w.string(*v.as_string()); break;
    case Value::Kind::Array:
      w.begin_array();
      for (const auto& item : *v.as_array()) write_compact(w, item);
      w.end_array();
      break;
    case Value::Kind::Object: write_compact_object(w, *v.as_object()); break;
  }
}

void newline(std::string& out, int depth) {
  out.push_back('\n');
  out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// `depth` is the level of the line the value starts on. The caller has already written the line
// break, so a value starts where the text stands and can follow its key on the same line. With
// {"a":[1]}, the 1 is indented by four spaces, the ] by two and the final } by none.
void write_pretty(std::string& out, const Value& v, int depth) {
  switch (v.kind()) {
    case Value::Kind::Array: {
      const auto& items = *v.as_array();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const auto& item : items) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, depth + 1);
        write_pretty(out, item, depth + 1);
      }
      newline(out, depth);
      out.push_back(']');
      return;
    }
    case Value::Kind::Object: {
      const auto& members = *v.as_object();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const auto& [k, item] : members) {
        if (!first) out.push_back(',');
        first = false;
        newline(out, depth + 1);
        append_quoted(out, k);
        out += ": ";
        write_pretty(out, item, depth + 1);
      }
      newline(out, depth);
      out.push_back('}');
      return;
    }
    default: {
      Writer w;
      write_compact(w, v);
      out += w.text();
    }
  }
}

// Reader::parse_value with a say over repeated keys.
class TreeReader {
 public:
  TreeReader(Reader& r, DuplicateKeys keys, std::optional<std::string>* repeated)
      : r_(r), keys_(keys), repeated_(repeated) {}

  bool value(Value& out) {
    const int c = r_.skip_whitespace();
    if (c != '[' && c != '{') return r_.parse_value(out);  // scalars and failures
    if (c == '[') {
      Array items;
      if (!read_elements(r_, [&] {
            Value item;
            if (!value(item)) return false;
            items.push_back(std::move(item));
            return true;
          })) {
        return false;
      }
      // The elements are gathered aside and moved in at the end, so a failed element leaves `out`
      // as it was.
      out = Value(std::move(items));
      return true;
    }
    Object members;
    std::string key;
    if (!read_members(r_, [&] {
          key.clear();
          if (!r_.read_key(key)) return false;
          // Tested before the value is read: Refuse stops right at the second key, and under
          // KeepLast an outer repeat is noted ahead of any repeat inside its value.
          if (members.find(key) != nullptr) {
            if (keys_ == DuplicateKeys::Refuse) return r_.fail_later(duplicate_field_message(key));
            if (repeated_ != nullptr && !*repeated_) *repeated_ = key;
          }
          Value item;
          if (!r_.object_colon() || !value(item)) return false;
          // Replacing the earlier value here is what makes the last one win.
          members.insert_or_assign(key, std::move(item));
          return true;
        })) {
      return false;
    }
    out = Value(std::move(members));
    return true;
  }

 private:
  Reader& r_;
  DuplicateKeys keys_;
  std::optional<std::string>* repeated_;
};

}  // namespace

// Defaulted here rather than in the class because copying or destroying the vector of members
// needs Value complete, and Value is only declared where Object is defined.
Object::Object() = default;
Object::Object(const Object&) = default;
Object::Object(Object&&) noexcept = default;
Object& Object::operator=(const Object&) = default;
Object& Object::operator=(Object&&) noexcept = default;
Object::~Object() = default;

const Value* Object::find(std::string_view key) const {
  auto it = lower_bound_key(members_, key);
  return it != members_.end() && it->first == key ? &it->second : nullptr;
}

Value* Object::find(std::string_view key) {
  auto it = lower_bound_key(members_, key);
  if (it == members_.end() || it->first != key) return nullptr;
  // The search yields a const iterator, so its offset is used to reach the mutable member.
  return &members_[static_cast<std::size_t>(it - members_.begin())].second;
}

// Keeps the members sorted: with keys a and c present, b goes in at offset 1 and c moves up. The
// position is held as an offset because emplace invalidates iterators. For the same reason the
// returned reference, like pointers from find, holds only until the next insertion.
Value& Object::insert_or_assign(std::string key, Value value) {
  auto it = lower_bound_key(members_, key);
  const auto at = static_cast<std::size_t>(it - members_.begin());
  if (it != members_.end() && it->first == key) {
    members_[at].second = std::move(value);
  } else {
    members_.emplace(members_.begin() + static_cast<std::ptrdiff_t>(at), std::move(key), std::move(value));
  }
  return members_[at].second;
}

// Sorted members make this independent of the order in which the keys were added.
bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

std::optional<std::uint64_t> Value::as_u64() const {
  if (auto* u = std::get_if<std::uint64_t>(&v_)) return *u;
  return std::nullopt;
}

// Non-negative integers are stored unsigned, so they are accepted here too, up to INT64_MAX; 2^63
// gives nothing.
std::optional<std::int64_t> Value::as_i64() const {
  if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
  if (auto* u = std::get_if<std::uint64_t>(&v_); u && *u <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

// Integers are converted as well, and those beyond 2^53 may be rounded.
std::optional<double> Value::as_f64() const {
  if (auto* f = std::get_if<double>(&v_)) return *f;
  if (auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<double>(*u);
  if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
  return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
  const auto* o = as_object();
  return o ? o->find(key) : nullptr;
}

std::expected<Value, Error> parse(std::string_view text) {
  Reader r(text);
  Value v;
  if (r.parse_value(v) && r.finish()) return v;
  return std::unexpected(r.take_error());
}

std::expected<Value, Error> parse(std::string_view text, DuplicateKeys keys) {
  Reader r(text);
  Value v;
  if (parse_value(r, v, keys) && r.finish()) return v;
  return std::unexpected(r.take_error());
}

bool parse_value(Reader& r, Value& out, DuplicateKeys keys, std::optional<std::string>* repeated) {
  return TreeReader(r, keys, repeated).value(out);
}

std::string to_text(const Value& value) {
  Writer w;
  write_compact(w, value);
  return w.take();
}

std::string to_pretty_text(const Value& value) {
  std::string out;
  write_pretty(out, value, 0);
  return out;
}

// Takes one token per turn and steps `at` down into the tree. The rest of the pointer keeps its
// leading slash, so the check at the top of the loop holds for later tokens too.
const Value* Value::at_pointer(std::string_view pointer) const {
  const Value* at = this;
  while (!pointer.empty()) {
    if (pointer[0] != '/') return nullptr;
    pointer.remove_prefix(1);
    const auto cut = pointer.find('/');
    const std::string_view raw = pointer.substr(0, cut);
    pointer = cut == std::string_view::npos ? std::string_view{} : pointer.substr(cut);
    std::string token;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // Both escapes are undone in a single pass, so "~01" becomes "~1" and not "/". A "~" before
      // anything else stays as it is.
      if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
        token.push_back(raw[i + 1] == '0' ? '~' : '/');
        ++i;
      } else {
        token.push_back(raw[i]);
      }
    }
    if (const auto* arr = at->as_array()) {
      // An index is digits without a leading zero.
      if (token.empty() || (token.size() > 1 && token[0] == '0') || token.size() > 18) return nullptr;
      // The limit of 18 digits above keeps this sum within 64 bits.
      std::size_t index = 0;
      for (char c : token) {
        if (c < '0' || c > '9') return nullptr;
        index = index * 10 + static_cast<std::size_t>(c - '0');
      }
      if (index >= arr->size()) return nullptr;
      at = &(*arr)[index];
    } else if (at->as_object() != nullptr) {
      at = at->find(token);
      if (at == nullptr) return nullptr;
    } else {
      return nullptr;
    }
  }
  return at;
}

}  // namespace tw::core::json
