/*
 * Answers a topic with one of the built-in texts. Three topics return a fixed text as it stands;
 * the script one is put together on every call from an introduction, the instruction table and
 * closing notes, so its statement list follows the table.
 */
#include "editor/mcp/reference.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "editor/mcp/replies.hpp"
#include "tw-core/script/instruction_set.hpp"

namespace tw::editor::mcp {

namespace {

namespace script = tw::core::script;

// Has no default case, so compilers that check switches can point out a new kind; the empty word
// after the switch covers values outside the enum.
std::string_view kind_word(script::OperandKind kind) {
  using K = script::OperandKind;
  switch (kind) {
    case K::Text: return "text";
    case K::Code: return "label";
    case K::Walk: return "walk";
    case K::Flag: return "flag";
    case K::Item: return "item";
    case K::Chunk: return "chunk/n";
    case K::MapId: return "map";
    case K::U16:
    case K::U16Hex: return "u16";
    case K::S16: return "s16";
    case K::U8: return "u8";
    case K::I32: return "i32";
    case K::U32Hex: return "u32";
  }
  return "";
}

// Matched by mnemonic, not by opcode: a row renamed in the table would show up in the listing
// again.
constexpr std::array<std::string_view, 9> kLeftOut = {"if_yes",  "if_flag", "if_rubies",   "if_item_alt", "if_item",
                                                      "choice", "block_begin", "block_else", "block_end"};

struct ReferenceArgs {
  std::string topic;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ReferenceArgs>("ReferenceArgs", field("topic", &ReferenceArgs::topic));
  }
};

}  // namespace

std::string script_dsl_reference() {
  std::string text(kReference_dsl_intro);
  for (const script::LanguageRow& row : script::kLanguageTable) {
    if (std::find(kLeftOut.begin(), kLeftOut.end(), row.mnemonic) != kLeftOut.end()) continue;
    // A row without operands keeps the space after its mnemonic, which the tests expect.
    text += fmt::format("  {:02X}  {} ", row.opcode, row.mnemonic);
    for (std::uint8_t k = 0; k < row.count; ++k) {
      if (k > 0) text += ' ';
      text += fmt::format("{}:{}", row.operands[k].name, kind_word(row.operands[k].kind));
    }
    text += '\n';
  }
  text += kReference_dsl_closing;
  return text;
}

// Topics match exactly, case included, so IDS is an error that lists the valid names.
core::CommandResult<ToolOutput> get_reference_tool(dispatch::App&, const json::Value& arguments) {
  auto args = read_arguments<ReferenceArgs>(arguments);
  if (!args) return std::unexpected(std::move(args.error()));
  std::string text;
  if (args->topic == "ids") {
    text = kReference_ids;
  } else if (args->topic == "text_markup") {
    text = kReference_text_markup;
  } else if (args->topic == "script_dsl") {
    text = script_dsl_reference();
  } else if (args->topic == "house_design") {
    text = kReference_house_design;
  } else {
    return std::unexpected(core::CommandError{
        "BAD_ARGUMENTS", "No topic “" + args->topic + "”: text_markup, script_dsl, ids or house_design."});
  }
  json::Object o;
  o.insert_or_assign("text", std::move(text));
  o.insert_or_assign("topic", args->topic);
  return ToolOutput(json::Value(std::move(o)));
}

}  // namespace tw::editor::mcp
