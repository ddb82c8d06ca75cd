/*
 * Turns script text into a statement tree in two passes. The lexer cuts the source into tokens
 * with positions and gives up at its first fault; the parser then walks the token vector by
 * recursive descent. Lists hold statements, an if holds lists, and operands are checked against
 * the kinds in the language table. A statement that fails is recorded as a finding and skipped by
 * recover, so one run can report several faults and still return the statements that were good.
 * Label targets stay names here.
 */
#include "tw-core/script/parser.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/text/markup.hpp"

namespace tw::core::script {

namespace {

// Tested after a failed statement; findings for stray braces or extra text count towards it but
// don't stop the parse themselves.
constexpr std::size_t kMaxFindings = 20;

enum class Tk : std::uint8_t {
  Ident,
  Number,
  Offset,
  String,
  Colon,
  Slash,
  LParen,
  RParen,
  LBrace,
  RBrace,
  Bang,
  Semi,
  Newline,
  Eof,
};

struct Token {
  Tk kind = Tk::Eof;
  std::string_view text;  // identifier or number as written (a view into the source)
  std::string str;        // a string's characters, escapes resolved
  std::int64_t value = 0;
  std::uint32_t line = 1;
  std::uint32_t col = 1;
};

ScriptDiagnostic finding(std::string code, std::string message, const Token& at) {
  return ScriptDiagnostic{std::move(message), std::move(code), at.line, at.col, Severity::Error};
}

// ---- Lexer ------------------------------------------------------------------------

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }
bool is_word(char32_t c) { return is_ascii_letter(c) || is_digit(c) || c == '_'; }

// The number value of a number or offset token's text (step "number values").
std::optional<std::int64_t> number_value(std::string_view text) {
  if (!text.empty() && text.front() == '@') text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Underscores may stand anywhere, also inside the "0x".
  std::size_t k = 0;
  // Returns the next character without consuming it, or -1 at the end, but does move k over
  // underscores.
  auto next_digit = [&]() -> int {
    while (k < text.size() && text[k] == '_') ++k;
    return k < text.size() ? static_cast<unsigned char>(text[k]) : -1;
  };
  unsigned base = 10;
  if (next_digit() == '0') {
    const std::size_t zero = k++;
    const int x = next_digit();
    if (x == 'x' || x == 'X') {
      base = 16;
      ++k;
    } else {
      // No x follows, so the zero is put back as a digit; 012 therefore reads as decimal 12, not
      // octal.
      k = zero;
    }
  }
  // Catches text without digits, such as a lone minus sign or @, 0x and 0x_.
  if (next_digit() < 0) return std::nullopt;
  // Magnitude up to 2^63 so that -2^63 reads.
  constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
  std::uint64_t v = 0;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    if (c == '_') continue;
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Tested before multiplying so that v can't wrap: v * base + digit stays within the limit
    // exactly when v <= (limit - digit) / base. With 922337203685477580 read so far, a last digit
    // 8 is taken and gives 2^63, a 9 is refused.
    if (v > (limit - digit) / base) return std::nullopt;
    v = v * base + digit;
  }
  if (negative) {
    // 2^63 has no positive int64_t to negate, so the minimum is returned directly; without the
    // minus sign the same magnitude is refused below.
    if (v == limit) return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(v);
  }
  if (v == limit) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

// pos counts bytes while col counts characters, so the two must be moved together. cur and step
// read src[pos] and need done() to be false.
struct Lexer {
  std::string_view src;
  std::size_t pos = 0;
  std::uint32_t line = 1;
  std::uint32_t col = 1;

  // Decodes one UTF-8 character at `at`; malformed bytes stand for themselves.
  char32_t peek_char(std::size_t at, std::size_t& len) const {
    const auto b0 = static_cast<unsigned char>(src[at]);
    auto cont = [&](std::size_t k) {
      return at + k < src.size() && (static_cast<unsigned char>(src[at + k]) & 0xC0) == 0x80;
    };
    if (b0 < 0x80) {
      len = 1;
      return b0;
    }
    // Overlong forms stand for their bytes, so that every character that
    // starts a word or a number is one ASCII byte.
    if ((b0 & 0xE0) == 0xC0 && cont(1)) {
      const char32_t c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(src[at + 1]) & 0x3Fu);
      // C1 81 would decode to 0x41, the letter A; this test turns it away and the two bytes are
      // read one at a time.
      if (c >= 0x80) {
        len = 2;
        return c;
      }
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      const char32_t c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(src[at + 1]) & 0x3Fu) << 6) |
                         (static_cast<unsigned char>(src[at + 2]) & 0x3Fu);
      if (c >= 0x800) {
        len = 3;
        return c;
      }
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      const char32_t c = ((b0 & 0x07u) << 18) | ((static_cast<unsigned char>(src[at + 1]) & 0x3Fu) << 12) |
                         ((static_cast<unsigned char>(src[at + 2]) & 0x3Fu) << 6) |
                         (static_cast<unsigned char>(src[at + 3]) & 0x3Fu);
      if (c >= 0x10000) {
        len = 4;
        return c;
      }
    }
    len = 1;
    return 0xFFFD;  // a byte that is no UTF-8 character
  }
  bool done() const { return pos >= src.size(); }
  char32_t cur(std::size_t& len) const { return peek_char(pos, len); }
  // Moves past one character.
  void step() {
    std::size_t len = 1;
    const char32_t c = cur(len);
    pos += len;
    if (c == '\n') {
      ++line;
      col = 1;
    } else {
      ++col;
    }
  }

  // Moves past `first` characters and then a run of letters, digits and `_`
  // (all ASCII, so one byte and one column each).
  void skip_word(std::size_t first) {
    pos += first;
    col += static_cast<std::uint32_t>(first);
    while (pos < src.size() && is_word(static_cast<unsigned char>(src[pos]))) {
      ++pos;
      ++col;
    }
  }

  // Stops at the first fault and returns that alone. On success the vector ends with one Eof
  // token, which the parser's advance and ahead rely on as a stop.
  std::expected<std::vector<Token>, ScriptDiagnostic> run() {
    std::vector<Token> out;
    out.reserve(src.size() / 4 + 8);
    while (!done()) {
      std::size_t len = 1;
      const char32_t c = cur(len);
      Token t;
      t.line = line;
      t.col = col;
      // A carriage return counts as a blank, so a CRLF line end gives one Newline.
      if (c == ' ' || c == '\t' || c == '\r') {
        ++pos;
        ++col;
        continue;
      }
      if (c == '\n') {
        t.kind = Tk::Newline;
        step();
        out.push_back(std::move(t));
        continue;
      }
      if (c == '/') {
        if (pos + 1 < src.size() && src[pos + 1] == '/') {
          // Up to the line feed; columns count characters, not bytes.
          while (pos < src.size() && src[pos] != '\n') {
            col += (static_cast<unsigned char>(src[pos]) & 0xC0) != 0x80 ? 1 : 0;
            ++pos;
          }
          // The line feed is left in place, so a line with a comment still gets its Newline token.
          continue;
        }
        t.kind = Tk::Slash;
        step();
        out.push_back(std::move(t));
        continue;
      }
      if (c == '"') {
        step();
        t.kind = Tk::String;
        bool closed = false;
        while (!done()) {
          const char ch = src[pos];
          if (ch == '\n') break;
          if (ch == '"') {
            step();
            closed = true;
            break;
          }
          if (ch == '\\') {
            // A backslash must be followed by a quote or another backslash, and the pair is two
            // characters, hence two steps. A backslash as the last byte of the source fails this
            // test too.
            if (pos + 1 < src.size() && (src[pos + 1] == '"' || src[pos + 1] == '\\')) {
              t.str += src[pos + 1];
              step();
              step();
              continue;
            }
            return std::unexpected(
                finding("DSL_STRING", "Only \\\" and \\\\ are escapes; use {nl} for a new line.", t));
          }
          std::size_t clen = 1;
          peek_char(pos, clen);
          // Copies the source bytes as they stand, so a malformed byte goes into the string
          // unchanged and not as U+FFFD.
          t.str.append(src.substr(pos, clen));
          step();
        }
        if (!closed) return std::unexpected(finding("DSL_STRING", "This string has no closing quote.", t));
        out.push_back(std::move(t));
        continue;
      }
      if (is_digit(c) || c == '-' || c == '@') {
        const std::size_t start = pos;
        // Takes the whole run of word characters, so 1F or 12abc is one bad number instead of a
        // number and a name. A minus sign isn't part of the run: 12-3 gives 12 and -3, and @-5
        // fails at the bare @.
        skip_word(1);
        t.text = src.substr(start, pos - start);
        t.kind = c == '@' ? Tk::Offset : Tk::Number;
        auto v = number_value(t.text);
        if (!v) {
          return std::unexpected(
              finding("DSL_NUMBER", fmt::format("“{}” is not a number (use 12, -32 or 0x1F).", t.text), t));
        }
        t.value = *v;
        out.push_back(std::move(t));
        continue;
      }
      if (is_ascii_letter(c) || c == '_') {
        const std::size_t start = pos;
        skip_word(1);
        t.kind = Tk::Ident;
        t.text = src.substr(start, pos - start);
        out.push_back(std::move(t));
        continue;
      }
      switch (c) {
        case ':':
          t.kind = Tk::Colon;
          break;
        case '(':
          t.kind = Tk::LParen;
          break;
        case ')':
          t.kind = Tk::RParen;
          break;
        case '{':
          t.kind = Tk::LBrace;
          break;
        case '}':
          t.kind = Tk::RBrace;
          break;
        case '!':
          t.kind = Tk::Bang;
          break;
        case ';':
          t.kind = Tk::Semi;
          break;
        default: {
          std::string ch;
          text::append_utf8(ch, c);
          return std::unexpected(finding("DSL_CHAR", fmt::format("Unexpected “{}”.", ch), t));
        }
      }
      step();
      out.push_back(std::move(t));
    }
    Token eof;
    eof.kind = Tk::Eof;
    eof.line = line;
    eof.col = col;
    out.push_back(std::move(eof));
    return out;
  }
};

// ---- Parser -----------------------------------------------------------------------

// A statement that failed: its finding, and whether recovery skips like
// DSL_EXTRA does (an open brace met is consumed and nothing more).
struct Failure {
  ScriptDiagnostic diagnostic;
  bool extra_skip = false;
};

template <class T>
using Parsed = std::expected<T, Failure>;

std::unexpected<Failure> fail(std::string code, std::string message, const Token& at) {
  return std::unexpected(Failure{finding(std::move(code), std::move(message), at), false});
}

std::string offset_hex(std::int64_t v) { return fmt::format("{:X}", static_cast<std::uint64_t>(v)); }

// All methods share one cursor, i. toks isn't changed once parsing starts, so a token reference
// taken before advance() stays valid and can still give the name or position for a finding.
struct Parser {
  std::vector<Token> toks;
  std::size_t i = 0;
  Diagnostics diags;

  const Token& cur() const { return toks[i]; }
  // Past the end this gives the last token, Eof, so lookahead needs no bounds check.
  const Token& ahead(std::size_t n) const { return toks[std::min(i + n, toks.size() - 1)]; }
  void advance() {
    // Eof is never passed, which keeps cur() in range.
    if (toks[i].kind != Tk::Eof) ++i;
  }
  // The close brace is included so that a block can be written on one line, as in "if yes { end
  // }".
  static bool is_end(Tk k) { return k == Tk::RBrace || k == Tk::Semi || k == Tk::Newline || k == Tk::Eof; }
  bool at_ident(std::string_view word) const { return cur().kind == Tk::Ident && cur().text == word; }

  void record(ScriptDiagnostic d) { diags.push_back(std::move(d)); }

  // Skips to the next line end, semicolon, close brace or end of text.
  void recover(bool extra_skip) {
    // The end token itself isn't consumed, because a close brace must still reach the list that
    // owns it.
    while (!is_end(cur().kind)) {
      if (cur().kind == Tk::LBrace) {
        advance();
        // After extra text the contents of the brace are left to the calling list, which reads
        // them as its own statements; the matching close brace then ends that list, or at top
        // level is reported as closing nothing.
        if (extra_skip) return;
        (void)statement_list(true);
        // The block was parsed just to report faults inside it and to pair its braces; its
        // statements are dropped.
        if (cur().kind == Tk::RBrace) advance();
        return;
      }
      advance();
    }
  }

  // Reads up to the close brace of a block, which is left for the caller, or to the end of text.
  // An unclosed block is reported once per open level: "if yes { if yes {" gives two findings.
  Statements statement_list(bool in_block) {
    Statements out;
    for (;;) {
      while (cur().kind == Tk::Newline || cur().kind == Tk::Semi) advance();
      if (cur().kind == Tk::RBrace) {
        if (in_block) return out;
        record(finding("DSL_BRACE", "This “}” closes nothing.", cur()));
        advance();
        continue;
      }
      if (cur().kind == Tk::Eof) {
        if (in_block) record(finding("DSL_BRACE", "A block is missing its closing “}”.", cur()));
        return out;
      }
      auto st = statement();
      if (!st) {
        record(std::move(st.error().diagnostic));
        if (diags.size() >= kMaxFindings) return out;
        recover(st.error().extra_skip);
        continue;
      }
      out.push_back(std::move(*st));
      // The statement is kept even when text follows it. This concerns an if or wipe_scratch,
      // since the other forms check their own end.
      if (!is_end(cur().kind)) {
        record(finding("DSL_EXTRA", "Unexpected text after the statement; put one statement per line.", cur()));
        recover(true);
      }
    }
  }

  Parsed<Statement> statement() {
    const Token& t = cur();
    if (t.kind == Tk::Ident && t.text == "if") {
      auto blk = if_block();
      if (!blk) return std::unexpected(std::move(blk.error()));
      Statement s;
      s.v.emplace<IfStmt>(std::move(*blk));
      return s;
    }
    // A label must end its line or be followed by a semicolon or close brace. In "loop: end" a
    // name follows the colon, so loop is handed to instruction() and reported as an unknown
    // opcode.
    if (t.kind == Tk::Ident && ahead(1).kind == Tk::Colon && is_end(ahead(2).kind)) {
      if (find_mnemonic(t.text) != nullptr || t.text == "wipe_scratch" || t.text == "else" || t.text == "if") {
        return fail("DSL_LABEL", fmt::format("“{}” is an opcode or keyword; pick another label name.", t.text), t);
      }
      LabelStmt label{std::string(t.text), t.line};
      advance();
      advance();
      return Statement{std::move(label)};
    }
    if (t.kind == Tk::Ident) return instruction();
    return fail("DSL_STATEMENT", "Expected a statement (an opcode name, `if`, or `label:`).", t);
  }

  Parsed<Statement> instruction() {
    const Token& name = cur();
    advance();
    if (name.text == "wipe_scratch") {
      // No table row has this name; it is shorthand for "set 253", and the tree doesn't tell the
      // two apart.
      return Statement{InstrStmt{op::set, {OperandValue{std::int64_t{kWipeScratchFlag}}}, name.line}};
    }
    const LanguageRow* row = find_mnemonic(name.text);
    if (row == nullptr) {
      std::string message = fmt::format("`{}` is not an opcode.", name.text);
      // The hint is the first row in opcode order that shares the first three characters: sayy
      // suggests say, cam_x suggests cam_speaker. A shorter name is compared whole.
      const std::string_view prefix = name.text.substr(0, 3);
      for (const LanguageRow& r : kLanguageTable) {
        if (r.mnemonic.starts_with(prefix)) {
          message += fmt::format(" Did you mean `{}`?", r.mnemonic);
          break;
        }
      }
      return fail("DSL_OPCODE", std::move(message), name);
    }
    InstrStmt st;
    st.opcode = row->opcode;
    st.line = name.line;
    st.operands.reserve(row->count);
    // Operands are taken strictly in table order; a written name is a check on the slot, not a way
    // to reorder them.
    for (std::uint8_t k = 0; k < row->count; ++k) {
      const LanguageOperand& slot = row->operands[k];
      if (is_end(cur().kind)) {
        std::string names;
        for (std::uint8_t n = 0; n < row->count; ++n) {
          if (n != 0) names += ' ';
          names += row->operands[n].name;
        }
        return fail(
            "DSL_ARITY",
            fmt::format("`{}` needs {} operand{} ({}).", row->mnemonic, row->count, row->count == 1 ? "" : "s", names),
            cur());
      }
      // The colon tells an operand name from a value that starts with a word, such as chunk/78,
      // to(...) or a label name.
      if (cur().kind == Tk::Ident && ahead(1).kind == Tk::Colon) {
        if (cur().text != slot.name) {
          return fail(
              "DSL_ARG_NAME",
              fmt::format("`{}` takes `{}` as operand {} (not `{}`).", row->mnemonic, slot.name, k + 1, cur().text),
              cur());
        }
        advance();
        advance();
      }
      auto v = operand(slot.kind);
      if (!v) return std::unexpected(std::move(v.error()));
      st.operands.push_back(std::move(*v));
    }
    if (!is_end(cur().kind)) {
      auto f =
          fail("DSL_ARITY",
               fmt::format("`{}` takes {} operand{}.", row->mnemonic, row->count, row->count == 1 ? "" : "s"), cur());
      // The operands were complete, so the rest of the line is skipped like extra text, but this
      // statement is dropped.
      f.error().extra_skip = true;
      return f;
    }
    return Statement{std::move(st)};
  }

  static std::string range_message(std::int64_t v, KindRange r) {
    return fmt::format("{} is out of range ({}–{}).", v, r.min, r.max);
  }

  // Offsets are stored in two operand bytes, so 0xFFFF is the last one that fits; 0x10000 gets
  // this finding.
  Parsed<OperandValue> reach_fault(std::string_view label, const Token& at) {
    return fail("DSL_RANGE",
                fmt::format("{} 0x{} is past the u16 operand reach (0xFFFF).", label, offset_hex(at.value)), at);
  }

  Parsed<OperandValue> operand(OperandKind kind) {
    const Token& t = cur();
    switch (kind) {
      case OperandKind::Text: {
        if (t.kind == Tk::String) {
          auto bytes = text::encode_game_text(t.str);
          if (!bytes) return fail(bytes.error().code, bytes.error().message, t);
          advance();
          return OperandValue{NewText{std::move(*bytes)}};
        }
        if (t.kind == Tk::Offset) {
          if (t.value < 0 || t.value > 0xFFFF) return reach_fault("Text offset", t);
          advance();
          return OperandValue{PoolText{static_cast<std::uint16_t>(t.value)}};
        }
        return fail("DSL_TEXT", "Expected a quoted string or a pool offset like @0x1BCC.", t);
      }
      case OperandKind::Code: {
        // The name is copied without a look at the labels read so far, so a jump may stand before
        // its label.
        if (t.kind == Tk::Ident) {
          advance();
          return OperandValue{LabelTarget{std::string(t.text)}};
        }
        if (t.kind == Tk::Offset) {
          if (t.value < 0 || t.value > 0xFFFF) return reach_fault("Code offset", t);
          advance();
          return OperandValue{CodeTarget{static_cast<std::uint16_t>(t.value)}};
        }
        return fail("DSL_CODE", "Expected a label name or a code offset like @0x3ADD.", t);
      }
      case OperandKind::Walk: {
        // Unlike text and code offsets, a walk offset may be written without the @.
        if (t.kind == Tk::Number || t.kind == Tk::Offset) {
          if (t.value < 0 || t.value > 0xFFFF) return reach_fault("Walk offset", t);
          advance();
          return OperandValue{WalkOffset{static_cast<std::uint16_t>(t.value)}};
        }
        if (t.kind == Tk::Ident && t.text == "to") return walk_path();
        return fail("DSL_WALK", "Expected a walk program offset like @0x2F10, or a new path to(x h z dir).", t);
      }
      case OperandKind::Chunk:
        // chunk/78 and a bare 78 give the same value; the word and the slash leave no trace in the
        // tree.
        if (t.kind == Tk::Ident && t.text == "chunk") {
          advance();
          if (cur().kind != Tk::Slash) return fail("DSL_CHUNK", "Write chunks as chunk/78.", cur());
          advance();
          if (cur().kind != Tk::Number) return fail("DSL_CHUNK", "Write chunks as chunk/78.", cur());
          return number(kind);
        }
        return number(kind);
      default:
        return number(kind);
    }
  }

  // The range is applied to the number as written, without reinterpreting bits: for an s16 slot
  // 0xFFFF is 65535 and is refused, while -1 is accepted.
  Parsed<OperandValue> number(OperandKind kind) {
    const Token& t = cur();
    if (t.kind == Tk::Number) {
      const KindRange r = operand_kind_range(kind);
      if (t.value < r.min || t.value > r.max) return fail("DSL_RANGE", range_message(t.value, r), t);
      const std::int64_t v = t.value;
      advance();
      return OperandValue{v};
    }
    if (t.kind == Tk::String) return fail("DSL_TYPE", "A string isn't allowed here; this operand is a number.", t);
    if (t.kind == Tk::Offset) return fail("DSL_TYPE", "An @offset isn't allowed here; this operand is a number.", t);
    return fail("DSL_TYPE", "Expected a number.", t);
  }

  // Reads the numbers up to the close parenthesis first and checks them afterwards, so a wrong
  // shape is reported before a value out of range. The four leading numbers are x, h, z and dir;
  // the rest are walk words.
  Parsed<OperandValue> walk_path() {
    const Token& to = cur();
    advance();
    if (cur().kind != Tk::LParen) {
      return fail("DSL_WALK", "Write a new walk path as to(x h z dir), for example to(-1600 -129 -856 1024).", cur());
    }
    advance();
    std::vector<std::int64_t> numbers;
    while (cur().kind == Tk::Number) {
      numbers.push_back(cur().value);
      advance();
    }
    if (cur().kind != Tk::RParen || numbers.size() < 4) {
      return fail("DSL_WALK", "Write a new walk path as to(x h z dir [walk words…]).", cur());
    }
    advance();
    for (std::size_t k = 4; k < numbers.size(); ++k) {
      if (numbers[k] < 0 || numbers[k] > 0xFFFF) {
        return fail("DSL_RANGE", fmt::format("{} doesn't fit a walk word.", numbers[k]), to);
      }
    }
    for (std::size_t k = 4; k < numbers.size(); ++k) {
      if (numbers[k] == 0) return fail("DSL_WALK", "A walk word of 0 ends the walk; leave it out.", cur());
    }
    for (std::size_t k = 0; k < 3; ++k) {
      if (numbers[k] < -32768 || numbers[k] > 32767) {
        return fail("DSL_RANGE", fmt::format("{} doesn't fit a walk coordinate.", numbers[k]), to);
      }
    }
    if (numbers[3] < 0 || numbers[3] > 0xFFFF) {
      return fail("DSL_RANGE", fmt::format("{} doesn't fit a walk word.", numbers[3]), to);
    }
    // The checks above have fitted the first three numbers to s16 and the rest to u16, so the
    // casts don't change a value.
    NewPath path{static_cast<std::int16_t>(numbers[0]),
                 static_cast<std::int16_t>(numbers[1]),
                 static_cast<std::int16_t>(numbers[2]),
                 static_cast<std::uint16_t>(numbers[3]),
                 {}};
    for (std::size_t k = 4; k < numbers.size(); ++k) path.words.push_back(static_cast<std::uint16_t>(numbers[k]));
    return OperandValue{std::move(path)};
  }

  // Open brace, a statement list, and the close brace when it stands.
  Parsed<Statements> block() {
    // Newlines aren't skipped here, so the open brace must stand on the line of its condition or
    // else.
    if (cur().kind != Tk::LBrace) return fail("DSL_BRACE", "Expected “{”.", cur());
    advance();
    Statements body = statement_list(true);
    if (cur().kind == Tk::RBrace) advance();
    return body;
  }

  // Parses the condition, the body and an optional else, and calls itself for "else if". A fault
  // in the head drops the whole if; a fault inside the body is recorded by its list and the if
  // survives.
  Parsed<IfStmt> if_block() {
    IfStmt st;
    st.line = cur().line;
    advance();
    bool negated = false;
    if (cur().kind == Tk::Bang) {
      negated = true;
      advance();
    }
    const Token& word = cur();
    if (word.kind != Tk::Ident) {
      return fail("DSL_COND", "Expected a condition: flag(…), yes, rubies(…), item(…), item_alt(…) or choice(…).",
                  word);
    }
    const auto card = condition_opcode(word.text);
    if (!card) {
      return fail("DSL_COND",
                  fmt::format("`{}` is not a condition; use flag(…), yes, rubies(…), item(…), item_alt(…) or "
                              "choice(…).",
                              word.text),
                  word);
    }
    advance();
    st.opcode = *card;
    // yes is the one condition without an operand and takes no parentheses. For the others slot 0
    // of the opcode's own row decides the form: choice wants a text, rubies a signed 32-bit
    // number.
    if (*card != op::if_yes) {
      if (cur().kind != Tk::LParen) return fail("DSL_COND", fmt::format("Write `{}(…)`.", word.text), cur());
      advance();
      auto v = operand(kLanguageTable[*card].operands[0].kind);
      if (!v) return std::unexpected(std::move(v.error()));
      st.cond = std::move(*v);
      if (cur().kind != Tk::RParen) return fail("DSL_COND", "Expected “)”.", cur());
      advance();
    }
    auto body = block();
    if (!body) return std::unexpected(std::move(body.error()));
    Statements else_lane;
    // An else may stand on a later line, so line ends are skipped to look for it. If there is none
    // the cursor goes back; otherwise the next statement would seem to share the line of the close
    // brace and give DSL_EXTRA.
    const std::size_t saved = i;
    while (cur().kind == Tk::Newline || cur().kind == Tk::Semi) advance();
    if (at_ident("else")) {
      // The body of a negated if is stored in the else lane, which leaves no place for a written
      // else.
      if (negated) return fail("DSL_ELSE", "An `if !…` has no else; write `if cond { … } else { … }`.", cur());
      advance();
      if (at_ident("if")) {
        auto inner = if_block();
        if (!inner) return std::unexpected(std::move(inner.error()));
        else_lane.emplace_back().v.emplace<IfStmt>(std::move(*inner));
      } else {
        auto els = block();
        if (!els) return std::unexpected(std::move(els.error()));
        else_lane = std::move(*els);
      }
    } else {
      i = saved;
    }
    // "if !flag(4) { end }" keeps the opcode and condition of the plain form and gives an empty
    // then lane and an else lane that holds end.
    if (negated) {
      st.else_lane = std::move(*body);
    } else {
      st.then_lane = std::move(*body);
      st.else_lane = std::move(else_lane);
    }
    return st;
  }
};

}  // namespace

// A lexer fault gives one diagnostic and no statements. After a parser fault the program still
// holds the statements that parsed, so the diagnostics alone tell whether it is complete. The
// tokens are views into source, which must stay alive during the call.
ParseResult parse_script_text(std::string_view source) {
  ParseResult result;
  Lexer lexer{source};
  auto toks = lexer.run();
  if (!toks) {
    result.diagnostics.push_back(std::move(toks.error()));
    return result;
  }
  Parser parser{std::move(*toks), 0, {}};
  result.program = parser.statement_list(false);
  result.diagnostics = std::move(parser.diags);
  return result;
}

}  // namespace tw::core::script
