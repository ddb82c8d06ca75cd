/*
 * Turns a tree of script statements into source text by walking it recursively and appending to
 * one string. The walk goes from statement lists to single statements, and an if block calls back
 * into the list walk for its lanes, one level deeper. Finished lines go through one helper that
 * adds the indent, the optional trailing comment and the line break. How an operand is written
 * depends on its variant alternative and, for plain integers, on the kind given by the opcode's
 * row in the language table. Pool texts are written as offsets, and the caller's lookup supplies
 * the readable preview beside them.
 */
#include "tw-core/script/printer.hpp"

#include <fmt/format.h>

#include <array>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::core::script {

namespace {

// The position in the array is the task number, so the order must stay and repeated names must not
// be merged: task 11 is "Knight walks waypoints".
constexpr std::array<std::string_view, 16> kCutsceneNames{
    "actor approaches the Knight",
    "Knight jumps",
    "full heal",
    "scene setup",
    "world-map pins",
    "world-map pins",
    "actor flickers in",
    "commit the typed name",
    "commit the typed name",
    "scene setup",
    "exit to the field",
    "Knight walks waypoints",
    "commit the typed name",
    "flight scene",
    "flight scene",
    "camera shake",
};

// Limit for a preview in code points, counting the closing ellipsis but not the two quotes around
// it.
constexpr std::size_t kCommentChars = 56;

// Characters (code points) of UTF-8 text.
std::size_t char_count(std::string_view s) {
  // Counts the bytes that are not UTF-8 continuation bytes (binary 10xxxxxx): "é" is C3 A9, and C3
  // alone is counted.
  std::size_t n = 0;
  for (char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return n;
}
// The first `count` characters.
std::string_view first_chars(std::string_view s, std::size_t count) {
  // Cuts just before the lead byte of character count + 1, so a multi-byte character is never
  // split. Text with `count` characters or fewer comes back whole. The result is a view into `s`
  // and lives no longer than it does.
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == count) return s.substr(0, i);
      ++n;
    }
  }
  return s;
}

// Holds the caller's lookup by reference, so a Printer must not outlive the call that supplied it.
struct Printer {
  const TextLookup& lookup;
  std::string out;

  std::optional<std::string> text_comment(const OperandValue& v) const {
    const auto* pool = std::get_if<PoolText>(&v);
    // An empty std::function would throw when called, so no lookup at all is treated like a lookup
    // that finds nothing.
    if (pool == nullptr || !lookup) return std::nullopt;
    auto preview = lookup(pool->offset);
    if (!preview) return std::nullopt;
    std::string line;
    for (char c : *preview) {
      if (c == '\n') {
        // A raw line break would end the `//` comment and leave the rest of the preview to be read
        // as source.
        line += " / ";
      } else {
        line += c;
      }
    }
    // Measured after the line breaks have grown to three characters. With 57 characters, 55 are
    // kept and the ellipsis makes 56.
    if (char_count(line) > kCommentChars) line = std::string(first_chars(line, kCommentChars - 1)) + "…";
    return "\"" + line + "\"";
  }

  static void number_text(std::string& s, std::int64_t n, OperandKind kind) {
    const auto bits = static_cast<std::uint64_t>(n);
    // The hex widths are minimums: 0x81 as a Flag gives 0x081, 5 as a MapId gives 0x5, and 0x13F
    // gives 0x13F.
    switch (kind) {
      case OperandKind::Flag:
        fmt::format_to(std::back_inserter(s), "0x{:03X}", bits);
        return;
      case OperandKind::Chunk:
        fmt::format_to(std::back_inserter(s), "chunk/{}", n);
        return;
      case OperandKind::MapId:
        fmt::format_to(std::back_inserter(s), "0x{:X}", bits);
        return;
      case OperandKind::U16Hex:
        fmt::format_to(std::back_inserter(s), "0x{:04X}", bits);
        return;
      case OperandKind::U32Hex:
        fmt::format_to(std::back_inserter(s), "0x{:08X}", bits);
        return;
      default:
        fmt::format_to(std::back_inserter(s), "{}", n);
        return;
    }
  }

  static void operand_text(std::string& s, const OperandValue& v, OperandKind kind) {
    // One overload per kind of value. `kind` matters for plain integers alone; the other
    // alternatives carry their form in their type.
    struct Visitor {
      std::string& s;
      OperandKind kind;
      void operator()(std::int64_t n) const { number_text(s, n, kind); }
      void operator()(const PoolText& p) const { fmt::format_to(std::back_inserter(s), "@0x{:04X}", p.offset); }
      void operator()(const NewText& t) const {
        // Decoding to markup comes first, so that byte 0x07 appears as {nl} inside the literal.
        // Quoting comes last, so that it also escapes quotes and backslashes found in the markup.
        s += quote_script_string(text::game_text_markup(text::decode_game_text(t.bytes, text::text_wide_chars())));
      }
      void operator()(const LabelTarget& l) const { s += l.name; }
      void operator()(const CodeTarget& c) const { fmt::format_to(std::back_inserter(s), "@0x{:04X}", c.at); }
      void operator()(const WalkOffset& w) const { fmt::format_to(std::back_inserter(s), "@0x{:04X}", w.at); }
      void operator()(const NewPath& p) const {
        fmt::format_to(std::back_inserter(s), "to({} {} {} {}", p.x, p.h, p.z, p.dir);
        for (std::uint16_t w : p.words) fmt::format_to(std::back_inserter(s), " 0x{:04X}", w);
        s += ')';
      }
    };
    std::visit(Visitor{s, kind}, v);
  }

  void line(std::size_t depth, std::string_view text, const std::optional<std::string>& comment) {
    out.append(depth * 2, ' ');
    out += text;
    if (comment) {
      out += "  // ";
      out += *comment;
    }
    out += '\n';
  }

  void instruction(const InstrStmt& st, std::size_t depth, std::string_view prefix) {
    std::string text(prefix);
    std::optional<std::string> comment;
    const LanguageRow* row = language_row(st.opcode);
    // Must come before the general path, which would print the same instruction as an ordinary
    // `set` with a flag number.
    if (st.opcode == op::set && !st.operands.empty() && std::holds_alternative<std::int64_t>(st.operands[0]) &&
        std::get<std::int64_t>(st.operands[0]) == kWipeScratchFlag) {
      text += "wipe_scratch";
      line(depth, text, std::string("flags 0–63 cleared"));
      return;
    }
    // An opcode with no row has no mnemonic or operand kinds, so its number stands alone and its
    // operands are not printed.
    if (row == nullptr) {
      fmt::format_to(std::back_inserter(text), "0x{:02X}", st.opcode);
      line(depth, text, std::nullopt);
      return;
    }
    text += row->mnemonic;
    // The shorter of the two counts wins: operands beyond the row are dropped, and missing ones
    // leave their slots out.
    const std::size_t n = std::min<std::size_t>(st.operands.size(), row->count);
    for (std::size_t k = 0; k < n; ++k) {
      const LanguageOperand& slot = row->operands[k];
      text += ' ';
      // A lone operand needs no name, and a chunk already carries its own "chunk/" tag. A warp
      // therefore reads `facing:0 chunk/78 x:-32`.
      if (row->count > 1 && slot.kind != OperandKind::Chunk) {
        text += slot.name;
        text += ':';
      }
      operand_text(text, st.operands[k], slot.kind);
    }
    if (st.opcode == op::cutscene) {
      if (!st.operands.empty()) {
        if (const auto* task = std::get_if<std::int64_t>(&st.operands[0])) {
          if (auto name = cutscene_name(*task)) comment = std::string(*name);
        }
      }
    } else {
      // Stops at the first text operand, even if it yields no comment. A NewText gives none, as
      // its words already stand in the literal.
      for (const OperandValue& v : st.operands) {
        if (std::holds_alternative<PoolText>(v) || std::holds_alternative<NewText>(v)) {
          comment = text_comment(v);
          break;
        }
      }
    }
    line(depth, text, comment);
  }

  std::string condition(const IfStmt& st) const {
    const auto word = condition_keyword(st.opcode);
    std::string s(word ? *word : "?");
    if (st.opcode == op::if_yes) return s;
    if (!st.cond) return s + "()";
    s += '(';
    // Used when the opcode has no row or a row without operands; the condition is then written in
    // decimal.
    OperandKind kind = OperandKind::U16;
    if (const LanguageRow* row = language_row(st.opcode); row != nullptr && row->count > 0) {
      kind = row->operands[0].kind;
    }
    operand_text(s, *st.cond, kind);
    s += ')';
    return s;
  }

  void if_block(const IfStmt& st, std::size_t depth, std::string_view prefix) {
    const std::optional<std::string> comment = st.cond ? text_comment(*st.cond) : std::nullopt;
    // An empty then lane with a filled else lane is written as a negated condition, which avoids
    // an empty pair of braces. With both lanes empty the plain form is kept.
    if (st.then_lane.empty() && !st.else_lane.empty()) {
      line(depth, fmt::format("{}if !{} {{", prefix, condition(st)), comment);
      statements(st.else_lane, depth + 1);
      line(depth, "}", std::nullopt);
      return;
    }
    line(depth, fmt::format("{}if {} {{", prefix, condition(st)), comment);
    statements(st.then_lane, depth + 1);
    // An else lane holding exactly one if becomes `} else if`. The nested call runs at the same
    // depth, its prefix closes this block's brace, and it prints the final brace itself, hence the
    // return. A second statement or a label in the lane forces the full else form.
    if (st.else_lane.size() == 1 && std::holds_alternative<IfStmt>(st.else_lane[0].v)) {
      if_block(std::get<IfStmt>(st.else_lane[0].v), depth, "} else ");
      return;
    }
    if (st.else_lane.empty()) {
      line(depth, "}", std::nullopt);
      return;
    }
    line(depth, "} else {", std::nullopt);
    statements(st.else_lane, depth + 1);
    line(depth, "}", std::nullopt);
  }

  void statement(const Statement& s, std::size_t depth) {
    if (const auto* ins = std::get_if<InstrStmt>(&s.v)) {
      instruction(*ins, depth, "");
    } else if (const auto* blk = std::get_if<IfStmt>(&s.v)) {
      if_block(*blk, depth, "");
    } else {
      // A label stands one level left of the statements around it. The test for 0 keeps the
      // unsigned depth from wrapping at the top level.
      line(depth == 0 ? 0 : depth - 1, std::get<LabelStmt>(s.v).name + ":", std::nullopt);
    }
  }

  void statements(const Statements& list, std::size_t depth) {
    for (const Statement& s : list) statement(s, depth);
  }
};

}  // namespace

std::optional<std::string_view> cutscene_name(std::int64_t task) {
  // The range check precedes the cast, since a negative task would turn into a huge index.
  if (task < 0 || task >= static_cast<std::int64_t>(kCutsceneNames.size())) return std::nullopt;
  return kCutsceneNames[static_cast<std::size_t>(task)];
}

std::string print_program_source(const Statements& program, std::optional<std::string_view> header,
                                 const TextLookup& lookup) {
  Printer p{lookup, {}};
  // A rough guess that saves reallocations; nested statements are not counted and the string still
  // grows as needed.
  p.out.reserve(program.size() * 24 + 64);
  if (header) p.line(0, fmt::format("// {}", *header), std::nullopt);
  std::size_t count = program.size();
  if (count > 0) {
    // One `end` is dropped, and only as the last top-level statement. In {end, say} it stays, and
    // so does an `end` closing a lane.
    if (const auto* last = std::get_if<InstrStmt>(&program.back().v); last != nullptr && last->opcode == op::end) {
      --count;
    }
  }
  for (std::size_t i = 0; i < count; ++i) p.statement(program[i], 0);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // text would be copied.
  return std::move(p.out);
}

std::string quote_script_string(std::string_view text) {
  std::string out = "\"";
  // Other characters pass unchanged, line breaks included, so control codes must already be markup
  // here.
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::pair<std::string, std::uint16_t> pool_text_preview(ByteSpan pool, const OperandValue& operand) {
  const auto* line = std::get_if<PoolText>(&operand);
  if (line == nullptr) return {"", 0};
  // The offset is returned even when it lies past the pool and the text is empty; 0 is the answer
  // for other operands.
  return {text::game_text_plain_line(text::game_text_length(pool, line->offset)), line->offset};
}

}  // namespace tw::core::script
