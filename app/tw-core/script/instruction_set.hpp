#pragma once
// The event-script instruction set: 75 opcodes 0x00..0x4A with fixed lengths
// and operand layouts. One source list below gives both tables the rest of
// the code reads:
//   - the byte-level table (name, layout letters, opcode, length), read by the
//     decoder and the preview machine;
//   - the language table (mnemonic, named and typed operands, opcode), read
//     by the parser, printer, checker and assembler.
//
// Layout letters: T N O C (text lines), G (code), W (walk data), F (flag),
// I (item), K (chunk), M (battle), h (u16), s (s16), b (u8), i (i32), w (u32).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "tw-core/script/ops.hpp"

namespace tw::core::script {

inline constexpr std::size_t kOpcodeCount = 75;
inline constexpr std::uint8_t kLastOpcode = 0x4A;
inline constexpr std::size_t kMaxOperands = 5;

// The language's 13 operand kinds.
enum class OperandKind : std::uint8_t {
  Text,
  Code,
  Walk,
  Flag,
  Item,
  Chunk,
  MapId,
  U16,
  U16Hex,
  S16,
  U8,
  I32,
  U32Hex,
};

std::string_view operand_kind_name(OperandKind kind);
// Bytes an operand of the kind takes.
constexpr std::uint8_t operand_kind_width(OperandKind kind) {
  switch (kind) {
    case OperandKind::U8:
      return 1;
    case OperandKind::I32:
    case OperandKind::U32Hex:
      return 4;
    default:
      return 2;
  }
}
// The value range of a numeric kind (text, code and walk: 0..0xFFFF).
struct KindRange {
  std::int64_t min = 0;
  std::int64_t max = 0;
};
constexpr KindRange operand_kind_range(OperandKind kind) {
  switch (kind) {
    case OperandKind::S16:
      return {-32768, 32767};
    case OperandKind::U8:
      return {0, 255};
    case OperandKind::I32:
      return {-2147483648LL, 2147483647LL};
    case OperandKind::U32Hex:
      return {0, 4294967295LL};
    default:
      return {0, 65535};
  }
}

// Width of a layout letter; 0 for a letter that is none.
constexpr std::uint8_t layout_letter_width(char letter) {
  switch (letter) {
    case 'T':
    case 'N':
    case 'O':
    case 'C':
    case 'G':
    case 'W':
    case 'F':
    case 'I':
    case 'K':
    case 'M':
    case 'h':
    case 's':
      return 2;
    case 'b':
      return 1;
    case 'i':
    case 'w':
      return 4;
    default:
      return 0;
  }
}

struct ByteRow {
  std::string_view name;    // "END" .. "EXT"
  std::string_view layout;  // one letter per operand
  std::uint8_t opcode = 0;
  std::uint8_t length = 0;  // whole instruction, opcode byte included
};

struct LanguageOperand {
  std::string_view name;
  OperandKind kind = OperandKind::U16;
};

struct LanguageRow {
  std::string_view mnemonic;
  std::array<LanguageOperand, kMaxOperands> operands{};
  std::uint8_t count = 0;
  std::uint8_t opcode = 0;
};

namespace detail {

// One row of the source list. `hex_slot` marks the one `h` operand the
// language writes in hexadecimal (warp's flags).
struct SourceRow {
  std::uint8_t opcode;
  std::string_view name;
  std::string_view mnemonic;
  std::uint8_t length;
  std::string_view layout;
  std::string_view operand_names;  // space separated, one per letter
  int hex_slot = -1;
};

inline constexpr std::array<SourceRow, kOpcodeCount> kSource{{
    {0x00, "END", "end", 1, "", ""},
    {0x01, "SAY", "say", 3, "T", "text"},
    {0x02, "SAY2", "say2", 3, "T", "text"},
    {0x03, "SAY3", "say3", 3, "T", "text"},
    {0x04, "SET", "set", 3, "F", "flag"},
    {0x05, "CLEAR", "clear", 3, "F", "flag"},
    {0x06, "INN", "inn", 8, "Kssb", "chunk x z f"},
    {0x07, "SHOP", "shop", 3, "h", "n"},
    {0x08, "BATTLE", "battle", 3, "M", "map"},
    {0x09, "NOP09", "nop09", 3, "h", "n"},
    {0x0A, "IF_YES", "if_yes", 1, "", ""},
    {0x0B, "IF_FLAG", "if_flag", 3, "F", "flag"},
    {0x0C, "IF_RUBIES", "if_rubies", 5, "i", "rubies"},
    {0x0D, "BEGIN", "block_begin", 1, "", ""},
    {0x0E, "ELSE", "block_else", 1, "", ""},
    {0x0F, "ENDIF", "block_end", 1, "", ""},
    {0x10, "ANIM", "anim", 3, "h", "n"},
    {0x11, "FACE_KNIGHT", "face_knight", 1, "", ""},
    {0x12, "SFX", "sfx", 3, "h", "n"},
    {0x13, "CAM_SPEAKER", "cam_speaker", 9, "Ksss", "chunk x z h"},
    {0x14, "CAM_EASE", "cam_ease", 7, "hhh", "a b c"},
    {0x15, "CAM_LAST", "cam_last", 1, "", ""},
    {0x16, "GIVE", "give", 3, "I", "item"},
    {0x17, "RET2", "ret2", 3, "h", "n"},
    {0x18, "KNIGHT_AWAY", "knight_away", 1, "", ""},
    {0x19, "WARP", "warp", 11, "sKssh", "facing chunk x z flags", 4},
    {0x1A, "NOP1A", "nop1a", 1, "", ""},
    {0x1B, "TOGGLE_TALK", "toggle_talk", 1, "", ""},
    {0x1C, "WALK", "walk", 3, "W", "walk"},
    {0x1D, "IF_ITEM", "if_item_alt", 3, "I", "item"},
    {0x1E, "IF_ITEM", "if_item", 3, "I", "item"},
    {0x1F, "SPEAKER", "speaker", 3, "N", "text"},
    {0x20, "NO_SPEAKER", "no_speaker", 1, "", ""},
    {0x21, "RET4", "ret4", 3, "h", "n"},
    {0x22, "BGM", "bgm", 3, "h", "n"},
    {0x23, "CUTSCENE", "cutscene", 3, "h", "n"},
    {0x24, "ACTOR_ANIM", "actor_anim", 3, "bb", "actor anim"},
    {0x25, "FACE_ACTOR", "face_actor", 3, "bb", "actor to"},
    {0x26, "CAM_ACTOR", "cam_actor", 2, "b", "actor"},
    {0x27, "WAIT", "wait", 2, "b", "frames"},
    {0x28, "CHEST", "chest", 5, "FI", "flag item"},
    {0x29, "FADE_1", "fade_1", 1, "", ""},
    {0x2A, "FADE_2", "fade_2", 1, "", ""},
    {0x2B, "FADE_3", "fade_3", 1, "", ""},
    {0x2C, "FADE_4", "fade_4", 1, "", ""},
    {0x2D, "IF_FLAG2", "if_flag2", 3, "F", "flag"},
    {0x2E, "GOTO2", "goto2", 3, "G", "to"},
    {0x2F, "GOTO", "goto", 3, "G", "to"},
    {0x30, "SHAKE", "shake", 4, "bbb", "a b c"},
    {0x31, "ENDING", "ending", 2, "b", "n"},
    {0x32, "CTX_D8", "ctx_d8", 3, "bb", "a b"},
    {0x33, "ADD_RUBIES", "add_rubies", 5, "i", "rubies"},
    {0x34, "WALK_BABY", "walk_baby", 3, "W", "walk"},
    {0x35, "NOP35", "nop35", 2, "b", "n"},
    {0x36, "TURN", "turn", 2, "b", "actor"},
    {0x37, "ABOUT", "about", 2, "b", "actor"},
    {0x38, "ACTOR_F40", "actor_f40", 1, "", ""},
    {0x39, "HIDE_SELF", "hide_self", 1, "", ""},
    {0x3A, "CHOICE", "choice", 3, "C", "text"},
    {0x3B, "CHOICE_N", "choice_n", 3, "C", "text"},
    {0x3C, "RET_U8", "ret_u8", 2, "b", "n"},
    {0x3D, "FULL_HP", "full_hp", 1, "", ""},
    {0x3E, "FULL_MP", "full_mp", 1, "", ""},
    {0x3F, "HURT10", "hurt10", 1, "", ""},
    {0x40, "REST_HEAL", "rest_heal", 1, "", ""},
    {0x41, "CAM_FIELD", "cam_field", 3, "h", "n"},
    {0x42, "HELPER", "helper", 5, "w", "packed"},
    {0x43, "KILL_HELPER", "kill_helper", 3, "h", "n"},
    {0x44, "OBJECTIVE", "objective", 3, "O", "text"},
    {0x45, "CAM_SPEAKER_NB", "cam_speaker_nb", 9, "Ksss", "chunk x z h"},
    {0x46, "CAM_SET", "cam_set", 7, "hhh", "a b c"},
    {0x47, "CAM_F0", "cam_f0", 3, "h", "n"},
    {0x48, "CAM_FOCUS", "cam_focus", 2, "b", "actor"},
    {0x49, "BGM_FADE", "bgm_fade", 3, "h", "n"},
    {0x4A, "EXT", "ext", 6, "bhs", "sub a b"},
}};

constexpr OperandKind letter_kind(char letter, bool hex) {
  switch (letter) {
    case 'T':
    case 'N':
    case 'O':
    case 'C':
      return OperandKind::Text;
    case 'G':
      return OperandKind::Code;
    case 'W':
      return OperandKind::Walk;
    case 'F':
      return OperandKind::Flag;
    case 'I':
      return OperandKind::Item;
    case 'K':
      return OperandKind::Chunk;
    case 'M':
      return OperandKind::MapId;
    case 'h':
      return hex ? OperandKind::U16Hex : OperandKind::U16;
    case 's':
      return OperandKind::S16;
    case 'b':
      return OperandKind::U8;
    case 'i':
      return OperandKind::I32;
    default:
      return OperandKind::U32Hex;
  }
}

constexpr std::array<ByteRow, kOpcodeCount> make_byte_table() {
  std::array<ByteRow, kOpcodeCount> out{};
  for (std::size_t i = 0; i < kOpcodeCount; ++i) {
    const SourceRow& s = kSource[i];
    out[i] = ByteRow{s.name, s.layout, s.opcode, s.length};
  }
  return out;
}

constexpr std::array<LanguageRow, kOpcodeCount> make_language_table() {
  std::array<LanguageRow, kOpcodeCount> out{};
  for (std::size_t i = 0; i < kOpcodeCount; ++i) {
    const SourceRow& s = kSource[i];
    LanguageRow row{};
    row.mnemonic = s.mnemonic;
    row.opcode = s.opcode;
    std::string_view names = s.operand_names;
    for (std::size_t k = 0; k < s.layout.size(); ++k) {
      const std::size_t space = names.find(' ');
      const std::string_view name = names.substr(0, space);
      names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
      row.operands[k] = LanguageOperand{name, letter_kind(s.layout[k], static_cast<int>(k) == s.hex_slot)};
    }
    row.count = static_cast<std::uint8_t>(s.layout.size());
    out[i] = row;
  }
  return out;
}

constexpr bool source_is_consistent() {
  for (std::size_t i = 0; i < kOpcodeCount; ++i) {
    const SourceRow& s = kSource[i];
    if (s.opcode != i) return false;
    std::size_t width = 1;
    for (char c : s.layout) {
      if (layout_letter_width(c) == 0) return false;
      width += layout_letter_width(c);
    }
    if (width != s.length) return false;
    // One name per letter.
    std::size_t names = s.operand_names.empty() ? 0 : 1;
    for (char c : s.operand_names) names += c == ' ' ? 1 : 0;
    if (names != s.layout.size()) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kSource[j].mnemonic == s.mnemonic) return false;
    }
  }
  return true;
}
static_assert(source_is_consistent(), "the instruction list is out of step with itself");

}  // namespace detail

inline constexpr std::array<ByteRow, kOpcodeCount> kByteTable = detail::make_byte_table();
inline constexpr std::array<LanguageRow, kOpcodeCount> kLanguageTable = detail::make_language_table();

// The opcode constants the engine checks use name the same rows.
static_assert(kLanguageTable[opcodes::set].mnemonic == "set");
static_assert(kLanguageTable[opcodes::clear].mnemonic == "clear");
static_assert(kLanguageTable[opcodes::inn].mnemonic == "inn");
static_assert(kLanguageTable[opcodes::battle].mnemonic == "battle");
static_assert(kLanguageTable[opcodes::if_flag].mnemonic == "if_flag");
static_assert(kLanguageTable[opcodes::cam_speaker].mnemonic == "cam_speaker");
static_assert(kLanguageTable[opcodes::warp].mnemonic == "warp");
static_assert(kLanguageTable[opcodes::chest].mnemonic == "chest");
static_assert(kLanguageTable[opcodes::if_flag2].mnemonic == "if_flag2");
static_assert(kLanguageTable[opcodes::cam_speaker_nb].mnemonic == "cam_speaker_nb");
static_assert(kLanguageTable[opcodes::ext].mnemonic == "ext");

// The row of an opcode, or null above 0x4A.
constexpr const ByteRow* byte_row(std::uint8_t op) { return op <= kLastOpcode ? &kByteTable[op] : nullptr; }
constexpr const LanguageRow* language_row(std::uint8_t op) { return op <= kLastOpcode ? &kLanguageTable[op] : nullptr; }
// Instruction length of an opcode; 0 above 0x4A.
constexpr std::uint8_t instruction_length(std::uint8_t op) { return op <= kLastOpcode ? kByteTable[op].length : 0; }
// The language row named by a mnemonic (exact text).
const LanguageRow* find_mnemonic(std::string_view mnemonic);

// Opcodes the language and its tools name.
namespace op {
inline constexpr std::uint8_t end = 0x00;
inline constexpr std::uint8_t say = 0x01;
inline constexpr std::uint8_t set = 0x04;
inline constexpr std::uint8_t clear = 0x05;
inline constexpr std::uint8_t shop = 0x07;
inline constexpr std::uint8_t if_yes = 0x0A;
inline constexpr std::uint8_t if_flag = 0x0B;
inline constexpr std::uint8_t if_rubies = 0x0C;
inline constexpr std::uint8_t block_begin = 0x0D;
inline constexpr std::uint8_t block_else = 0x0E;
inline constexpr std::uint8_t block_end = 0x0F;
inline constexpr std::uint8_t warp = 0x19;
inline constexpr std::uint8_t walk = 0x1C;
inline constexpr std::uint8_t if_item_alt = 0x1D;
inline constexpr std::uint8_t if_item = 0x1E;
inline constexpr std::uint8_t cutscene = 0x23;
inline constexpr std::uint8_t actor_anim = 0x24;
inline constexpr std::uint8_t face_actor = 0x25;
inline constexpr std::uint8_t cam_actor = 0x26;
inline constexpr std::uint8_t chest = 0x28;
inline constexpr std::uint8_t if_flag2 = 0x2D;
inline constexpr std::uint8_t goto2 = 0x2E;
inline constexpr std::uint8_t goto_ = 0x2F;
inline constexpr std::uint8_t walk_baby = 0x34;
inline constexpr std::uint8_t turn = 0x36;
inline constexpr std::uint8_t about = 0x37;
inline constexpr std::uint8_t choice = 0x3A;
inline constexpr std::uint8_t choice_n = 0x3B;
inline constexpr std::uint8_t objective = 0x44;
inline constexpr std::uint8_t cam_focus = 0x48;
inline constexpr std::uint8_t ext = 0x4A;
}  // namespace op

// The flag `wipe_scratch` sets (clears the scratch flags 0x000..0x03F).
inline constexpr std::uint16_t kWipeScratchFlag = 0x0FD;

// The condition word of an if card ("yes", "flag", "rubies", "item_alt",
// "item", "choice"), or nothing for every other opcode.
std::optional<std::string_view> condition_keyword(std::uint8_t opcode);
// The if-card opcode of an exact (lower-case) condition word.
std::optional<std::uint8_t> condition_opcode(std::string_view word);
// Whether the opcode is one of the six if cards.
inline bool is_if_card(std::uint8_t opcode) { return condition_keyword(opcode).has_value(); }

}  // namespace tw::core::script
