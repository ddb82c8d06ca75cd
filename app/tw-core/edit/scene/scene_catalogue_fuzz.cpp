// The scene catalogue over arbitrary packs: the first byte is the reference
// copies' actor count, then packs follow, each a u16 length and its bytes.
// Packs come out in their order, only those whose header parses, and a scene
// is added exactly when its slot lies at or past the reference actors.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/scene/scene_catalogue.hpp"
#include "tw-core/npc/pack_header.hpp"

using namespace tw::core;
using namespace tw::core::edit::scene;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t retail_actors = data[0];
  std::vector<CatalogueInput> inputs;
  std::size_t parsed = 0;
  for (std::size_t at = 1; at + 2 <= size && inputs.size() < 8;) {
    const std::size_t n = std::min<std::size_t>(load_u16le(data + at), size - at - 2);
    CatalogueInput in{static_cast<std::uint32_t>(inputs.size()), Bytes(data + at + 2, data + at + 2 + n), retail_actors};
    if (npc::parse_npc_pack_header(in.bytes)) ++parsed;
    inputs.push_back(std::move(in));
    at += 2 + n;
  }
  const std::vector<PackScenes> listed = list_catalogue(inputs);
  if (listed.size() != parsed) __builtin_trap();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    if (i > 0 && listed[i].pack <= listed[i - 1].pack) __builtin_trap();
    for (const PackScene& s : listed[i].scenes) {
      if (s.added != (s.slot >= retail_actors)) __builtin_trap();
    }
  }
  return 0;
}
