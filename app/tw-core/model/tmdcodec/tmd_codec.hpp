#pragma once
// The editable TMD codec: parse a model, change it, encode it back. A model
// whose tables keep their sizes is written at its old offsets followed by the
// bytes that followed it; any other is laid out fresh.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::model {

inline constexpr std::uint32_t kTmdMaxRecords = 65536;

struct TmdPrimitive {
  std::uint8_t olen = 0;
  std::uint8_t flag = 0;
  std::uint8_t mode = 0;
  std::vector<std::uint32_t> words;
  friend bool operator==(const TmdPrimitive&, const TmdPrimitive&) = default;
};

using TmdRecord = std::array<std::int16_t, 4>;  // x, y, z, pad

struct TmdObject {
  std::vector<TmdRecord> vertices;
  std::vector<TmdRecord> normals;
  std::vector<TmdPrimitive> primitives;
  std::uint32_t scale = 0;
  friend bool operator==(const TmdObject&, const TmdObject&) = default;
};

struct TmdOffsets {
  std::uint32_t vertices = 0, normals = 0, primitives = 0;  // as read
  friend bool operator==(const TmdOffsets&, const TmdOffsets&) = default;
};

struct TmdSizes {
  std::size_t vertices = 0, normals = 0, primitive_bytes = 0;
  friend bool operator==(const TmdSizes&, const TmdSizes&) = default;
};

struct TmdModel {
  std::vector<TmdObject> objects;
  std::optional<std::vector<TmdOffsets>> offsets;  // none for a built model
  std::vector<TmdSizes> sizes;
  std::vector<std::uint32_t> declared_normals;  // the declared count when fewer were held, else 0
  Bytes trailing;
  std::uint32_t flags = 0;
  // Where the tables ended as parsed, empty ones included (at most the
  // data's length; a normal table cut short by the data counts the normals
  // held): a kept layout is written at least this long, so that it parses
  // again to the same model and the same trailing bytes.
  std::uint64_t table_end = 0;
  friend bool operator==(const TmdModel&, const TmdModel&) = default;
};

struct TmdStats {
  std::uint32_t vertices = 0, normals = 0, primitives = 0, bytes = 0, work_bytes = 0;
  friend bool operator==(const TmdStats&, const TmdStats&) = default;
};

enum class TmdFaceKind : std::uint8_t { Lit, Unlit, Undecodable };

using Rgb = std::array<std::uint8_t, 3>;

struct TmdFace {
  TmdFaceKind kind = TmdFaceKind::Undecodable;
  std::array<std::uint16_t, 4> normal_index{};
  std::uint8_t vertex_count = 3;
  std::array<std::uint16_t, 4> vertex_index{};
  std::uint8_t colour_count = 0;
  std::array<Rgb, 4> colours{Rgb{0x80, 0x80, 0x80}, Rgb{0x80, 0x80, 0x80}, Rgb{0x80, 0x80, 0x80},
                             Rgb{0x80, 0x80, 0x80}};
  std::uint16_t tpage = 0;
  std::uint16_t clut = 0;
  bool textured = false;
  std::array<std::array<std::uint8_t, 2>, 4> uv{};
  bool gouraud = false;
  friend bool operator==(const TmdFace&, const TmdFace&) = default;
};

// A packet's encoded size: 4 + 4 per word.
inline std::size_t primitive_bytes(const TmdPrimitive& p) { return 4 + 4 * p.words.size(); }

// The model, or TMD_BAD with the sentence of the first fault met.
EditResult<TmdModel> parse_tmd(ByteSpan bytes);

// The bytes of the model. A kept layout (offsets present, every object's
// table sizes as parsed) writes each table back at its old offset, keeps the
// flags word (bit 0 included, so absolute offsets stay absolute) and appends
// the trailing bytes; a fresh layout places primitive tables first, then each
// object's vertices and normals, with offsets from byte 12 and flags bit 0
// cleared.
Bytes encode_tmd(const TmdModel& model);

// `encode_tmd` without the kept trailing bytes.
Bytes reencode_tmd(const TmdModel& model);

// True when `encode_tmd` keeps the parsed layout.
bool tmd_keeps_layout(const TmdModel& model);

TmdStats tmd_model_stats(const TmdModel& model);

// The weight of one packet in the game's work memory (0 for unknown classes).
std::uint32_t tmd_primitive_weight(std::uint8_t mode, std::uint8_t flag);

// One polygon packet read by its mode and flag bits; undecodable when short.
TmdFace decode_tmd_primitive(const TmdPrimitive& primitive);

}  // namespace tw::core::model
