/*
 * Registers two inline commands whose bodies ignore their arguments. The arguments are still
 * declared, so a call with a malformed one is refused before the body runs.
 */
#include "editor/dispatch/dev_commands.hpp"

namespace tw::editor::dispatch {

core::CommandResult<std::vector<std::vector<std::uint8_t>>> dev_peek(CallContext&, std::vector<PeekRange>) {
  return std::unexpected(core::CommandError{"DEV_ONLY", "dev_peek is for debug builds."});
}

void dev_log(CallContext&, std::string) {}

void register_dev_commands(CommandTable& table) {
  table.add_inline("dev_peek", &dev_peek, arg<std::vector<PeekRange>>("ranges"));
  table.add_inline("dev_log", &dev_log, arg<std::string>("line"));
}

}  // namespace tw::editor::dispatch
