#pragma once
// The two development commands: `dev_peek`, refused outside debug builds,
// and `dev_log`, which discards its line.

#include <cstdint>
#include <string>
#include <vector>

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::dispatch {

// One range of game memory: [start, length].
struct PeekRange {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PeekRange>("PeekRange", field("start", &PeekRange::start), field("length", &PeekRange::length));
  }
};

// Always DEV_ONLY "dev_peek is for debug builds.", once the ranges have read.
core::CommandResult<std::vector<std::vector<std::uint8_t>>> dev_peek(CallContext& ctx, std::vector<PeekRange> ranges);
void dev_log(CallContext& ctx, std::string line);

void register_dev_commands(CommandTable& table);

}  // namespace tw::editor::dispatch
