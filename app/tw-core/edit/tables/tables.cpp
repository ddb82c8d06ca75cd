/*
 * Checks edits to the game's tables and stores them as little-endian fields in the boot EXE, the
 * overlays, the toy files and the two ghost.npc copies. A writer typically checks the entry number
 * and the values, finds the table, makes sure it lies inside the file and then stores into bytes
 * of its own, so a refused edit leaves the caller's data as it was. EXE tables are found through
 * relocated addresses, while overlay tables must sit at fixed offsets. Overloads that take raw
 * bytes parse the EXE and pass on to the ones that take a parsed EXE. Zone, story and species
 * edits all end in write_ghost_record, which patches both copies with the same record.
 */
#include "tw-core/edit/tables/tables.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "tw-core/gamedata/locations.hpp"
#include "tw-core/gamedata/music_zones.hpp"
#include "tw-core/gamedata/text_fields.hpp"

namespace tw::core::edit {

namespace gd = gamedata;

// Takes over the bytes and parses them; whatever the parser's reason for refusing, the caller sees
// EXE_BAD.
EditResult<release::BootExe> open_exe_for_edit(Bytes bytes) {
  auto exe = release::parse_boot_exe(0, std::move(bytes));
  if (!exe) return edit_error("EXE_BAD", "The project's EXE isn't a PS-X EXE.");
  return std::move(*exe);
}

// ---- Items ----

namespace {

// A row's name and description through the shared text slots. When both
// slots hold one text and the edit gives them different texts, writing the
// description in place would take the new name back out: refused instead.
EditResult<void> write_row_texts(release::BootExe& out, const release::BootExe& base, std::uint32_t name_slot,
                                 std::uint32_t desc_slot, std::string_view name, std::string_view desc,
                                 std::vector<std::string>& also) {
  // The description is written second, so where both slots lead to one text its bytes are the ones
  // that remain; the pointer test below relies on both writes being done.
  if (auto ok = gd::write_exe_text(out, base, name_slot, name, "The name", also); !ok) return ok;
  if (auto ok = gd::write_exe_text(out, base, desc_slot, desc, "The description", also); !ok) return ok;
  // Compares the two slots' pointers as they stand after the writes. Equal texts may go on
  // sharing. On refusal out has already been changed, so a caller must drop it, as the row writers
  // here do by returning only the error.
  if (name != desc && load_u32le(out.bytes.data() + name_slot) == load_u32le(out.bytes.data() + desc_slot)) {
    return edit_error("TEXT_SHARED",
                      "The name and the description share one text in the EXE, so they can't be given different "
                      "texts.");
  }
  return {};
}

}  // namespace

// Edits the project EXE it was given by value and moves those bytes into the result; base is only
// read, for the text writes. The numbers are stored first and the two texts last, and a text that
// is refused discards the whole copy.
EditResult<TableWrite> write_item_record(release::BootExe project, const release::BootExe& base,
                                         std::uint16_t id, const ItemFields& fields) {
  if (id >= gd::kItemRowCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no item {} (0\u2013{}).", id, gd::kItemRowCount - 1);
  }
  // The table's address is relocated for the project's EXE, since that is the file being written.
  const std::uint32_t placed = gd::relocate_exe_address(project, gd::kItemTableAddress);
  auto table = gd::exe_offset(project, placed);
  // The whole table has to fit, not just the wanted row, so the row arithmetic below stays inside
  // the file for every id that passed the first check.
  if (!table || !fits(project.bytes.size(), *table, std::uint64_t{gd::kItemRowSize} * gd::kItemRowCount)) {
    return edit_error("EXE_BAD", "{:#010x} is outside the EXE.", placed);
  }
  release::BootExe& out = project;
  const std::uint32_t row = *table + gd::kItemRowSize * id;
  // A row holds the name pointer at byte 0, the numbers from byte 4 and the description pointer at
  // byte 16. This pointer into the buffer is finished with before the text writes get hold of the
  // EXE.
  std::uint8_t* p = out.bytes.data() + row;
  store_u16le(p + 4, fields.price);
  store_u16le(p + 6, fields.cls);
  p[8] = fields.stat;
  p[9] = fields.val;
  p[10] = fields.stat2;
  // The cast keeps the low eight bits, so -1 is stored as 0xFF.
  p[11] = static_cast<std::uint8_t>(fields.val2);
  store_u16le(p + 12, fields.elem);
  TableWrite result;
  if (auto ok = write_row_texts(out, base, row, row + 16, fields.name, fields.desc, result.also); !ok) {
    return std::unexpected(ok.error());
  }
  result.bytes = std::move(out.bytes);
  return result;
}

EditResult<TableWrite> write_item_record(Bytes project_exe, Bytes base_exe, std::uint16_t id,
                                         const ItemFields& fields) {
  // The id is checked here as well as in the overload below, so an unknown item is reported before
  // either EXE is parsed.
  if (id >= gd::kItemRowCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no item {} (0\u2013{}).", id, gd::kItemRowCount - 1);
  }
  auto project = open_exe_for_edit(std::move(project_exe));
  if (!project) return std::unexpected(project.error());
  auto base = open_exe_for_edit(std::move(base_exe));
  if (!base) return std::unexpected(base.error());
  return write_item_record(std::move(*project), *base, id, fields);
}

// ---- Drop remap ----

namespace {

// File offsets in the overlays, got by taking the load address away from the table's address. The
// shop table starts right where the pool ends, so a list written past the pool would overwrite
// shop pointers.
constexpr std::uint32_t kDropRemapOffset = gd::kDropRemapAddress - gd::kOverlayBase;  // 0x1EAFC
constexpr std::uint32_t kShopPoolOffset = gd::kShopPoolAddress - gd::kOverlayBase;    // 0x1DD04
constexpr std::uint32_t kShopPoolEndOffset = gd::kShopPoolEnd - gd::kOverlayBase;     // 0x1DE00
constexpr std::uint32_t kShopTableOffset = gd::kShopTableAddress - gd::kOverlayBase;  // 0x1DE00
constexpr std::uint32_t kShopPoolSize = kShopPoolEndOffset - kShopPoolOffset;         // 252
constexpr std::uint32_t kShopTableEnd = kShopTableOffset + 4 * gd::kShopCount;        // 0x1DE5C
// Counts the items alone; a full list takes 17 bytes in the pool with its closing zero.
constexpr std::size_t kShopMaxItems = 16;
constexpr std::uint8_t kLastSellableItem = 214;

// These writers store at the USA offsets; a base that places the table
// elsewhere would have them write over whatever lies there now.
std::unexpected<EditError> moved_table(std::string_view file, std::string_view table) {
  return edit_error("DATA_BAD_FORMAT", "{}: this base moves the {}; it can't be edited yet.", file, table);
}

}  // namespace

// Patches one two-byte entry in a copy of the overlay; exe is used only to confirm where the table
// lies.
EditResult<Bytes> write_drop_code(const release::BootExe& exe, ByteSpan ovr4, std::uint16_t code, std::int16_t item) {
  if (code >= gd::kDropRemapCount) {
    return edit_error("DROP_CODE", "Drop code {} is past the table's {} entries.", code, gd::kDropRemapCount);
  }
  // Negative items and the gap from 215 to 499 are refused, so the cast to unsigned below never
  // changes a value.
  if (!((item >= 0 && item <= 214) || (item >= 500 && item <= 516))) {
    return edit_error("DROP_ITEM", "Item {} isn't one a drop can give (0\u2013214, or 500\u2013516 for key items).",
                      item);
  }
  if (gd::overlay_offset(exe, 4, gd::kDropRemapAddress) != kDropRemapOffset) {
    return moved_table("ovr/4", "drop remap");
  }
  // Only the part of the table up to and including this entry must be present: code 3 needs 2 * 3
  // + 2 = 8 bytes after the table's start.
  if (!fits(ovr4.size(), kDropRemapOffset, 2u * code + 2)) {
    return edit_error("DATA_BAD_FORMAT", "ovr/4 is too short for the drop table.");
  }
  Bytes out(ovr4.begin(), ovr4.end());
  // Entries are two bytes apart, so code 3 lands at 0x1EAFC + 6 = 0x1EB02.
  store_u16le(out.data() + kDropRemapOffset + 2u * code, static_cast<std::uint16_t>(item));
  return out;
}

// ---- Shops ----

EditResult<ShopWrite> write_shop_list(const release::BootExe& exe, ByteSpan ovr2, std::optional<ByteSpan> base,
                                      std::uint8_t id, std::span<const std::uint8_t> items, bool split) {
  // The edit is made by unpacking the pool into separate lists, changing one, merging or dropping
  // lists, and packing them all again. Lists can therefore change place and length, and the
  // pointer table is rebuilt to match.
  if (id >= gd::kShopCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no shop {} (0\u2013{}).", id, gd::kShopCount - 1);
  }
  if (items.empty()) return edit_error("SHOP_EMPTY", "A shop needs at least one item.");
  if (items.size() > kShopMaxItems) {
    return edit_error("SHOP_LONG", "A shop shows at most {} items; this list has {}.", kShopMaxItems, items.size());
  }
  // Zero is refused because it ends a list in the pool: an item 0 in the middle would cut off
  // everything after it.
  for (std::uint8_t item : items) {
    if (item == 0 || item > kLastSellableItem) {
      return edit_error("SHOP_ITEM", "Item {} can't be sold (1\u2013{}).", item, kLastSellableItem);
    }
  }
  // The pool's start, its end and the table are each compared, because the code below treats them
  // as one fixed run of bytes.
  if (gd::overlay_offset(exe, 2, gd::kShopPoolAddress) != kShopPoolOffset ||
      gd::overlay_offset(exe, 2, gd::kShopPoolEnd) != kShopPoolEndOffset ||
      gd::overlay_offset(exe, 2, gd::kShopTableAddress) != kShopTableOffset) {
    return moved_table("ovr/2", "shop lists");
  }
  // From here on the pool and the pointer table can be read and written without further size
  // checks.
  if (ovr2.size() < kShopTableEnd) return edit_error("DATA_BAD_FORMAT", "ovr/2 is too short for the shop table.");

  std::vector<std::uint32_t> ptrs(gd::kShopCount);
  for (std::uint32_t i = 0; i < gd::kShopCount; ++i) {
    ptrs[i] = load_u32le(ovr2.data() + kShopTableOffset + 4 * i);
    // Keeping each pointer inside the pool is what makes the offset arithmetic and the search for
    // the closing zero below stay in bounds.
    if (ptrs[i] < gd::kShopPoolAddress || ptrs[i] >= gd::kShopPoolEnd) {
      return edit_error("DATA_BAD_FORMAT", "Shop {} points outside the pool ({:#010x}).", i, ptrs[i]);
    }
  }

  // The lists by ascending address, and each shop's list number.
  std::vector<std::uint32_t> distinct = ptrs;
  // Sorting and removing duplicates leaves one address per list, in an order the binary search
  // below can use.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<Bytes> lists;
  for (std::uint32_t ptr : distinct) {
    auto from = ovr2.begin() + (ptr - gd::kOverlayBase);
    auto end = ovr2.begin() + kShopPoolEndOffset;
    // A list runs to its first zero, or to the pool's end if there is none. A pointer into the
    // middle of another list becomes a list of its own holding just that tail, and both are later
    // stored in full.
    lists.emplace_back(from, std::find(from, end, std::uint8_t{0}));
  }
  std::vector<std::size_t> list_of(gd::kShopCount);
  for (std::uint32_t i = 0; i < gd::kShopCount; ++i) {
    // The address's position in the sorted array is the list number. If shops 0 and 5 point at the
    // first list and the rest at the second, those two get 0 and the others 1.
    list_of[i] = static_cast<std::size_t>(std::lower_bound(distinct.begin(), distinct.end(), ptrs[i]) -
                                          distinct.begin());
  }

  const std::size_t g = list_of[id];
  // Collected before anything is renumbered, so this names the shops that shared the list when the
  // edit began.
  std::vector<std::uint8_t> sharers;
  for (std::uint32_t i = 0; i < gd::kShopCount; ++i) {
    if (i != id && list_of[i] == g) sharers.push_back(static_cast<std::uint8_t>(i));
  }
  const Bytes wanted(items.begin(), items.end());
  // Splitting matters only when another shop uses the list; a list with a single user is replaced
  // in place either way.
  if (split && !sharers.empty()) {
    lists.insert(lists.begin() + static_cast<std::ptrdiff_t>(g) + 1, wanted);
    // The insert pushes later lists up by one, so their numbers must follow. With {1, 2} and {9},
    // giving shop 5 its own {3, 4} makes the lists {1, 2}, {3, 4}, {9}: shops on list 1 move to 2
    // and shop 5 takes 1.
    for (auto& l : list_of) {
      if (l > g) ++l;
    }
    list_of[id] = g + 1;
  } else {
    // Every shop that shares the list gets the new items as well; they are reported through
    // sharers at the end.
    lists[g] = wanted;
  }

  // Shops the base lets share a list share it again once the lists agree.
  if (base && base->size() >= kShopTableEnd) {
    for (std::uint32_t a = 0; a + 1 < gd::kShopCount; ++a) {
      for (std::uint32_t b = a + 1; b < gd::kShopCount; ++b) {
        if (load_u32le(base->data() + kShopTableOffset + 4 * a) != load_u32le(base->data() + kShopTableOffset + 4 * b)) {
          continue;
        }
        // Nothing to do when the two already share, and lists with different items must stay
        // apart.
        if (list_of[a] == list_of[b] || lists[list_of[a]] != lists[list_of[b]]) continue;
        // A shop that was just split off stays separate even when its items equal those of its
        // partner in the base.
        if (split && (a == id || b == id)) continue;
        const std::size_t lo = std::min(list_of[a], list_of[b]);
        const std::size_t hi = std::max(list_of[a], list_of[b]);
        // All shops on the higher number move to the lower, not only this pair. The two lists are
        // equal, so no shop's items change, and the list left without users is dropped below.
        for (auto& l : list_of) {
          if (l == hi) l = lo;
        }
      }
    }
  }

  // Drop lists no shop names any more.
  std::vector<std::size_t> renumber(lists.size(), SIZE_MAX);
  std::vector<Bytes> kept;
  for (std::size_t k = 0; k < lists.size(); ++k) {
    if (std::find(list_of.begin(), list_of.end(), k) == list_of.end()) continue;
    renumber[k] = kept.size();
    kept.push_back(std::move(lists[k]));
  }
  for (auto& l : list_of) l = renumber[l];

  // Works out both layouts, counting a closing zero for each list: two items take 3 bytes packed
  // and 4 aligned, four items take 5 packed and 8 aligned.
  std::uint64_t packed = 0;
  std::uint64_t aligned = 0;
  for (const Bytes& l : kept) {
    packed += l.size() + 1;
    aligned += (l.size() + 1 + 3) / 4 * 4;
  }
  // Only the tighter layout decides on refusal; exactly 252 bytes still fits.
  if (packed > kShopPoolSize) {
    return edit_error("SHOP_POOL", "The shop lists need {} B; the pool holds {} B. Shorten a list or share one.",
                      packed, kShopPoolSize);
  }
  // Lists start on four-byte boundaries when all of them fit that way; otherwise the whole pool is
  // packed without gaps.
  const bool align = aligned <= kShopPoolSize;

  Bytes out(ovr2.begin(), ovr2.end());
  // Clearing the pool first puts the closing zeros in place, since the copy below writes only
  // items, and leaves nothing of the old lists behind.
  std::fill(out.begin() + kShopPoolOffset, out.begin() + kShopPoolEndOffset, std::uint8_t{0});
  std::vector<std::uint32_t> at(kept.size());
  std::uint32_t next = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    at[k] = next;
    std::copy(kept[k].begin(), kept[k].end(), out.begin() + kShopPoolOffset + next);
    // The extra one steps over the closing zero. With {3, 4} and then {9}, the second list starts
    // at 4 when aligned and at 3 when packed.
    next += static_cast<std::uint32_t>(kept[k].size() + 1);
    if (align) next = (next + 3) / 4 * 4;
  }
  // All pointers are stored again, not just the edited shop's, because the repacking may have
  // moved other lists.
  for (std::uint32_t i = 0; i < gd::kShopCount; ++i) {
    store_u32le(out.data() + kShopTableOffset + 4 * i, gd::kShopPoolAddress + at[list_of[i]]);
  }
  ShopWrite result{std::move(out), {}};
  // Names the other shops whose items changed with this edit; after a split they kept their old
  // list, so none are reported.
  if (!split) result.sharers = std::move(sharers);
  return result;
}

// ---- Toys ----

EditResult<TableWrite> write_toy_row(release::BootExe project, const release::BootExe& base, std::uint8_t row,
                                     const ToyFields& f) {
  // Same course as write_item_record: check, find the table, store the numbers, then the two
  // texts, all in the project EXE passed by value.
  if (row >= gd::kToyRowCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no roster row {} (0\u2013{}).", row, gd::kToyRowCount - 1);
  }
  if (f.category < 6 || f.category > 8) {
    return edit_error("TOY_CATEGORY", "Category {} isn't one the game knows (6 support, 7 attack all, 8 special).",
                      f.category);
  }
  const std::uint32_t placed = gd::relocate_exe_address(project, gd::kToyRosterAddress);
  auto table = gd::exe_offset(project, placed);
  // Checked for the full table, so the offset of a row that passed the first check needs no test
  // of its own.
  if (!table || !fits(project.bytes.size(), *table, std::uint64_t{gd::kToyRowSize} * gd::kToyRowCount)) {
    return edit_error("EXE_BAD", "{:#010x} is outside the EXE.", placed);
  }
  release::BootExe& out = project;
  const std::uint32_t r = *table + gd::kToyRowSize * row;
  std::uint8_t* p = out.bytes.data() + r;
  // The numeric fields begin after the four-byte name pointer. Byte 10 and bytes 16 to 19 are not
  // written and keep their contents.
  store_u16le(p + 4, f.pp);
  store_u16le(p + 6, f.hp);
  store_u16le(p + 8, f.max_hp);
  p[11] = f.category;
  store_u16le(p + 12, f.flags);
  store_u16le(p + 14, f.target);
  TableWrite result;
  // The description pointer sits at byte 20 of a roster row, not at 16 as in an item row.
  if (auto ok = write_row_texts(out, base, r, r + 20, f.name, f.desc, result.also); !ok) {
    return std::unexpected(ok.error());
  }
  result.bytes = std::move(out.bytes);
  return result;
}

EditResult<TableWrite> write_toy_row(Bytes project_exe, Bytes base_exe, std::uint8_t row, const ToyFields& fields) {
  // The row and the category are checked before parsing, so a bad edit is reported ahead of a bad
  // EXE.
  if (row >= gd::kToyRowCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no roster row {} (0\u2013{}).", row, gd::kToyRowCount - 1);
  }
  if (fields.category < 6 || fields.category > 8) {
    return edit_error("TOY_CATEGORY", "Category {} isn't one the game knows (6 support, 7 attack all, 8 special).",
                      fields.category);
  }
  auto project = open_exe_for_edit(std::move(project_exe));
  if (!project) return std::unexpected(project.error());
  auto base = open_exe_for_edit(std::move(base_exe));
  if (!base) return std::unexpected(base.error());
  return write_toy_row(std::move(*project), *base, row, fields);
}

EditResult<void> check_toy_file_number(std::uint16_t toy) {
  if (toy >= gd::kToyFileCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no toy/{} (0\u2013{}).", toy, gd::kToyFileCount - 1);
  }
  return {};
}

// Writes straight into the caller's block, which must hold at least 144 bytes. A refused name
// stops the work with earlier records already stored, so pass a copy that can be thrown away.
EditResult<void> write_ability_block(std::span<std::uint8_t> block, const AbilityFields& fields) {
  if (fields.phases.size() != 3) {
    return edit_error("TOY_PHASES", "A toy has 3 ability records, not {}.", fields.phases.size());
  }
  // The name goes first in each record because it is the only field that can be refused. Bytes 21
  // and 22 are left as they were.
  for (std::size_t k = 0; k < 3; ++k) {
    const gd::PhaseFields& ph = fields.phases[k];
    std::uint8_t* p = block.data() + gd::kAbilityRecordSize * k;
    if (auto ok = gd::write_name_field(std::span(p, gd::kAbilityNameSize), ph.name, "The ability name"); !ok) {
      return ok;
    }
    p[20] = ph.flag;
    p[23] = ph.attr;
    store_u32le(p + 24, ph.resist);
    store_u16le(p + 28, ph.status);
    store_u16le(p + 30, ph.target);
    // Both limits go through a cast to unsigned 32 bits, so a negative value is stored in two's
    // complement.
    store_u32le(p + 32, static_cast<std::uint32_t>(ph.min));
    store_u32le(p + 36, static_cast<std::uint32_t>(ph.max));
    p[40] = ph.timing;
    p[41] = ph.kind;
    store_u16le(p + 42, ph.effect);
  }
  // The three values fill bytes 138 to 143 of the block, two bytes each.
  for (std::size_t k = 0; k < 3; ++k) store_u16le(block.data() + 138 + 2 * k, fields.dims[k]);
  return {};
}

// Returns remarks and refuses nothing: the edit is written whether or not there are notes.
std::vector<std::string> ability_notes(std::span<const gd::PhaseFields> phases) {
  constexpr std::uint16_t kLastEffect = 0x2F;
  std::vector<std::string> notes;
  for (std::size_t k = 0; k < phases.size(); ++k) {
    // Bit 0x40 is masked out before the comparison, so 0x6F counts as 0x2F and passes, while 0x70
    // counts as 0x30 and is noted.
    if ((phases[k].effect & ~0x40u) > kLastEffect) {
      notes.push_back(fmt::format("Ability {}: effect {:#04x} is past the battle code's last, {:#04x}.", k,
                                  phases[k].effect, kLastEffect));
    }
  }
  // A second loop keeps the notes on out-of-range effects ahead of these. Here too 0x68 counts as
  // 0x28.
  for (std::size_t k = 0; k < phases.size(); ++k) {
    if ((phases[k].effect & ~0x40u) == 0x28) notes.push_back(fmt::format("Ability {}: effect 0x28 does nothing.", k));
  }
  return notes;
}

// Finds the block through the file's header and edits it in a copy, so the file keeps its length
// and the bytes outside the block.
EditResult<AbilitiesWrite> write_toy_abilities(ByteSpan file, const AbilityFields& fields) {
  auto o = gd::ability_block_offset(file);
  if (!o) return edit_error("DATA_BAD_FORMAT", "The toy file has no header.");
  if (!fits(file.size(), *o, gd::kAbilityBlockSize)) {
    return edit_error("DATA_BAD_FORMAT", "The toy file's ability block runs past its end.");
  }
  AbilitiesWrite result;
  result.bytes.assign(file.begin(), file.end());
  if (auto ok = write_ability_block(std::span(result.bytes.data() + *o, gd::kAbilityBlockSize), fields); !ok) {
    return std::unexpected(ok.error());
  }
  result.notes = ability_notes(fields.phases);
  return result;
}

// ---- Party templates ----

namespace {

// Returning the bare unexpected lets functions with different result types share this error.
std::unexpected<EditError> no_template(std::uint8_t index) {
  return edit_error("TABLE_UNKNOWN_ENTRY", "There is no party template {} (0 Knight, 1 Baby).", index);
}

// The file offset of template row `index` (EXE_BAD when it isn't inside).
EditResult<std::uint32_t> template_row_offset(const release::BootExe& exe, std::uint8_t index) {
  const std::uint32_t placed = gd::relocate_exe_address(exe, gd::kTemplatesAddress);
  auto table = gd::exe_offset(exe, placed);
  if (!table) return edit_error("EXE_BAD", "{:#010x} is outside the EXE.", placed);
  // Computed in 64 bits so that the bounds test sees the true sum. Unlike the item and toy
  // writers, only the wanted row has to fit, not the whole table.
  const std::uint64_t row = std::uint64_t{*table} + gd::kTemplateRowSize * index;
  if (!fits(exe.bytes.size(), row, gd::kTemplateRowSize)) {
    return edit_error("EXE_BAD", "The party templates are outside the EXE.");
  }
  return static_cast<std::uint32_t>(row);
}

}  // namespace

EditResult<gamedata::TemplateFields> read_template_row(const release::BootExe& exe, std::uint8_t index) {
  if (index >= gd::kTemplateCount) return no_template(index);
  auto row = template_row_offset(exe, index);
  if (!row) return std::unexpected(row.error());
  return gd::decode_template_row(ByteSpan(exe.bytes).subspan(*row, gd::kTemplateRowSize), false);
}

// The index is tested before the EXE is parsed, and again in the overload this ends in.
EditResult<gamedata::TemplateFields> read_template_row(Bytes exe, std::uint8_t index) {
  if (index >= gd::kTemplateCount) return no_template(index);
  auto opened = open_exe_for_edit(std::move(exe));
  if (!opened) return std::unexpected(opened.error());
  return read_template_row(*opened, index);
}

// The checking way in: first_field_problem looks over the values, then encode_template_row stores
// them. Calling the encoder directly skips that look.
EditResult<Bytes> write_template_row(const release::BootExe& exe, std::uint8_t index,
                                     const gamedata::TemplateFields& f) {
  if (index >= gd::kTemplateCount) return no_template(index);
  if (auto problem = first_field_problem(f)) return std::unexpected(std::move(*problem));
  return encode_template_row(exe, index, f);
}

EditResult<Bytes> encode_template_row(const release::BootExe& exe, std::uint8_t index,
                                      const gamedata::TemplateFields& f) {
  if (index >= gd::kTemplateCount) return no_template(index);
  auto row = template_row_offset(exe, index);
  if (!row) return std::unexpected(row.error());
  // Works on a copy, so a name refused just below leaves the given EXE unchanged.
  Bytes out = exe.bytes;
  std::uint8_t* p = out.data() + *row;
  // Apart from the index, the name is the only field this function can refuse; the numbers are
  // stored as given.
  if (auto ok = gd::write_name_field(std::span(p, gd::kTemplateNameSize), f.name, "The name"); !ok) {
    return std::unexpected(ok.error());
  }
  store_u16le(p + 12, f.hp);
  store_u16le(p + 14, f.pp);
  store_u16le(p + 16, f.max_hp);
  store_u16le(p + 18, f.max_pp);
  store_u16le(p + 20, f.level);
  store_u16le(p + 22, f.spd);
  store_u16le(p + 24, f.atk);
  store_u16le(p + 26, f.def);
  store_u16le(p + 28, f.pp_stat);
  p[30] = f.luck;
  p[31] = f.element;
  store_u32le(p + 32, f.affinity);
  store_u32le(p + 36, static_cast<std::uint32_t>(f.exp));
  return out;
}

EditResult<Bytes> write_template_row(Bytes exe, std::uint8_t index, const gamedata::TemplateFields& fields) {
  if (index >= gd::kTemplateCount) return no_template(index);
  // The fields are checked ahead of the parse, and the call then goes to the encoder so that they
  // aren't checked twice.
  if (auto problem = first_field_problem(fields)) return std::unexpected(std::move(*problem));
  return encode_template_row(std::move(exe), index, fields);
}

EditResult<Bytes> encode_template_row(Bytes exe, std::uint8_t index, const gamedata::TemplateFields& fields) {
  if (index >= gd::kTemplateCount) return no_template(index);
  auto opened = open_exe_for_edit(std::move(exe));
  if (!opened) return std::unexpected(opened.error());
  return encode_template_row(*opened, index, fields);
}

// ---- Encounters ----

EditResult<void> check_enemy_id(std::uint8_t id, std::string_view label) {
  // Zero passes because it marks an empty slot; callers decide whether one is allowed there. 1 and
  // ids above the last enemy are refused.
  if (id == 1 || id > gd::kLastEnemy) {
    return edit_error("SPECIES_RANGE", "{} names species {}; enemies are 2\u2013111.", label, id);
  }
  return {};
}

// Accepts only candidates filled from the front: {5, 6}, {0, 0}, {7, 0} fails at candidate 2, and
// {0, 3} fails because its first enemy is missing.
EditResult<void> check_zone_pairs(const std::array<gd::BytePair, 5>& pairs) {
  bool empty_before = false;
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    const std::string label = fmt::format("Candidate {}", n);
    if (auto ok = check_enemy_id(pairs[n][0], label); !ok) return ok;
    if (auto ok = check_enemy_id(pairs[n][1], label); !ok) return ok;
    if (pairs[n][0] == 0 && pairs[n][1] != 0) {
      return edit_error("ZONE_PAIR", "Candidate {} has a second enemy but no first.", n);
    }
    if (pairs[n][0] != 0 && empty_before) {
      return edit_error("ZONE_PAIR", "Candidate {} comes after an empty one; the game stops at the first empty candidate.",
                        n);
    }
    // An empty first enemy marks the candidate as empty. The second must then be 0 too, as the
    // test above has made sure.
    if (pairs[n][0] == 0) empty_before = true;
  }
  return {};
}

// A species with a count of 0 is accepted; a count without a species is not. Three slots of one
// enemy each pass, while counts of 2 and 2 make 4 and are refused.
EditResult<void> check_story_formation(const std::array<gd::BytePair, 3>& formation) {
  unsigned sum = 0;
  for (std::size_t s = 0; s < formation.size(); ++s) {
    if (auto ok = check_enemy_id(formation[s][0], fmt::format("Slot {}", s)); !ok) return ok;
    if (formation[s][0] == 0 && formation[s][1] != 0) {
      return edit_error("STORY_SLOT", "Slot {} has a count but no species.", s);
    }
    sum += formation[s][1];
  }
  if (sum > 3) return edit_error("STORY_COUNT", "A battle holds 3 enemies; this formation has {}.", sum);
  return {};
}

// The caller decides whether the rule holds for this battle; with applies false, a formation of
// any size passes.
EditResult<void> check_solo_formation(std::uint16_t battle, unsigned count, bool applies) {
  if (applies && count < 2) {
    return edit_error("STORY_SOLO_FORMATION",
                      "Battle {:#x} is a solo battle: the formation's first enemy fights for the player, so it needs a "
                      "second to fight. With {}, the game hangs at the first move aimed at every enemy.",
                      battle, count);
  }
  return {};
}

EditResult<void> check_encounter_modules(std::span<const gd::EnemyProfile> enemies,
                                         std::span<const std::uint8_t> ids, std::uint8_t module,
                                         std::string_view label) {
  // Modules above 31 aren't checked. Below that, module m is allowed when bit m of the enemy's
  // mask is set, so a mask of 4 allows only module 2.
  if (module > 31) return {};
  for (std::uint8_t id : ids) {
    auto e = std::find_if(enemies.begin(), enemies.end(), [&](const gd::EnemyProfile& p) { return p.id == id; });
    // An id that isn't in the profiles passes as well, and the first enemy that fails ends the
    // check.
    if (e == enemies.end() || (e->mask >> module) & 1u) continue;
    const std::string name = e->name.empty() ? fmt::format("enemy/{}", id) : e->name;
    return edit_error("ENCOUNTER_MODULE", "{} uses attacks that only exist in other arena modules; {} loads OVR{:02}.",
                      name, label, module);
  }
  return {};
}

EditResult<Bytes> write_ghost_copy(std::string_view id, ByteSpan file, std::uint32_t offset, ByteSpan record) {
  if (file.size() < gd::kGhostHeaderSize) return edit_error("DATA_BAD_FORMAT", "{} has no ghost.npc header.", id);
  // The header word at byte 32 gives where T starts, and offset counts from there: T at 0x24 and
  // offset 692 give byte 728. The sum is 64-bit so that a huge T can't wrap round into the file.
  const std::uint64_t at = std::uint64_t{load_u32le(file.data() + 32)} + offset;
  if (!fits(file.size(), at, record.size())) return edit_error("DATA_BAD_FORMAT", "{}: table T runs past the file.", id);
  Bytes out(file.begin(), file.end());
  std::copy(record.begin(), record.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
  return out;
}

// Both copies are patched before anything is returned, so a failure in the second never yields an
// edit to the first alone. Each copy uses its own T.
EditResult<GhostWrite> write_ghost_record(ByteSpan sys9, ByteSpan sys10, std::uint32_t offset, ByteSpan record) {
  auto a = write_ghost_copy("sys/9", sys9, offset, record);
  if (!a) return std::unexpected(a.error());
  auto b = write_ghost_copy("sys/10", sys10, offset, record);
  if (!b) return std::unexpected(b.error());
  return GhostWrite{std::move(*a), std::move(*b)};
}

EditResult<GhostWrite> write_species_edit(ByteSpan sys9, ByteSpan sys10, std::uint16_t id, const SpeciesFields& f) {
  if (id >= gd::kSpeciesCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no species record {} (0\u2013{}).", id, gd::kSpeciesCount - 1);
  }
  // The record is the four group bytes followed by the level. Species records begin at the very
  // start of T, so the offset is just the size times the id.
  const std::array<std::uint8_t, 5> record{f.group[0], f.group[1], f.group[2], f.group[3], f.level};
  return write_ghost_record(sys9, sys10, gd::kSpeciesRecordSize * id, record);
}

EditResult<GhostWrite> write_zone_edit(const gd::EncounterTables& current, std::span<const gd::EnemyProfile> enemies,
                                       ByteSpan sys9, ByteSpan sys10, std::uint16_t id, const ZoneFields& f) {
  // The zone must also exist in the current tables, since its old enemies and its module are read
  // below.
  if (id >= gd::kZoneCount || id >= current.zones.size()) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no zone {} (0\u2013{}).", id, gd::kZoneCount - 1);
  }
  if (auto ok = check_zone_pairs(f.pairs); !ok) return std::unexpected(ok.error());
  const gd::ZoneRecord& zone = current.zones[id];
  // Enemies already in the zone skip the module check, so an edit that keeps them isn't refused on
  // their account. Going from {5, 6} to {5, 9} checks only 9.
  auto held = [&](std::uint8_t e) {
    for (const auto& p : zone.pairs) {
      if (p[0] == e || p[1] == e) return true;
    }
    return false;
  };
  std::vector<std::uint8_t> fresh;
  for (const auto& p : f.pairs) {
    // Stopping at the first empty candidate misses nothing, because check_zone_pairs has made sure
    // that the ones after it are empty too.
    if (p[0] == 0) break;
    for (std::uint8_t e : p) {
      if (e != 0 && !held(e)) fresh.push_back(e);
    }
  }
  if (auto ok = check_encounter_modules(enemies, fresh, zone.module, fmt::format("zone {}", id)); !ok) {
    return std::unexpected(ok.error());
  }
  // The whole record is built from the edit's fields, with the ten candidate bytes first; nothing
  // is taken over from the zone's current record.
  std::array<std::uint8_t, gd::kZoneRecordSize> record{};
  for (std::size_t k = 0; k < 5; ++k) {
    record[2 * k] = f.pairs[k][0];
    record[2 * k + 1] = f.pairs[k][1];
  }
  record[10] = f.arena;
  record[11] = f.flags;
  record[12] = f.area;
  return write_ghost_record(sys9, sys10, gd::kZonesOffset + gd::kZoneRecordSize * id, record);
}

EditResult<GhostWrite> write_story_edit(const gd::EncounterTables& current, std::span<const gd::EnemyProfile> enemies,
                                        ByteSpan sys9, ByteSpan sys10, std::uint16_t id, const StoryFields& f) {
  // The subtraction wraps for ids below the first story battle, so the id itself is tested before
  // the index is trusted. Battle 0x105 gives index 5.
  const std::uint32_t index = static_cast<std::uint32_t>(id) - gd::kFirstStoryBattle;
  if (id < gd::kFirstStoryBattle || index >= gd::kStoryCount || index >= current.story.size()) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no story battle {:#x} (0x100\u20130x13F).", id);
  }
  if (auto ok = check_story_formation(f.formation); !ok) return std::unexpected(ok.error());
  const gd::StoryBattle& battle = current.story[index];
  if (gd::is_solo_battle(battle)) {
    // The two-enemy rule binds only when the battle has at least two enemies now. One that already
    // has fewer can still have its other fields edited.
    const bool applies = gd::sum_present_slot_counts(battle.formation) >= 2;
    if (auto ok = check_solo_formation(id, gd::sum_present_slot_counts(f.formation), applies); !ok) {
      return std::unexpected(ok.error());
    }
  }
  std::vector<std::uint8_t> fresh;
  for (const auto& slot : f.formation) {
    // A slot with a count of 0 brings no enemy into the battle, so its species needs no module
    // check.
    if (slot[1] == 0) continue;
    // Looks for the species in all the old slots, so moving an enemy from one slot to another
    // doesn't make it new.
    const bool held = std::any_of(battle.formation.begin(), battle.formation.end(),
                                  [&](const gd::BytePair& old) { return old[0] == slot[0]; });
    if (!held) fresh.push_back(slot[0]);
  }
  if (auto ok = check_encounter_modules(enemies, fresh, battle.module, fmt::format("story battle {:#x}", id)); !ok) {
    return std::unexpected(ok.error());
  }
  std::array<std::uint8_t, gd::kStoryRecordSize> record{};
  for (std::size_t k = 0; k < 3; ++k) {
    record[2 * k] = f.formation[k][0];
    record[2 * k + 1] = f.formation[k][1];
  }
  record[6] = f.arena;
  record[7] = f.flags;
  record[8] = f.area;
  // The record is placed by index, not by id: story battles are counted from the first one.
  return write_ghost_record(sys9, sys10, gd::kStoryOffset + gd::kStoryRecordSize * index, record);
}

EditResult<void> check_behaviour_edit(const gd::EncounterTables& current, std::uint16_t id, std::uint32_t value) {
  const std::uint32_t index = static_cast<std::uint32_t>(id) - gd::kFirstStoryBattle;
  // Only an odd value for a known story battle is looked at further; other cases pass here and are
  // left to the writer.
  if (id < gd::kFirstStoryBattle || index >= current.story.size() || (value & 1) == 0) return {};
  const gd::StoryBattle& battle = current.story[index];
  // A battle that is already solo passes, so storing an odd value again isn't refused because of
  // its present formation.
  if (gd::is_solo_battle(battle)) return {};
  return check_solo_formation(id, gd::sum_present_slot_counts(battle.formation), true);
}

EditResult<Bytes> write_story_behaviour(const release::BootExe& exe, std::uint16_t id, std::uint32_t value) {
  // The table's place and length come from the EXE's layout, so without that entry there is
  // nowhere to write.
  if (!exe.layout || !exe.layout->battle_flags.present) {
    return edit_error("TABLE_NEEDS_BRIMVALE", "Story-battle behaviour is a Brimvale base's table; this EXE has none.");
  }
  const layout::TableDecl& table = exe.layout->battle_flags;
  const std::uint32_t index = static_cast<std::uint32_t>(id) - gd::kFirstStoryBattle;
  // The last valid id is 0xFF plus the count: 64 entries end at 0x13F.
  if (id < gd::kFirstStoryBattle || index >= table.count) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no story battle {:#x} in the behaviour table (0x100\u2013{:#x}).",
                      id, 0xFFull + table.count);
  }
  const std::uint64_t address = std::uint64_t{table.address} + 4ull * index;
  const std::uint32_t load = exe.bytes.size() >= 0x1C ? load_u32le(exe.bytes.data() + 0x18) : 0xFFFFFFFF;
  // File data starts after the 0x800-byte header: with a load address of 0x80010000, address
  // 0x80010010 is at file offset 0x810. The comparison comes first because the unsigned
  // subtraction would wrap for a lower address.
  if (address < load || !fits(exe.bytes.size(), address - load + 0x800, 4)) {
    return edit_error("TABLE_OUT_OF_RANGE", "The behaviour table is outside this EXE.");
  }
  Bytes out = exe.bytes;
  store_u32le(out.data() + (address - load + 0x800), value);
  return out;
}

EditResult<Bytes> write_story_behaviour(Bytes exe, std::uint16_t id, std::uint32_t value) {
  // The id can't be checked before parsing here, since the table's length is known only from the
  // parsed layout.
  auto opened = open_exe_for_edit(std::move(exe));
  if (!opened) return std::unexpected(opened.error());
  return write_story_behaviour(*opened, id, value);
}

namespace {

EditResult<void> check_scripted(std::uint8_t index, const ScriptedFields& f) {
  // The species is checked before the index, so that error is the one shown when both are wrong.
  // Species 0 passes.
  if (auto ok = check_enemy_id(f.species, "The scripted battle"); !ok) return ok;
  if (index >= gd::kScriptedBattlesCount) {
    return edit_error("TABLE_UNKNOWN_ENTRY", "There is no scripted battle {} (0\u20131).", index);
  }
  return {};
}

}  // namespace

EditResult<Bytes> write_scripted_battle(const release::BootExe& exe, std::uint8_t index, const ScriptedFields& f) {
  if (auto ok = check_scripted(index, f); !ok) return std::unexpected(ok.error());
  const std::uint32_t placed = gd::relocate_exe_address(exe, gd::kScriptedBattlesAddress);
  // The offset comes from the relocated address and is empty when that address has no place in the
  // file.
  auto table = gd::exe_offset(exe, placed);
  // A record that would run past the end is refused like a table outside.
  if (!table || !fits(exe.bytes.size(), std::uint64_t{*table} + gd::kScriptedRecordSize * index, gd::kScriptedRecordSize)) {
    return edit_error("EXE_BAD", "{:#010x} is outside the EXE.", placed);
  }
  Bytes out = exe.bytes;
  std::uint8_t* p = out.data() + *table + gd::kScriptedRecordSize * index;
  // The eight-byte record is the map in two bytes, arena and species in one each, then the area in
  // four.
  store_u16le(p, f.map);
  p[2] = f.arena;
  p[3] = f.species;
  store_u32le(p + 4, f.area);
  return out;
}

EditResult<Bytes> write_scripted_battle(Bytes exe, std::uint8_t index, const ScriptedFields& f) {
  // Checked before the parse so that a bad edit is reported ahead of a bad EXE; the overload
  // checks it once more.
  if (auto ok = check_scripted(index, f); !ok) return std::unexpected(ok.error());
  auto opened = open_exe_for_edit(std::move(exe));
  if (!opened) return std::unexpected(opened.error());
  return write_scripted_battle(*opened, index, f);
}

// ---- The table edit ----

ToyFields toy_row_reply(const gd::ToyRosterRow& row) {
  // The values are matched to ToyFields by position, so their order must follow its declaration;
  // swapping two numbers of one type would still compile.
  return {row.name, row.pp, row.hp, row.max_hp, row.category, row.flags, row.target, row.desc};
}

AbilityFields index_record_reply(const gd::ToyFile& file) {
  // The fixed array becomes a vector because AbilityFields can hold another number of phases,
  // which write_ability_block then refuses.
  return {std::vector<gd::PhaseFields>(file.phases.begin(), file.phases.end()), file.dims};
}

namespace {

using ZoneBytes = std::array<std::uint8_t, gd::kZoneRecordSize>;

// Zone `zone`'s record in a ghost.npc copy, none when it can't be read.
std::optional<ZoneBytes> zone_record(ByteSpan file, unsigned zone) {
  // Reads the zone through this copy's own T, with the same address rule as write_ghost_copy, so
  // what is compared here is what a write would replace.
  if (file.size() < gd::kGhostHeaderSize) return std::nullopt;
  const std::uint64_t at =
      std::uint64_t{load_u32le(file.data() + 32)} + gd::kZonesOffset + std::uint64_t{gd::kZoneRecordSize} * zone;
  if (!fits(file.size(), at, gd::kZoneRecordSize)) return std::nullopt;
  ZoneBytes out{};
  std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
  return out;
}

}  // namespace

// Finds a zone whose music is song, in order of least change: zone 1 as it is, then a spare zone
// that already holds the wanted record, then a spare zone to fill. Only the last case returns file
// changes.
EditResult<ZonePick> find_or_add_zone_record(ByteSpan sys9, ByteSpan base_sys9, ByteSpan sys10, std::uint8_t song) {
  if (sys9.size() < gd::kGhostHeaderSize) {
    return edit_error("DATA_BAD_FORMAT", "The zone table's file has no ghost.npc header.");
  }
  auto past = [] { return edit_error("DATA_BAD_FORMAT", "The zone table runs past its file."); };
  const std::optional<ZoneBytes> first = zone_record(sys9, 1);
  if (!first) return past();
  constexpr std::size_t kFlags = 11;  // the zone's flags, which hold the field music
  if ((*first)[kFlags] == song) return ZonePick{1, std::nullopt};
  // The wanted record is zone 1's with only the music byte replaced, so the rest of the zone
  // behaves as zone 1 does.
  ZoneBytes wanted = *first;
  wanted[kFlags] = song;
  // All spare zones are searched for a match before one is claimed below; otherwise a free zone
  // early in the range would be used up although a later one already fits.
  for (unsigned z = gd::kFirstSpareMusicZone; z <= gd::kLastSpareMusicZone; ++z) {
    const std::optional<ZoneBytes> mine = zone_record(sys9, z);
    if (!mine) return past();
    if (*mine == wanted) return ZonePick{static_cast<std::uint8_t>(z), std::nullopt};
  }
  for (unsigned z = gd::kFirstSpareMusicZone; z <= gd::kLastSpareMusicZone; ++z) {
    // A spare zone is free while it still equals the base's. If the base's record can't be read,
    // the comparison fails and the zone counts as taken.
    if (zone_record(sys9, z) != zone_record(base_sys9, z)) continue;
    // The second copy is touched only here, so a fault in it goes unnoticed when an existing zone
    // is reused.
    auto write = write_ghost_record(sys9, sys10, gd::kZonesOffset + gd::kZoneRecordSize * z, wanted);
    if (!write) return std::unexpected(write.error());
    return ZonePick{static_cast<std::uint8_t>(z), std::move(*write)};
  }
  const CommandError full = gd::music_zones_full_error();
  return std::unexpected(EditError{full.code, full.message});
}

}  // namespace tw::core::edit
