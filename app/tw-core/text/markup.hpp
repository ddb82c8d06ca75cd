#pragma once
// From markup back to tokens and game text bytes, refusing what the dialogue
// font or the line format cannot carry:
//   TEXT_BAD_CHAR  a character outside printable ASCII
//   TEXT_BAD_CODE  a "{...}" that is not a code
//   TEXT_NUL       a 00 byte where the game would end the line

#include <cstdint>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/text/tok.hpp"

namespace tw::core::text {

// The tokens of the markup, or its first fault (TEXT_BAD_CHAR, TEXT_BAD_CODE).
EditResult<Toks> parse_text_markup(std::string_view markup);

// The 8-bit number after "box:" or "brk:" (digits, optionally after one '+');
// TEXT_BAD_CODE naming `whole_code` otherwise.
EditResult<std::uint8_t> parse_box_number(std::string_view number, std::string_view whole_code);

// The bytes of the tokens, without an end byte.
Bytes encode_text_tokens(const Toks& toks);

// The bytes of one line of markup, without its end byte (the caller appends
// the 00 when it stores the line).
EditResult<Bytes> encode_game_text(std::string_view markup);

}  // namespace tw::core::text
