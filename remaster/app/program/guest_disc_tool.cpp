// tw_remaster_guest_disc <folder> [<program.elf>]: writes the synthetic disc
// the player's test build takes as the retail game (<folder>/guest.bin and
// .cue), its boot executable holding the program's segments at their
// addresses and starting at its entry; and <folder>/guest_exe_sha1.inc, that
// executable's SHA-1 as a C++ string literal, for the test build's table.
// Run at build time.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "testing/guest_elf.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

// The executable loads here, below every routine and table of the program;
// the disc's file table stays at its usual RAM address above them.
constexpr std::uint32_t kLoadAddress = 0x80100000;

}  // namespace

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "tw_remaster_guest_disc <folder> [<program.elf>]";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  try {
    using tw::core::testing::DiscBuilder;
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    DiscBuilder builder(tw::core::release::ReleaseId::Usa);
    if (argc == 3) {
      const auto elf = tw::remaster::testing::read_guest_elf(argv[2]);
      if (!elf) {
        std::fprintf(stderr, "tw_remaster_guest_disc: %s isn't a MIPS program\n", argv[2]);
        return 1;
      }
      const std::uint32_t table = DiscBuilder::default_table_address(tw::core::release::ReleaseId::Usa);
      builder.table_offset(table - kLoadAddress + tw::core::release::kExeHeaderSize).entry_pc(elf->entry);
      for (const auto& [address, bytes] : elf->segments) builder.exe_bytes_at(address, bytes);
    }
    const auto disc = builder.build();
    (void)disc.write(folder, "guest");
    const auto inc = folder / "guest_exe_sha1.inc";
    const auto tmp = folder / "guest_exe_sha1.inc.tmp";
    {
      std::ofstream out(tmp, std::ios::trunc);
      out << '"' << tw::core::digest::sha1_hex(disc.exe) << "\"\n";
      if (!out) {
        std::fprintf(stderr, "tw_remaster_guest_disc: cannot write %s\n", tmp.c_str());
        return 1;
      }
    }
    std::filesystem::rename(tmp, inc);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tw_remaster_guest_disc: %s\n", e.what());
    return 1;
  }
  return 0;
}
