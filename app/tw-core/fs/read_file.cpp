/*
 * Turns a file id into bytes, taking a staged copy first where the caller passes staged files, and
 * otherwise the sectors that the table row or the chunk slot arithmetic points at. read_disc_file
 * serves an open disc without staged files and reports CommandError; the other readers report
 * CoreError. Both read_disc_file and read_table_file send chunk ids through read_chunk_slot, while
 * the size, range and DiscView readers look only at staged files and table rows. No state is kept
 * between calls.
 */
#include "tw-core/fs/read_file.hpp"

#include <algorithm>

#include "tw-core/fs/open_disc.hpp"

namespace tw::core::fs {

namespace {

// Only read_disc_file treats this id specially, answering from the bytes held in OpenDisc without
// touching the image.
constexpr std::string_view kExeId = "exe";

CommandError unknown_entry(std::string_view what) {
  return CommandError{"TABLE_UNKNOWN_ENTRY", std::string(what)};
}

// Copies so that the caller can change its result while the shared staged buffer stays as it was.
Bytes copy_of(const SharedBytes& bytes) { return *bytes; }

// The LBA of chunk slot N, in 64 bits: it may lie past the image and past 32 bits
// for a world entry far out on the disc.
std::uint64_t chunk_lba(const FileEntry& world, std::uint32_t n) {
  // Widened before multiplying, because read_chunk_slot calls this before it has checked n. With
  // the world archive at 90, slot 2 starts at 90 + 125 * 2 = 340.
  return std::uint64_t{world.lba} + std::uint64_t{kChunkSlotSectors} * n;
}

// New-area slots past the image's end read as zeros: nothing has been written there yet.
bool new_area_past_end(const disc::DiscImage& image, std::uint32_t n, std::uint64_t lba) {
  // The whole slot must fit: a new-area slot that is only partly inside the image also counts as
  // past the end and reads as zeros. A slot ending exactly at the last sector is read normally.
  return is_new_area_chunk(n) && std::uint64_t{image.sector_count()} < lba + kChunkSlotSectors;
}

Result<Bytes> read_slot(const disc::DiscImage& image, std::uint64_t lba) {
  // Without this check an LBA above 32 bits would wrap in the cast below and read some other
  // sector.
  if (lba >= image.sector_count()) {
    // The error carries a 32-bit sector number, so a larger LBA is reported as UINT32_MAX instead
    // of a wrapped value.
    return std::unexpected(CoreError::sector_out_of_range(static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                                              lba, UINT32_MAX)),
                                                          image.sector_count()));
  }
  // A slot that starts inside the image but runs past its end gets here, and the image read is
  // what refuses it.
  return image.read_sectors(static_cast<std::uint32_t>(lba), 0, kChunkSlotBytes);
}

}  // namespace

CommandResult<Bytes> read_disc_file(const OpenDisc& disc, std::string_view id) {
  if (id == kExeId) return disc.exe.bytes;
  const FileTable& table = *disc.table;

  if (id.starts_with(kChunkPrefix)) {
    const ChunkName chunk = parse_chunk_name(id);
    // The name is judged before the archive is looked up, so a bad chunk id gets its own message
    // even on a disc without a world entry.
    if (!chunk.valid) return std::unexpected(unknown_entry("no " + std::string(id)));
    // read_chunk_slot repeats this lookup, but its error would read differently; checking here
    // gives the "no world archive" sentence.
    const FileEntry* world = find_file_entry(table, "world");
    if (world == nullptr) return std::unexpected(unknown_entry("no world archive"));
    auto bytes = read_chunk_slot(disc.image, table, chunk.number);
    if (!bytes) return std::unexpected(to_command_error(bytes.error()));
    return std::move(*bytes);
  }

  const FileEntry* entry = find_file_entry(table, id);
  if (entry == nullptr) return std::unexpected(unknown_entry("no " + std::string(id)));
  // An empty file succeeds with no bytes and no image read.
  if (entry->sectors == 0) return Bytes{};
  auto bytes = disc.image.read_file_sectors(entry->lba, entry->sectors);
  if (!bytes) return std::unexpected(to_command_error(bytes.error()));
  return std::move(*bytes);
}

Result<Bytes> read_chunk_slot(const disc::DiscImage& image, const FileTable& table, std::uint32_t n) {
  const FileEntry* world = find_file_entry(table, "world");
  // The archive is checked before the number, so without it even an invalid n reports "world".
  if (world == nullptr) return std::unexpected(CoreError::disc_file_not_found("world"));
  const std::uint64_t lba = chunk_lba(*world, n);
  // Has to come before read_slot, which would fail on the same LBA.
  if (new_area_past_end(image, n, lba)) return Bytes(kChunkSlotBytes, 0);
  if (!is_chunk_id(n)) return std::unexpected(CoreError::disc_file_not_found("chunk/" + std::to_string(n)));
  return read_slot(image, lba);
}

std::vector<std::string> file_alias_ids(const FileTable& table, std::string_view id) {
  const FileEntry* entry = find_file_entry(table, id);
  if (entry == nullptr) return {std::string(id)};
  // An entry's alias list leaves out the entry itself, so its own index is added before sorting.
  // An entry with index 5 and aliases 2 and 4 gives rows 2, 4, 5.
  std::vector<std::uint16_t> group = entry->aliases;
  group.push_back(entry->global);
  std::sort(group.begin(), group.end());
  std::vector<std::string> ids;
  for (std::uint16_t g : group) {
    // An index that finds no entry is skipped.
    if (auto e = file_entry_by_index(table, g)) ids.push_back((*e)->id);
  }
  return ids;
}

std::vector<std::string> file_alias_ids(const OpenDisc& disc, std::string_view id) {
  return file_alias_ids(*disc.table, id);
}

Result<Bytes> read_named_file(const disc::DiscImage& image, const FileTable& table,
                              const overlay::StagedFiles* staged, std::string_view id) {
  // The staged map is asked before the id is interpreted, so "exe" and chunk ids can be staged
  // too. Staged bytes keep their own length and are not padded to whole sectors.
  if (const SharedBytes* s = overlay::staged_lookup(staged, id)) return copy_of(*s);
  return read_table_file(image, table, id);
}

Result<Bytes> read_table_file(const disc::DiscImage& image, const FileTable& table, std::string_view id) {
  if (id.starts_with(kChunkPrefix)) {
    const ChunkName chunk = parse_chunk_name(id);
    if (!chunk.valid) return std::unexpected(CoreError::disc_file_not_found(id));
    return read_chunk_slot(image, table, chunk.number);
  }
  const FileEntry* entry = find_file_entry(table, id);
  if (entry == nullptr) return std::unexpected(CoreError::disc_file_not_found(id));
  // Computed in 64 bits because the product passes 32 bits from 2097152 sectors on.
  return image.read_sectors(entry->lba, 0, std::uint64_t{entry->sectors} * disc::kUserDataSize);
}

Result<std::uint32_t> game_file_size(const FileTable& table, const overlay::StagedFiles* staged, std::string_view id) {
  if (const SharedBytes* s = overlay::staged_lookup(staged, id)) return static_cast<std::uint32_t>((*s)->size());
  if (const FileEntry* entry = find_file_entry(table, id)) {
    // The table knows sectors, not exact lengths, so padding is counted: two sectors give 4096.
    return static_cast<std::uint32_t>(std::uint64_t{entry->sectors} * disc::kUserDataSize);
  }
  return std::unexpected(CoreError::disc_file_not_found(id));
}

Result<Bytes> read_game_file_range(const disc::DiscImage& image, const FileTable& table,
                                   const overlay::StagedFiles* staged, std::string_view id, std::uint32_t offset,
                                   std::uint64_t length) {
  if (const SharedBytes* s = overlay::staged_lookup(staged, id)) {
    const Bytes& bytes = **s;
    const std::uint64_t size = bytes.size();
    // Clamping the start first keeps size - start from going below zero, and adding only the
    // clamped length keeps a huge length from overflowing. For 50 bytes, offset 10 and length 100
    // give 10 to 50; offset 60 gives 50 to 50, which is empty.
    const std::uint64_t start = std::min<std::uint64_t>(offset, size);
    const std::uint64_t end = start + std::min(length, size - start);
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(start), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  const FileEntry* entry = find_file_entry(table, id);
  if (entry == nullptr) return std::unexpected(CoreError::disc_file_not_found(id));
  const std::uint64_t size = std::uint64_t{entry->sectors} * disc::kUserDataSize;
  const std::uint64_t start = std::min<std::uint64_t>(offset, size);
  // The same clamping against the sector-rounded size: in a 6144-byte file, offset 6139 with any
  // larger length yields 5 bytes.
  return image.read_sectors(entry->lba, start, std::min(size - start, length));
}

std::vector<std::string> diff_override_names(const overlay::StagedFiles& a, const overlay::StagedFiles& b) {
  auto differ = [](const SharedBytes& x, const SharedBytes& y) {
    if (x == y) return false;  // the very same bytes
    // A null pointer counts as empty, and the xs != 0 test below keeps it from being dereferenced.
    const std::size_t xs = x ? x->size() : 0, ys = y ? y->size() : 0;
    if (xs != ys) return true;
    return xs != 0 && !std::equal(x->begin(), x->end(), y->begin());
  };
  std::vector<std::string> out;
  auto ia = a.begin();
  auto ib = b.begin();
  // Both maps are ordered by byte-wise id, so one merge gives the sorted list.
  while (ia != a.end() || ib != b.end()) {
    // The smaller id exists in one map only, so it is listed whatever its bytes, even when they
    // are empty. Only that side advances.
    if (ib == b.end() || (ia != a.end() && ia->first < ib->first)) {
      out.push_back(ia->first);
      ++ia;
    } else if (ia == a.end() || ib->first < ia->first) {
      out.push_back(ib->first);
      ++ib;
    } else {
      // Same id on both sides: listed only when the bytes differ, but both sides advance either
      // way.
      if (differ(ia->second, ib->second)) out.push_back(ia->first);
      ++ia;
      ++ib;
    }
  }
  return out;
}

// Has no chunk branch, so unlike read_named_file it finds a chunk id only when that id is staged.
Result<Bytes> read_game_file(const DiscView& view, std::string_view id) {
  if (const SharedBytes* s = overlay::staged_lookup(view.staged, id)) return copy_of(*s);
  const FileEntry* entry = find_file_entry(view.table, id);
  if (entry == nullptr) return std::unexpected(CoreError::disc_file_not_found(id));
  return view.image.read_sectors(entry->lba, 0, std::uint64_t{entry->sectors} * disc::kUserDataSize);
}

}  // namespace tw::core::fs
