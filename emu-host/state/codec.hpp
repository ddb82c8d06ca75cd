#pragma once
// Writes and reads machine records in the compact binary serialisation by
// walking the field lists of `emulator-core/state/saved_fields.hpp`. The C++
// type of a field picks its wire form, as in `protocol/serialize.hpp`:
//
//   bool                       bool byte
//   std::uint8_t, std::int8_t  one raw byte
//   std::uint16/32/64_t        varint
//   std::int16/32_t            zig-zag varint
//   an enumeration             varint variant index (`saved_variant_count`)
//   std::array<std::uint8_t,N> N raw bytes
//   std::array<T, N>           N elements, no count
//   vector/deque of bytes      byte string
//   vector/deque of T          count, then the elements
//   std::optional<T>           presence byte, then T
//   std::variant<Ts...>        variant index, then the alternative's fields
//   a record                   its saved fields in place
//
// plus the core's adaptors and its containers with interfaces of their own.
// The GPU's wireframe journal is written in ascending key order, so one
// machine state always gives one payload.
//
// Reading keeps the first error in the `Reader`; a read record is complete
// only when the reader is still `ok()` afterwards.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <cstdint>
#include <deque>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "emulator-core/state/saved_fields.hpp"
#include "protocol/wire.hpp"

namespace tw::state {

namespace detail {

template <class T>
struct is_std_array : std::false_type {};
template <class T, std::size_t N>
struct is_std_array<std::array<T, N>> : std::true_type {};

template <class T>
struct is_sequence : std::false_type {};
template <class T, class A>
struct is_sequence<std::vector<T, A>> : std::true_type {};
template <class T, class A>
struct is_sequence<std::deque<T, A>> : std::true_type {};

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
struct is_variant : std::false_type {};
template <class... Ts>
struct is_variant<std::variant<Ts...>> : std::true_type {};

template <class T>
struct is_as_bool : std::false_type {};
template <class T>
struct is_as_bool<corvane::saved::AsBool<T>> : std::true_type {};

template <class T>
struct is_as : std::false_type {};
template <class W, class T>
struct is_as<corvane::saved::As<W, T>> : std::true_type {
  using wire = W;
};

template <class T>
struct is_as_enum : std::false_type {};
template <std::uint32_t N, class T>
struct is_as_enum<corvane::saved::AsEnum<N, T>> : std::true_type {
  static constexpr std::uint32_t count = N;
};

template <class T>
struct is_byte_block : std::false_type {};
template <class T>
struct is_byte_block<corvane::saved::ByteBlock<T>> : std::true_type {};

template <class T>
struct is_word_array : std::false_type {};
template <class T>
struct is_word_array<corvane::saved::WordArray<T>> : std::true_type {};

template <class T>
struct is_halfword_bytes : std::false_type {};
template <class T>
struct is_halfword_bytes<corvane::saved::HalfwordBytes<T>> : std::true_type {};

using Journal = std::unordered_map<std::uint32_t, corvane::TracedPixel>;

template <class T>
concept SavedRecord = requires(T& t) { visit_saved_fields(t, [](auto&&...) {}); };

template <class T>
concept SavedEnum = std::is_enum_v<T> && requires(T t) {
  { saved_variant_count(t) } -> std::convertible_to<std::uint32_t>;
};

template <class T>
concept Checked = requires(const T& t) {
  { saved_valid(t) } -> std::convertible_to<bool>;
};

template <class T>
inline constexpr bool always_false = false;

// Appends `count` 16-bit words as varints: the memory arrays are most of a
// payload. Each word is written as three bytes whatever its length and the
// pointer moves on by its length, so the loop has no branch on the data; the
// words go through a small chunk that is appended whole, so the payload is
// neither zero-filled ahead nor grown more than once per chunk.
template <class Word>
void put_words(protocol::Writer& w, std::size_t count, Word word) {
  protocol::Bytes& out = w.buffer();
  constexpr std::size_t kChunkWords = 4096;
  std::uint8_t chunk[3 * kChunkWords + 2];
  for (std::size_t first = 0; first < count; first += kChunkWords) {
    const std::size_t n = std::min(kChunkWords, count - first);
    std::uint8_t* p = chunk;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t v = word(first + i);
      const std::uint32_t two = v >= 0x80 ? 1u : 0u;
      const std::uint32_t three = v >= 0x4000 ? 1u : 0u;
      p[0] = static_cast<std::uint8_t>((v & 0x7F) | (two << 7));
      p[1] = static_cast<std::uint8_t>(((v >> 7) & 0x7F) | (three << 7));
      p[2] = static_cast<std::uint8_t>(v >> 14);
      p += 1 + two + three;
    }
    out.insert(out.end(), chunk, p);
  }
}

// One varint of at most three bytes from the low bytes of `bytes` (its own
// bytes only: the rest cleared), or a value above 0xFFFF when it is too large.
inline std::uint32_t varint16_from_bytes(std::uint64_t bytes) {
  return static_cast<std::uint32_t>((bytes & 0x7F) | ((bytes >> 1) & 0x3F80) | ((bytes >> 2) & 0x1FC000));
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four 16-bit varints of one to three bytes from the ends of the bytes they
// span: `length[ends]` is how many bytes the four take and `shape[ends]`
// which of the 81 length patterns they have (81: a word longer than three
// bytes among them); `spread[shape]` moves each word's bytes into its own
// 32-bit lane.
struct CodecVarintQuads {
  std::array<std::uint8_t, 4096> length{};
  std::array<std::uint8_t, 4096> shape{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, 82> spread{};
};

inline const CodecVarintQuads& codec_varint_quads() {
  static const CodecVarintQuads quads = [] {
    CodecVarintQuads q;
    for (auto& lanes : q.spread) lanes.fill(0x80);
    for (unsigned ends = 0; ends < 4096; ++ends) {
      unsigned at = 0, shape = 0;
      bool good = true;
      for (int k = 0; k < 4 && good; ++k) {
        unsigned stop = at;
        while (stop < 12 && !(ends >> stop & 1)) ++stop;
        good = stop < 12 && stop - at < 3;
        shape = shape * 3 + (stop - at);
        at = stop + 1;
      }
      q.shape[ends] = static_cast<std::uint8_t>(good ? shape : 81);
      q.length[ends] = static_cast<std::uint8_t>(good ? at : 0);
    }
    for (unsigned shape = 0; shape < 81; ++shape) {
      unsigned at = 0;
      for (int k = 0; k < 4; ++k) {
        const unsigned bytes = shape / (k == 0 ? 27 : k == 1 ? 9 : k == 2 ? 3 : 1) % 3 + 1;
        for (unsigned b = 0; b < bytes; ++b) q.spread[shape][4 * k + b] = static_cast<std::uint8_t>(at + b);
        at += bytes;
      }
    }
    return q;
  }();
  return quads;
}

// Decodes well-formed words twenty at a time from a 64-byte window (twenty
// words of at most three bytes always fit): the window's varint ends come
// from its bytes' top bits once, each four words' length from a table, and
// the words are formed four at a time in vector lanes. A group is stored
// only when all twenty are well-formed, copied to `out` (the words as
// little-endian halfwords, as the memory arrays hold them on this processor);
// the first that is not is left, with `p`, to the caller's loops. Returns how
// many words were stored.
[[gnu::target("ssse3")]] inline std::size_t codec_get_word_groups(const std::uint8_t*& p, const std::uint8_t* end,
                                                                  std::size_t count, std::uint8_t* out) {
  const CodecVarintQuads& q = codec_varint_quads();
  const __m128i low = _mm_set1_epi32(0x7F), middle = _mm_set1_epi32(0x3F80), high = _mm_set1_epi32(0x1FC000);
  const __m128i too_large = _mm_set1_epi32(0xFC0000);
  const __m128i halves = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  std::size_t i = 0;
  while (i + 20 <= count && end - p >= 64) {
    const auto window = [p](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)); };
    const std::uint64_t ends =
        ~(static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(window(0)))) |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(window(16)))) << 16 |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(window(32)))) << 32 |
          static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(window(48)))) << 48);
    alignas(16) std::uint16_t words[20];
    __m128i large = _mm_setzero_si128();
    bool bad = false;
    int at = 0;
    for (int k = 0; k < 5; ++k) {
      const unsigned e = static_cast<unsigned>(ends >> at) & 0xFFF;
      const unsigned shape = q.shape[e];
      bad |= shape == 81;
      const __m128i x =
          _mm_shuffle_epi8(window(at), _mm_load_si128(reinterpret_cast<const __m128i*>(q.spread[shape].data())));
      large = _mm_or_si128(large, _mm_and_si128(x, too_large));
      const __m128i v = _mm_or_si128(_mm_or_si128(_mm_and_si128(x, low), _mm_and_si128(_mm_srli_epi32(x, 1), middle)),
                                     _mm_and_si128(_mm_srli_epi32(x, 2), high));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(words + 4 * k), _mm_shuffle_epi8(v, halves));
      at += q.length[e];
    }
    if (bad || _mm_movemask_epi8(_mm_cmpeq_epi32(large, _mm_setzero_si128())) != 0xFFFF) break;
    std::memcpy(out + 2 * i, words, sizeof words);
    p += at;
    i += 20;
  }
  return i;
}
#endif

// Reads `count` 16-bit varints, handing each to `store`. Well-formed words
// are decoded in one pass over the input, in groups whose ends are found
// from the bytes' top bits rather than by a branch on each word's length.
// At the first word that is not well-formed (cut, too long, too large) the
// word-by-word loop and then the reader's own u16 take over, so errors are
// the reader's. `out`, when given, is where the words lie as little-endian
// halfwords in this processor's memory, for the widest loop to copy them to.
template <class Store>
void get_words(protocol::Reader& r, std::size_t count, Store store, std::uint8_t* out) {
  const protocol::ByteView rest = r.take(0);
  const std::uint8_t* const begin = rest.data();
  const std::uint8_t* p = begin;
  const std::uint8_t* const end = begin + r.remaining();
  std::size_t i = 0;
#if defined(__x86_64__) && defined(__GNUC__)
  if (out != nullptr && __builtin_cpu_supports("ssse3")) i = codec_get_word_groups(p, end, count, out);
#endif
  // Five words from a 16-byte window (five words of at most three bytes
  // each always fit): the ends of all of them come from the bytes' top bits
  // at once, so no read waits for the word before it.
  for (; i + 5 <= count && end - p >= 16; i += 5) {
    std::uint64_t lo, hi;
    std::memcpy(&lo, p, 8);
    std::memcpy(&hi, p + 8, 8);
    if constexpr (std::endian::native == std::endian::big) {
      lo = std::byteswap(lo);
      hi = std::byteswap(hi);
    }
    // Bit j set where byte j ends a varint; a stop bit past the window.
    const auto end_bits = [](std::uint64_t x) {
      return static_cast<std::uint32_t>((((~x & 0x8080808080808080ull) >> 7) * 0x0102040810204080ull) >> 56);
    };
    const std::uint32_t m0 = end_bits(lo) | end_bits(hi) << 8 | 1u << 16;
    const std::uint32_t m1 = m0 & (m0 - 1), m2 = m1 & (m1 - 1), m3 = m2 & (m2 - 1), m4 = m3 & (m3 - 1);
    const int e0 = std::countr_zero(m0), e1 = std::countr_zero(m1), e2 = std::countr_zero(m2),
              e3 = std::countr_zero(m3), e4 = std::countr_zero(m4);
    if (e0 > 2 || e1 - e0 > 3 || e2 - e1 > 3 || e3 - e2 > 3 || e4 - e3 > 3) break;
    const auto word_at = [p](int first, int bytes) {
      static constexpr std::uint32_t kKeep[4] = {0, 0xFF, 0xFFFF, 0xFFFFFF};
      std::uint32_t w;
      std::memcpy(&w, p + first, 4);
      if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
      return varint16_from_bytes(w & kKeep[bytes]);
    };
    const std::uint32_t v0 = word_at(0, e0 + 1), v1 = word_at(e0 + 1, e1 - e0), v2 = word_at(e1 + 1, e2 - e1),
                        v3 = word_at(e2 + 1, e3 - e2), v4 = word_at(e3 + 1, e4 - e3);
    if ((v0 | v1 | v2 | v3 | v4) > 0xFFFF) break;
    store(i, static_cast<std::uint16_t>(v0));
    store(i + 1, static_cast<std::uint16_t>(v1));
    store(i + 2, static_cast<std::uint16_t>(v2));
    store(i + 3, static_cast<std::uint16_t>(v3));
    store(i + 4, static_cast<std::uint16_t>(v4));
    p += e4 + 1;
  }
  for (; i < count; ++i) {
    if (end - p >= 3) {
      const std::uint32_t b0 = p[0];
      if (b0 < 0x80) {
        store(i, static_cast<std::uint16_t>(b0));
        p += 1;
        continue;
      }
      const std::uint32_t b1 = p[1];
      if (b1 < 0x80) {
        store(i, static_cast<std::uint16_t>((b0 & 0x7F) | (b1 << 7)));
        p += 2;
        continue;
      }
      const std::uint32_t b2 = p[2];
      if (b2 <= 0x03) {
        store(i, static_cast<std::uint16_t>((b0 & 0x7F) | ((b1 & 0x7F) << 7) | (b2 << 14)));
        p += 3;
        continue;
      }
    }
    break;
  }
  r.take(static_cast<std::uint64_t>(p - begin));
  for (; i < count && r.ok(); ++i) {
    const std::uint16_t v = r.u16();
    if (r.ok()) store(i, v);
  }
}

// Byte containers are byte strings on the wire.
template <class T>
inline constexpr bool is_byte_sequence = [] {
  if constexpr (is_sequence<T>::value) {
    return std::is_same_v<typename T::value_type, std::uint8_t>;
  } else {
    return false;
  }
}();

}  // namespace detail

template <class T>
void put(protocol::Writer& w, const T& v);
template <class T>
void get(protocol::Reader& r, T& v);

template <class T>
void put(protocol::Writer& w, const T& v) {
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, bool>) {
    w.boolean(v);
  } else if constexpr (std::is_same_v<U, std::uint8_t>) {
    w.byte(v);
  } else if constexpr (std::is_same_v<U, std::int8_t>) {
    w.byte(static_cast<std::uint8_t>(v));
  } else if constexpr (std::is_same_v<U, std::uint16_t> || std::is_same_v<U, std::uint32_t> ||
                       std::is_same_v<U, std::uint64_t>) {
    w.varint(v);
  } else if constexpr (std::is_same_v<U, std::int16_t>) {
    w.i16(v);
  } else if constexpr (std::is_same_v<U, std::int32_t>) {
    w.i32(v);
  } else if constexpr (detail::SavedEnum<U>) {
    w.variant_index(static_cast<std::uint32_t>(v));
  } else if constexpr (detail::is_as_bool<U>::value) {
    w.boolean(v.value != 0);
  } else if constexpr (detail::is_as<U>::value) {
    put(w, static_cast<typename detail::is_as<U>::wire>(v.value));
  } else if constexpr (detail::is_as_enum<U>::value) {
    w.variant_index(static_cast<std::uint32_t>(v.value));
  } else if constexpr (detail::is_byte_block<U>::value) {
    w.byte_string(protocol::ByteView(v.data, v.size));
  } else if constexpr (detail::is_word_array<U>::value) {
    detail::put_words(w, v.size, [&v](std::size_t i) { return std::uint32_t{v.data[i]}; });
  } else if constexpr (detail::is_halfword_bytes<U>::value) {
    detail::put_words(w, v.halfwords,
                      [&v](std::size_t i) { return static_cast<std::uint32_t>(v.data[2 * i] | (v.data[2 * i + 1] << 8)); });
  } else if constexpr (detail::is_std_array<U>::value) {
    if constexpr (std::is_same_v<typename U::value_type, std::uint8_t>) {
      w.raw(v);
    } else {
      for (const auto& e : v) put(w, e);
    }
  } else if constexpr (detail::is_byte_sequence<U>) {
    w.u64(v.size());
    if constexpr (detail::is_vector<U>::value) {
      w.raw(v);
    } else {
      for (const std::uint8_t b : v) w.byte(b);
    }
  } else if constexpr (detail::is_sequence<U>::value) {
    w.u64(v.size());
    for (const auto& e : v) put(w, e);
  } else if constexpr (detail::is_optional<U>::value) {
    w.presence(v.has_value());
    if (v) put(w, *v);
  } else if constexpr (detail::is_variant<U>::value) {
    w.variant_index(static_cast<std::uint32_t>(v.index()));
    std::visit([&w](const auto& alt) { put(w, alt); }, v);
  } else if constexpr (std::is_same_v<U, detail::Journal>) {
    std::vector<std::uint32_t> keys;
    keys.reserve(v.size());
    for (const auto& [key, pixel] : v) keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    w.u64(keys.size());
    for (const std::uint32_t key : keys) {
      w.varint(key);
      put(w, v.at(key));
    }
  } else if constexpr (std::is_same_v<U, corvane::FifoRing>) {
    w.u64(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) put(w, v[i]);
  } else if constexpr (std::is_same_v<U, corvane::MdecQueue>) {
    const auto pending = v.pending();
    w.u64(pending.size());
    for (const std::uint16_t h : pending) w.varint(h);
  } else if constexpr (std::is_same_v<U, corvane::SpuFifo>) {
    const std::size_t count = std::min<std::size_t>(v.count, v.data.size());
    w.u64(count);
    for (std::size_t i = 0; i < count; ++i) w.varint(v.data[i]);
  } else if constexpr (std::is_same_v<U, corvane::SampleRing>) {
    w.u64(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) put(w, v.at(i));
  } else if constexpr (detail::SavedRecord<const U>) {
    visit_saved_fields(v, [&w](const auto&... fields) { (put(w, fields), ...); });
  } else {
    static_assert(detail::always_false<U>, "no saved form for this type");
  }
}

template <class T>
void get(protocol::Reader& r, T& v) {
  using U = std::remove_cv_t<T>;
  if (!r.ok()) return;
  if constexpr (std::is_same_v<U, bool>) {
    v = r.boolean();
  } else if constexpr (std::is_same_v<U, std::uint8_t>) {
    v = r.byte();
  } else if constexpr (std::is_same_v<U, std::int8_t>) {
    v = static_cast<std::int8_t>(r.byte());
  } else if constexpr (std::is_same_v<U, std::uint16_t>) {
    v = r.u16();
  } else if constexpr (std::is_same_v<U, std::uint32_t>) {
    v = r.u32();
  } else if constexpr (std::is_same_v<U, std::uint64_t>) {
    v = r.u64();
  } else if constexpr (std::is_same_v<U, std::int16_t>) {
    v = r.i16();
  } else if constexpr (std::is_same_v<U, std::int32_t>) {
    v = r.i32();
  } else if constexpr (detail::SavedEnum<U>) {
    const std::uint32_t index = r.variant_index(saved_variant_count(U{}));
    if (r.ok()) v = static_cast<U>(index);
  } else if constexpr (detail::is_as_bool<U>::value) {
    v.value = static_cast<std::remove_reference_t<decltype(v.value)>>(r.boolean() ? 1 : 0);
  } else if constexpr (detail::is_as<U>::value) {
    typename detail::is_as<U>::wire wire{};
    get(r, wire);
    v.value = static_cast<std::remove_reference_t<decltype(v.value)>>(wire);
  } else if constexpr (detail::is_as_enum<U>::value) {
    const std::uint32_t index = r.variant_index(detail::is_as_enum<U>::count);
    v.value = static_cast<std::remove_reference_t<decltype(v.value)>>(index);
  } else if constexpr (detail::is_byte_block<U>::value) {
    protocol::read_fixed_bytes(r, std::span<std::uint8_t>(v.data, v.size));
  } else if constexpr (detail::is_word_array<U>::value) {
    std::uint8_t* out = nullptr;
    if constexpr (sizeof(*v.data) == 2 && std::endian::native == std::endian::little) {
      out = reinterpret_cast<std::uint8_t*>(v.data);
    }
    detail::get_words(r, v.size, [&v](std::size_t i, std::uint16_t h) { v.data[i] = h; }, out);
  } else if constexpr (detail::is_halfword_bytes<U>::value) {
    detail::get_words(r, v.halfwords, [&v](std::size_t i, std::uint16_t h) {
      v.data[2 * i] = static_cast<std::uint8_t>(h);
      v.data[2 * i + 1] = static_cast<std::uint8_t>(h >> 8);
    }, reinterpret_cast<std::uint8_t*>(v.data));
  } else if constexpr (detail::is_std_array<U>::value) {
    if constexpr (std::is_same_v<typename U::value_type, std::uint8_t>) {
      const protocol::ByteView b = r.take(v.size());
      if (r.ok()) std::copy(b.begin(), b.end(), v.begin());
    } else {
      for (auto& e : v) {
        if (!r.ok()) break;
        get(r, e);
      }
    }
  } else if constexpr (detail::is_byte_sequence<U>) {
    const protocol::ByteView b = r.byte_string_view();
    v.assign(b.begin(), b.end());
  } else if constexpr (detail::is_sequence<U>::value) {
    using E = typename U::value_type;
    v.clear();
    const std::uint64_t count = r.u64();
    if (!r.ok()) return;
    if constexpr (detail::is_vector<U>::value) {
      v.reserve(protocol::sequence_reserve(count, r.remaining(), sizeof(E)));
    }
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) get(r, v.emplace_back());
  } else if constexpr (detail::is_optional<U>::value) {
    const bool present = r.presence();
    if (present && r.ok()) {
      get(r, v.emplace());
    } else {
      v.reset();
    }
  } else if constexpr (detail::is_variant<U>::value) {
    const std::uint32_t index = r.variant_index(static_cast<std::uint32_t>(std::variant_size_v<U>));
    if (!r.ok()) return;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      using Fn = void (*)(protocol::Reader&, U&);
      static constexpr Fn table[] = {+[](protocol::Reader& rr, U& vv) { get(rr, vv.template emplace<I>()); }...};
      table[index](r, v);
    }(std::make_index_sequence<std::variant_size_v<U>>{});
  } else if constexpr (std::is_same_v<U, detail::Journal>) {
    v.clear();
    const std::uint64_t count = r.u64();
    if (!r.ok()) return;
    // A key and its two words take at least three bytes.
    v.reserve(protocol::sequence_reserve(count, r.remaining() / 3, sizeof(typename U::value_type)));
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
      const std::uint32_t key = r.u32();
      corvane::TracedPixel pixel;
      get(r, pixel);
      if (r.ok()) v.insert_or_assign(key, pixel);
    }
  } else if constexpr (std::is_same_v<U, corvane::FifoRing>) {
    v.clear();
    const std::uint64_t count = r.u64();
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
      corvane::FifoEntry e;
      get(r, e);
      if (r.ok()) v.push_back(e);
    }
  } else if constexpr (std::is_same_v<U, corvane::MdecQueue>) {
    v.clear();
    const std::uint64_t count = r.u64();
    if (!r.ok()) return;
    constexpr std::size_t kReserveCap = 512 * 1024;
    v.reserve_more(std::min<std::size_t>(protocol::sequence_reserve(count, r.remaining(), 2), kReserveCap));
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
      const std::uint16_t h = r.u16();
      if (r.ok()) v.push(h);
    }
  } else if constexpr (std::is_same_v<U, corvane::SpuFifo>) {
    v = corvane::SpuFifo{};
    const std::uint64_t count = r.u64();
    if (!r.ok()) return;
    // The FIFO holds at most 32 entries and a running machine never saves
    // more: a longer one cannot be held and is refused.
    if (count > v.data.size()) return r.fail(protocol::DecodeError::Invalid);
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) v.data[i] = r.u16();
    v.count = static_cast<std::uint8_t>(count);
  } else if constexpr (std::is_same_v<U, corvane::SampleRing>) {
    // The ring keeps the newest pairs when the payload holds more than it can.
    v.clear();
    const std::uint64_t count = r.u64();
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
      corvane::SamplePair p;
      get(r, p);
      if (r.ok()) v.push(p);
    }
  } else if constexpr (detail::SavedRecord<U>) {
    visit_saved_fields(v, [&r](auto&&... fields) { (get(r, fields), ...); });
    if constexpr (detail::Checked<U>) {
      if (r.ok() && !saved_valid(std::as_const(v))) r.fail(protocol::DecodeError::Invalid);
    }
  } else {
    static_assert(detail::always_false<U>, "no saved form for this type");
  }
}

// The bytes a record writes, for comparing two records by their saved fields.
template <class T>
protocol::Bytes saved_bytes(const T& record) {
  protocol::Bytes out;
  protocol::Writer w(out);
  put(w, record);
  return out;
}

}  // namespace tw::state
