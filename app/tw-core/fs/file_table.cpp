#include "tw-core/fs/file_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "tw-core/layout/registry.hpp"

namespace tw::core::fs {

namespace {

constexpr std::array<std::string_view, 15> kKindNames = {
    "movie", "null", "sys", "world", "ovr", "npc", "npcSnd", "fe", "bgm", "bf", "toy", "pb", "knight", "enemy", "spare",
};

constexpr std::string_view kSparePrefix = "new/";

bool valid_bcd(std::uint8_t b) { return b < 0xA0 && (b & 0x0F) < 10; }
std::uint8_t from_bcd(std::uint8_t b) { return static_cast<std::uint8_t>((b >> 4) * 10 + (b & 0x0F)); }

// One decoded 8-byte row, checked against the image.
Result<FileEntry> decode_row(ByteSpan row, std::uint16_t global, std::uint32_t sector_count) {
  FileEntry e;
  std::copy_n(row.begin(), e.raw.size(), e.raw.begin());
  for (std::size_t i = 0; i < 3; ++i) {
    if (!valid_bcd(row[i])) return std::unexpected(CoreError::table_bad_bcd(global, row[i]));
  }
  e.minute = from_bcd(row[0]);
  e.second = from_bcd(row[1]);
  e.frame = from_bcd(row[2]);
  e.sectors = load_u32le(row.data() + 4);
  const std::uint32_t address = (std::uint32_t{e.minute} * 60 + e.second) * 75 + e.frame;
  const std::uint32_t lba = address >= kLeadInFrames ? address - kLeadInFrames : 0;
  if (e.sectors != 0 &&
      (address < kLeadInFrames || std::uint64_t{lba} + e.sectors > std::uint64_t{sector_count})) {
    return std::unexpected(CoreError::table_out_of_bounds(global));
  }
  e.lba = lba;
  e.global = global;
  return e;
}

using Extent = std::pair<std::uint32_t, std::uint32_t>;  // (lba, sectors)

}  // namespace

std::string_view file_kind_name(FileKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return i < kKindNames.size() ? kKindNames[i] : std::string_view{};
}

std::optional<TableName> name_table_index(std::span<const release::SubTable> rows, std::uint32_t row) {
  for (const release::SubTable& s : rows) {
    if (row < s.first || row - s.first >= s.count) continue;
    const std::uint32_t n = row - s.first;
    TableName name{.kind = static_cast<FileKind>(s.kind), .index = static_cast<std::uint16_t>(n), .id = {}};
    switch (name.kind) {
      case FileKind::Null: name.id = "null"; break;
      case FileKind::World: name.id = "world"; break;
      case FileKind::Ovr: name.id = "ovr/" + std::to_string(n + 1); break;  // overlays count from 1
      default: name.id = std::string(s.prefix) + "/" + std::to_string(n); break;
    }
    return name;
  }
  return std::nullopt;
}

Result<FileTable> read_file_table(const release::BootExe& exe, std::uint32_t sector_count) {
  const release::ReleaseInfo& info = release::release_info(exe.release);
  const std::uint32_t address = layout::layout_translate_address(exe.layout.get(), release::kFileTableAddress);
  const std::uint64_t rows = info.table_len;

  auto offset = release::exe_offset_of(exe, address);
  if (!offset || !fits(exe.bytes.size(), *offset, rows * release::kFileTableRowSize)) {
    return std::unexpected(CoreError::exe_address(address));
  }

  FileTable table;
  table.release = exe.release;
  table.entries.reserve(static_cast<std::size_t>(rows));
  const ByteSpan bytes(exe.bytes);
  for (std::uint32_t i = 0; i < rows; ++i) {
    const std::uint32_t at = *offset + i * release::kFileTableRowSize;
    auto entry = decode_row(bytes.subspan(at, release::kFileTableRowSize), static_cast<std::uint16_t>(i), sector_count);
    if (!entry) return std::unexpected(entry.error());
    auto name = name_table_index(*info.sub_tables, i);
    if (name) {
      entry->id = std::move(name->id);
      entry->kind = name->kind;
      entry->index = name->index;
    }
    entry->exe_offset = at;
    entry->vaddr = address + i * release::kFileTableRowSize;
    table.entries.push_back(std::move(*entry));
  }

  std::map<Extent, std::vector<std::uint16_t>> groups;
  for (const FileEntry& e : table.entries) {
    if (e.sectors != 0) groups[{e.lba, e.sectors}].push_back(e.global);
  }
  for (const auto& [extent, members] : groups) {
    if (members.size() < 2) continue;
    table.alias_entries += members.size() - 1;
    for (std::uint16_t g : members) {
      auto& aliases = table.entries[g].aliases;
      for (std::uint16_t other : members) {
        if (other != g) aliases.push_back(other);
      }
    }
  }

  std::set<Extent> extents;
  for (const auto& [extent, members] : groups) extents.insert(extent);

  if (exe.layout && exe.layout->spare_files.present) {
    const layout::TableDecl& spare = exe.layout->spare_files;
    const std::uint64_t count = spare.count;
    // Spare rows continue the 16-bit global numbering; a count past it would
    // give two rows one index.
    if (rows + count > kMaxTableRows) return std::unexpected(CoreError::exe_address(spare.address));
    auto slice = release::exe_slice_at(exe, spare.address, count * release::kFileTableRowSize);
    if (!slice) return std::unexpected(CoreError::exe_address(spare.address));
    auto spare_offset = release::exe_offset_of(exe, spare.address);
    if (!spare_offset) return std::unexpected(CoreError::exe_address(spare.address));
    for (std::uint32_t n = 0; n < count; ++n) {
      const std::uint32_t at = n * release::kFileTableRowSize;
      const auto global = static_cast<std::uint16_t>(rows + n);
      auto entry = decode_row(slice->subspan(at, release::kFileTableRowSize), global, sector_count);
      if (!entry) return std::unexpected(entry.error());
      entry->id = std::string(kSparePrefix) + std::to_string(n);
      entry->kind = FileKind::Spare;
      entry->index = static_cast<std::uint16_t>(n);
      entry->exe_offset = *spare_offset + at;
      entry->vaddr = spare.address + at;
      if (entry->sectors != 0) extents.insert({entry->lba, entry->sectors});
      table.entries.push_back(std::move(*entry));
    }
  }

  table.unique_files = extents.size();
  for (const Extent& x : extents) {
    table.last_lba = std::max(table.last_lba, static_cast<std::uint32_t>(std::uint64_t{x.first} + x.second));
  }
  return table;
}

Result<const FileEntry*> file_entry_by_index(const FileTable& table, std::uint16_t global) {
  if (global >= table.entries.size()) return std::unexpected(CoreError::table_unknown_entry(global));
  return &table.entries[global];
}

const FileEntry* find_file_entry(const FileTable& table, std::string_view id) {
  for (const FileEntry& e : table.entries) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

std::optional<std::uint32_t> parse_chunk_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint32_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return n;
}

ChunkName parse_chunk_name(std::string_view id) {
  if (!id.starts_with(kChunkPrefix)) return {};
  auto n = parse_chunk_number(id.substr(kChunkPrefix.size()));
  if (!n) return {};
  return {.valid = is_chunk_id(*n), .number = *n};
}

namespace {
// Decimal digits without a sign or a leading zero.
std::optional<std::uint32_t> canonical_id_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
  if (digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint32_t n = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return n;
}
}  // namespace

std::string shown_file_id(std::string_view id) {
  constexpr std::size_t kMost = 40;
  std::string out;
  for (const char c : id.substr(0, kMost)) out += c > 0x20 && c < 0x7f ? c : '?';
  if (id.size() > kMost) out += "\xE2\x80\xA6";
  return out.empty() ? "(an empty name)" : out;
}

bool is_release_file_id(release::ReleaseId release, std::string_view id, bool spare_rows) {
  if (id == "exe") return true;
  const release::ReleaseInfo& info = release::release_info(release);
  const auto slash = id.find('/');
  if (slash == std::string_view::npos) {
    return std::ranges::any_of(*info.sub_tables, [&](const release::SubTable& s) {
      return s.count > 0 && ((s.kind == static_cast<std::uint8_t>(FileKind::Null) && id == "null") ||
                             (s.kind == static_cast<std::uint8_t>(FileKind::World) && id == "world"));
    });
  }
  const std::string_view prefix = id.substr(0, slash);
  const auto n = canonical_id_number(id.substr(slash + 1));
  if (!n) return false;
  if (prefix == kChunkPrefix.substr(0, kChunkPrefix.size() - 1)) return is_chunk_id(*n);
  if (prefix == kSparePrefix.substr(0, kSparePrefix.size() - 1)) return spare_rows && info.table_len + *n < kMaxTableRows;
  for (const release::SubTable& s : *info.sub_tables) {
    if (s.prefix != prefix) continue;
    if (s.kind == static_cast<std::uint8_t>(FileKind::Null) || s.kind == static_cast<std::uint8_t>(FileKind::World)) {
      return false;
    }
    if (s.kind == static_cast<std::uint8_t>(FileKind::Ovr)) return *n >= 1 && *n <= s.count;  // overlays count from 1
    return *n < s.count;
  }
  return false;
}

FileIdSortKey file_id_sort_key(const FileTable& table, std::string_view id) {
  if (id == "exe") return {-1, 0, {}};
  if (ChunkName c = parse_chunk_name(id); c.valid) {
    const FileEntry* world = find_file_entry(table, "world");
    return {world ? std::int64_t{world->global} : 37, c.number, {}};
  }
  if (const FileEntry* e = find_file_entry(table, id)) return {e->global, 0, {}};
  return {std::numeric_limits<std::int64_t>::max(), 0, std::string(id)};
}

bool file_id_less(const FileTable& table, std::string_view a, std::string_view b) {
  return file_id_sort_key(table, a) < file_id_sort_key(table, b);
}

void sort_file_ids(const FileTable& table, std::vector<std::string>& ids) {
  std::vector<std::pair<FileIdSortKey, std::string>> keyed;
  keyed.reserve(ids.size());
  for (std::string& id : ids) {
    FileIdSortKey key = file_id_sort_key(table, id);
    keyed.emplace_back(std::move(key), std::move(id));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = std::move(keyed[i].second);
}

}  // namespace tw::core::fs
