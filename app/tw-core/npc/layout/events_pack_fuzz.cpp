// An arbitrary pack laid out as the event-pack browser shows it: as the disc
// has it (against itself, unstaged and staged) and as a project's copy of a
// fixed retail pack built by the test builders. Each layout stays inside the
// pack's bytes, keeps its sizes and ranges in order, compares itself as
// unedited, and its JSON reads back through the record layer to the same
// text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/npc/layout/pack_layout.hpp"
#include "tw-core/testing/pack_builder.hpp"

using namespace tw::core;
using namespace tw::core::npc::layout;

namespace {

const Bytes& fixed_retail() {
  static const Bytes bytes = testing::dialogue_pack().bytes;
  return bytes;
}

fs::FileEntry pack_entry() {
  fs::FileEntry entry;
  entry.id = "npc/3";
  entry.index = 3;
  entry.global = 3;
  entry.aliases = {5};
  return entry;
}

void check(const PackLayout& l, ByteSpan pack, ByteSpan retail, bool staged) {
  if (l.size != pack.size() || l.trailing_zeros > pack.size() || l.code_start > l.code_end) __builtin_trap();
  for (const auto& g : l.gaps) {
    if (g.at < l.code_start || g.at + g.len > l.code_end) __builtin_trap();
  }
  if (l.edited.has_value() != staged) __builtin_trap();
  if (l.edited && l.edited->retail_size != retail.size()) __builtin_trap();
  for (std::size_t i = 0; i < l.walks.size(); ++i) {
    for (std::size_t j = i + 1; j < l.walks.size(); ++j) {
      if (l.walks[i].at == l.walks[j].at) __builtin_trap();
    }
  }
  if (!staged) {
    for (const DoorView& d : l.doors) {
      if (d.retail) __builtin_trap();
    }
  }
  const std::string text = json::to_text(l);
  auto back = json::from_text<PackLayout>(text);
  if (!back || json::to_text(*back) != text) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The pack in a buffer of exactly its size, so a read past it is caught.
  const Bytes pack(data, data + size);
  const auto header = npc::parse_npc_pack_header(pack);
  if (!header || header->actors.size() > 64) return 0;
  const fs::FileEntry entry = pack_entry();
  const std::vector<std::string> aliases = {"npc/5"};

  // As the disc has it: its own reference, every program.
  const PackLayout alone = lay_out_pack(entry, aliases, *header, pack, pack, npc::kNoProgramLimit, false);
  check(alone, pack, pack, false);
  for (const DoorView& d : alone.doors) {
    if (d.now != d.at) __builtin_trap();
  }

  // Staged over itself: nothing changed, or it says it couldn't compare.
  const PackLayout same = lay_out_pack(entry, aliases, *header, pack, pack, header->d_span, true);
  check(same, pack, pack, true);
  const auto& e = *same.edited;
  if (e.compared && (!e.lines.empty() || !e.moved.empty() || !e.triggers.empty() || !e.scripts.empty() || e.doors != 0)) {
    __builtin_trap();
  }

  // Staged over the fixed retail pack, bounded by its D span.
  const Bytes& retail = fixed_retail();
  const std::uint32_t limit = npc::parse_npc_pack_header(retail)->d_span;
  check(lay_out_pack(entry, aliases, *header, pack, retail, limit, true), pack, retail, true);
  return 0;
}
