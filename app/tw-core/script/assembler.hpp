#pragma once
// The assembler: one program tree to the bytes of one actor program that
// will start at D offset `base`, with goto labels and text references
// resolved, operand kinds and ranges enforced, the implied final END added
// and the result read back through the decoder. It answers either the bytes
// or every finding (ASM_*), never both.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <variant>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/script/diagnostic.hpp"
#include "tw-core/script/tree.hpp"

namespace tw::core::script {

// Given a text operand (a pool offset or a new string), the D offset of its
// string in the pack, or a message (ASM_TEXT).
using TextResolver = std::function<std::expected<std::uint16_t, std::string>(const OperandValue&)>;

// Pool offsets as they are; new strings refused.
TextResolver pool_offsets_as_is();

std::expected<Bytes, Diagnostics> assemble_program(const Statements& program, std::uint32_t base,
                                                   const TextResolver& resolve_text);

}  // namespace tw::core::script
