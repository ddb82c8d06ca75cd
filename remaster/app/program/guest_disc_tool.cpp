// tw_remaster_guest_disc <folder>: writes the synthetic disc the player's
// test build takes as the retail game (<folder>/guest.bin and .cue), and
// <folder>/guest_exe_sha1.inc, its boot executable's SHA-1 as a C++ string
// literal, for that build's table. Run at build time.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/disc_builder.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: tw_remaster_guest_disc <folder>\n", stderr);
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto disc = tw::core::testing::DiscBuilder(tw::core::release::ReleaseId::Usa).build();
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
