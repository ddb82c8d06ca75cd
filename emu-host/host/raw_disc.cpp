/*
 * Serves byte ranges of a disc from three layers: replacement sectors, the image file, and
 * generated empty sectors past the image's end. Opening checks that the file is a whole number of
 * sectors, and the disc built from it may report more than the file holds. Reads go sector by
 * sector under a shared lock, while a patch change is prepared outside the lock and moved in under
 * an exclusive one.
 */
#include "host/raw_disc.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tw::host {

namespace {

// Packs two decimal digits into one byte, so 16 becomes 0x16; it holds for values up to 99.
std::uint8_t bcd(std::uint32_t v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

std::expected<DiscImageFile, std::string> open_disc_image(const std::filesystem::path& path) {
  auto file = core::platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(fmt::format("{}: {}", path.string(), file.error().message()));
  auto size = file->size();
  if (!size) return std::unexpected(fmt::format("{}: {}", path.string(), size.error().message()));
  const std::uint64_t sectors = *size / kSectorSize;
  // The count is narrowed to 32 bits below, so larger images are refused along with empty and
  // uneven ones.
  if (*size == 0 || *size % kSectorSize != 0 || sectors > UINT32_MAX) {
    return std::unexpected(
        fmt::format("{} isn't a raw disc image (2352-byte sectors): {} bytes", path.string(), *size));
  }
  return DiscImageFile{std::move(*file), static_cast<std::uint32_t>(sectors)};
}

std::array<std::uint8_t, kSectorSize> synthesized_sector(std::uint32_t lba) {
  std::array<std::uint8_t, kSectorSize> s{};
  // Fills bytes 1 to 10; bytes 0 and 11 stay zero and close the sync pattern.
  std::fill(s.begin() + 1, s.begin() + 11, 0xFF);
  // From 100 minutes on the minute byte is no longer valid BCD; no real disc gets there.
  const std::uint64_t n = std::uint64_t{lba} + 150;
  // There are 75 sectors to a second and 4500 to a minute. LBA 1100 gives n = 1250: minute 0,
  // second 16, sector 50, stored as 00 16 50.
  s[12] = bcd(static_cast<std::uint32_t>(n / 4500));
  s[13] = bcd(static_cast<std::uint32_t>((n / 75) % 60));
  s[14] = bcd(static_cast<std::uint32_t>(n % 75));
  s[15] = 2;
  return s;
}

RawDisc::RawDisc(core::platform::RandomAccessFile file, std::uint32_t image_sectors, std::uint32_t requested_sectors)
    : file_(std::move(file)),
      image_sectors_(image_sectors),
      reported_sectors_(std::max(image_sectors, requested_sectors)) {}

std::shared_ptr<RawDisc> new_raw_disc(DiscImageFile image, std::uint32_t requested_sectors) {
  return std::make_shared<RawDisc>(std::move(image.file), image.sectors, requested_sectors);
}

std::expected<void, std::string> RawDisc::set_sector_patches(std::vector<protocol::SectorPatch> set,
                                                             std::span<const std::uint32_t> clear) {
  for (const auto& p : set) {
    if (p.data.size() != kSectorSize) {
      return std::unexpected(fmt::format("sector {} is {} bytes, not {}", p.lba, p.data.size(), kSectorSize));
    }
  }
  // Every allocation happens before the overlay changes, so a failure leaves
  // it as it was and readers never see half a change.
  Overlay incoming;
  incoming.reserve(set.size());
  for (auto& p : set) incoming.insert_or_assign(p.lba, std::move(p.data));

  std::unique_lock lock(overlay_lock_);
  // With room reserved, moving the nodes over below neither allocates nor rehashes.
  overlay_.reserve(overlay_.size() + incoming.size());
  for (const std::uint32_t lba : clear) overlay_.erase(lba);
  while (!incoming.empty()) {
    auto node = incoming.extract(incoming.begin());
    // Inserting a node whose key is already present would leave the old patch in place, so that
    // one is removed first.
    overlay_.erase(node.key());
    overlay_.insert(std::move(node));
  }
  return {};
}

bool RawDisc::read_disc_bytes(std::uint64_t offset, std::span<std::uint8_t> out, bool count) const {
  const std::uint64_t size = size_bytes();
  // Compares by subtraction because `offset + out.size()` could wrap for a huge offset.
  if (offset > size || out.size() > size - offset) return false;
  if (out.empty()) return true;

  // Held for the whole range, so a read over several sectors cannot mix patches from before and
  // after a change.
  std::shared_lock lock(overlay_lock_);
  std::array<std::uint8_t, kSectorSize> sector;
  std::size_t done = 0;
  const std::uint64_t first = offset / kSectorSize;
  const std::uint64_t last = (offset + out.size() - 1) / kSectorSize;
  for (std::uint64_t lba = first; lba <= last; ++lba) {
    // Only the first sector can start part-way in; the last is cut short by what remains of `out`.
    const std::size_t from = lba == first ? static_cast<std::size_t>(offset % kSectorSize) : 0;
    const std::size_t n = std::min<std::size_t>(kSectorSize - from, out.size() - done);
    if (count) counted_reads_.fetch_add(1, std::memory_order_relaxed);
    const auto lba32 = static_cast<std::uint32_t>(lba);
    if (auto it = overlay_.find(lba32); it != overlay_.end()) {
      if (count) patched_reads_.fetch_add(1, std::memory_order_relaxed);
      std::memcpy(out.data() + done, it->second.data() + from, n);
    } else if (lba32 < image_sectors_) {
      // Reads a whole sector even when only part is wanted. On failure, `out` may already hold
      // earlier sectors and the counters have moved.
      if (!file_.read_at(lba * kSectorSize, sector)) return false;
      std::memcpy(out.data() + done, sector.data() + from, n);
    } else {
      const auto synth = synthesized_sector(lba32);
      std::memcpy(out.data() + done, synth.data() + from, n);
    }
    done += n;
  }
  return true;
}

std::uint32_t RawDisc::patched_sector_count() const {
  std::shared_lock lock(overlay_lock_);
  return static_cast<std::uint32_t>(overlay_.size());
}

}  // namespace tw::host
