// The scene listing of an arbitrary pack: it never reads outside the bytes,
// and what it lists is in its order (triggers before talks, then chunk, then
// slot) with every slot one of the pack's.

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "tw-core/edit/scene/pack_scenes.hpp"

using namespace tw::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes pack(data, data + size);
  const auto header = npc::parse_npc_pack_header(pack);
  if (!header) return 0;
  const auto scenes = edit::scene::list_pack_scenes(*header, pack);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    if (scenes[i].slot >= header->actors.size()) __builtin_trap();
    if (i > 0) {
      const auto& a = scenes[i - 1];
      const auto& b = scenes[i];
      if (std::tuple(b.kind, b.chunk) < std::tuple(a.kind, a.chunk)) __builtin_trap();
    }
  }
  return 0;
}
