#pragma once
// Game text bytes: the 00-ended lines of dialogue the game stores, decoded to
// tokens and rendered as markup (what the Text screen and agents edit), as a
// one-line plain preview, and as a plain line for traces.
//
//   05 n 00      Box n          "{box:n}"     04 05 n 00  BoxBreak n  "{brk:n}"
//   04           Raw [04]       "{brk}"       06 / 07     Wait / Nl   "{wait}" / "{nl}"
//   $A..$H       Name           "$A"          #nnn / ~nn  Item / Toy  "#007" / "~05"
//   20-7E        Text run       the character
//   80-FF xx     a wide character (Japanese release) or Raw of both  "{XX}{XX}"
//   other        Raw [b]        "{XX}"

#include <cstddef>
#include <string>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/text/tok.hpp"

namespace tw::core::text {

// The tokens of one line (no end byte in `bytes`). Never fails; `wide` turns
// two-byte Shift_JIS characters on (pass text_wide_chars()).
Toks decode_game_text(ByteSpan bytes, bool wide);

// The line starting at `start`, without its end byte: the scan steps unit by
// unit (04 05 four bytes, 05 three, a high byte two) and stops at a 00 on a
// unit boundary or at the end of the buffer. A start at or past the end gives
// an empty line.
ByteSpan game_text_length(ByteSpan buffer, std::size_t start);

// The markup of the line at `start`, decoded with the process's wide flag.
std::string decode_game_text_at(ByteSpan buffer, std::size_t start);

std::string game_text_markup(const Toks& toks);
// Text, " ¶ " for Wait, "|" for Nl and the inserts, trimmed of white space.
std::string game_text_plain(const Toks& toks);
// The plain preview of the bytes (process's wide flag) with every run of white
// space made one blank.
std::string game_text_plain_line(ByteSpan bytes);
// The plain preview (trimmed) of the line at `start`, decoded with the
// process's wide flag; empty at or past the end.
std::string game_text_plain_at(ByteSpan buffer, std::size_t start);

// Appends a code point as UTF-8.
void append_utf8(std::string& out, char32_t code);

}  // namespace tw::core::text
