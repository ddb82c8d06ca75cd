// The relay reads whatever answers on the editor's port: no answer may crash
// it, and a line with an id always gets at most one reply per request.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "editor/mcp/relay.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::mcp;
  const std::string answer(reinterpret_cast<const char*>(data), size);
  (void)parse_relay_answer(answer);
  McpRelay relay(7811, [&](std::string_view) -> std::expected<std::string, std::string> { return answer; });
  std::vector<std::string> out;
  std::vector<std::string> diagnostics;
  relay.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", out, diagnostics);
  if (out.size() > 1) __builtin_trap();
  return 0;
}
