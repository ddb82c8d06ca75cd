// The dialogue listing on arbitrary bytes: one entry a line, offsets
// ascending, each line's slot its length with the end byte up to 4, a site
// for each actor that refers to it.

#include <cstddef>
#include <cstdint>

#include "tw-core/npc/views/dialogue_lines.hpp"

using namespace tw::core;
using namespace tw::core::npc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  auto h = parse_npc_pack_header(bytes);
  if (!h || h->actors.size() > 64) return 0;
  const auto lines = npc_dialogue_lines(*h, bytes);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const DialogueLine& l = lines[i];
    if (i > 0 && lines[i - 1].offset >= l.offset) __builtin_trap();
    if (l.slot % 4 != 0 || l.slot < l.len + 1 || l.slot > l.len + 4) __builtin_trap();
    if (l.actors.empty() || l.sites.size() < l.actors.size()) __builtin_trap();
    if (l.kind == TextKind::Name && l.speaker) __builtin_trap();
  }
  return 0;
}
