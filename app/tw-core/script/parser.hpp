#pragma once
// The event-script language: a hand-written lexer and a recursive-descent
// parser from source text to the program tree. Every fault is a DSL_ finding
// (severity error) at the line and column (in characters) of the token at
// fault; a fault costs its statement only, up to 20 findings a list.

#include <string_view>

#include "tw-core/script/diagnostic.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::script {

struct ParseResult {
  Statements program;  // what was read; the whole program when `diagnostics` is empty
  Diagnostics diagnostics;
};

ParseResult parse_script_text(std::string_view source);

}  // namespace tw::core::script
