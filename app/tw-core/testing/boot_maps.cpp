/*
 * Places a boot record and an area pack table in a test executable, one after the other at a fixed
 * distance from the default table address, and builds the layout that declares them. The address
 * functions and the byte block share the same constants, so the two stay in step. The layout is
 * made from the built disc, after the builder has run.
 */
#include "tw-core/testing/boot_maps.hpp"

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::testing {
namespace {

// Far past the file table, clear of the other fixtures' extra tables.
constexpr std::uint32_t kBootMapDistance = 0x40000;
constexpr std::uint32_t kRecordBytes = 12;
constexpr std::uint32_t kTableGap = 0x20;
constexpr std::uint32_t kAreaEntryBytes = 4;

}  // namespace

std::uint32_t boot_record_address() {
  return DiscBuilder::default_table_address(release::ReleaseId::Usa) + kBootMapDistance;
}

std::uint32_t area_pack_table_address() { return boot_record_address() + kRecordBytes + kTableGap; }

DiscBuilder& with_boot_map(DiscBuilder& builder, const BootMapSpec& spec) {
  // The default capacity of 40 gives 12 + 32 + 160 + 4 = 208 bytes; the last 4 are a zero entry
  // after the table.
  Bytes bytes(kRecordBytes + kTableGap + kAreaEntryBytes * spec.capacity + kAreaEntryBytes, 0);
  const gamedata::BootRecord& r = spec.record;
  store_u16le(bytes.data(), r.chunk);
  store_u16le(bytes.data() + 2, static_cast<std::uint16_t>(r.x));
  store_u16le(bytes.data() + 4, static_cast<std::uint16_t>(r.y));
  store_u16le(bytes.data() + 6, static_cast<std::uint16_t>(r.z));
  store_u16le(bytes.data() + 8, r.angle);
  // Names beyond the capacity are dropped.
  for (std::size_t i = 0; i < spec.named.size() && i < spec.capacity; ++i) {
    std::uint8_t* p = bytes.data() + kRecordBytes + kTableGap + kAreaEntryBytes * i;
    store_u16le(p, spec.named[i].chunk);
    store_u16le(p + 2, spec.named[i].pack);
  }
  return builder.exe_bytes_at(boot_record_address(), std::move(bytes)).entry_pc(boot_record_address());
}

Bytes ovr2_with_chunk_packs(const std::vector<container::ChunkPack>& pairs) {
  Bytes out(container::kChunkPackTableOffset + kAreaEntryBytes * (pairs.size() + 1), 0);
  std::size_t at = container::kChunkPackTableOffset;
  for (const container::ChunkPack& p : pairs) {
    store_u16le(out.data() + at, p.chunk);
    store_u16le(out.data() + at + 2, p.pack);
    at += kAreaEntryBytes;
  }
  return out;
}

layout::Layout boot_map_layout(const BuiltDisc& built, const BootMapSpec& spec) {
  layout::Layout l;
  l.exe_sha1 = digest::sha1_hex(built.exe);
  l.pc0 = load_u32le(built.exe.data() + release::kExeEntryPcOffset);
  l.t_size = load_u32le(built.exe.data() + release::kExeTextSizeOffset);
  l.boot = boot_record_address();
  // The capacity comes from the spec and is not read back from the executable, so pass the spec
  // that with_boot_map was given.
  l.area_packs = {true, area_pack_table_address(), spec.capacity};
  return l;
}

}  // namespace tw::core::testing
