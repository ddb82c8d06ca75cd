// The Play screen lists the eight slots from a folder that may hold anything:
// files cut short, folders or links where files belong, names of other
// slots. The listing never fails, always gives slots 1 to 8 in order, calls
// only a slot saved with this game's tag compatible, and shows a thumbnail
// only for a slot whose picture file is there.
//
// Input: entries of [which: u8][length: u16 LE][bytes]; with n = (which &
// 0x3F) % 24, n / 3 + 1 is the slot and n % 3 its file (state, record,
// picture); which & 0x80 makes a folder of that name, which & 0x40 a link to
// the record of slot 1, instead of a file.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "editor/commands/play/slot_files.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::editor::commands;
  static const fs::path dir = fs::temp_directory_path() / ("tw-fuzz-slots-" + std::to_string(::getpid()));
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  if (ec) return 0;
  std::size_t at = 0;
  while (at + 3 <= size) {
    const std::uint8_t which = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
    at += 3;
    const std::uint8_t n = static_cast<std::uint8_t>((which & 0x3F) % 24);
    const SlotPaths paths = slot_paths(dir, static_cast<std::uint8_t>(n / 3 + 1));
    const fs::path& target = (n % 3 == 0) ? paths.state : (n % 3 == 1) ? paths.record : paths.thumb;
    fs::remove_all(target, ec);
    if (which & 0x80) {
      fs::create_directories(target, ec);
    } else if (which & 0x40) {
      fs::create_symlink(slot_paths(dir, 1).record, target, ec);
    } else {
      std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(data + at), static_cast<std::streamsize>(length));
    }
    at += length;
  }
  const auto slots = list_slots(dir, "tag");
  if (slots.size() != kSlotCount) __builtin_trap();
  for (std::uint8_t n = 1; n <= kSlotCount; ++n) {
    const StateSlot& s = slots[n - 1];
    if (s.slot != n) __builtin_trap();
    if (s.compatible && (!s.saved_at || s.tag != "tag")) __builtin_trap();
    if (s.thumb && !fs::exists(slot_paths(dir, n).thumb, ec)) __builtin_trap();
  }
  fs::remove_all(dir, ec);
  return 0;
}
