#pragma once
// Records in the compact binary serialisation, driven by one field list.
//
// A record names its fields once, in wire order:
//
//   struct SectorPatch {
//     std::uint32_t lba = 0;
//     Bytes data;
//     TW_WIRE_FIELDS(lba, data)
//     friend bool operator==(const SectorPatch&, const SectorPatch&) = default;
//   };
//
// and `encode` / `decode` write and read it field by field. The C++ type of a
// field picks its wire form:
//
//   std::uint8_t                 one raw byte
//   bool                         bool byte (0 or 1)
//   std::uint16_t/32_t/64_t      varint
//   std::int16_t/32_t            zig-zag varint
//   float, double                4 or 8 bytes little-endian
//   std::string                  text: length, then UTF-8 bytes
//   Bytes (vector of uint8_t)    byte string: length, then the bytes
//   std::vector<T>               sequence: count, then the elements
//   std::array<T, N>             N elements, no count
//   std::optional<T>             presence byte, then T when present
//   std::variant<Ts...>          enumeration: varint variant index, then the fields
//   std::expected<T, std::string> two-variant enumeration: 0 then T, 1 then a text
//   an enum with wire_variant_count(E) found by lookup: fieldless enumeration
//   FixedBytes<N>                byte string that must hold exactly N bytes
//   an empty struct              nothing (a variant without fields)
//   a struct with TW_WIRE_FIELDS its fields in place
//
// A record may also define `bool wire_valid() const`; a decoded record that
// fails it is the generic deserialisation failure, so a record can refuse
// values (an index, a shift count) that would be unsafe to act on.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/wire.hpp"

#define TW_WIRE_FIELDS(...)                                     \
  auto wire_fields() { return std::tie(__VA_ARGS__); }          \
  auto wire_fields() const { return std::tie(__VA_ARGS__); }

namespace tw::protocol {

// A memory block of exactly N bytes, on the heap, written as a byte string.
// A reader takes it only when the stored length is exactly N.
template <std::size_t N>
class FixedBytes {
 public:
  FixedBytes() : bytes_(N) {}
  static constexpr std::size_t size() { return N; }
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::span<std::uint8_t, N> span() { return std::span<std::uint8_t, N>(bytes_.data(), N); }
  std::span<const std::uint8_t, N> span() const { return std::span<const std::uint8_t, N>(bytes_.data(), N); }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  friend bool operator==(const FixedBytes&, const FixedBytes&) = default;

 private:
  Bytes bytes_;
};

// A block kept elsewhere, written as a byte string of its whole size.
inline void write_fixed_bytes(Writer& w, ByteView block) { w.byte_string(block); }

namespace detail {

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_variant : std::false_type {};
template <class... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};

template <class T>
struct is_text_expected : std::false_type {};
template <class T>
struct is_text_expected<std::expected<T, std::string>> : std::true_type {};

template <class T>
struct is_fixed_bytes : std::false_type {};
template <std::size_t N>
struct is_fixed_bytes<FixedBytes<N>> : std::true_type {};

template <class T>
concept Record = requires(T& t) { t.wire_fields(); };

template <class T>
concept WireEnum = std::is_enum_v<T> && requires(T t) {
  { wire_variant_count(t) } -> std::convertible_to<std::uint32_t>;
};

template <class T>
concept Validated = requires(const T& t) {
  { t.wire_valid() } -> std::convertible_to<bool>;
};

template <class T>
inline constexpr bool always_false = false;

}  // namespace detail

// The fewest bytes a value of T takes on the wire. Sequences insist on at
// least one per element, so a hostile count can never spin without input.
template <class T>
constexpr std::size_t min_wire_size() {
  if constexpr (std::is_same_v<T, float>) {
    return 4;
  } else if constexpr (std::is_same_v<T, double>) {
    return 8;
  } else if constexpr (detail::is_std_array<T>::value) {
    return std::tuple_size_v<T> * min_wire_size<typename T::value_type>();
  } else if constexpr (detail::Record<T>) {
    using Fields = decltype(std::declval<T&>().wire_fields());
    return []<class... Fs>(std::tuple<Fs...>*) {
      return (std::size_t{0} + ... + min_wire_size<std::remove_cvref_t<Fs>>());
    }(static_cast<Fields*>(nullptr));
  } else if constexpr (std::is_empty_v<T>) {
    return 0;
  } else {
    return 1;
  }
}

template <class T>
void encode(Writer& w, const T& v);
template <class T>
void decode(Reader& r, T& v);

template <class T>
void encode(Writer& w, const T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    w.byte(v);
  } else if constexpr (std::is_same_v<T, std::uint16_t> || std::is_same_v<T, std::uint32_t> ||
                       std::is_same_v<T, std::uint64_t>) {
    w.varint(v);
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    w.i16(v);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    w.i32(v);
  } else if constexpr (std::is_same_v<T, float>) {
    w.f32(v);
  } else if constexpr (std::is_same_v<T, double>) {
    w.f64(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.text(v);
  } else if constexpr (detail::is_fixed_bytes<T>::value) {
    w.byte_string(ByteView(v.data(), v.size()));
  } else if constexpr (detail::is_vector<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, std::uint8_t>) {
      w.byte_string(v);
    } else {
      w.u64(v.size());
      for (const auto& e : v) encode(w, e);
    }
  } else if constexpr (detail::is_std_array<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, std::uint8_t>) {
      w.raw(v);
    } else {
      for (const auto& e : v) encode(w, e);
    }
  } else if constexpr (detail::is_optional<T>::value) {
    w.presence(v.has_value());
    if (v) encode(w, *v);
  } else if constexpr (detail::is_variant<T>::value) {
    w.variant_index(static_cast<std::uint32_t>(v.index()));
    std::visit([&w](const auto& alt) { encode(w, alt); }, v);
  } else if constexpr (detail::is_text_expected<T>::value) {
    w.variant_index(v.has_value() ? 0 : 1);
    if (v) {
      encode(w, *v);
    } else {
      w.text(v.error());
    }
  } else if constexpr (detail::WireEnum<T>) {
    w.variant_index(static_cast<std::uint32_t>(v));
  } else if constexpr (detail::Record<T>) {
    std::apply([&w](const auto&... f) { (encode(w, f), ...); }, v.wire_fields());
  } else if constexpr (std::is_empty_v<T>) {
    // A variant without fields: nothing follows its index.
  } else {
    static_assert(detail::always_false<T>, "no wire form for this type");
  }
}

template <class T>
void decode(Reader& r, T& v) {
  if constexpr (std::is_same_v<T, bool>) {
    v = r.boolean();
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    v = r.byte();
  } else if constexpr (std::is_same_v<T, std::uint16_t>) {
    v = r.u16();
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    v = r.u32();
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    v = r.u64();
  } else if constexpr (std::is_same_v<T, std::int16_t>) {
    v = r.i16();
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    v = r.i32();
  } else if constexpr (std::is_same_v<T, float>) {
    v = r.f32();
  } else if constexpr (std::is_same_v<T, double>) {
    v = r.f64();
  } else if constexpr (std::is_same_v<T, std::string>) {
    v = r.text();
  } else if constexpr (detail::is_fixed_bytes<T>::value) {
    read_fixed_bytes(r, v.span());
  } else if constexpr (detail::is_vector<T>::value) {
    using E = typename T::value_type;
    if constexpr (std::is_same_v<E, std::uint8_t>) {
      const ByteView b = r.byte_string_view();
      v.assign(b.begin(), b.end());
    } else {
      static_assert(min_wire_size<E>() > 0, "sequence elements must take input bytes");
      v.clear();
      const std::uint64_t count = r.u64();
      if (!r.ok()) return;
      v.reserve(sequence_reserve(count, r.remaining(), sizeof(E)));
      for (std::uint64_t i = 0; i < count && r.ok(); ++i) decode(r, v.emplace_back());
    }
  } else if constexpr (detail::is_std_array<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, std::uint8_t>) {
      const ByteView b = r.take(v.size());
      if (r.ok()) std::copy(b.begin(), b.end(), v.begin());
    } else {
      for (auto& e : v) {
        if (!r.ok()) break;
        decode(r, e);
      }
    }
  } else if constexpr (detail::is_optional<T>::value) {
    const bool present = r.presence();
    if (present && r.ok()) {
      decode(r, v.emplace());
    } else {
      v.reset();
    }
  } else if constexpr (detail::is_variant<T>::value) {
    const std::uint32_t index = r.variant_index(static_cast<std::uint32_t>(std::variant_size_v<T>));
    if (!r.ok()) return;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      using Fn = void (*)(Reader&, T&);
      static constexpr Fn table[] = {+[](Reader& rr, T& vv) { decode(rr, vv.template emplace<I>()); }...};
      table[index](r, v);
    }(std::make_index_sequence<std::variant_size_v<T>>{});
  } else if constexpr (detail::is_text_expected<T>::value) {
    const std::uint32_t index = r.variant_index(2);
    if (!r.ok()) return;
    if (index == 0) {
      v.emplace();
      decode(r, *v);
    } else {
      v = std::unexpected(r.text());
    }
  } else if constexpr (detail::WireEnum<T>) {
    const std::uint32_t index = r.variant_index(static_cast<std::uint32_t>(wire_variant_count(T{})));
    if (r.ok()) v = static_cast<T>(index);
  } else if constexpr (detail::Record<T>) {
    std::apply([&r](auto&... f) { (decode(r, f), ...); }, v.wire_fields());
    if constexpr (detail::Validated<T>) {
      if (r.ok() && !v.wire_valid()) r.fail(DecodeError::Invalid);
    }
  } else if constexpr (std::is_empty_v<T>) {
  } else {
    static_assert(detail::always_false<T>, "no wire form for this type");
  }
}

// The whole encoding of a value in a fresh buffer.
template <class T>
Bytes encode_to_bytes(const T& value) {
  Bytes out;
  Writer w(out);
  encode(w, value);
  return out;
}

// Reads one value from the start of `in`; bytes after it are ignored.
template <class T>
std::expected<void, DecodeError> decode_into(ByteView in, T& out) {
  Reader r(in);
  decode(r, out);
  if (auto e = r.error()) return std::unexpected(*e);
  return {};
}

template <class T>
std::expected<T, DecodeError> decode_from(ByteView in) {
  T value{};
  if (auto ok = decode_into(in, value); !ok) return std::unexpected(ok.error());
  return value;
}

}  // namespace tw::protocol
