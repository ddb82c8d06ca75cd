// Page messages come from a page that holds the token, but a page has bugs
// too: no message may crash the reader or send it past its buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "editor/shell/wire.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::shell;
  auto text = wire::read_text_message(std::string_view(reinterpret_cast<const char*>(data), size));
  if (text) {
    // A message that reads must carry arguments that are themselves text of the frame.
    if (const auto* args = std::get_if<JsonPayload>(&text->payload); args == nullptr || args->text.empty()) __builtin_trap();
  }
  (void)wire::read_binary_message(std::span<const std::uint8_t>(data, size));
  return 0;
}
