/*
 * Answers lookups over the constant instruction tables: the text name of an operand kind, the row
 * of a mnemonic, and the condition word of an opcode or the reverse. Apart from the sorted index
 * built on the first mnemonic lookup, it holds no state. An unknown word or opcode gives null or
 * nothing, and the caller words the error.
 */
#include "tw-core/script/instruction_set.hpp"

#include <algorithm>

namespace tw::core::script {

std::string_view operand_kind_name(OperandKind kind) {
  switch (kind) {
    case OperandKind::Text:
      return "text";
    case OperandKind::Code:
      return "code";
    case OperandKind::Walk:
      return "walk";
    case OperandKind::Flag:
      return "flag";
    case OperandKind::Item:
      return "item";
    case OperandKind::Chunk:
      return "chunk";
    case OperandKind::MapId:
      return "mapId";
    case OperandKind::U16:
      return "u16";
    case OperandKind::U16Hex:
      return "u16hex";
    case OperandKind::S16:
      return "s16";
    case OperandKind::U8:
      return "u8";
    case OperandKind::I32:
      return "i32";
    case OperandKind::U32Hex:
      return "u32hex";
  }
  return "u16";
}

const LanguageRow* find_mnemonic(std::string_view mnemonic) {
  // The rows by mnemonic, sorted once.
  static const std::array<const LanguageRow*, kOpcodeCount> sorted = [] {
    std::array<const LanguageRow*, kOpcodeCount> rows{};
    for (std::size_t i = 0; i < kOpcodeCount; ++i) rows[i] = &kLanguageTable[i];
    std::sort(rows.begin(), rows.end(),
              [](const LanguageRow* a, const LanguageRow* b) { return a->mnemonic < b->mnemonic; });
    return rows;
  }();
  auto it = std::lower_bound(sorted.begin(), sorted.end(), mnemonic,
                             [](const LanguageRow* row, std::string_view name) { return row->mnemonic < name; });
  // lower_bound lands on the first mnemonic not less than the request, so equality must still be
  // tested: "sax" lands on "say" and is refused.
  if (it == sorted.end() || (*it)->mnemonic != mnemonic) return nullptr;
  return *it;
}

namespace {
struct ConditionWord {
  std::uint8_t opcode;
  std::string_view word;
};
// if_flag2 and choice_n are left out, so they have no condition word and can't head an if block;
// the parser accepts them as plain instructions.
constexpr std::array<ConditionWord, 6> kConditions{{
    {op::if_yes, "yes"},
    {op::if_flag, "flag"},
    {op::if_rubies, "rubies"},
    {op::if_item_alt, "item_alt"},
    {op::if_item, "item"},
    {op::choice, "choice"},
}};
}  // namespace

std::optional<std::string_view> condition_keyword(std::uint8_t opcode) {
  for (const ConditionWord& c : kConditions) {
    if (c.opcode == opcode) return c.word;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> condition_opcode(std::string_view word) {
  for (const ConditionWord& c : kConditions) {
    if (c.word == word) return c.opcode;
  }
  return std::nullopt;
}

}  // namespace tw::core::script
