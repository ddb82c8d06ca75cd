#pragma once
// A synthetic base for tests: a verified-looking retail image (its CRC-32
// forced to the USA release's) and a base folder whose patch turns it into a
// slightly changed image.

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "tw-core/bps/writer.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::base::test {

inline constexpr std::uint32_t kRetailCrc = 0xcdc72c62u;

inline void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline Bytes read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct RetailFixture {
  testing::BuiltDisc disc;
  testing::WrittenDisc written;
};

inline RetailFixture write_retail(const std::filesystem::path& folder) {
  RetailFixture r{testing::DiscBuilder().force_crc32(kRetailCrc).build(), {}};
  r.written = r.disc.write(folder, "retail");
  return r;
}

// The base's image: the retail one with a few bytes changed (and `extra` bytes added).
inline Bytes changed_image(const Bytes& retail, std::size_t extra = 0) {
  Bytes target = retail;
  for (std::size_t i = 0; i < 64; ++i) target[30 * 2352 + 24 + i] ^= 0x5A;
  target.resize(target.size() + extra, 0xEE);
  return target;
}

inline Bytes make_patch(const Bytes& source, const Bytes& target) {
  auto w = bps::BpsWriter::create(source.size(), target.size(), {});
  w.feed_same_offset(ByteSpan(source).subspan(0, std::min(source.size(), target.size())), target);
  return w.finish(digest::crc32(source), digest::crc32(target)).value();
}

struct BaseFixture {
  std::filesystem::path folder;
  Bytes target;
  std::string target_sha1;
};

// Writes base.json (with `more` spliced in before the closing brace) and
// base.bps, whose patch turns `retail` into `target`.
inline BaseFixture write_base_of(const std::filesystem::path& folder, const Bytes& retail, Bytes target,
                                 std::string_view more = "", std::string id = "brimvale", std::string version = "1.0") {
  std::filesystem::create_directories(folder);
  BaseFixture b{folder, std::move(target), {}};
  b.target_sha1 = digest::sha1_hex(b.target);
  const Bytes patch = make_patch(retail, b.target);
  std::ofstream(folder / "base.bps", std::ios::binary)
      .write(reinterpret_cast<const char*>(patch.data()), static_cast<std::streamsize>(patch.size()));
  write_text(folder / "base.json",
             fmt::format(R"({{"id":"{}","version":"{}","name":"Brimvale",)"
                         R"("source":{{"serial":"SLUS-00811","crc32":"CDC72C62","sectors":{}}},)"
                         R"("patch":{{"bps":"base.bps","targetSha1":"{}"}}{}}})",
                         id, version, retail.size() / 2352, b.target_sha1, more));
  return b;
}

// The same with changed_image(retail, extra) as the base's image.
inline BaseFixture write_base(const std::filesystem::path& folder, const Bytes& retail, std::string_view more = "",
                              std::size_t extra = 0, std::string id = "brimvale", std::string version = "1.0") {
  return write_base_of(folder, retail, changed_image(retail, extra), more, std::move(id), std::move(version));
}

}  // namespace tw::core::base::test
