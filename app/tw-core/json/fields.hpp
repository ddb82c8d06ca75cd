#pragma once
// Declaring the JSON form of a record, once: its name and its fields in
// declaration order. The declaration drives reading (object or array form),
// compact writing and document writing; see record.hpp for those.
//
//   struct BlobRef {
//     std::string sha256;
//     std::uint64_t bytes = 0;
//     std::optional<std::uint32_t> sectors;
//
//     static constexpr auto json_record() {
//       using namespace tw::core::json;
//       return record<BlobRef>("BlobRef", field("sha256", &BlobRef::sha256),
//                              field("bytes", &BlobRef::bytes),
//                              field("sectors", &BlobRef::sectors, omit_none));
//     }
//   };
//
// Enums read and write as strings; declare the names beside the enum:
//
//   constexpr auto json_enum_names(Kind) {
//     return std::to_array<tw::core::json::EnumName<Kind>>({{Kind::Named, "named"}, {Kind::PreBuild, "pre-build"}});
//   }
//
// This header is light; only code that reads or writes records includes
// record.hpp.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

namespace tw::core::json {

// Field options, combined with |.
//
// By default a field is required: an object must hold its key, and the array
// form must reach it. A std::optional member is the exception in the object
// form only: a missing key reads as none there. Null reads as none in both
// forms, and only into a std::optional.
inline constexpr unsigned required = 0;
// May be left out in either form (in the array form only with every field
// after it); keeps the value the record is constructed with.
inline constexpr unsigned defaulted = 1u << 0;
// Writing leaves out the key of an empty std::optional instead of null.
inline constexpr unsigned omit_none = 1u << 1;
// Writing leaves out the key of an empty list, map or string.
inline constexpr unsigned omit_empty = 1u << 2;
// Writing leaves out the key of a bool that is false.
inline constexpr unsigned omit_false = 1u << 3;
// Writing leaves out the key of an integer that is 0.
inline constexpr unsigned omit_zero = 1u << 4;
// Writing puts a nested record's keys into the enclosing object in place of
// this field's key (a reply that extends another record). A record holding
// such a field is written only, never read.
inline constexpr unsigned flatten = 1u << 5;

template <class T, class M>
struct Field {
  using Record = T;
  using Member = M;
  std::string_view name;
  M T::*member;
  unsigned options;
  // A second key the object form reads as this field (never written). Both
  // keys in one object are a duplicate of `name`.
  std::string_view alias = {};
};

// A record's fields, each in a slot of its own: a plain aggregate, where a
// std::tuple of them cost about 50 ms of compile per declared record in
// every file that includes its header (the tuple's constructor overloads;
// the command tests' batches compile about 15 % faster without it).
// field_at<I>(fields) is field I; apply_fields(f, fields) calls f(field...).
template <std::size_t I, class F>
struct FieldSlot {
  F field;
};

template <class Seq, class... Fs>
struct FieldList;

template <std::size_t... I, class... Fs>
struct FieldList<std::index_sequence<I...>, Fs...> : FieldSlot<I, Fs>... {};

template <std::size_t I, class F>
constexpr const F& field_at(const FieldSlot<I, F>& slot) {
  return slot.field;
}

template <class G, std::size_t... I, class... Fs>
constexpr decltype(auto) apply_fields(G&& g, const FieldList<std::index_sequence<I...>, Fs...>& list) {
  return g(static_cast<const FieldSlot<I, Fs>&>(list).field...);
}

template <class T, class... Fs>
struct Record {
  using Type = T;
  static constexpr std::size_t size = sizeof...(Fs);
  std::string_view name;
  FieldList<std::index_sequence_for<Fs...>, Fs...> fields;
};

namespace detail {
template <class T, class... Fs, std::size_t... I>
constexpr Record<T, Fs...> make_record(std::string_view name, std::index_sequence<I...>, Fs... fields) {
  return {name, {FieldSlot<I, Fs>{fields}...}};
}
}  // namespace detail

template <class T, class M>
constexpr Field<T, M> field(std::string_view name, M T::*member, unsigned options = required) {
  return {name, member, options};
}

// A field whose key may also be given as `alias` when read.
template <class T, class M>
constexpr Field<T, M> field_alias(std::string_view name, std::string_view alias, M T::*member,
                                  unsigned options = required) {
  return {name, member, options, alias};
}

// `name` is the record's name in messages ("expected struct Name").
template <class T, class... Ms>
constexpr Record<T, Field<T, Ms>...> record(std::string_view name, Field<T, Ms>... fields) {
  return detail::make_record<T>(name, std::index_sequence_for<Ms...>(), fields...);
}

// Tagged choices: a struct holding one std::variant member, whose
// alternatives are named in order.
//
// Internally tagged: the tag key names the variant and the variant's own
// fields sit beside it. Every alternative is a record (a variant without
// fields declares `record<T>("Name")`).
//
//   struct Scope {
//     std::variant<Game, Pack> value;
//     static constexpr auto json_tagged() {
//       return tw::core::json::tagged<Scope>("Scope", "kind", &Scope::value, "game", "pack");
//     }
//   };
//
// Adjacently tagged: the tag key names the variant and the content key holds
// its payload. An empty alternative has no payload; any other names its one
// payload member as `static constexpr auto json_content = &Box::style;`.
//
//   struct Tok {
//     std::variant<Text, Box, Wait> value;
//     static constexpr auto json_adjacent() {
//       return tw::core::json::adjacent<Tok>("Tok", "t", "v", &Tok::value, "text", "box", "wait");
//     }
//   };
// Externally tagged: an alternative without data is its name as a string
// (or {"Name": null}); one with data is an object whose single key is its
// name and whose value is its one payload member, named as for adjacent
// tagging.
//
//   struct CellHeight {
//     std::variant<Blocked, Rel> value;
//     static constexpr auto json_external() {
//       return tw::core::json::external<CellHeight>("CellHeight", &CellHeight::value, "Blocked", "Rel");
//     }
//   };
template <class T, class V, std::size_t N>
struct External {
  using Type = T;
  using Variant = V;
  std::string_view name;
  V T::*member;
  std::array<std::string_view, N> names;
};

template <class T, class V, std::size_t N>
struct Tagged {
  using Type = T;
  using Variant = V;
  std::string_view name;
  std::string_view tag;
  V T::*member;
  std::array<std::string_view, N> names;
};

template <class T, class V, std::size_t N>
struct Adjacent {
  using Type = T;
  using Variant = V;
  std::string_view name;
  std::string_view tag;
  std::string_view content;
  V T::*member;
  std::array<std::string_view, N> names;
  // The array form always has two elements, null for a unit alternative
  // (set by pair_array).
  bool pair_only = false;
};

template <class T, class V, class... Names>
constexpr Tagged<T, V, sizeof...(Names)> tagged(std::string_view name, std::string_view tag, V T::*member,
                                                Names... names) {
  static_assert(sizeof...(Names) == std::variant_size_v<V>, "name every alternative, in order");
  return {name, tag, member, {std::string_view(names)...}};
}

template <class T, class V, class... Names>
constexpr Adjacent<T, V, sizeof...(Names)> adjacent(std::string_view name, std::string_view tag,
                                                    std::string_view content, V T::*member, Names... names) {
  static_assert(sizeof...(Names) == std::variant_size_v<V>, "name every alternative, in order");
  return {name, tag, content, member, {std::string_view(names)...}};
}

// The same declaration whose array form must hold exactly the tag and the
// content: ["off", null], never ["off"].
template <class T, class V, std::size_t N>
constexpr Adjacent<T, V, N> pair_array(Adjacent<T, V, N> decl) {
  decl.pair_only = true;
  return decl;
}

template <class T, class V, class... Names>
constexpr External<T, V, sizeof...(Names)> external(std::string_view name, V T::*member, Names... names) {
  static_assert(sizeof...(Names) == std::variant_size_v<V>, "name every alternative, in order");
  return {name, member, {std::string_view(names)...}};
}

template <class E>
struct EnumName {
  E value;
  std::string_view name;
};

}  // namespace tw::core::json
