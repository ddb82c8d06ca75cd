// Every pack view on arbitrary bytes: each must stay inside the input and
// answer something for any header that parses.

#include <cstddef>
#include <cstdint>

#include "tw-core/npc/views/pack_views.hpp"

using namespace tw::core;
using namespace tw::core::npc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);
  auto h = parse_npc_pack_header(bytes);
  if (!h || h->actors.size() > 64) return 0;
  const ByteSpan dsec = npc_pack_d_section(*h, bytes);
  if (decode_pack_actors(*h, bytes).size() != h->actors.size()) __builtin_trap();
  if (list_pack_actors(*h, bytes).size() != h->actors.size()) __builtin_trap();
  (void)decode_actor_programs(*h, bytes);
  const auto ext = program_area_extent(*h, bytes, kNoProgramLimit);
  if (ext.end < ext.start) __builtin_trap();
  for (const auto& g : program_area_coverage(*h, bytes, kNoProgramLimit)) {
    if (g.at < ext.start || g.at + g.len > ext.end) __builtin_trap();
  }
  // Lines quoted past the D section are listed too, each with its 00 only.
  for (const auto& t : list_pack_texts(*h, bytes, kNoProgramLimit)) {
    if (t.len == 0 || t.slot < t.len || (t.offset >= dsec.size() && t.len != 1)) __builtin_trap();
  }
  (void)summarize_event_pack(*h, bytes);
  (void)pack_model_entries(*h, bytes);
  return 0;
}
