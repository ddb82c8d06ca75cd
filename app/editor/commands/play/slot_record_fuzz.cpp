// A slot's JSON file is written by the editor but read back from a folder a
// user may have edited or a crash may have cut short: no text may crash the
// reader, and a record that reads writes out as text that reads back the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "editor/commands/play/slot_files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::commands;
  const auto record = parse_slot_record(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!record) return 0;
  const auto again = parse_slot_record(slot_record_text(*record));
  if (!again || !(*again == *record)) __builtin_trap();
  return 0;
}
