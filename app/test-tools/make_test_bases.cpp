// Writes a published-bases tree for the end-to-end tests, to be served over
// HTTPS: <folder>/bases/index.json, a format-1 catalogue, and the package of
// one real base for the given USA image under <folder>/bases/brimvale/1.0/.
// Prints one line per item: its name, a tab, its path.
//
//   catalogue  the catalogue: brimvale@1.0 (a real base, fits every editor)
//              and ashfall@2.0 (needs a far newer editor; never downloaded)
//   base       the brimvale@1.0 package folder (base.json, base.bps)
//
// The base's image is the synthetic USA disc with one more ISO file of
// pseudo-random bytes, so its patch is big enough for a slow server to show
// download progress.
//
//   tw_make_test_bases <usa.bin> <folder>

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tw-core/bps/writer.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

namespace fs = std::filesystem;
using tw::core::Bytes;
using tw::core::ByteSpan;
using tw::core::release::ReleaseId;
using tw::core::release::release_info;
using tw::core::testing::DiscBuilder;

constexpr std::size_t kExtraFileBytes = 400'000;
constexpr std::size_t kRawSector = 2352;

Bytes read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(fmt::format("cannot read {}", path.string()));
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, ByteSpan bytes) {
  fs::create_directories(path.parent_path());
  if (auto ok = tw::core::disc::write_file_atomic(path, bytes); !ok) throw std::runtime_error(ok.error().message());
}

ByteSpan text_bytes(const std::string& text) {
  return ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Deterministic filler that no patch can shorten.
Bytes noise(std::size_t size) {
  Bytes out(size);
  std::uint32_t x = 0x2545f491u;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

Bytes make_patch(const Bytes& source, const Bytes& target) {
  auto writer = tw::core::bps::BpsWriter::create(source.size(), target.size(), {});
  writer.feed_same_offset(ByteSpan(source).subspan(0, std::min(source.size(), target.size())), target);
  auto patch = writer.finish(tw::core::digest::crc32(source), tw::core::digest::crc32(target));
  if (!patch) throw std::runtime_error(patch.error());
  return std::move(*patch);
}

std::string file_entry(const std::string& name, ByteSpan bytes) {
  return fmt::format(R"({{"name":"{}","size":{},"sha256":"{}"}})", name, bytes.size(),
                     tw::core::digest::sha256_hex(bytes));
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "tw_make_test_bases <usa.bin> <folder>";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  try {
    const fs::path folder = argv[2];
    const Bytes retail = read_all(argv[1]);
    const auto& usa = release_info(ReleaseId::Usa);
    if (retail.size() % kRawSector != 0 || tw::core::digest::crc32(retail) != usa.crc32) {
      throw std::runtime_error(fmt::format("{} is not the synthetic USA image", argv[1]));
    }

    tw::core::testing::place_tables_by_builtin_layouts();
    const auto built = DiscBuilder(ReleaseId::Usa).iso_file("BRIMVALE/AREAS.BIN", noise(kExtraFileBytes)).build();
    const Bytes target(built.image->begin(), built.image->end());
    const Bytes patch = make_patch(retail, target);
    const std::string manifest = fmt::format(
        R"({{"id":"brimvale","version":"1.0","name":"Brimvale",)"
        R"("source":{{"serial":"{}","crc32":"{}","sectors":{}}},)"
        R"("patch":{{"bps":"base.bps","targetSha1":"{}"}}}})",
        usa.serial, tw::core::digest::crc32_hex(usa.crc32), retail.size() / kRawSector,
        tw::core::digest::sha1_hex(target));

    const fs::path package = folder / "bases" / "brimvale" / "1.0";
    write(package / "base.json", text_bytes(manifest));
    write(package / "base.bps", patch);

    // The second entry's files are never fetched: it only shows a base this editor is too old for.
    const std::string absent = "absent";
    const std::string catalogue = fmt::format(
        R"({{"version":1,"bases":[)"
        R"({{"id":"brimvale","version":"1.0","name":"Brimvale","summary":"The USA disc with one more file.",)"
        R"("published":"2026-12-01","path":"bases/brimvale/1.0/","files":[{},{}]}},)"
        R"({{"id":"ashfall","version":"2.0","name":"Ashfall","summary":"Needs a far newer editor.","minApp":"99.0",)"
        R"("path":"bases/ashfall/2.0/","files":[{}]}}]}})",
        file_entry("base.json", text_bytes(manifest)), file_entry("base.bps", patch),
        file_entry("base.json", text_bytes(absent)));
    write(folder / "bases" / "index.json", text_bytes(catalogue));

    std::printf("catalogue\t%s\n", (folder / "bases" / "index.json").string().c_str());
    std::printf("base\t%s\n", package.string().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the bases: %s\n", e.what());
    return 1;
  }
  return 0;
}
