#include "tw-core/disc/utf8.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace tw::core::disc {

Utf8Char decode_utf8_char(std::string_view text) {
  if (text.empty()) return {};
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {1, lead};

  std::size_t length;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;  // overlong
    if (lead == 0xED) hi = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;  // overlong
    if (lead == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char c = b(i);
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) return {};
    cp = (cp << 6) | (c & 0x3F);
  }
  return {length, cp};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char c = decode_utf8_char(text);
    if (c.length == 0) return false;
    text.remove_prefix(c.length);
  }
  return true;
}

namespace {

// How many bytes of an ill-formed sequence one replacement character covers:
// the longest prefix that could still have begun a valid sequence, at least one.
std::size_t maximal_subpart(std::string_view text) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  std::size_t length;
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return 1;
  }
  std::size_t i = 1;
  for (; i < length && i < text.size(); ++i) {
    const unsigned char c = b(i);
    const unsigned char min = i == 1 ? lo : 0x80;
    const unsigned char max = i == 1 ? hi : 0xBF;
    if (c < min || c > max) break;
  }
  return i;
}

}  // namespace

std::string utf8_lossy(ByteSpan bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = decode_utf8_char(text);
    if (c.length != 0) {
      out.append(text.substr(0, c.length));
      text.remove_prefix(c.length);
    } else {
      out.append("\xEF\xBF\xBD");
      text.remove_prefix(maximal_subpart(text));
    }
  }
  return out;
}

std::string latin1_utf8(ByteSpan bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const std::uint8_t c : bytes) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

namespace {

// The White_Space property of Unicode.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char ch = decode_utf8_char(text.substr(at));
    const std::size_t len = ch.length == 0 ? 1 : ch.length;
    if (ch.length == 0 || !is_unicode_space(ch.code_point)) {
      if (begin == text.size()) begin = at;
      end = at + len;
    }
    at += len;
  }
  return begin < end ? text.substr(begin, end - begin) : std::string_view();
}

namespace {

// What a character that a name can't hold is, or none for one it can.
std::optional<std::string_view> unfit_name_char(char32_t c) {
  if (c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
    return "a line break";
  }
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return "a control character";
  if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
    return "a text-direction control";
  }
  return std::nullopt;
}

}  // namespace

bool shows_nothing(char32_t c) {
  // The default-ignorable code points: soft hyphen, combining grapheme
  // joiner, Arabic letter mark, Hangul fillers, Khmer inherent vowels,
  // Mongolian variation selectors and vowel separator, zero-width space,
  // joiners and direction marks, embeddings and overrides, word joiner and
  // invisible operators, isolates and the deprecated format characters,
  // variation selectors, the byte-order mark, the reserved format range,
  // shorthand format controls, musical beam and slur controls, tags.
  if (c == 0x00AD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 ||
      (c >= 0x180B && c <= 0x180F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
      (c >= 0x2060 && c <= 0x206F) || c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 ||
      (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0x1BCA0 && c <= 0x1BCA3) || (c >= 0x1D173 && c <= 0x1D17A) ||
      (c >= 0xE0000 && c <= 0xE0FFF)) {
    return true;
  }
  // Format characters drawn as nothing outside their own layout: the
  // interlinear annotation marks and the Egyptian hieroglyph format controls;
  // and the blank Braille pattern, a cell with no dot.
  return (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0x13430 && c <= 0x1345F) || c == 0x2800;
}

std::string shown_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char ch = decode_utf8_char(text.substr(at));
    if (ch.length == 0) {
      out += fmt::format("0x{:02X}", static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    if (unfit_name_char(ch.code_point) || shows_nothing(ch.code_point)) {
      out += fmt::format("U+{:04X}", static_cast<std::uint32_t>(ch.code_point));
    } else {
      out.append(text.substr(at, ch.length));
    }
    at += ch.length;
  }
  return out;
}

std::optional<std::string> text_char_problem(std::string_view text, bool lines) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Char ch = decode_utf8_char(text.substr(at));
    if (ch.length == 0) {
      return fmt::format("can't hold the byte 0x{:02X}, which is no UTF-8 character",
                         static_cast<unsigned char>(text[at]));
    }
    at += ch.length;
    if (lines && (ch.code_point == '\n' || ch.code_point == '\t')) continue;
    if (auto what = unfit_name_char(ch.code_point)) {
      return fmt::format("can't hold {} (U+{:04X})", *what, static_cast<std::uint32_t>(ch.code_point));
    }
  }
  return std::nullopt;
}

std::optional<std::string> name_text_problem(std::string_view text, std::size_t max_chars) {
  // Too long is told first: a name that long was never typed as one.
  std::optional<std::string> unfit;
  bool blank = true;
  // The first character of a blank name that isn't white space, shown as
  // nothing.
  std::optional<char32_t> invisible;
  std::size_t chars = 0;
  for (std::size_t at = 0; at < text.size(); ++chars) {
    const Utf8Char ch = decode_utf8_char(text.substr(at));
    if (chars == max_chars) return fmt::format("is too long: keep it to {} characters", max_chars);
    const bool space = ch.length != 0 && is_unicode_space(ch.code_point);
    const bool hidden = ch.length != 0 && !space && shows_nothing(ch.code_point);
    // While nothing shows, a mark has nothing to sit on.
    const bool mark = ch.length != 0 && !space && !hidden && is_combining_mark(ch.code_point);
    blank = blank && (space || hidden || mark);
    if (blank && (hidden || mark) && !invisible) invisible = ch.code_point;
    if (unfit) {
      at += ch.length == 0 ? 1 : ch.length;
    } else if (ch.length == 0) {
      unfit = fmt::format("can't hold the byte 0x{:02X}, which is no UTF-8 character",
                          static_cast<unsigned char>(text[at]));
      ++at;
    } else {
      if (auto what = unfit_name_char(ch.code_point)) {
        unfit = fmt::format("can't hold {} (U+{:04X})", *what, static_cast<std::uint32_t>(ch.code_point));
      }
      at += ch.length;
    }
  }
  if (!unfit && blank) {
    if (invisible && is_combining_mark(*invisible) && !shows_nothing(*invisible)) {
      return fmt::format("can't be blank: none of it shows (U+{:04X} is a mark with no letter to sit on)",
                         static_cast<std::uint32_t>(*invisible));
    }
    if (invisible) {
      return fmt::format("can't be blank: none of it shows (U+{:04X} draws as nothing)",
                         static_cast<std::uint32_t>(*invisible));
    }
    return std::string("can't be blank");
  }
  return unfit;
}

}  // namespace tw::core::disc
