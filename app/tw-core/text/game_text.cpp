/*
 * Turns stored dialogue bytes into tokens and renders those as editable markup or as a preview.
 * game_text_length finds where a line ends, decode_game_text splits it into tokens, and
 * game_text_markup or game_text_plain makes a string of them. The length scan and the decoder step
 * over codes and high bytes by the same unit sizes, so a size changed in one must be changed in
 * the other. The `_at` and `_line` functions read the process's wide flag at each call, while
 * decode_game_text takes it as an argument.
 */
#include "tw-core/text/game_text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <string_view>
#include <type_traits>

#include "tw-core/text/shift_jis.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::core::text {
namespace {

constexpr std::uint8_t kBoxBreak = 0x04;
constexpr std::uint8_t kBox = 0x05;
constexpr std::uint8_t kWait = 0x06;
constexpr std::uint8_t kNewLine = 0x07;

bool is_digit(std::uint8_t b) { return b >= '0' && b <= '9'; }
bool is_printable(std::uint8_t b) { return b >= 0x20 && b <= 0x7E; }
// Printable and not the start of an insert.
bool is_plain(std::uint8_t b) { return is_printable(b) && b != '#' && b != '$' && b != '~'; }

// The cases beyond ASCII matter because wide text can hold U+3000, the ideographic space, which
// has to trim and collapse like an ordinary blank.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point at `i` and its length in bytes; a malformed byte counts as
// one byte that is not white space.
char32_t utf8_at(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  // The lead byte gives the length, and 0x7F >> n keeps its payload bits: E3 81 82 has n = 3 and
  // mask 0F, so 3, 01 and 02 join to U+3042. A stray continuation byte gives n = 0, and a sequence
  // cut by the end of the string is turned away before any read past it.
  std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (n == 0 || i + n > s.size()) return 0xFFFD;
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  // Only a whole sequence sets the longer length; the early returns leave it at 1, so callers move
  // on by one byte and skip no good text.
  length = n;
  return c;
}

std::string trim_white_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t n = 0;
    if (!is_white_space(utf8_at(s, begin, n))) break;
    begin += n;
  }
  std::size_t end = begin;
  // `end` moves only past characters that are not white space, so blanks inside the text stay.
  // Text of blanks alone leaves end == begin and gives an empty string.
  for (std::size_t i = begin; i < s.size();) {
    std::size_t n = 0;
    const bool white = is_white_space(utf8_at(s, i, n));
    i += n;
    if (!white) end = i;
  }
  return std::string(s.substr(begin, end - begin));
}

// Box, BoxBreak and Raw tokens add nothing here, which is how they drop out of the plain preview.
// The zero padding keeps the digit count the decoder asks for: item 7 is "#007", toy 5 is "~05".
void append_insert(std::string& out, const Tok& t) {
  if (const auto* name = std::get_if<tok::Name>(&t.value)) {
    out.push_back('$');
    out.push_back(name->letter);
  } else if (const auto* item = std::get_if<tok::Item>(&t.value)) {
    fmt::format_to(std::back_inserter(out), "#{:03}", item->id);
  } else if (const auto* toy = std::get_if<tok::Toy>(&t.value)) {
    fmt::format_to(std::back_inserter(out), "~{:02}", toy->number);
  }
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

Toks decode_game_text(ByteSpan bytes, bool wide) {
  Toks out;
  std::string run;
  const std::size_t len = bytes.size();
  // Closes the pending run before adding a code, so tokens keep the order of the bytes.
  auto code = [&](Tok t) {
    if (!run.empty()) {
      out.emplace_back(tok::Text{std::move(run)});
      run.clear();
    }
    out.push_back(std::move(t));
  };
  std::size_t p = 0;
  while (p < len) {
    const std::uint8_t b = bytes[p];
    if (is_plain(b)) {
      // A run of characters that start nothing, taken at once.
      std::size_t q = p + 1;
      while (q < len && is_plain(bytes[q])) ++q;
      run.append(reinterpret_cast<const char*>(bytes.data() + p), q - p);
      p = q;
      continue;
    }
    if (b == kBoxBreak) {
      // The style must be present, the fourth byte need not be: 04 05 03 gives BoxBreak 3 and
      // moves p past len, which ends the loop. For 04 05 alone the 04 becomes Raw and the 05 is
      // then read as a box code.
      if (p + 1 < len && bytes[p + 1] == kBox && p + 3 <= len) {
        code(tok::BoxBreak{bytes[p + 2]});
        p += 4;
      } else {
        code(tok::Raw{{kBoxBreak}});
        p += 1;
      }
      continue;
    }
    if (b == kBox) {
      code(tok::Box{p + 1 < len ? bytes[p + 1] : std::uint8_t{0}});
      p += 3;
      continue;
    }
    if (b == kWait) {
      code(tok::Wait{});
      p += 1;
      continue;
    }
    if (b == kNewLine) {
      code(tok::Nl{});
      p += 1;
      continue;
    }
    if (b == '#' && p + 4 <= len && is_digit(bytes[p + 1]) && is_digit(bytes[p + 2]) && is_digit(bytes[p + 3])) {
      code(tok::Item{static_cast<std::uint16_t>((bytes[p + 1] - '0') * 100 + (bytes[p + 2] - '0') * 10 +
                                                (bytes[p + 3] - '0'))});
      p += 4;
      continue;
    }
    if (b == '$' && p + 1 < len && bytes[p + 1] >= 'A' && bytes[p + 1] <= 'H') {
      code(tok::Name{static_cast<char>(bytes[p + 1])});
      p += 2;
      continue;
    }
    if (b == '~' && p + 3 <= len && is_digit(bytes[p + 1]) && is_digit(bytes[p + 2])) {
      code(tok::Toy{static_cast<std::uint8_t>((bytes[p + 1] - '0') * 10 + (bytes[p + 2] - '0'))});
      p += 3;
      continue;
    }
    // Reached by a '#', '$' or '~' that starts no insert. Only that byte is taken, so in "#12x"
    // the '#' opens the run and "12x" joins it in one Text.
    if (is_printable(b)) {
      run.push_back(static_cast<char>(b));
      p += 1;
      continue;
    }
    const bool high = (b & 0x80) != 0;
    // A decoded pair joins the run as UTF-8, sharing a Text token with its neighbours; a pair with
    // no character falls through to Raw.
    if (wide && high && p + 2 <= len) {
      if (const auto c = decode_wide_char(b, bytes[p + 1])) {
        append_utf8(run, *c);
        p += 2;
        continue;
      }
    }
    // Both bytes go into one Raw token, so the second is not taken for a code: in 81 06 the 06 is
    // no Wait.
    if (high && p + 1 < len) {
      code(tok::Raw{{b, bytes[p + 1]}});
      p += 2;
    } else {
      code(tok::Raw{{b}});
      p += 1;
    }
  }
  if (!run.empty()) out.emplace_back(tok::Text{std::move(run)});
  return out;
}

ByteSpan game_text_length(ByteSpan buffer, std::size_t start) {
  if (start >= buffer.size()) return {};
  const std::size_t size = buffer.size();
  std::size_t p = start;
  while (p < size) {
    const std::uint8_t b = buffer[p];
    if (b == 0) break;
    if (b == kBoxBreak) {
      p += p + 1 < size && buffer[p + 1] == kBox ? 4 : 1;
    } else if (b == kBox) {
      p += 3;
    } else if (b & 0x80) {
      p += 2;
    } else {
      p += 1;
    }
  }
  // The last step may land past the buffer when its unit is cut, so the end is clamped: 41 05
  // steps to 4 but gives a length of 2.
  const std::size_t length = std::min(p, size) - start;
  return buffer.subspan(start, length);
}

std::string decode_game_text_at(ByteSpan buffer, std::size_t start) {
  return game_text_markup(decode_game_text(game_text_length(buffer, start), text_wide_chars()));
}

std::string game_text_markup(const Toks& toks) {
  std::string out;
  for (const Tok& t : toks) {
    std::visit(
        [&](const auto& v) {
          using V = std::remove_cvref_t<decltype(v)>;
          if constexpr (std::is_same_v<V, tok::Text>) {
            out += v.text;
          } else if constexpr (std::is_same_v<V, tok::Box>) {
            fmt::format_to(std::back_inserter(out), "{{box:{}}}", v.style);
          } else if constexpr (std::is_same_v<V, tok::BoxBreak>) {
            fmt::format_to(std::back_inserter(out), "{{brk:{}}}", v.style);
          } else if constexpr (std::is_same_v<V, tok::Wait>) {
            out += "{wait}";
          } else if constexpr (std::is_same_v<V, tok::Nl>) {
            out += "{nl}";
          } else if constexpr (std::is_same_v<V, tok::Raw>) {
            if (v.bytes.size() == 1 && v.bytes[0] == kBoxBreak) {
              out += "{brk}";
            } else {
              for (const std::uint8_t b : v.bytes) fmt::format_to(std::back_inserter(out), "{{{:02X}}}", b);
            }
          } else {
            append_insert(out, t);
          }
        },
        t.value);
  }
  return out;
}

std::string game_text_plain(const Toks& toks) {
  std::string out;
  for (const Tok& t : toks) {
    if (const auto* text = std::get_if<tok::Text>(&t.value)) {
      out += text->text;
    } else if (t.is<tok::Wait>()) {
      out += " \u00B6 ";
    } else if (t.is<tok::Nl>()) {
      out += "|";
    } else {
      append_insert(out, t);
    }
  }
  return trim_white_space(out);
}

std::string game_text_plain_at(ByteSpan buffer, std::size_t start) {
  if (start >= buffer.size()) return {};
  return game_text_plain(decode_game_text(game_text_length(buffer, start), text_wide_chars()));
}

std::string game_text_plain_line(ByteSpan bytes) {
  const std::string plain = game_text_plain(decode_game_text(bytes, text_wide_chars()));
  std::string out;
  bool in_white = false;
  for (std::size_t i = 0; i < plain.size();) {
    std::size_t n = 0;
    const bool white = is_white_space(utf8_at(plain, i, n));
    if (white) {
      in_white = true;
    } else {
      // A white run becomes a blank only when a visible character follows it and something came
      // before it, so no blank is left at either end.
      if (in_white && !out.empty()) out.push_back(' ');
      in_white = false;
      out.append(plain, i, n);
    }
    i += n;
  }
  return out;
}

}  // namespace tw::core::text
