// Any bytes through the table writers, the first byte choosing which: a toy
// file's ability block written back unchanged gives the same file and a new
// `dims` changes only its six bytes; a ghost.npc record changes only its own
// bytes in each copy; a shop edit reads back with the new list and leaves
// everything outside the pool and the table alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/edit/tables/tables.hpp"
#include "tw-core/gamedata/shops.hpp"

namespace gd = tw::core::gamedata;
namespace ed = tw::core::edit;
using tw::core::ByteSpan;
using tw::core::Bytes;

namespace {

// Aborts when the lengths differ or a byte outside the half-open range [from, to) has changed;
// bytes inside the range may change or stay.
void only_changed(ByteSpan before, ByteSpan after, std::uint64_t from, std::uint64_t to) {
  if (before.size() != after.size()) std::abort();
  for (std::size_t i = 0; i < before.size(); ++i) {
    if ((i < from || i >= to) && before[i] != after[i]) std::abort();
  }
}

void toy_abilities(ByteSpan file) {
  auto header = gd::parse_toy_header("toy/0", static_cast<std::uint32_t>(file.size()), file, false);
  // With no phases the write must fail, and when the header parses the failure must be TOY_PHASES,
  // since the count is checked after the offset and the size.
  auto w = ed::write_toy_abilities(file, {{}, {}});
  if (w || (header.has_value() && w.error().code != "TOY_PHASES")) std::abort();
  if (!header) return;
  ed::AbilityFields fields{std::vector<gd::PhaseFields>(header->phases.begin(), header->phases.end()), header->dims};
  auto same = ed::write_toy_abilities(file, fields);
  if (!same || !std::equal(file.begin(), file.end(), same->bytes.begin(), same->bytes.end())) std::abort();
  // The cast wraps 65535 to 0, so each value really changes.
  for (auto& d : fields.dims) d = static_cast<std::uint16_t>(d + 1);
  auto moved = ed::write_toy_abilities(file, fields);
  if (!moved) std::abort();
  const std::uint64_t o = *gd::ability_block_offset(file);
  only_changed(file, moved->bytes, o + 138, o + 144);
}

void ghost_record(ByteSpan rest) {
  if (rest.size() < 4) return;
  const std::uint32_t offset = tw::core::load_u16le(rest.data());
  // Bytes 2 and 3 give the first copy's length; capping it at the input's size leaves the second
  // copy empty when that length is too big.
  const std::size_t split = std::min<std::size_t>(rest.size(), 4 + tw::core::load_u16le(rest.data() + 2));
  const ByteSpan sys9 = rest.subspan(4, split - 4);
  const ByteSpan sys10 = rest.subspan(split);
  const std::uint8_t record[5] = {1, 2, 3, 4, 5};
  auto w = ed::write_ghost_record(sys9, sys10, offset, record);
  if (!w) return;
  for (const auto& [before, after] : {std::pair{sys9, ByteSpan(w->sys9)}, std::pair{sys10, ByteSpan(w->sys10)}}) {
    // The start of T is read from each copy separately, because the two may place it differently.
    const std::uint64_t at = std::uint64_t{tw::core::load_u32le(before.data() + 32)} + offset;
    only_changed(before, after, at, at + 5);
    if (!std::equal(after.begin() + at, after.begin() + at + 5, record)) std::abort();
  }
}

void shop_list(ByteSpan rest) {
  constexpr std::size_t kPool = 0x1DD04;
  constexpr std::size_t kEnd = 0x1DE5C;
  if (rest.size() < 3) return;
  // The modulus lets id reach 23, one past the last shop, so the refusal is exercised too.
  const std::uint8_t id = rest[0] % 24;
  const bool split = rest[1] & 1;
  // The low bit picks split and the upper seven bits the item count: 4 means no split and two
  // items.
  const std::size_t count = std::min<std::size_t>(rest[1] >> 1, rest.size() - 2);
  const ByteSpan items = rest.subspan(2, count);
  const ByteSpan tail = rest.subspan(2 + count);
  // The eight extra bytes after the table show up a write past its end.
  Bytes ovr2(kEnd + 8, 0x5A);
  std::copy_n(tail.begin(), std::min(tail.size(), kEnd - kPool), ovr2.begin() + kPool);
  const tw::core::release::BootExe exe;
  // The same overlay serves as the base, so shops sharing a list there already share it here and
  // the re-sharing step finds nothing to merge.
  auto w = ed::write_shop_list(exe, ovr2, ovr2, id, items, split);
  if (!w) return;
  only_changed(ovr2, w->bytes, kPool, kEnd);
  auto back = gd::read_shop_table(exe, w->bytes);
  if (!back || back->pool_used > 252) std::abort();
  if (!std::equal(items.begin(), items.end(), back->shops[id].items.begin(), back->shops[id].items.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte is read below, and size - 1 would wrap at zero.
  if (size == 0) return 0;
  const ByteSpan rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: toy_abilities(rest); break;
    case 1: ghost_record(rest); break;
    default: shop_list(rest); break;
  }
  return 0;
}
