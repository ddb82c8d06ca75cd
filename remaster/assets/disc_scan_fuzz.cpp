// The scan reads every file of the disc's model kinds whatever it holds: no
// bytes may crash it, and every model it keeps lists, keys and decodes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "assets/disc_scan.hpp"
#include "assets/tmd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::remaster::assets;
  const std::span<const std::uint8_t> file(data, size);
  DiscModelScan scan;
  // The first byte chooses how the file is taken: an NPC pack, sys/6 or another file.
  const std::uint8_t how = size == 0 ? 0 : data[0] % 3;
  scan_file_models(scan, how == 1 ? "sys/6" : "npc/0", file, how == 0 ? 5 : 2);
  for (const auto& [key, model] : scan.models) {
    if (tmd_content_key(model.tmd) != key || !tmd_objects(model.tmd)) std::abort();
  }
  return 0;
}
