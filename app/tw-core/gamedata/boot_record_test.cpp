/*
 * Checks that the boot record is decoded from a synthetic executable and refused whenever its
 * address or bytes don't fit. One builder writes the load address, the record and the layout, so
 * the cases differ only in file size and boot key.
 */
#include "tw-core/gamedata/boot_record.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "tw-core/layout/layout.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::gamedata {
namespace {

// An executable loaded at 0x80010000 of `size` bytes holding a record at
// RAM 0x80010100 (file offset 2048 + 0x100).
release::BootExe exe_with_record(std::size_t size, std::optional<std::uint32_t> boot) {
  release::BootExe exe;
  exe.bytes.assign(size, 0);
  const std::uint32_t load = 0x80010000;
  // Stores the load address little-endian at bytes 24 to 27, so even the 31-byte case has room for
  // it.
  for (int i = 0; i < 4; ++i) exe.bytes[24 + i] = static_cast<std::uint8_t>(load >> (8 * i));
  const std::uint8_t record[10] = {0x2A, 0x05, 0x10, 0x00, 0xF0, 0xFF, 0xE0, 0xFF, 0x00, 0x0A};
  // The size test lets the same builder make files that end before or inside the record.
  for (std::size_t i = 0; i < 10 && 2048 + 0x100 + i < size; ++i) exe.bytes[2048 + 0x100 + i] = record[i];
  auto layout = std::make_shared<layout::Layout>();
  layout->boot = boot;
  exe.layout = std::move(layout);
  return exe;
}

TEST(BootRecord, ReadsInsideTheFileOnly) {
  // The bytes F0 FF read as 0xFFF0, which is -16 once signed; E0 FF likewise gives -32.
  const BootRecord want{0x052A, 16, -16, -32, 0x0A00};
  struct Case {
    const char* name;
    release::BootExe exe;
    std::optional<BootRecord> want;
  };
  const std::vector<Case> cases = {
      {"whole", exe_with_record(4096, 0x80010100), want},
      {"exactly 12 bytes", exe_with_record(2048 + 0x100 + 12, 0x80010100), want},
      {"one short", exe_with_record(2048 + 0x100 + 11, 0x80010100), std::nullopt},
      {"below the load address", exe_with_record(4096, 0x8000FFFE), std::nullopt},
      {"no boot key", exe_with_record(4096, std::nullopt), std::nullopt},
      {"too short a header", exe_with_record(31, 0x80010000), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_boot_record(c.exe), c.want) << c.name;
  release::BootExe retail = exe_with_record(4096, 0x80010100);
  retail.layout = nullptr;
  EXPECT_EQ(read_boot_record(retail), std::nullopt);
}

}  // namespace
}  // namespace tw::core::gamedata
