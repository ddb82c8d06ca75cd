#pragma once
// The printer: a program tree as source text of the script language, one
// statement per line, two spaces per block level, pool texts previewed in
// comments. The parser reads the text back into the same statements.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/script/tree.hpp"

namespace tw::core::script {

// Given a pool text's D offset, a one-line preview of its string, or nothing.
using TextLookup = std::function<std::optional<std::string>(std::uint16_t)>;

std::string print_program_source(const Statements& program, std::optional<std::string_view> header,
                                 const TextLookup& lookup);

// The comment of a `cutscene` task number (0..15), or nothing.
std::optional<std::string_view> cutscene_name(std::int64_t task);

}  // namespace tw::core::script
