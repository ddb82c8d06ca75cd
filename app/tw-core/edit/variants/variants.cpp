/*
 * Reads, edits and vets the fixed-size variant table inside an executable's bytes. A caller gets
 * the declaration from variant_table_decl and passes it, with the same bytes, to the other table
 * functions. read_variant_table does the bounds check, and the other readers and both edits go
 * through it before write_variant_entry touches a copy. No state is kept between calls, so a
 * second edit has to start from the bytes the first one returned. add_chunk_variant stores the
 * flag as given; the rules for flags are a separate call, check_variant_flag.
 */
#include "tw-core/edit/variants/variants.hpp"

#include "tw-core/fs/file_table.hpp"
#include "tw-core/gamedata/boot_record.hpp"
#include "tw-core/layout/registry.hpp"

namespace tw::core::edit::variants {

namespace {

// The engine range includes both ends, so story flags are 0x040 to 0x0EF and 0x100 upwards, until
// the base's flag count ends them.
constexpr std::uint16_t kFirstStoryFlag = 0x040;
constexpr std::uint16_t kFirstEngineFlag = 0x0F0;
constexpr std::uint16_t kLastEngineFlag = 0x0FF;

std::unexpected<EditError> no_variant_table() {
  return edit_error("VARIANT_NEEDS_BRIMVALE",
                    "Chunk variants need a Brimvale base with a variant table (v1.2); this EXE has none.");
}

// The variant halfword alone decides; whatever base and flag a free entry holds is ignored.
bool is_used(const VariantSlot& e) { return e.variant != 0; }

}  // namespace

layout::TableDecl variant_table_decl(ByteSpan exe) {
  const auto found = layout::find_exe_layout(exe);
  return found ? found->chunk_variants : layout::TableDecl{};
}

std::optional<VariantTable> read_variant_table(ByteSpan exe, const layout::TableDecl& decl) {
  if (!decl.present) return std::nullopt;
  // The size is computed in 64 bits: a count of 0x20000000 makes 2^32 bytes, which would wrap to 0
  // in 32 bits and pass as an empty table.
  const std::optional<std::uint64_t> at =
      gamedata::exe_table_offset(exe, decl.address, kVariantEntryBytes * std::uint64_t{decl.count});
  if (!at) return std::nullopt;
  VariantTable table{*at, {}};
  // The table is known to fit in the file by now, so a damaged count can't ask for more entries
  // than the bytes hold.
  table.entries.reserve(decl.count);
  for (std::uint32_t i = 0; i < decl.count; ++i) {
    const std::uint8_t* p = exe.data() + *at + kVariantEntryBytes * i;
    // The fourth halfword isn't kept, so it doesn't survive a read; write_variant_entry always
    // stores 0 there.
    table.entries.push_back({load_u16le(p), load_u16le(p + 2), load_u16le(p + 4)});
  }
  return table;
}

bool has_variant_table(ByteSpan exe, const layout::TableDecl& decl) {
  return read_variant_table(exe, decl).has_value();
}

std::uint32_t variant_table_len(ByteSpan exe, const layout::TableDecl& decl) {
  const auto table = read_variant_table(exe, decl);
  return table ? static_cast<std::uint32_t>(table->entries.size()) : 0;
}

// Free entries are dropped, so a position in this list isn't a table index. The edits walk the
// table itself for that reason.
std::vector<VariantSlot> list_chunk_variants(ByteSpan exe, const layout::TableDecl& decl) {
  std::vector<VariantSlot> out;
  if (const auto table = read_variant_table(exe, decl)) {
    for (const VariantSlot& e : table->entries) {
      if (is_used(e)) out.push_back(e);
    }
  }
  return out;
}

std::vector<VariantSlot> variants_of_chunk(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t base) {
  std::vector<VariantSlot> out;
  for (const VariantSlot& e : list_chunk_variants(exe, decl)) {
    if (e.base == base) out.push_back(e);
  }
  return out;
}

// The comparison is in 32 bits, so a chunk number above 0xFFFF matches nothing instead of being
// cut down to a real one. Chunk 0 finds nothing, as free entries are filtered out.
std::optional<VariantSlot> find_variant_entry(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t chunk) {
  for (const VariantSlot& e : list_chunk_variants(exe, decl)) {
    if (e.variant == chunk) return e;
  }
  return std::nullopt;
}

// Nothing is checked here: callers pass the offset from read_variant_table and an index below its
// entry count, which keeps all eight bytes inside the copy.
Bytes write_variant_entry(ByteSpan exe, std::uint64_t offset, std::uint32_t index, std::uint16_t base,
                          std::uint16_t flag, std::uint16_t variant) {
  Bytes out(exe.begin(), exe.end());
  std::uint8_t* p = out.data() + offset + kVariantEntryBytes * index;
  store_u16le(p, base);
  store_u16le(p + 2, flag);
  store_u16le(p + 4, variant);
  store_u16le(p + 6, 0);
  return out;
}

// The checks run from the table as a whole down to single entries, and the first that fails names
// the error. Nothing is copied until an entry has been chosen.
EditResult<Bytes> add_chunk_variant(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t base,
                                    std::uint16_t flag, std::uint32_t variant) {
  const auto table = read_variant_table(exe, decl);
  if (!table) return no_variant_table();
  if (!fs::is_new_area_chunk(variant)) {
    return edit_error("VARIANT_ID", "A variant is a new area (chunk {}\u2013{}); chunk {} isn't one.", fs::kNewAreaFirst,
                      fs::kNewAreaLast, variant);
  }
  if (base == variant || !fs::is_chunk_id(base)) {
    return edit_error("VARIANT_CHUNK", "Chunk {} can't have chunk {} as a variant.", base, variant);
  }
  const std::vector<VariantSlot>& entries = table->entries;
  // This loop and the next keep the table one level deep. With 1331 standing in for 39, the first
  // refuses 1331 as a base; with 1340 already a base, the second refuses it as a variant.
  for (const VariantSlot& e : entries) {
    if (is_used(e) && e.variant == base) {
      return edit_error("VARIANT_OF_VARIANT",
                        "Chunk {} is itself a variant; make the variant from the chunk it stands in for.", base);
    }
  }
  for (const VariantSlot& e : entries) {
    if (is_used(e) && e.base == variant) {
      return edit_error("VARIANT_HAS_VARIANTS", "Chunk {} has variants of its own, so it can't be one.", variant);
    }
  }
  const auto u16 = [](std::uint32_t v) { return static_cast<std::uint16_t>(v); };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // The variant is a new area here and so not 0, which means a free entry can't match.
    if (entries[i].variant != variant) continue;
    if (entries[i].base != base) {
      return edit_error("VARIANT_TAKEN", "Chunk {} is already a variant of chunk {}.", variant, entries[i].base);
    }
    return write_variant_entry(exe, table->offset, static_cast<std::uint32_t>(i), u16(base), flag, u16(variant));
  }
  const auto full = [&] {
    return edit_error("VARIANT_FULL",
                      "The base's variant table is full ({} variants), or has no free entry after chunk {}'s others.",
                      entries.size(), base);
  };
  // The search starts after the base's last used entry, so a gap further up is passed over to keep
  // the order. With its variants in entries 2 and 5, the search starts at 6; a base with none
  // starts at 0.
  std::size_t from = 0;
  for (std::size_t i = entries.size(); i-- > 0;) {
    if (is_used(entries[i]) && entries[i].base == base) {
      from = i + 1;
      break;
    }
  }
  for (std::size_t i = from; i < entries.size(); ++i) {
    if (!is_used(entries[i])) {
      return write_variant_entry(exe, table->offset, static_cast<std::uint32_t>(i), u16(base), flag, u16(variant));
    }
  }
  return full();
}

EditResult<Bytes> remove_chunk_variant(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t variant) {
  const auto table = read_variant_table(exe, decl);
  if (!table) return no_variant_table();
  for (std::size_t i = 0; i < table->entries.size(); ++i) {
    // Without the is_used test, variant 0 would match a free entry.
    if (is_used(table->entries[i]) && table->entries[i].variant == variant) {
      // Later entries aren't moved up, so the gap stays until an add reaches it.
      return write_variant_entry(exe, table->offset, static_cast<std::uint32_t>(i), 0, 0, 0);
    }
  }
  return Bytes(exe.begin(), exe.end());
}

EditResult<void> check_variant_flag(std::uint16_t flag, std::uint32_t flag_count) {
  if (flag < kFirstStoryFlag) {
    return edit_error("VARIANT_SCRATCH_FLAG",
                      "Flag 0x{:03X} is a scratch flag: places clear them, and the chunk would switch back. Pick a "
                      "story flag (0x040 and up).",
                      flag);
  }
  if (flag >= kFirstEngineFlag && flag <= kLastEngineFlag) {
    return edit_error("VARIANT_ENGINE_FLAG", "Flag 0x{:03X} is one the engine sets and reads itself. Pick a story flag.",
                      flag);
  }
  // The count is exclusive: with 64 flags the last is 0x03F, so 0x040 is refused.
  if (flag < flag_count) return {};
  return edit_error("VARIANT_FLAG", "Flag 0x{:03X} is past the base's {} flags.", flag, flag_count);
}

VariantsInfo variant_info_of(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t chunk) {
  VariantsInfo info;
  const auto table = read_variant_table(exe, decl);
  info.chunk = chunk;
  // A variant is first traced to its base, so asking about 1335 under base 39 lists all of 39's
  // variants and gives 1335's own entry in self.
  if (const auto own = find_variant_entry(exe, decl, chunk)) {
    info.self = VariantEntry{own->variant, own->flag};
    info.chunk = own->base;
  }
  info.supported = table.has_value();
  info.capacity = table ? static_cast<std::uint32_t>(table->entries.size()) : 0;
  const std::vector<VariantSlot> used = list_chunk_variants(exe, decl);
  // This counts the used entries of all bases, to be set against capacity, not just this chunk's.
  info.used = static_cast<std::uint32_t>(used.size());
  for (const VariantSlot& e : used) {
    if (e.base == info.chunk) info.variants.push_back(VariantEntry{e.variant, e.flag});
  }
  return info;
}

}  // namespace tw::core::edit::variants
