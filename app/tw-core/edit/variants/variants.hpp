#pragma once
// The chunk-variant table of a Brimvale base's executable: entries of 8 bytes
// (base chunk, flag, variant chunk, a reserved 0; little-endian halfwords) at
// the address and count the executable's layout declares ("chunkVariants").
// An entry is used when its variant is not 0. While the flag is set the game
// reads the base chunk's ground from the variant, a new area. The table is
// only ever changed in copies of the executable's bytes; it never grows or
// moves.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/layout/layout.hpp"

namespace tw::core::edit::variants {

inline constexpr std::uint64_t kVariantEntryBytes = 8;

struct VariantSlot {
  std::uint16_t base = 0;
  std::uint16_t flag = 0;
  std::uint16_t variant = 0;  // 0: a free entry
  friend bool operator==(const VariantSlot&, const VariantSlot&) = default;
};

struct VariantTable {
  std::uint64_t offset = 0;  // file offset of entry 0
  std::vector<VariantSlot> entries;
};

// The table's declaration in the layout registered for these bytes (absent
// without a layout or without the key).
layout::TableDecl variant_table_decl(ByteSpan exe);

// Entry i at file offset (address − load + 2048) + 8 i, the load address the
// header's word at 0x18, all in 64 bits. None without a declaration, for an
// executable under 32 bytes, a table address below the load address, or a
// table that ends past the file.
std::optional<VariantTable> read_variant_table(ByteSpan exe, const layout::TableDecl& decl);
bool has_variant_table(ByteSpan exe, const layout::TableDecl& decl);
std::uint32_t variant_table_len(ByteSpan exe, const layout::TableDecl& decl);  // 0 without a table
// Used entries in table order (empty without a table).
std::vector<VariantSlot> list_chunk_variants(ByteSpan exe, const layout::TableDecl& decl);
std::vector<VariantSlot> variants_of_chunk(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t base);
// The first used entry whose variant is the chunk.
std::optional<VariantSlot> find_variant_entry(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t chunk);

// A copy with entry `index` written: base, flag, variant, 0. The entry must
// lie inside the bytes.
Bytes write_variant_entry(ByteSpan exe, std::uint64_t offset, std::uint32_t index, std::uint16_t base,
                          std::uint16_t flag, std::uint16_t variant);

// Adds the variant under the flag, or gives an existing entry of the same
// pair its new flag in place. VARIANT_NEEDS_BRIMVALE, VARIANT_ID,
// VARIANT_CHUNK, VARIANT_OF_VARIANT, VARIANT_HAS_VARIANTS, VARIANT_TAKEN,
// VARIANT_FULL (a base's variants stay in the order they were made).
EditResult<Bytes> add_chunk_variant(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t base,
                                    std::uint16_t flag, std::uint32_t variant);
// A copy with the variant's entry cleared (unchanged when none names it);
// VARIANT_NEEDS_BRIMVALE without a table.
EditResult<Bytes> remove_chunk_variant(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t variant);

// VARIANT_SCRATCH_FLAG below 0x040, VARIANT_ENGINE_FLAG for 0x0F0–0x0FF,
// VARIANT_FLAG at or past the base's flag count.
EditResult<void> check_variant_flag(std::uint16_t flag, std::uint32_t flag_count);

// The chunk's variants as the executable has them: the base it stands in
// for when it is a variant (with its own entry), else the chunk itself.
VariantsInfo variant_info_of(ByteSpan exe, const layout::TableDecl& decl, std::uint32_t chunk);

}  // namespace tw::core::edit::variants
