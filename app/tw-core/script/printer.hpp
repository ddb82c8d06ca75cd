#pragma once
// The printer: a program tree as source text of the script language, one
// statement per line, two spaces per block level, pool texts previewed in
// comments. The parser reads the text back into the same statements.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::script {

// Given a pool text's D offset, a one-line preview of its string, or nothing.
using TextLookup = std::function<std::optional<std::string>(std::uint16_t)>;

std::string print_program_source(const Statements& program, std::optional<std::string_view> header,
                                 const TextLookup& lookup);

// A string literal of the script language: the text in double quotes, every
// backslash doubled and every double quote after a backslash.
std::string quote_script_string(std::string_view text);

// The pool line a text operand quotes as one plain line (from its offset to
// the line's end, every run of white space one blank; empty past the pool's
// end) and that offset; an empty text and 0 for any other operand.
std::pair<std::string, std::uint16_t> pool_text_preview(ByteSpan pool, const OperandValue& operand);

// The comment of a `cutscene` task number (0..15), or nothing.
std::optional<std::string_view> cutscene_name(std::int64_t task);

}  // namespace tw::core::script
