#include "tw-core/iso9660/volume.hpp"

#include <algorithm>

#include "tw-core/disc/utf8.hpp"

namespace tw::core::iso9660 {

namespace {

constexpr std::size_t kBlock = disc::kUserDataSize;
constexpr std::size_t kMinRecord = 33;  // the fixed part of a directory record
constexpr std::uint8_t kFlagDirectory = 0x02;

std::string text_field(ByteSpan pvd, std::size_t from, std::size_t length) {
  return std::string(disc::trim_unicode_space(disc::utf8_lossy(pvd.subspan(from, length))));
}

}  // namespace

Result<VolumeInfo> read_pvd(const disc::DiscImage& image) {
  if (image.sector_count() <= kPvdLba) {
    return std::unexpected(CoreError::sector_out_of_range(kPvdLba, image.sector_count()));
  }
  auto pvd = image.read_sectors(kPvdLba, 0, kBlock);
  if (!pvd) return std::unexpected(pvd.error());
  const Bytes& d = *pvd;
  if (d[0] != 1 || std::string_view(reinterpret_cast<const char*>(&d[1]), 5) != "CD001") {
    return std::unexpected(CoreError::disc_no_pvd());
  }
  VolumeInfo info;
  info.system_id = text_field(d, 8, 32);
  info.volume_id = text_field(d, 40, 32);
  info.volume_space_size = load_u32le(&d[80]);
  info.root_lba = load_u32le(&d[158]);
  info.root_size = load_u32le(&d[166]);
  return info;
}

std::vector<IsoDirEntry> parse_iso_directory(ByteSpan data) {
  std::vector<IsoDirEntry> entries;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const std::size_t block_end = std::min(data.size(), (pos / kBlock + 1) * kBlock);
    const std::size_t length = data[pos];
    // A zero length pads out the block. A malformed record (shorter than its
    // fixed part, running past its block, or an identifier running past the
    // record) cannot be trusted to tell where the next one starts either, so
    // the rest of its block is passed over the same way.
    if (length == 0 || length < kMinRecord || pos + length > block_end) {
      pos = block_end;
      continue;
    }
    const std::uint8_t* r = data.data() + pos;
    const std::size_t id_length = r[32];
    if (kMinRecord + id_length > length) {
      pos = block_end;
      continue;
    }
    pos += length;
    if (id_length == 1 && (r[33] == 0 || r[33] == 1)) continue;  // "." and ".."

    std::string name = disc::utf8_lossy(ByteSpan(r + kMinRecord, id_length));
    if (const auto semi = name.find(';'); semi != std::string::npos) name.resize(semi);
    entries.push_back({std::move(name), load_u32le(r + 2), load_u32le(r + 10), (r[25] & kFlagDirectory) != 0});
  }
  return entries;
}

Result<std::vector<IsoDirEntry>> read_iso_directory(const disc::DiscImage& image, std::uint32_t lba,
                                                    std::uint32_t size) {
  if (size == 0) return std::vector<IsoDirEntry>{};
  const std::uint64_t whole = (std::uint64_t{size} + kBlock - 1) / kBlock * kBlock;
  auto data = image.read_sectors(lba, 0, whole);
  if (!data) return std::unexpected(data.error());
  return parse_iso_directory(*data);
}

}  // namespace tw::core::iso9660
