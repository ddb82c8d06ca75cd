// tw_remaster_guest_disc [--field] <folder> [<program.elf>]: writes the
// synthetic disc the player's test build takes as the retail game
// (<folder>/guest.bin and .cue), its boot executable holding the program's
// segments at their addresses and starting at its entry; and
// <folder>/guest_exe_sha1.inc, that executable's SHA-1 as a C++ string
// literal, for the test build's table. With --field the disc is the field
// disc (field.bin, field_exe_sha1.inc): the field's chunk and model files,
// and an executable loaded at chunk slot 0 that holds the field's game
// memory beside the program. Run at build time.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "testing/field_scene.hpp"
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
  static constexpr std::string_view kUsage = "tw_remaster_guest_disc [--field] <folder> [<program.elf>]";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {"--field"}, {}})) return *done;
  const bool field = argc > 1 && std::string_view(argv[1]) == "--field";
  char** args = argv + (field ? 2 : 1);
  const int count = argc - (field ? 2 : 1);
  // The field disc needs its program; the other takes the builders' own without one.
  if (count != 2 && (field || count != 1)) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  try {
    using tw::core::testing::DiscBuilder;
    const std::filesystem::path folder = args[0];
    std::filesystem::create_directories(folder);
    DiscBuilder builder(tw::core::release::ReleaseId::Usa);
    const std::uint32_t load = field ? tw::remaster::testing::kFieldLoadAddress : kLoadAddress;
    if (count == 2) {
      const auto elf = tw::remaster::testing::read_guest_elf(args[1]);
      if (!elf) {
        std::fprintf(stderr, "tw_remaster_guest_disc: %s isn't a MIPS program\n", args[1]);
        return 1;
      }
      const std::uint32_t table = DiscBuilder::default_table_address(tw::core::release::ReleaseId::Usa);
      builder.table_offset(table - load + tw::core::release::kExeHeaderSize).entry_pc(elf->entry);
      for (const auto& [address, bytes] : elf->segments) builder.exe_bytes_at(address, bytes);
    }
    if (field) {
      tw::remaster::testing::FieldScene scene = tw::remaster::testing::field_scene();
      for (auto& [id, bytes] : scene.files) {
        if (id.starts_with("chunk/")) {
          builder.chunk(static_cast<std::uint32_t>(std::stoul(id.substr(6))), std::move(bytes));
        } else {
          builder.file(id, std::move(bytes));
        }
      }
      for (auto& [address, bytes] : scene.memory) builder.exe_bytes_at(address, std::move(bytes));
    }
    const std::string stem = field ? "field" : "guest";
    const auto disc = builder.build();
    (void)disc.write(folder, stem);
    const auto inc = folder / (stem + "_exe_sha1.inc");
    const auto tmp = folder / (stem + "_exe_sha1.inc.tmp");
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
