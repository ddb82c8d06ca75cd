/*
 * Reads markup into tokens or straight into game text bytes, stopping at the first fault. One
 * template, parse_into, walks the markup and hands runs and codes to a sink: TokenSink collects
 * tokens, ByteSink writes bytes through append_token_bytes, which encode_text_tokens uses too, so
 * both routes encode alike. encode_game_text then walks the units of a line that holds a 00,
 * because a zero may stand inside a unit but not between two. The token functions make no such
 * check.
 */
#include "tw-core/text/markup.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>
#include <variant>

namespace tw::core::text {
namespace {

bool markup_is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The message is a format string, so its doubled braces print as single ones; `code` is quoted as
// the user typed it.
std::unexpected<EditError> bad_code(std::string_view code) {
  return edit_error("TEXT_BAD_CODE", "\u201C{}\u201D is not a control code (use {{box:n}}, {{wait}}, {{nl}} or {{XX}}).",
                    code);
}

// The whole UTF-8 character starting at `i` (one byte when malformed).
std::string_view character_at(std::string_view s, std::size_t i) {
  // Quoting C3 alone for é would put broken UTF-8 in the error message, so the continuation bytes
  // come along when they are all there.
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  if (i + n > s.size()) n = 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return s.substr(i, 1);
  }
  return s.substr(i, n);
}

// Digits are produced lowest first and written out backwards: 7 at width 3 fills '7', '0', '0' and
// appends "007". `width` is a minimum, so 1234 keeps its four digits, and it must not exceed the
// buffer's 8 places.
void append_digits(Bytes& out, unsigned value, unsigned width) {
  char buffer[8];
  unsigned n = 0;
  do {
    buffer[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0 && n < sizeof buffer);
  for (; n < width; ++n) buffer[n] = '0';
  while (n > 0) out.push_back(static_cast<std::uint8_t>(buffer[--n]));
}

void append_token_bytes(Bytes& out, const Tok& t) {
  std::visit(
      [&](const auto& v) {
        using V = std::remove_cvref_t<decltype(v)>;
        if constexpr (std::is_same_v<V, tok::Text>) {
          out.insert(out.end(), v.text.begin(), v.text.end());
        } else if constexpr (std::is_same_v<V, tok::Box>) {
          out.insert(out.end(), {0x05, v.style, 0x00});
        } else if constexpr (std::is_same_v<V, tok::BoxBreak>) {
          out.insert(out.end(), {0x04, 0x05, v.style, 0x00});
        } else if constexpr (std::is_same_v<V, tok::Wait>) {
          out.push_back(0x06);
        } else if constexpr (std::is_same_v<V, tok::Nl>) {
          out.push_back(0x07);
        } else if constexpr (std::is_same_v<V, tok::Name>) {
          out.push_back('$');
          out.push_back(static_cast<std::uint8_t>(v.letter));
        } else if constexpr (std::is_same_v<V, tok::Item>) {
          out.push_back('#');
          append_digits(out, v.id, 3);
        } else if constexpr (std::is_same_v<V, tok::Toy>) {
          out.push_back('~');
          append_digits(out, v.number, 2);
        } else {
          out.insert(out.end(), v.bytes.begin(), v.bytes.end());
        }
      },
      t.value);
}

// The token of a code's body (the text between the braces).
EditResult<Tok> parse_code(std::string_view body, std::string_view whole) {
  // The body's length picks the spellings to test. "nl" is tried before hex, and 'n' is no hex
  // digit, so the two cannot clash. Names are matched by case but hex digits are not: {NL} is
  // refused, while {0a} and {0A} give the same byte.
  switch (body.size()) {
    case 2: {
      if (body == "nl") return tok::Nl{};
      const int hi = hex_value(body[0]);
      const int lo = hex_value(body[1]);
      if (hi < 0 || lo < 0) return bad_code(whole);
      return tok::Raw{{static_cast<std::uint8_t>(hi * 16 + lo)}};
    }
    case 3:
      if (body == "brk") return tok::Raw{{0x04}};
      return bad_code(whole);
    case 4:
      if (body == "wait") return tok::Wait{};
      return bad_code(whole);
    default:
      break;
  }
  // Bodies of 0 or 1 character end here; from 5 up there is room for "box:" or "brk:" and some
  // number text.
  if (body.size() < 5) return bad_code(whole);
  const std::string_view name = body.substr(0, 4);
  if (name != "box:" && name != "brk:") return bad_code(whole);
  auto number = parse_box_number(body.substr(4), whole);
  if (!number) return std::unexpected(std::move(number.error()));
  if (name == "box:") return tok::Box{*number};
  return tok::BoxBreak{*number};
}

}  // namespace

EditResult<std::uint8_t> parse_box_number(std::string_view number, std::string_view whole_code) {
  std::string_view digits = number;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return bad_code(whole_code);
  unsigned value = 0;
  for (const char c : digits) {
    if (!markup_is_digit(c)) return bad_code(whole_code);
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Tested after each digit, so value never passes 2559 and cannot overflow however long the
    // number is. Leading zeros do no harm: "0007" is 7.
    if (value > 255) return bad_code(whole_code);
  }
  return static_cast<std::uint8_t>(value);
}

namespace {

// Tokens as they are parsed.
struct TokenSink {
  Toks out;
  std::string run;
  void text(std::string_view s) { run.append(s); }
  void code(Tok t) {
    // The waiting run goes out first, so text and codes keep the order they have in the markup.
    flush();
    out.push_back(std::move(t));
  }
  void flush() {
    if (!run.empty()) {
      out.emplace_back(tok::Text{std::move(run)});
      run.clear();
    }
  }
};

// Bytes as they are parsed: the same as encoding the tokens.
struct ByteSink {
  Bytes out;
  void text(std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }
  void code(const Tok& t) { append_token_bytes(out, t); }
  void flush() {}
};

// A byte above 7E fails whether char is signed or not, being either negative or too large. '}' is
// plain, since it means something only after a '{'.
bool markup_is_plain(char c) { return c >= 0x20 && c <= 0x7E && c != '#' && c != '$' && c != '~' && c != '{'; }

// A Sink needs text(), code() and flush(). On a fault it is left holding what was parsed so far,
// unflushed, and the callers drop it.
template <class Sink>
EditResult<void> parse_into(std::string_view m, Sink& sink) {
  const std::size_t len = m.size();
  std::size_t p = 0;
  while (p < len) {
    const char c = m[p];
    if (markup_is_plain(c)) {
      std::size_t q = p + 1;
      while (q < len && markup_is_plain(m[q])) ++q;
      sink.text(m.substr(p, q - p));
      p = q;
      continue;
    }
    if (c == '#' && p + 4 <= len && markup_is_digit(m[p + 1]) && markup_is_digit(m[p + 2]) && markup_is_digit(m[p + 3])) {
      sink.code(tok::Item{static_cast<std::uint16_t>((m[p + 1] - '0') * 100 + (m[p + 2] - '0') * 10 + (m[p + 3] - '0'))});
      p += 4;
      continue;
    }
    if (c == '$' && p + 1 < len && m[p + 1] >= 'A' && m[p + 1] <= 'H') {
      sink.code(tok::Name{m[p + 1]});
      p += 2;
      continue;
    }
    if (c == '~' && p + 3 <= len && markup_is_digit(m[p + 1]) && markup_is_digit(m[p + 2])) {
      sink.code(tok::Toy{static_cast<std::uint8_t>((m[p + 1] - '0') * 10 + (m[p + 2] - '0'))});
      p += 3;
      continue;
    }
    if (c == '{') {
      // The first '}' closes the code, whatever lies between: "a{b{c}d" yields the code "{b{c}".
      // With no '}' the message quotes the rest of the markup.
      const std::size_t close = m.find('}', p);
      if (close == std::string_view::npos) return bad_code(m.substr(p));
      auto t = parse_code(m.substr(p + 1, close - p - 1), m.substr(p, close - p + 1));
      if (!t) return std::unexpected(std::move(t.error()));
      sink.code(std::move(*t));
      p = close + 1;
      continue;
    }
    const auto b = static_cast<unsigned char>(c);
    // What is left is '#', '$', '~' or a byte outside printable ASCII, and the latter is refused;
    // a line break has to be written {nl}.
    if (b < 0x20 || b > 0x7E) {
      return edit_error("TEXT_BAD_CHAR",
                        "\u201C{}\u201D has no glyph in the dialogue font; use printable ASCII or a font-mapped "
                        "character.",
                        character_at(m, p));
    }
    sink.text(m.substr(p, 1));  // a '#', '$' or '~' that starts no insert
    ++p;
  }
  sink.flush();
  return {};
}

}  // namespace

EditResult<Toks> parse_text_markup(std::string_view m) {
  TokenSink sink;
  auto done = parse_into(m, sink);
  if (!done) return std::unexpected(std::move(done.error()));
  return std::move(sink.out);
}

Bytes encode_text_tokens(const Toks& toks) {
  Bytes out;
  for (const Tok& t : toks) append_token_bytes(out, t);
  return out;
}

EditResult<Bytes> encode_game_text(std::string_view markup) {
  ByteSink sink;
  auto done = parse_into(markup, sink);
  if (!done) return std::unexpected(std::move(done.error()));
  Bytes bytes = std::move(sink.out);
  // A line with no 00 byte is returned without the walk below.
  if (std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) == bytes.end()) return bytes;
  // The line must end exactly on the end byte the caller will append: walk the
  // units as the game does, with that 00 in place.
  const std::size_t size = bytes.size() + 1;
  auto at = [&](std::size_t i) -> std::uint8_t { return i < bytes.size() ? bytes[i] : 0; };
  std::size_t p = 0;
  while (p < size && at(p) != 0) {
    const std::uint8_t b = at(p);
    if (b == 0x04) {
      p += p + 1 < size && at(p + 1) == 0x05 ? 4 : 1;
    } else if (b == 0x05) {
      p += 3;
    } else if (b & 0x80) {
      p += 2;
    } else {
      p += 1;
    }
  }
  // 05 03 00 steps from 0 to 3, its own size, and passes. A 00 B stops at 1 of 3, and 05 00 steps
  // to 3 over a size of 2, so both are refused.
  if (p != bytes.size()) return edit_error("TEXT_NUL", "A {{00}} byte would end the line early.");
  return bytes;
}

}  // namespace tw::core::text
