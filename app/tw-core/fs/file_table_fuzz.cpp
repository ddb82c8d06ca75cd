// read_file_table over an executable and layout taken from the input: it must
// never read outside the executable's bytes, whatever they say.

#include <cstddef>
#include <cstdint>

#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/read_file.hpp"

using namespace tw::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // 24 bytes of parameters, then the executable.
  constexpr std::size_t kParams = 24;
  if (size < kParams) return 0;
  const std::uint32_t sector_count = load_u32le(data);
  const std::uint32_t load_address = load_u32le(data + 4);
  const std::uint32_t spare_address = load_u32le(data + 8);
  const std::uint32_t spare_count = load_u32le(data + 12) & 0x1FFFF;
  const auto delta = static_cast<std::int32_t>(load_u32le(data + 16));
  const std::uint8_t flags = data[20];

  release::BootExe exe;
  exe.bytes.assign(data + kParams, data + size);
  exe.load_address = load_address;
  exe.release = static_cast<release::ReleaseId>(flags % 3);
  if (flags & 0x04) {
    auto layout = std::make_shared<layout::Layout>();
    layout->main = {{0x80000000, 0x80200000, delta}};
    layout->spare_files = {(flags & 0x08) != 0, spare_address, spare_count};
    exe.layout = layout;
  }

  auto table = fs::read_file_table(exe, sector_count);
  if (!table) return 0;
  for (const fs::FileEntry& e : table->entries) {
    (void)fs::file_alias_ids(*table, e.id);
    (void)fs::file_entry_by_index(*table, e.global);
  }
  (void)fs::file_id_sort_key(*table, "chunk/1");
  return 0;
}
