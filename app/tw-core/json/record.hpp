#pragma once
// Reading and writing records declared with fields.hpp, and the plain types
// their fields use: bool, integers (the width is checked), float, double,
// std::string, std::optional, std::vector, std::array (exactly its length),
// std::map with string or integer keys, enums (as strings), char (a string of
// one ASCII character), nested records, tagged choices (internally,
// adjacently or externally tagged, declared in fields.hpp) and json::Value.
//
//   auto m = json::from_text<Manifest>(text);      // strict, whole text
//   auto a = json::from_value<Args>(arguments);    // a value tree, no place
//   std::string reply = json::to_text(summary);    // compact, declared order
//   std::string doc = json::to_document(manifest); // sorted keys, indented, final LF
//
// Reading rules: unknown keys are skipped at every level, a key given twice in
// one record fails ("duplicate field `k`"), a missing required key fails
// ("missing field `k`", the first in declared order) once the record's
// closing brace is read, a record may be an array of its fields in declared
// order, and a repeated key of a map keeps its last value.
//
// A type with a JSON form of its own specialises Codec:
//
//   template <> struct json::Codec<Id> {
//     static bool read(json::Reader& r, Id& out);   // false after r.fail...()
//     static void write(json::Writer& w, const Id& v);
//     static json::Value to_value(const Id& v);
//   };

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "tw-core/json/error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/json/reader.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::core::json {

template <class T>
struct Codec {};

template <class T>
bool read(Reader& r, T& out);
template <class T>
void write(Writer& w, const T& v);
template <class T>
Value to_value(const T& v);

// Messages shared by the typed readers.
std::string missing_field_message(std::string_view key);
std::string duplicate_field_message(std::string_view key);
// Fail with those messages (not placed yet, as fail_later), the key as the
// failure's path.
bool refuse_missing_field(Reader& r, std::string_view key);
bool refuse_duplicate_field(Reader& r, std::string_view key);
std::string struct_expected(std::string_view name);
std::string struct_length_message(std::size_t given, std::string_view name, std::size_t fields);
// "adjacently tagged enum Name": what a tagged choice with a tag and a content
// key expects, in its invalid-type and invalid-length messages alike.
std::string adjacent_expected(std::string_view name);
std::string adjacent_length_message(std::size_t given, std::string_view name);
std::string fewer_elements_message(std::size_t given);
// The elements after the first `taken` are skipped and, when there are any,
// fail by their count (fewer_elements_message), in a text as in a value tree.
bool refuse_surplus_elements(Reader& r, bool& first, std::size_t taken);
// "an array of length N" and "invalid length G, expected an array of length N".
std::string fixed_array_expected(std::size_t length);
std::string fixed_array_length_message(std::size_t given, std::size_t length);
// An enum value written as "name" (or as {"name": null}); answers the index
// of the name in `names`, or fails with "unknown variant".
bool read_enum_index(Reader& r, std::span<const std::string_view> names, std::size_t& index);
// The index of `name` in `names`, or "unknown variant `name`, expected ...".
bool read_variant_name(Reader& r, std::string_view name, std::span<const std::string_view> names,
                       std::size_t& index);
// The key of {"name": ...}: answers its index in `names` or fails as
// read_variant_name does.
bool read_variant_key(Reader& r, std::span<const std::string_view> names, std::size_t& index);
// The end of a one-key object whose value was just read (text source).
bool close_single_key_object(Reader& r);
// A tree object of one key: its key and value; any other size fails.
bool read_single_key_tree_object(Reader& r, std::string& key, Value& value);
// Runs `read_inner` over a value of a tree and moves its failure, without a
// place, onto `r`.
template <class F>
bool read_tree_value(Reader& r, const Value& value, F&& read_inner);
// A char is a string of one ASCII character.
bool read_char(Reader& r, char& out);
// null, the payload of a variant that has none.
bool read_unit(Reader& r);
[[noreturn]] void unnamed_enum_value();

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class K, class V, class C, class A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};

template <class T>
concept HasCodec = requires(Reader& r, T& v) { Codec<T>::read(r, v); };
template <class T>
concept IsRecord = requires { T::json_record(); };
template <class T>
concept IsEnum = std::is_enum_v<T> && requires(T e) { json_enum_names(e); };
template <class T>
concept IsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;
template <class T>
concept IsInternallyTagged = requires { T::json_tagged(); };
template <class T>
concept IsAdjacentlyTagged = requires { T::json_adjacent(); };
template <class T>
concept IsExternallyTagged = requires { T::json_external(); };

template <class I>
constexpr std::string_view int_name() {
  constexpr std::string_view unsigned_names[] = {"u8", "u16", "u32", "u64"};
  constexpr std::string_view signed_names[] = {"i8", "i16", "i32", "i64"};
  constexpr std::size_t at = sizeof(I) == 1 ? 0 : sizeof(I) == 2 ? 1 : sizeof(I) == 4 ? 2 : 3;
  return std::is_signed_v<I> ? signed_names[at] : unsigned_names[at];
}

template <class I>
bool read_integer(Reader& r, I& out) {
  if constexpr (std::is_signed_v<I>) {
    std::int64_t v = 0;
    if (!read_signed(r, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), int_name<I>(), v)) return false;
    out = static_cast<I>(v);
  } else {
    std::uint64_t v = 0;
    if (!read_unsigned(r, std::numeric_limits<I>::max(), int_name<I>(), v)) return false;
    out = static_cast<I>(v);
  }
  return true;
}

template <class K>
bool read_map_key(Reader& r, K& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    return r.read_key(key);
  } else if constexpr (std::is_signed_v<K>) {
    std::int64_t v = 0;
    if (!read_signed_key(r, std::numeric_limits<K>::min(), std::numeric_limits<K>::max(), int_name<K>(), v)) {
      return false;
    }
    key = static_cast<K>(v);
    return true;
  } else {
    std::uint64_t v = 0;
    if (!read_unsigned_key(r, std::numeric_limits<K>::max(), int_name<K>(), v)) return false;
    key = static_cast<K>(v);
    return true;
  }
}

template <class K>
std::string map_key_text(const K& key) {
  if constexpr (std::is_same_v<K, std::string>) {
    return key;
  } else {
    return std::to_string(key);
  }
}

template <class E>
constexpr auto enum_name_list() {
  constexpr auto names = json_enum_names(E{});
  std::array<std::string_view, names.size()> out{};
  for (std::size_t i = 0; i < names.size(); ++i) out[i] = names[i].name;
  return out;
}

template <class E>
std::string_view enum_name(E value) {
  for (const auto& n : json_enum_names(E{})) {
    if (n.value == value) return n.name;
  }
  unnamed_enum_value();
}

template <class E>
bool read_enum(Reader& r, E& out) {
  static constexpr auto names = json_enum_names(E{});
  static constexpr auto list = enum_name_list<E>();
  std::size_t index = 0;
  if (!read_enum_index(r, list, index)) return false;
  out = names[index].value;
  return true;
}

template <class V>
bool read_vector(Reader& r, V& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '[') return r.invalid_type_at_peek("a sequence");
  out.clear();
  return read_elements(r, [&] {
    typename V::value_type item{};
    if (!read(r, item)) return r.within_index(out.size());
    out.push_back(std::move(item));
    return true;
  });
}

// Exactly N elements: fewer is an invalid length, more are counted as for a
// record's array form.
template <class A>
bool read_fixed_array(Reader& r, A& out) {
  constexpr std::size_t n = std::tuple_size_v<A>;
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '[') return r.invalid_type_at_peek(fixed_array_expected(n));
  if (!r.enter()) return false;
  r.eat();
  bool ok = true;
  bool first = true;
  for (std::size_t i = 0; ok && i < n; ++i) {
    const auto step = r.next_element(first);
    if (step == Reader::Step::Failed) {
      ok = false;
    } else if (step == Reader::Step::End) {
      ok = r.fail_later(fixed_array_length_message(i, n), Fault::Length);
    } else {
      ok = read(r, out[i]) || r.within_index(i);
    }
  }
  if (ok) ok = refuse_surplus_elements(r, first, n);
  r.leave();
  ok = r.end_seq() && ok;
  if (!ok) r.fix_position();
  return ok;
}

template <class M>
bool read_map(Reader& r, M& out) {
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  if (c != '{') return r.invalid_type_at_peek("a map");
  out.clear();
  return read_members(r, [&] {
    typename M::key_type key{};
    typename M::mapped_type item{};
    if (!read_map_key(r, key) || !r.object_colon()) return false;
    if (!read(r, item)) return r.within_key(map_key_text(key));
    out.insert_or_assign(std::move(key), std::move(item));
    return true;
  });
}

template <class F>
constexpr bool may_be_missing_from_object(const F& f) {
  return (f.options & defaulted) != 0 || is_optional<typename F::Member>::value;
}

template <class F, class T>
void reset_missing_optional(const F& f, bool seen, T& out) {
  if constexpr (is_optional<typename F::Member>::value) {
    if (!seen && !(f.options & defaulted)) (out.*(f.member)).reset();
  }
}

template <class T, class Rec, std::size_t... I>
int field_index([[maybe_unused]] const Rec& rec, [[maybe_unused]] std::string_view key, std::index_sequence<I...>) {
  int index = -1;
  (void)(((field_at<I>(rec.fields).name == key ||
            (!field_at<I>(rec.fields).alias.empty() && field_at<I>(rec.fields).alias == key))
               ? (index = static_cast<int>(I), true)
               : false) ||
         ...);
  return index;
}

template <class T, class Rec, std::size_t... I>
bool read_field_at([[maybe_unused]] Reader& r, [[maybe_unused]] const Rec& rec, [[maybe_unused]] int index,
                   [[maybe_unused]] T& out, std::index_sequence<I...>) {
  bool ok = true;
  (void)((index == static_cast<int>(I) ? (ok = read(r, out.*(field_at<I>(rec.fields).member)), true) : false) || ...);
  return ok;
}

template <class Rec, std::size_t... I>
std::string_view field_name_at([[maybe_unused]] const Rec& rec, [[maybe_unused]] int index,
                               std::index_sequence<I...>) {
  std::string_view name;
  (void)((index == static_cast<int>(I) ? (name = field_at<I>(rec.fields).name, true) : false) || ...);
  return name;
}

template <class T, class Rec, std::size_t... I>
bool read_record_object(Reader& r, const Rec& rec, T& out, std::index_sequence<I...> seq) {
  std::array<bool, Rec::size> seen{};
  std::string key;
  const bool members_read = read_members(r, [&] {
    key.clear();
    if (!r.read_key(key)) return false;
    const int index = field_index<T>(rec, key, seq);
    if (index < 0) return r.object_colon() && r.ignore_value();
    // A field read under its alias is a duplicate by its own name.
    if (seen[static_cast<std::size_t>(index)]) return refuse_duplicate_field(r, field_name_at(rec, index, seq));
    seen[static_cast<std::size_t>(index)] = true;
    return r.object_colon() && (read_field_at(r, rec, index, out, seq) || r.within_key(key));
  });
  if (!members_read) return false;
  // The first missing key in declared order is the one named (placed after
  // the closing brace by read_record). A missing optional is none whatever
  // the record's own initialiser says.
  bool ok = true;
  ((ok = ok && (seen[I] || may_be_missing_from_object(field_at<I>(rec.fields)) ||
                refuse_missing_field(r, field_at<I>(rec.fields).name))),
   ...);
  if (ok) (reset_missing_optional(field_at<I>(rec.fields), seen[I], out), ...);
  return ok;
}

// The record's fields as array elements; `first` is false when elements
// (a variant's tag) came before them.
template <class T, class Rec, std::size_t... I>
bool read_record_array(Reader& r, const Rec& rec, T& out, std::index_sequence<I...>, bool& first) {
  bool ended = false;
  // The elements given: a defaulted field left off before a required one
  // does not count.
  std::size_t given = 0;
  [[maybe_unused]] auto one = [&](const auto& f) -> bool {
    if (!ended) {
      const auto step = r.next_element(first);
      if (step == Reader::Step::Failed) return false;
      ended = step == Reader::Step::End;
    }
    if (ended) {
      if (f.options & defaulted) return true;
      return r.fail_later(struct_length_message(given, rec.name, Rec::size), Fault::Length);
    }
    ++given;
    return read(r, out.*(f.member)) || r.within_key(f.name);
  };
  if (!(one(field_at<I>(rec.fields)) && ...)) return false;
  if (!ended) return refuse_surplus_elements(r, first, Rec::size);
  return true;
}

template <class Rec>
constexpr bool has_flattened_field(const Rec& rec) {
  return apply_fields([](const auto&... f) { return (((f.options & flatten) != 0) || ...); }, rec.fields);
}

template <class T>
bool read_record(Reader& r, T& out) {
  static constexpr auto rec = T::json_record();
  static_assert(!has_flattened_field(rec), "a record with a flattened field is written only");
  constexpr auto seq = std::make_index_sequence<std::remove_cvref_t<decltype(rec)>::size>();
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  bool ok = false;
  if (c == '[') {
    if (!r.enter()) return false;
    r.eat();
    bool first = true;
    ok = read_record_array(r, rec, out, seq, first);
    r.leave();
    ok = r.end_seq() && ok;
  } else if (c == '{') {
    ok = read_record_object(r, rec, out, seq);
  } else {
    return r.invalid_type_at_peek(struct_expected(rec.name));
  }
  if (!ok) r.fix_position();
  return ok;
}

template <class F, class M>
bool skip_when_writing(const F& f, const M& member) {
  if constexpr (is_optional<M>::value) {
    if ((f.options & omit_none) && !member.has_value()) return true;
  }
  if constexpr (is_vector<M>::value || is_map<M>::value || std::is_same_v<M, std::string>) {
    if ((f.options & omit_empty) && member.empty()) return true;
  }
  if constexpr (std::is_same_v<M, bool>) {
    if ((f.options & omit_false) && !member) return true;
  }
  if constexpr (IsInteger<M>) {
    if ((f.options & omit_zero) && member == 0) return true;
  }
  return false;
}


template <class T>
void write_record_fields(Writer& w, const T& v);
template <class T>
void record_fields_to_value(Object& members, const T& v);

template <class F, class M>
void write_field(Writer& w, const F& f, const M& member) {
  if constexpr (IsRecord<M>) {
    if (f.options & flatten) return write_record_fields(w, member);
  }
  if (skip_when_writing(f, member)) return;
  w.key(f.name);
  write(w, member);
}

template <class F, class M>
void field_to_value(Object& members, const F& f, const M& member) {
  if constexpr (IsRecord<M>) {
    if (f.options & flatten) return record_fields_to_value(members, member);
  }
  if (skip_when_writing(f, member)) return;
  members.insert_or_assign(std::string(f.name), to_value(member));
}

template <class T>
void write_record_fields(Writer& w, const T& v) {
  static constexpr auto rec = T::json_record();
  apply_fields([&](const auto&... f) { (write_field(w, f, v.*(f.member)), ...); }, rec.fields);
}

template <class T>
void record_fields_to_value(Object& members, const T& v) {
  static constexpr auto rec = T::json_record();
  apply_fields([&](const auto&... f) { (field_to_value(members, f, v.*(f.member)), ...); }, rec.fields);
}

// Constructs alternative `index` of the variant and hands it to `f`.
template <class V, class F, std::size_t... I>
bool with_alternative(V& v, std::size_t index, F&& f, std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I ? (ok = f(v.template emplace<I>()), true) : false) || ...);
  return ok;
}

template <class A>
constexpr bool is_unit_alternative() {
  return std::is_empty_v<A>;
}

// The tag's value, looked up in an object without reading anything else:
// answers false on a failure, and leaves `tag` empty when the key is absent.
// `also` is a second key whose repetition is refused here too (the content key).
inline bool scan_for_tag(Reader& r, std::string_view tag_key, std::string_view also, std::optional<std::string>& tag,
                         bool& also_seen) {
  std::string key;
  return read_members(r, [&] {
    key.clear();
    if (!r.read_key(key) || !r.object_colon()) return false;
    if (key == tag_key) {
      if (tag) return refuse_duplicate_field(r, key);
      tag.emplace();
      return read_string(r, *tag) || r.within_key(key);
    }
    if (!also.empty() && key == also) {
      if (also_seen) return refuse_duplicate_field(r, key);
      also_seen = true;
    }
    return r.ignore_value();
  });
}

template <class T>
bool read_internally_tagged(Reader& r, T& out) {
  static constexpr auto decl = T::json_tagged();
  using V = typename std::remove_cvref_t<decltype(decl)>::Variant;
  constexpr auto alternatives = std::make_index_sequence<std::variant_size_v<V>>();
  V& v = out.*(decl.member);
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  std::size_t index = 0;
  if (c == '{') {
    const std::size_t start = r.mark();
    std::optional<std::string> tag;
    bool unused = false;
    if (!scan_for_tag(r, decl.tag, {}, tag, unused)) return false;
    if (!tag) {
      refuse_missing_field(r, decl.tag);
      r.fix_position();
      return false;
    }
    if (!read_variant_name(r, *tag, decl.names, index)) return r.within_key(decl.tag);
    // The object again, as the variant's record: the tag is a key it skips.
    r.rewind(start);
    return with_alternative(
        v, index,
        [&](auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          static constexpr auto rec = A::json_record();
          const bool ok = read_record_object(r, rec, alt, std::make_index_sequence<rec.size>());
          if (!ok) r.fix_position();
          return ok;
        },
        alternatives);
  }
  if (c != '[') return r.invalid_type_at_peek(struct_expected(decl.name));
  if (!r.enter()) return false;
  r.eat();
  bool first = true;
  bool ok = true;
  const auto step = r.next_element(first);
  if (step == Reader::Step::Failed) {
    ok = false;
  } else if (step == Reader::Step::End) {
    ok = refuse_missing_field(r, decl.tag);
  } else {
    std::string tag;
    ok = ((read_string(r, tag) && read_variant_name(r, tag, decl.names, index)) || r.within_key(decl.tag)) &&
         with_alternative(
             v, index,
             [&](auto& alt) {
               using A = std::remove_cvref_t<decltype(alt)>;
               static constexpr auto rec = A::json_record();
               return read_record_array(r, rec, alt, std::make_index_sequence<rec.size>(), first);
             },
             alternatives);
  }
  r.leave();
  ok = r.end_seq() && ok;
  if (!ok) r.fix_position();
  return ok;
}

template <class A>
bool read_adjacent_content(Reader& r, A& alt) {
  if constexpr (is_unit_alternative<A>()) {
    (void)alt;
    return read_unit(r);
  } else {
    return read(r, alt.*(A::json_content));
  }
}

template <class T>
bool read_adjacently_tagged(Reader& r, T& out) {
  static constexpr auto decl = T::json_adjacent();
  using V = typename std::remove_cvref_t<decltype(decl)>::Variant;
  constexpr auto alternatives = std::make_index_sequence<std::variant_size_v<V>>();
  V& v = out.*(decl.member);
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  std::size_t index = 0;
  if (c == '{') {
    const std::size_t start = r.mark();
    std::optional<std::string> tag;
    bool has_content = false;
    if (!scan_for_tag(r, decl.tag, decl.content, tag, has_content)) return false;
    if (!tag) {
      refuse_missing_field(r, decl.tag);
      r.fix_position();
      return false;
    }
    if (!read_variant_name(r, *tag, decl.names, index)) return r.within_key(decl.tag);
    return with_alternative(
        v, index,
        [&](auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          if (!has_content) {
            if constexpr (is_unit_alternative<A>()) return true;
            refuse_missing_field(r, decl.content);
            r.fix_position();
            return false;
          }
          r.rewind(start);
          std::string key;
          return read_members(r, [&] {
            key.clear();
            if (!r.read_key(key) || !r.object_colon()) return false;
            return key == decl.content ? read_adjacent_content(r, alt) || r.within_key(key) : r.ignore_value();
          });
        },
        alternatives);
  }
  if (c != '[') return r.invalid_type_at_peek(adjacent_expected(decl.name));
  if (!r.enter()) return false;
  r.eat();
  bool first = true;
  bool ok = true;
  auto step = r.next_element(first);
  if (step == Reader::Step::Failed) {
    ok = false;
  } else if (step == Reader::Step::End) {
    ok = refuse_missing_field(r, decl.tag);
  } else {
    std::string tag;
    ok = ((read_string(r, tag) && read_variant_name(r, tag, decl.names, index)) || r.within_key(decl.tag)) &&
         with_alternative(
             v, index,
             [&](auto& alt) {
               using A = std::remove_cvref_t<decltype(alt)>;
               // The content is the second element; a variant without one
               // may leave it off or give null.
               const auto next = r.next_element(first);
               if (next == Reader::Step::Failed) return false;
               if (next == Reader::Step::End) {
                 if constexpr (is_unit_alternative<A>()) {
                   if (!decl.pair_only) return true;
                 }
                 return r.fail_later(adjacent_length_message(1, decl.name), Fault::Length);
               }
               if (!read_adjacent_content(r, alt)) return r.within_key(decl.content);
               return refuse_surplus_elements(r, first, 2);
             },
             alternatives);
  }
  r.leave();
  ok = r.end_seq() && ok;
  if (!ok) r.fix_position();
  return ok;
}

template <class T>
bool read_externally_tagged(Reader& r, T& out) {
  static constexpr auto decl = T::json_external();
  using V = typename std::remove_cvref_t<decltype(decl)>::Variant;
  constexpr auto alternatives = std::make_index_sequence<std::variant_size_v<V>>();
  V& v = out.*(decl.member);
  const int c = r.skip_whitespace();
  if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
  std::size_t index = 0;
  if (c == '"') {
    r.eat();
    std::string name;
    if (!r.parse_string(name) || !read_variant_name(r, name, decl.names, index)) return false;
    return with_alternative(
        v, index,
        [&](auto& alt) {
          using A = std::remove_cvref_t<decltype(alt)>;
          if constexpr (is_unit_alternative<A>()) return true;
          return r.fail_custom_here("invalid type: unit variant, expected newtype variant", Fault::Type);
        },
        alternatives);
  }
  if (c != '{') {
    if (r.source() == Reader::Source::Tree) return r.invalid_type_at_peek("string or map");
    return r.fail_at_peek(msg::expected_value);
  }
  const auto payload = [](Reader& in, auto& alt) {
    using A = std::remove_cvref_t<decltype(alt)>;
    if constexpr (is_unit_alternative<A>()) {
      return read_unit(in);
    } else {
      return read(in, alt.*(A::json_content));
    }
  };
  if (r.source() == Reader::Source::Tree) {
    std::string key;
    Value value;
    if (!read_single_key_tree_object(r, key, value) || !read_variant_name(r, key, decl.names, index)) return false;
    return with_alternative(
        v, index,
        [&](auto& alt) {
          return read_tree_value(r, value, [&](Reader& in) { return payload(in, alt); }) || r.within_key(key);
        },
        alternatives);
  }
  if (!r.enter()) return false;
  r.eat();
  const bool ok = read_variant_key(r, decl.names, index) && r.object_colon() &&
                  with_alternative(
                      v, index, [&](auto& alt) { return payload(r, alt) || r.within_key(decl.names[index]); },
                      alternatives);
  if (!ok) return false;
  r.leave();
  return close_single_key_object(r);
}

template <class T>
void write_externally_tagged(Writer& w, const T& v) {
  static constexpr auto decl = T::json_external();
  const auto& choice = v.*(decl.member);
  std::visit(
      [&](const auto& alt) {
        using A = std::remove_cvref_t<decltype(alt)>;
        if constexpr (is_unit_alternative<A>()) {
          w.string(decl.names[choice.index()]);
        } else {
          w.begin_object();
          w.key(decl.names[choice.index()]);
          write(w, alt.*(A::json_content));
          w.end_object();
        }
      },
      choice);
}

template <class T>
Value externally_tagged_to_value(const T& v) {
  static constexpr auto decl = T::json_external();
  const auto& choice = v.*(decl.member);
  return std::visit(
      [&](const auto& alt) {
        using A = std::remove_cvref_t<decltype(alt)>;
        if constexpr (is_unit_alternative<A>()) {
          return Value(std::string(decl.names[choice.index()]));
        } else {
          Object members;
          members.insert_or_assign(std::string(decl.names[choice.index()]), to_value(alt.*(A::json_content)));
          return Value(std::move(members));
        }
      },
      choice);
}

template <class T>
void write_internally_tagged(Writer& w, const T& v) {
  static constexpr auto decl = T::json_tagged();
  const auto& choice = v.*(decl.member);
  w.begin_object();
  w.key(decl.tag);
  w.string(decl.names[choice.index()]);
  std::visit([&](const auto& alt) { write_record_fields(w, alt); }, choice);
  w.end_object();
}

template <class T>
void write_adjacently_tagged(Writer& w, const T& v) {
  static constexpr auto decl = T::json_adjacent();
  const auto& choice = v.*(decl.member);
  w.begin_object();
  w.key(decl.tag);
  w.string(decl.names[choice.index()]);
  std::visit(
      [&](const auto& alt) {
        using A = std::remove_cvref_t<decltype(alt)>;
        if constexpr (!is_unit_alternative<A>()) {
          w.key(decl.content);
          write(w, alt.*(A::json_content));
        }
      },
      choice);
  w.end_object();
}

template <class T>
Value internally_tagged_to_value(const T& v) {
  static constexpr auto decl = T::json_tagged();
  const auto& choice = v.*(decl.member);
  Object members;
  std::visit([&](const auto& alt) { record_fields_to_value(members, alt); }, choice);
  members.insert_or_assign(std::string(decl.tag), Value(std::string(decl.names[choice.index()])));
  return Value(std::move(members));
}

template <class T>
Value adjacently_tagged_to_value(const T& v) {
  static constexpr auto decl = T::json_adjacent();
  const auto& choice = v.*(decl.member);
  Object members;
  members.insert_or_assign(std::string(decl.tag), Value(std::string(decl.names[choice.index()])));
  std::visit(
      [&](const auto& alt) {
        using A = std::remove_cvref_t<decltype(alt)>;
        if constexpr (!is_unit_alternative<A>()) {
          members.insert_or_assign(std::string(decl.content), to_value(alt.*(A::json_content)));
        }
      },
      choice);
  return Value(std::move(members));
}

}  // namespace detail

template <class T>
bool read(Reader& r, T& out) {
  if constexpr (detail::HasCodec<T>) {
    return Codec<T>::read(r, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    return read_bool(r, out);
  } else if constexpr (std::is_same_v<T, char>) {
    return read_char(r, out);
  } else if constexpr (detail::IsInteger<T>) {
    return detail::read_integer(r, out);
  } else if constexpr (std::is_same_v<T, double>) {
    return read_float(r, "f64", out);
  } else if constexpr (std::is_same_v<T, float>) {
    double v = 0;
    if (!read_float(r, "f32", v)) return false;
    // A number past the float range is held at the largest float: converting
    // it as it is would be undefined.
    constexpr double big = std::numeric_limits<float>::max();
    out = static_cast<float>(std::clamp(v, -big, big));
    return true;
  } else if constexpr (std::is_same_v<T, std::string>) {
    return read_string(r, out);
  } else if constexpr (std::is_same_v<T, Value>) {
    return r.parse_value(out);
  } else if constexpr (detail::is_optional<T>::value) {
    if (r.skip_whitespace() == 'n') {
      r.eat();
      if (!r.parse_ident("ull")) return false;
      out.reset();
      return true;
    }
    out.emplace();
    return read(r, *out);
  } else if constexpr (detail::is_vector<T>::value) {
    return detail::read_vector(r, out);
  } else if constexpr (detail::is_std_array<T>::value) {
    return detail::read_fixed_array(r, out);
  } else if constexpr (detail::is_map<T>::value) {
    return detail::read_map(r, out);
  } else if constexpr (detail::IsEnum<T>) {
    return detail::read_enum(r, out);
  } else if constexpr (detail::IsInternallyTagged<T>) {
    return detail::read_internally_tagged(r, out);
  } else if constexpr (detail::IsAdjacentlyTagged<T>) {
    return detail::read_adjacently_tagged(r, out);
  } else if constexpr (detail::IsExternallyTagged<T>) {
    return detail::read_externally_tagged(r, out);
  } else if constexpr (detail::IsRecord<T>) {
    return detail::read_record(r, out);
  } else {
    static_assert(sizeof(T) == 0, "no JSON form: declare json_record(), json_enum_names() or a Codec");
  }
}

template <class T>
void write(Writer& w, const T& v) {
  if constexpr (detail::HasCodec<T>) {
    Codec<T>::write(w, v);
  } else if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_same_v<T, char>) {
    w.string(std::string_view(&v, 1));
  } else if constexpr (detail::IsInteger<T>) {
    if constexpr (std::is_signed_v<T>) {
      w.signed_int(v);
    } else {
      w.unsigned_int(v);
    }
  } else if constexpr (std::is_same_v<T, double>) {
    w.f64(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.f32(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.string(v);
  } else if constexpr (std::is_same_v<T, Value>) {
    w.raw(to_text(v));
  } else if constexpr (detail::is_optional<T>::value) {
    if (v) {
      write(w, *v);
    } else {
      w.null();
    }
  } else if constexpr (detail::is_vector<T>::value || detail::is_std_array<T>::value) {
    w.begin_array();
    for (const auto& item : v) write(w, static_cast<const typename T::value_type&>(item));
    w.end_array();
  } else if constexpr (detail::is_map<T>::value) {
    w.begin_object();
    for (const auto& [key, item] : v) {
      w.key(detail::map_key_text(key));
      write(w, item);
    }
    w.end_object();
  } else if constexpr (detail::IsEnum<T>) {
    w.string(detail::enum_name(v));
  } else if constexpr (detail::IsInternallyTagged<T>) {
    detail::write_internally_tagged(w, v);
  } else if constexpr (detail::IsAdjacentlyTagged<T>) {
    detail::write_adjacently_tagged(w, v);
  } else if constexpr (detail::IsExternallyTagged<T>) {
    detail::write_externally_tagged(w, v);
  } else if constexpr (detail::IsRecord<T>) {
    w.begin_object();
    detail::write_record_fields(w, v);
    w.end_object();
  } else {
    static_assert(sizeof(T) == 0, "no JSON form: declare json_record(), json_enum_names() or a Codec");
  }
}

template <class T>
Value to_value(const T& v) {
  if constexpr (detail::HasCodec<T>) {
    return Codec<T>::to_value(v);
  } else if constexpr (std::is_same_v<T, bool> || detail::IsInteger<T>) {
    return Value(v);
  } else if constexpr (std::is_same_v<T, char>) {
    return Value(std::string(1, v));
  } else if constexpr (std::is_floating_point_v<T>) {
    // Single precision is widened: the tree holds doubles.
    return std::isfinite(v) ? Value(static_cast<double>(v)) : Value();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return Value(v);
  } else if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (detail::is_optional<T>::value) {
    return v ? to_value(*v) : Value();
  } else if constexpr (detail::is_vector<T>::value || detail::is_std_array<T>::value) {
    Array items;
    items.reserve(v.size());
    for (const auto& item : v) items.push_back(to_value(static_cast<const typename T::value_type&>(item)));
    return Value(std::move(items));
  } else if constexpr (detail::is_map<T>::value) {
    Object members;
    for (const auto& [key, item] : v) members.insert_or_assign(detail::map_key_text(key), to_value(item));
    return Value(std::move(members));
  } else if constexpr (detail::IsEnum<T>) {
    return Value(detail::enum_name(v));
  } else if constexpr (detail::IsInternallyTagged<T>) {
    return detail::internally_tagged_to_value(v);
  } else if constexpr (detail::IsAdjacentlyTagged<T>) {
    return detail::adjacently_tagged_to_value(v);
  } else if constexpr (detail::IsExternallyTagged<T>) {
    return detail::externally_tagged_to_value(v);
  } else if constexpr (detail::IsRecord<T>) {
    Object members;
    detail::record_fields_to_value(members, v);
    return Value(std::move(members));
  } else {
    static_assert(sizeof(T) == 0, "no JSON form: declare json_record(), json_enum_names() or a Codec");
  }
}

template <class F>
bool read_tree_value(Reader& r, const Value& value, F&& read_inner) {
  const std::string text = to_text(value);
  Reader inner(text, Reader::Source::Tree);
  if (read_inner(inner)) return true;
  return r.fail_with(inner.take_error());
}

// Reads the whole text as one T; only white space may follow.
template <class T>
std::expected<T, Error> from_text(std::string_view text) {
  T out{};
  Reader r(text);
  if (read(r, out) && r.finish()) return out;
  return std::unexpected(r.take_error());
}

// Reads a value tree (command arguments) as a T. Objects are read in the
// tree's sorted key order; failures carry no place.
template <class T>
std::expected<T, Error> from_value(const Value& value) {
  const std::string text = to_text(value);
  T out{};
  Reader r(text, Reader::Source::Tree);
  if (read(r, out)) return out;
  return std::unexpected(r.take_error());
}

// Compact text in declared order (command results, files written straight
// from a record).
template <class T>
std::string to_text(const T& v) {
  Writer w;
  write(w, v);
  return w.take();
}

// A document kept on disk: keys in ascending byte order at every depth, two
// spaces of indentation, one final line feed.
template <class T>
std::string to_document(const T& v) {
  std::string out = to_pretty_text(to_value(v));
  out.push_back('\n');
  return out;
}

}  // namespace tw::core::json
