// Seeds for the file-table target: the boot executables the disc builder
// makes for each release, with the target's 24 parameter bytes in front
// (sector count, load address, spare table address and count, layout delta,
// flags). Without them the fuzzer never finds the one load address that puts
// a whole table inside the bytes.

#include "fuzz_seeds.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/disc_builder.hpp"

using tw::core::testing::DiscBuilder;
using tw::core::release::ReleaseId;
namespace release = tw::core::release;

namespace {

struct Params {
  std::uint32_t sectors = 0;
  std::uint32_t load_address = 0;
  std::uint32_t spare_address = 0;
  std::uint32_t spare_count = 0;
  std::int32_t delta = 0;
  std::uint8_t flags = 0;  // release % 3; 0x04 layout; 0x08 spare table
};

std::vector<std::uint8_t> input(const Params& p, const tw::core::Bytes& exe) {
  std::vector<std::uint8_t> out;
  tw::fuzz_seeds::put_u32le(out, p.sectors);
  tw::fuzz_seeds::put_u32le(out, p.load_address);
  tw::fuzz_seeds::put_u32le(out, p.spare_address);
  tw::fuzz_seeds::put_u32le(out, p.spare_count);
  tw::fuzz_seeds::put_u32le(out, static_cast<std::uint32_t>(p.delta));
  out.resize(24, 0);
  out[20] = p.flags;
  out.insert(out.end(), exe.begin(), exe.end());
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(file_table) {
  tw::fuzz_seeds::Seeds seeds;
  for (const ReleaseId id : release::kAllReleases) {
    const auto rel = static_cast<std::uint8_t>(id);
    const std::string name(release::release_id_text(id));
    const std::uint64_t rows = release::release_info(id).table_len;

    const auto plain = DiscBuilder(id).alias("sys/3", "sys/2").build();
    seeds.push_back({name + "-table", input({plain.sectors, plain.load_address, 0, 0, 0, rel}, plain.exe)});
    seeds.push_back({name + "-layout", input({plain.sectors, plain.load_address, 0, 0, 0, std::uint8_t(rel | 0x04)}, plain.exe)});

    // The table moved by a layout's delta.
    constexpr std::int32_t kMove = 0x100;
    const auto moved = DiscBuilder(id).table_address(release::kFileTableAddress + kMove).build();
    seeds.push_back({name + "-moved", input({moved.sectors, moved.load_address, 0, 0, kMove, std::uint8_t(rel | 0x04)}, moved.exe)});

    // Four spare rows after the table: two empty, one repeating a row, one new extent.
    const std::uint32_t spare_address = plain.table_address + static_cast<std::uint32_t>(rows * 8) + 16;
    tw::core::Bytes spare(32, 0);
    const tw::core::Bytes table_row(plain.exe.begin() + plain.table_offset, plain.exe.begin() + plain.table_offset + 8);
    std::copy(table_row.begin(), table_row.end(), spare.begin() + 16);
    spare[24] = 0x00;
    spare[25] = 0x40;
    spare[26] = 0x00;
    spare[27] = 0x5A;
    spare[28] = 3;
    const auto with_spare = DiscBuilder(id).exe_bytes_at(spare_address, spare).build();
    seeds.push_back({name + "-spare", input({with_spare.sectors + 4000, with_spare.load_address, spare_address, 4, 0,
                                             std::uint8_t(rel | 0x0C)},
                                            with_spare.exe)});
  }
  return seeds;
}
