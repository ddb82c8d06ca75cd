#pragma once
// engine-reserved.json, the built-in list of ids the retail engine reacts to.

#include <expected>
#include <string>
#include <string_view>

#include "tw-core/engine/engine_profile.hpp"

namespace tw::core::engine {

// The document as built in (CR LF line ends).
const std::string& engine_reserved_json();

// Reads a document of that form into a profile (tier2Ext 0, flagCount 512).
// Items are {"from", "to", "why", "code"}: "to" may be left out (the same as
// "from"); an id is a number or a text, hexadecimal after "0x". Fails with the
// reader's message.
std::expected<EngineProfile, std::string> read_engine_reserved(std::string_view text);

}  // namespace tw::core::engine
