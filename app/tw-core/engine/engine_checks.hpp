#pragma once
// The engine's checks of an event script before it is assembled: `ext` on an
// engine without the extension, and ids the engine reacts to by number.

#include <span>
#include <vector>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/script/diagnostic.hpp"
#include "tw-core/script/ops.hpp"

namespace tw::core::engine {

// Errors for every `ext` the profile's engine cannot run.
std::vector<script::ScriptDiagnostic> check_ext_ops(const EngineProfile& profile,
                                                    std::span<const script::ScriptOp> ops);

// Informational findings for flags, chunks and battles the engine reserves,
// in statement and operand order.
std::vector<script::ScriptDiagnostic> check_reserved_ids(const EngineProfile& profile,
                                                         std::span<const script::ScriptOp> ops);

}  // namespace tw::core::engine
