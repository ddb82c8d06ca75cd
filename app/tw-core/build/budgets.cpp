/*
 * Decides how one staged file can go onto the disc: in place, relocated or blocked with a reason.
 * check_build_budgets fills a PlanItem step by step, and the executable, archive chunks, movies
 * and empty spare entries leave early because they follow rules of their own. A refusal is stored
 * on the item and not thrown, so callers have to look at the verdict. check_new_area_slot is a
 * later pass that needs an item already given its chunk, address and slot size.
 */
#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "tw-core/build/helpers.hpp"
#include "tw-core/build/plan.hpp"
#include "tw-core/fs/read_file.hpp"

namespace tw::core::build {

namespace {

using fs::FileKind;

// Rounds up to 2048-byte sectors: 0 bytes take 0, 2048 take 1 and 2049 take 2.
std::uint32_t ceil_sectors(std::uint64_t bytes) { return static_cast<std::uint32_t>((bytes + 2047) / 2048); }

void block(PlanItem& item, std::string code, std::string message) {
  item.verdict = Verdict::Blocked;
  item.refusal = BuildError{std::move(code), std::move(message), item.id};
}

std::uint32_t table_base(const fs::FileTable& table) {
  return table.entries.empty() ? kDefaultTableBase : table.entries.front().exe_offset;
}

void check_exe(const fs::OpenDisc& disc, const Bytes& next, PlanItem& item) {
  const Bytes& old = disc.exe.bytes;
  item.lba = disc.exe.lba;
  item.alloc = ceil_sectors(old.size());
  item.spare = 0;
  // This check comes first because the table comparison further down reads both buffers over one
  // range, which is in bounds for the old file just because the sizes match.
  if (next.size() != old.size()) {
    return block(item, "EXE_SIZE_CHANGED",
                 fmt::format("SLUS_008.11 must stay {} bytes (about 23,000 overlay references depend on it); "
                             "this edit is {} bytes",
                             with_commas(old.size()), with_commas(next.size())));
  }
  if (next.size() < 8 || std::memcmp(next.data(), "PS-X EXE", 8) != 0) {
    return block(item, "EXE_BAD_HEADER", "the edited SLUS_008.11 doesn't start with \"PS-X EXE\"");
  }
  auto t_size = read_u32le(next, 28);
  std::uint64_t body = next.size() >= 2048 ? next.size() - 2048 : 0;
  // t_size covers what follows the 2048-byte header: a file of 10,240 bytes must declare 8,192,
  // which is 0x2000.
  if (!t_size || next.size() < 2048 || *t_size != body) {
    return block(item, "EXE_SIZE_CHANGED",
                 fmt::format("the edited EXE header declares t_size 0x{:X}, not 0x{:X}", t_size.value_or(0), body));
  }
  std::uint64_t base = table_base(*disc.table);
  std::uint64_t end = std::min<std::uint64_t>(base + kTableBytes, next.size());
  if (base < end && !std::equal(next.begin() + static_cast<std::ptrdiff_t>(base),
                                next.begin() + static_cast<std::ptrdiff_t>(end),
                                old.begin() + static_cast<std::ptrdiff_t>(base))) {
    return block(item, "EXE_TABLE_EDITED",
                 "the edit changes the hidden file table (EXE 0x41B04\xE2\x80\x93" "0x42A6B), which only the build "
                 "rewrites");
  }
  // need now counts changed blocks, where the caller had set the sectors the whole file fills.
  item.need = static_cast<std::uint32_t>(changed_block_lbas(next, old, 0, item.alloc).size());
}

}  // namespace

// Sectors and bytes state the same limit at 2048 bytes a sector: 98 * 2048 = 0x31000. No value
// means that no cap applies, as for index 57 of Bgm, while the other Bgm files share the staging
// cap.
std::optional<BuildBudget> budget_for(fs::FileKind kind, std::uint16_t index) {
  switch (kind) {
    case FileKind::Ovr:
      if ((index >= 5 && index <= 21) || index == 24) {
        return BuildBudget{"BUDGET_SLOT", "Area overlay slot", 8, 0x4000, true};
      }
      return std::nullopt;
    case FileKind::Npc: return BuildBudget{"BUDGET_NPC_CAP", "NPC pack loader cap", 98, 0x31000, false};
    case FileKind::Bgm:
      if (index == 57) return std::nullopt;
      [[fallthrough]];
    case FileKind::NpcSnd:
    case FileKind::Fe:
    case FileKind::Bf:
    case FileKind::Toy: return BuildBudget{"BUDGET_STAGING", "Staging buffer cap", 64, 0x20000, false};
    default: return std::nullopt;
  }
}

PlanItem check_build_budgets(const fs::OpenDisc& disc, const StagedFile& file) {
  static const Bytes kEmpty;
  // A staged file without bytes is treated as an empty one.
  const Bytes& bytes = file.bytes ? *file.bytes : kEmpty;
  PlanItem item;
  item.id = file.id;
  item.bytes = bytes.size();
  item.need = ceil_sectors(bytes.size());
  // spare is the unused tail of the last sector: 10 bytes need 1 sector and leave 2038.
  item.spare = std::uint64_t{item.need} * 2048 - bytes.size();

  if (file.id == "exe") {
    check_exe(disc, bytes, item);
    return item;
  }
  const fs::FileTable& table = *disc.table;
  if (auto chunk = fs::parse_chunk_name(file.id); chunk.valid) {
    const fs::FileEntry* world = fs::find_file_entry(table, "world");
    if (world == nullptr) {
      block(item, "TABLE_UNKNOWN_ENTRY", "the table has no world archive");
      return item;
    }
    item.global = world->global;
    item.chunk = chunk.number;
    // Slots lie back to back from the start of the world archive, so the chunk number alone gives
    // the address. Whether that slot collides with the base is left to check_new_area_slot.
    item.lba = world->lba + kChunkSlotSectors * chunk.number;
    item.alloc = kChunkSlotSectors;
    if (item.need > kChunkSlotSectors) {
      block(item, "BUDGET_CHUNK",
            fmt::format("a chunk is a fixed {} sectors (0x3E800 bytes); this one needs {}", kChunkSlotSectors,
                        item.need));
    }
    return item;
  }
  const fs::FileEntry* entry = fs::find_file_entry(table, file.id);
  if (entry == nullptr) {
    if (file.id.starts_with("new/")) {
      block(item, "NEW_FILE_NEEDS_EXE_GROWTH",
            "new files need a spare file entry: a base built with Brimvale's file registry has them "
            "(new/0, new/1, ...); this disc has none left");
    } else {
      // Quoted and shown whatever it holds: an empty or crafted id stays visible.
      block(item, "TABLE_UNKNOWN_ENTRY",
            fmt::format("\u201C{}\u201D isn't a file-table entry", file.id.empty() ? "" : fs::shown_file_id(file.id)));
    }
    return item;
  }
  item.global = entry->global;
  item.lba = entry->lba;
  item.alloc = entry->sectors;
  // The list holds the entry together with its aliases, sorted and without repeats.
  item.entries = entry->aliases;
  item.entries.push_back(entry->global);
  std::sort(item.entries.begin(), item.entries.end());
  item.entries.erase(std::unique(item.entries.begin(), item.entries.end()), item.entries.end());
  item.cap = budget_for(entry->kind, entry->index);

  if (entry->kind == FileKind::Movie) {
    item.raw = true;
    item.spare = 0;
    if (bytes.empty() || bytes.size() % kMovieSectorBytes != 0) {
      block(item, "BUILD_MOVIE_SECTORS",
            fmt::format("a staged movie is whole 2336-byte Mode 2 sectors; {} has {} bytes", file.id, bytes.size()));
      return item;
    }
    // Movies are counted in 2336-byte sectors, which replaces the 2048-byte count made above:
    // 23,360 bytes are 10 sectors and not 12.
    item.need = static_cast<std::uint32_t>(bytes.size() / kMovieSectorBytes);
    item.verdict = item.alloc < item.need ? Verdict::Relocate : Verdict::InPlace;
    return item;
  }
  // This has to precede the refusal of empty extents below, since a spare entry without an extent
  // can still take a file.
  if (entry->kind == FileKind::Spare && item.alloc == 0) {
    item.verdict = Verdict::Relocate;
    return item;
  }
  if (item.alloc == 0) {
    block(item, "TABLE_EMPTY_ENTRY", fmt::format("{} has no extent to replace", file.id));
    return item;
  }
  if (item.cap && item.need > item.cap->sectors) {
    block(item, item.cap->code,
          fmt::format("{} needs {} sectors; the {} is 0x{:X} bytes = {} sectors, so the game would stop loading it",
                      file.id, item.need, item.cap->label, item.cap->bytes, item.cap->sectors));
    return item;
  }
  item.verdict = item.need > item.alloc ? Verdict::Relocate : Verdict::InPlace;
  return item;
}

void check_new_area_slot(PlanItem& item, std::uint32_t source_sectors, std::uint32_t new_area_first) {
  if (!item.is_new_area() || item.verdict == Verdict::Blocked) return;
  std::uint32_t n = *item.chunk;
  // A reserved id is refused when its slot reaches beyond the base's end: with the base ending at
  // 1,100, a slot of 125 sectors at 1,000 ends at 1,125. One of the project's own ids must instead
  // start at or after that end. The sum is widened to 64 bits so it cannot wrap.
  if (n < new_area_first && source_sectors < std::uint64_t{item.lba} + item.alloc) {
    block(item, "BUILD_AREA_RESERVED",
          fmt::format("chunk {} is reserved by the base; this project's new areas start at chunk {}", n,
                      new_area_first));
  } else if (n >= new_area_first && item.lba < source_sectors) {
    block(item, "BUILD_AREA_TAKEN",
          fmt::format("chunk {} would overwrite sectors the base already uses (its image ends at {}); new areas "
                      "need a higher id",
                      n, source_sectors));
  }
}

}  // namespace tw::core::build
