#pragma once
// UTF-8 checks and lossy decoding for text taken from disc images and cue sheets.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::disc {

bool is_valid_utf8(std::string_view text);

// The bytes as UTF-8, each ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(ByteSpan bytes);

// Length of the well-formed sequence at the start of `text` (0 when ill-formed
// or empty) and its code point.
struct Utf8Char {
  std::size_t length = 0;
  char32_t code_point = 0;
};
Utf8Char decode_utf8_char(std::string_view text);

// Each byte as the character of the same code (Latin-1), in UTF-8.
std::string latin1_utf8(ByteSpan bytes);

// `text` without ASCII white space at either end.
std::string_view trim_ascii(std::string_view text);
// `text` without white space as Unicode defines it (the White_Space property)
// at either end; ill-formed bytes are never taken for space.
std::string_view trim_unicode_space(std::string_view text);

// Whether the character draws as nothing on its own: the default-ignorable
// code points (zero-width space and joiners, word joiner, invisible
// operators, byte-order mark, soft hyphen, variation selectors, Hangul
// fillers, tags, ...) and a few other format characters with no mark of
// their own. A name of nothing else is blank.
// A combining mark (Unicode general categories Mn, Mc and Me): drawn on the
// character before it, so with none to sit on it shows nothing of its own.
bool is_combining_mark(char32_t c);
bool shows_nothing(char32_t c);

// `text` as a sentence may quote it: every character a name can't hold or
// that shows nothing written as its code point (U+202E, U+200B), an
// ill-formed byte as 0xFF, the rest as it is.
std::string shown_name(std::string_view text);

// The first character of a text a person writes (a summary, a note) that
// shows as something else (a control character, a line break, a
// text-direction control, an ill-formed byte), as the rest of a sentence:
// "can't hold a control character (U+0000)"; none when every character is
// fit. With `lines` a line feed and a tab are fit (a text of several lines).
std::optional<std::string> text_char_problem(std::string_view text, bool lines);

// The one rule for every name a person gives (a project, a house design, a
// snapshot, a kit item and its shelf, a sound, a build): what keeps a text
// from being a name that people read and the editor files things under. More
// than `max_chars` characters; a character that shows as something else or as
// nothing (a control character, a line or paragraph break such as U+0085,
// U+2028 and U+2029, a text-direction mark, embedding, override or isolate:
// U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069; an ill-formed
// byte); or nothing that shows (white space, characters that show nothing,
// such as U+200B, and combining marks with no character that shows to sit
// on, such as a lone U+0301, alone). The answer is the rest of a sentence
// about the name, "is too long: keep it to 100 characters", "can't hold a
// line break (U+000A)", "can't be blank" or "can't be blank: none of it
// shows (U+200B draws as nothing)" ("... (U+0301 is a mark with no letter to
// sit on)"); none when the text is fit. Each
// kind of name says which of its own rules it adds.
inline constexpr std::size_t kMaxNameChars = 100;
std::optional<std::string> name_text_problem(std::string_view text, std::size_t max_chars = kMaxNameChars);

}  // namespace tw::core::disc
