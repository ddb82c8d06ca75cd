// Tool arguments are whatever an agent sends: reading them into a record and
// summarising a call must take any JSON value.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/mcp/call.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/replies.hpp"

namespace {

struct Args {
  std::string id;
  std::optional<std::int64_t> index;
  std::optional<bool> dry_run;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Args>("Args", field("id", &Args::id), field("index", &Args::index), field("dryRun", &Args::dry_run));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::mcp;
  auto value = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!value) return 0;
  auto args = read_arguments<Args>(*value);
  if (!args && args.error().code != "BAD_ARGUMENTS") __builtin_trap();
  for (const McpTool& tool : tool_catalogue()) (void)tool_summary(tool.name, *value, *value);
  (void)percent_encode(json::to_text(*value));
  return 0;
}
