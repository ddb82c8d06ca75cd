// fuzz_seeds <name> <folder>: writes the seeds of the fuzz target <name> into
// its corpus folder (made if missing). Inputs the fuzzer saved there earlier
// stay.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "fuzz_seeds.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

// Filing happens before main runs, so a repeated name is only noted here and reported once main
// starts.
struct SeedsFiled {
  std::map<std::string, tw::fuzz_seeds::Writer> writers;
  std::set<std::string> twice;
};

SeedsFiled& seeds_filed() {
  // Seeds files register from static initialisers whose order across source files is not fixed. A
  // local static is built on first use, so the maps exist whichever file comes first.
  static SeedsFiled filed;
  return filed;
}

}  // namespace

bool tw::fuzz_seeds::file_seeds(const char* name, Writer writer) {
  // emplace keeps the first writer when the name is already taken; the name then also goes into
  // the repeated set.
  if (!seeds_filed().writers.emplace(name, writer).second) seeds_filed().twice.insert(name);
  // The result carries no news: it gives the macro's static bool a value, so that the call runs at
  // startup.
  return true;
}

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "fuzz_seeds <target name> <corpus folder>";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  const SeedsFiled& filed = seeds_filed();
  // A repeated name stops the run whichever target was asked for.
  if (!filed.twice.empty()) {
    std::fprintf(stderr, "the seeds of \"%s\" are filed twice\n", filed.twice.begin()->c_str());
    return 1;
  }
  const auto writer = filed.writers.find(argv[1]);
  if (writer == filed.writers.end()) {
    std::fprintf(stderr, "no seeds are filed for \"%s\"\n", argv[1]);
    return 2;
  }
  try {
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    const tw::fuzz_seeds::Seeds seeds = writer->second();
    std::set<std::string> names;
    for (const auto& seed : seeds) {
      // The name becomes part of a path, so separators are refused. The insert comes last and
      // fails on a repeat, which would otherwise overwrite the earlier seed.
      if (seed.name.empty() || seed.name.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") != std::string::npos ||
          !names.insert(seed.name).second) {
        std::fprintf(stderr, "bad or repeated seed name \"%s\"\n", seed.name.c_str());
        return 1;
      }
      // The prefix marks the files this program writes; running it again replaces seeds of the
      // same name.
      const std::filesystem::path path = folder / ("seed-" + seed.name);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
      // A failed open or write leaves the stream in a failed state, so this one check after
      // flushing covers them all.
      if (!out.flush()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
      }
    }
    std::printf("%zu seeds written to %s\n", seeds.size(), folder.c_str());
    // A writer that yields no seeds counts as a failure.
    return seeds.empty() ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "seeds failed: %s\n", e.what());
    return 1;
  }
}
