// fuzz_seeds_<name> <folder>: writes the target's seeds into its corpus
// folder (made if missing). Inputs the fuzzer saved there earlier stay.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>

#include "fuzz_seeds.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const tw::fuzz_seeds::Seeds seeds = tw_fuzz_seeds();
    std::set<std::string> names;
    for (const auto& seed : seeds) {
      if (seed.name.empty() || seed.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") != std::string::npos ||
          !names.insert(seed.name).second) {
        std::fprintf(stderr, "bad or repeated seed name \"%s\"\n", seed.name.c_str());
        return 1;
      }
      const std::filesystem::path path = folder / ("seed-" + seed.name);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
      if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), folder.c_str());
    return seeds.empty() ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seeds failed: %s\n", e.what());
    return 1;
  }
}
