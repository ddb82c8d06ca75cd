#pragma once
// The program decoder: the bytes of one event-script program to instructions
// with typed operands and block depths; the reader of walk data; the one-line
// preview of a text-pool line; and their JSON forms.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/script/decode_error.hpp"

namespace tw::core::script {

// The kind of a decoded operand, after its layout letter.
enum class DecodedKind : std::uint8_t {
  Text,       // T
  Name,       // N
  Objective,  // O
  Choice,     // C
  Code,       // G
  Walk,       // W
  Flag,       // F
  Item,       // I
  Chunk,      // K
  MapId,      // M
  U16,        // h
  S16,        // s
  U8,         // b
  I32,        // i
  U32,        // w
};
constexpr auto json_enum_names(DecodedKind) {
  using K = DecodedKind;
  return std::to_array<json::EnumName<K>>({{K::Text, "text"},
                                           {K::Name, "name"},
                                           {K::Objective, "objective"},
                                           {K::Choice, "choice"},
                                           {K::Code, "code"},
                                           {K::Walk, "walk"},
                                           {K::Flag, "flag"},
                                           {K::Item, "item"},
                                           {K::Chunk, "chunk"},
                                           {K::MapId, "mapId"},
                                           {K::U16, "u16"},
                                           {K::S16, "s16"},
                                           {K::U8, "u8"},
                                           {K::I32, "i32"},
                                           {K::U32, "u32"}});
}
DecodedKind decoded_kind_of_letter(char letter);
// A text line operand (text, name, objective, choice).
inline bool is_text_kind(DecodedKind k) { return k <= DecodedKind::Choice; }

struct Operand {
  DecodedKind kind = DecodedKind::U16;
  std::int64_t value = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Operand>("Operand", field("kind", &Operand::kind), field("value", &Operand::value));
  }
  friend bool operator==(const Operand&, const Operand&) = default;
};

struct Instruction {
  std::uint32_t at = 0;
  std::uint8_t op = 0;
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::vector<Operand> operands;
  std::uint32_t depth = 0;

  std::uint32_t end() const { return at + static_cast<std::uint32_t>(bytes.size()); }

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Instruction>("Instruction", field("at", &Instruction::at), field("op", &Instruction::op),
                               field("name", &Instruction::name), field("bytes", &Instruction::bytes),
                               field("operands", &Instruction::operands), field("depth", &Instruction::depth));
  }
  friend bool operator==(const Instruction&, const Instruction&) = default;
};

// The most instructions a program may hold before its final `end`.
inline constexpr std::size_t kMaxProgramInstructions = 4096;

// Decodes from `entry` to the first `end` at block depth 0. Offsets count from
// the start of `bytes`. Never throws; every input ends in a list or an error.
std::expected<std::vector<Instruction>, DecodeError> decode_program(ByteSpan bytes, std::uint32_t entry);
// The bytes the instructions take together.
std::uint32_t instructions_bytes(const std::vector<Instruction>& instrs);

// Where the same decoding ends, without building the instructions: the last
// instruction's offset and end, and the instruction count.
struct ProgramExtent {
  std::uint32_t last_at = 0;
  std::uint32_t end = 0;
  std::size_t count = 0;
};
std::expected<ProgramExtent, DecodeError> decode_program_extent(ByteSpan bytes, std::uint32_t entry);

struct WalkData {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;
  std::vector<std::uint16_t> words;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WalkData>("WalkData", field("x", &WalkData::x), field("h", &WalkData::h), field("z", &WalkData::z),
                            field("dir", &WalkData::dir), field("words", &WalkData::words));
  }
  friend bool operator==(const WalkData&, const WalkData&) = default;
};

// The most walk words read before giving up on the ending 0.
inline constexpr std::size_t kMaxWalkWords = 64;

// The walk data at `at`: the 10-byte header and the words up to their ending
// 0; nothing when the bytes end first or 64 words pass without a 0.
std::optional<WalkData> parse_walk_data(ByteSpan bytes, std::uint32_t at);

// Offsets of text lines the project moved: retail offset to current offset.
using MovedLines = std::map<std::uint32_t, std::uint32_t>;

// The one-line plain preview of the line at a text operand's offset (after
// the moved-lines map), line breaks shown as " / "; nothing at or past the end.
std::optional<std::string> pool_line_preview(const MovedLines& moved, ByteSpan bytes, std::uint32_t offset);

// One decoded program of a pack listing.
struct ProgramRow {
  std::uint32_t entry = 0;
  std::vector<Instruction> instrs;   // empty when it did not decode
  std::optional<std::string> error;  // the decode error's text form

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ProgramRow>("ProgramRow", field("entry", &ProgramRow::entry), field("instrs", &ProgramRow::instrs),
                              field("error", &ProgramRow::error));
  }
  friend bool operator==(const ProgramRow&, const ProgramRow&) = default;
};
ProgramRow program_row(ByteSpan bytes, std::uint32_t entry);

// One walk data block of a pack listing.
struct WalkRow {
  std::uint16_t at = 0;
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  std::uint16_t dir = 0;
  std::vector<std::uint16_t> words;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<WalkRow>("WalkRow", field("at", &WalkRow::at), field("x", &WalkRow::x), field("h", &WalkRow::h),
                           field("z", &WalkRow::z), field("dir", &WalkRow::dir), field("words", &WalkRow::words));
  }
  friend bool operator==(const WalkRow&, const WalkRow&) = default;
};
WalkRow walk_row(std::uint16_t at, const WalkData& walk);

}  // namespace tw::core::script
