// Any executable bytes with a table declared by the input's first eight
// bytes (address, count): the table readers never read outside the bytes,
// and an add or a removal either answers a VARIANT_* error or a copy of the
// same length that differs from the input only inside the table, whose
// readers then find what was asked.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/edit/variants/variants.hpp"

using namespace tw::core;
using namespace tw::core::edit::variants;

namespace {

// Bytes outside [from, to) are the same in both.
bool same_outside(ByteSpan a, ByteSpan b, std::uint64_t from, std::uint64_t to) {
  if (a.size() != b.size()) return false;
  for (std::uint64_t i = 0; i < a.size(); ++i) {
    if ((i < from || i >= to) && a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 14) return 0;
  const layout::TableDecl decl{true, load_u32le(data), load_u32le(data + 4) % 4096};
  const std::uint16_t base = load_u16le(data + 8);
  const std::uint16_t flag = load_u16le(data + 10);
  const std::uint16_t variant = load_u16le(data + 12);
  const ByteSpan exe(data + 14, size - 14);

  const auto table = read_variant_table(exe, decl);
  if (table && table->offset + 8ull * table->entries.size() > exe.size()) std::abort();
  const edit::VariantsInfo info = variant_info_of(exe, decl, base);
  if (info.supported != table.has_value() || info.used > info.capacity) std::abort();

  auto added = add_chunk_variant(exe, decl, base, flag, variant);
  if (!added) {
    if (added.error().code.rfind("VARIANT_", 0) != 0 || added.error().message.empty()) std::abort();
  } else {
    if (!table || !same_outside(exe, *added, table->offset, table->offset + 8ull * table->entries.size())) std::abort();
    const auto found = find_variant_entry(*added, decl, variant);
    if (!found || found->base != base || found->flag != flag) std::abort();
  }
  auto removed = remove_chunk_variant(exe, decl, variant);
  if (!removed) {
    if (table || removed.error().code != "VARIANT_NEEDS_BRIMVALE") std::abort();
  } else {
    if (!same_outside(exe, *removed, table->offset, table->offset + 8ull * table->entries.size())) std::abort();
    if (variant != 0 && find_variant_entry(*removed, decl, variant).has_value()) {
      // Only the first entry naming it is cleared; a later one may remain.
      std::size_t naming = 0;
      for (const VariantSlot& e : table->entries) naming += (e.variant == variant) ? 1 : 0;
      if (naming < 2) std::abort();
    }
  }
  return 0;
}
