// Seeds for the ISO 9660 target: from discs the disc builder makes (nested
// folders, long and short names), the root or a sub-folder's records as the
// directory at sector 0, and the volume descriptor and terminator at 16 and
// 17 where the target reads them, behind the directory size.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace t = tw::core::testing;

namespace {

constexpr std::size_t kRaw = 2352;
constexpr std::size_t kUser = 2048;

std::vector<std::uint8_t> user(const t::BuiltDisc& disc, std::uint32_t lba, std::uint32_t sectors) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t s = lba; s < lba + sectors; ++s) {
    const auto* p = disc.image->data() + s * kRaw + 24;
    out.insert(out.end(), p, p + kUser);
  }
  return out;
}

std::vector<std::uint8_t> input(const t::BuiltDisc& disc, const t::Extent& dir) {
  std::vector<std::uint8_t> out;
  tw::fuzz_seeds::put_u32le(out, dir.size);
  auto records = user(disc, dir.lba, dir.sectors);
  records.resize(16 * kUser, 0);
  out.insert(out.end(), records.begin(), records.end());
  const auto descriptors = user(disc, 16, 2);
  out.insert(out.end(), descriptors.begin(), descriptors.end());
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(directory) {
  const auto disc = t::DiscBuilder()
                        .iso_file("README.TXT", tw::core::Bytes(100, 'r'))
                        .iso_file("DATA/SUB/X.BIN", tw::core::Bytes(3000, 1))
                        .iso_file("DATA/A_RATHER_LONG_NAME.DAT", tw::core::Bytes(10, 2))
                        .build();
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back({"root", input(disc, {disc.root_lba, (disc.root_size + 2047) / 2048, disc.root_size})});
  // A folder's extent: the sector before its first file holds its records.
  const auto x = disc.iso_files.at("DATA/SUB/X.BIN");
  seeds.push_back({"sub-folder", input(disc, {x.lba - 1, 1, 2048})});
  return seeds;
}
