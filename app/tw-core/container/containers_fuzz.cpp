// Every container reader on arbitrary bytes: none may read outside the input,
// overflow, or allocate beyond what the input can justify.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tw-core/container/file_shape.hpp"
#include "tw-core/container/index_block.hpp"
#include "tw-core/container/model_extents.hpp"
#include "tw-core/container/offset_table.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/container/tmd.hpp"

namespace {

using namespace tw::core;
using namespace tw::core::container;
using fs::FileKind;

// Asks a parsed TIM for rows and palettes inside and far outside its range; the largest 32-bit
// values probe the index arithmetic for wrap-around. A trap turns a broken size promise into a
// crash that the fuzzer records.
void read_tim(ByteSpan bytes) {
  auto tim = parse_tim(bytes);
  if (!tim) return;
  for (std::uint32_t row : {0u, 1u, 0xFFFFFFFFu}) {
    for (std::uint32_t palette : {0u, 1u, 15u, 0xFFFFFFFFu}) {
      auto entries = tim_palette(*tim, row, palette);
      if (entries.size() > 256) __builtin_trap();
    }
  }
  for (auto [row, palette] : {std::pair{0u, 0u}, std::pair{1u, 3u}}) {
    const Bytes rgba = tim_to_rgba(*tim, row, palette);
    // An empty result is accepted as a refusal. The product is formed in 64 bits so that large
    // dimensions cannot wrap and hide a mismatch.
    if (!rgba.empty() && rgba.size() != std::uint64_t{tim->width} * tim->height * 4) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan bytes(data, size);

  for (std::size_t n : {0, 1, 4, 6, 7, 8, 64}) {
    auto sections = split_offset_table(bytes, n);
    if (sections) {
      std::uint64_t total = 0;
      for (const Section& s : *sections) total += s.size;
      // The sections and the table of n four-byte offsets must fit in the input together, so
      // sections may not overlap or be counted twice.
      if (n > 0 && total + 4 * n > size) __builtin_trap();
    }
  }

  read_tim(bytes);
  // Bf files keep their TIM at offset 8, so the same input is also tried from there.
  if (size > 8) read_tim(bytes.subspan(8));

  if (auto end = tmd_content_end(bytes); end && *end > size) __builtin_trap();
  (void)tmd_summary(bytes);
  if (auto extents = parse_model_object_extents(bytes); extents && extents->length > size) __builtin_trap();
  (void)index_block_data_size(bytes, 0);
  (void)parse_banked_file(bytes);

  // Place the ovr/2 table near the start so that short inputs reach it.
  layout::Layout moved;
  moved.ovr[kChunkPackOverlay] = {{kChunkPackTableAddress, kChunkPackTableAddress + 1, -std::int64_t{kChunkPackTableOffset}}};
  if (read_chunk_pack_table(&moved, bytes).size() > kChunkPackTableMaxPairs) __builtin_trap();
  (void)read_chunk_pack_table(nullptr, bytes);

  // The input as an executable with an area pack table declared by its first words.
  if (size >= 12) {
    // The first three words serve twice, as load address and table declaration and as ordinary
    // file contents, so the input steers where the table is looked for. The 12-byte guard covers
    // these loads.
    release::BootExe exe;
    exe.bytes.assign(data, data + size);
    exe.load_address = load_u32le(data);
    auto l = std::make_shared<layout::Layout>();
    l->area_packs = layout::TableDecl{true, load_u32le(data + 4), load_u32le(data + 8)};
    exe.layout = l;
    (void)nonzero_id_pairs(exe);
    (void)exe_layout_count_field(exe);
  }

  for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(FileKind::Spare); ++k) {
    // These indices reach the special cases: sys/1 is an index block, sys/8 is banked, and enemy
    // files change from 4 to 7 sections at index 2.
    for (std::uint16_t index : {0, 1, 2, 5, 8}) {
      const auto kind = static_cast<FileKind>(k);
      (void)header_looks_right(kind, index, bytes);
      (void)trim_point(bytes, content_end(kind, index, bytes));
    }
  }
  return 0;
}
