#pragma once
// Content packs: per-file BPS patches against retail game files, optional
// byte writes into the game executable, an optional camera flyover inside one
// of the pack's files and an optional play-as pair. The editor knows its packs
// from manifests built into the program; none is ever read from a file or the
// network.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/json/fields.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::pack {

// A patch is held in memory while it downloads and applies.
inline constexpr std::uint64_t kMaxPatchSize = std::uint64_t{64} << 20;

enum class PackRelease : std::uint8_t { Usa = 0, Eu = 1, Jp = 2 };
constexpr auto json_enum_names(PackRelease) {
  return std::to_array<json::EnumName<PackRelease>>(
      {{PackRelease::Usa, "usa"}, {PackRelease::Eu, "eu"}, {PackRelease::Jp, "jp"}});
}
// "USA", "Europe" or "Japan".
std::string_view pack_release_region(PackRelease release);
// The same release as the disc readers name it.
PackRelease pack_release_of(release::ReleaseId id);

struct PackFile {
  std::string id;     // canonical id of the file the patch makes
  std::string patch;  // the patch's file name
  std::uint64_t patch_size = 0;
  std::string patch_sha256;
  std::uint64_t source_size = 0;
  std::string source_crc32;
  std::uint64_t target_size = 0;
  std::string target_crc32;
  std::vector<std::string> extra_sources;  // retail files after `id` in the patch's source

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackFile>(
        "PackFile", field("id", &PackFile::id), field("patch", &PackFile::patch),
        field("patchSize", &PackFile::patch_size), field("patchSha256", &PackFile::patch_sha256),
        field("sourceSize", &PackFile::source_size), field("sourceCrc32", &PackFile::source_crc32),
        field("targetSize", &PackFile::target_size), field("targetCrc32", &PackFile::target_crc32),
        field("extraSources", &PackFile::extra_sources, defaulted));
  }
  friend bool operator==(const PackFile&, const PackFile&) = default;
};

struct ExeWrite {
  std::string va;    // "0x801B5554"
  std::string from;  // hex, two digits a byte
  std::string to;
  std::string what;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ExeWrite>("ExeWrite", field("va", &ExeWrite::va), field("from", &ExeWrite::from),
                            field("to", &ExeWrite::to), field("what", &ExeWrite::what, defaulted));
  }
  friend bool operator==(const ExeWrite&, const ExeWrite&) = default;
};

struct PlayAs {
  std::string hero;     // takes the Knight's place
  std::string partner;  // takes the Baby's place

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PlayAs>("PlayAs", field("hero", &PlayAs::hero), field("partner", &PlayAs::partner));
  }
  friend bool operator==(const PlayAs&, const PlayAs&) = default;
};

// Where a pack keeps its flyover: a pack file and the block's four-byte tag.
struct TableSpec {
  std::string file;
  std::string magic;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TableSpec>("TableSpec", field("file", &TableSpec::file), field("magic", &TableSpec::magic));
  }
  friend bool operator==(const TableSpec&, const TableSpec&) = default;
};

struct PackManifest {
  std::string id;
  std::uint32_t version = 0;
  std::string title;
  std::string summary;
  PackRelease release = PackRelease::Usa;
  std::string source;  // provenance note
  std::vector<PackFile> files;
  std::optional<TableSpec> flyover;
  std::optional<PlayAs> play_as;
  std::vector<ExeWrite> exe_writes;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PackManifest>(
        "PackManifest", field("id", &PackManifest::id), field("version", &PackManifest::version),
        field("title", &PackManifest::title), field("summary", &PackManifest::summary),
        field("release", &PackManifest::release), field("source", &PackManifest::source),
        field("files", &PackManifest::files), field("flyover", &PackManifest::flyover),
        field("playAs", &PackManifest::play_as), field("exeWrites", &PackManifest::exe_writes, defaulted));
  }
  friend bool operator==(const PackManifest&, const PackManifest&) = default;
};

using PackList = std::vector<std::shared_ptr<const PackManifest>>;

// Reads a manifest strictly; the reader's sentence when it does not read.
// Besides the JSON shape: the pack id and every patch name follow the
// download-name rule (they name a folder and a file), every file id is a
// canonical game file id, a patch is at most kMaxPatchSize bytes, and a
// flyover tag is four bytes.
std::expected<PackManifest, std::string> read_pack_manifest(std::string_view text);

// Whether `id` is a game file's canonical id: "exe", "world", "null", a
// table kind and a number without leading zeros ("ovr/25", "sys/6"), or
// "chunk/" and a number.
bool is_canonical_file_id(std::string_view id);

// The bytes a pack's patches take to download: the sum of every file's
// patch size, downloaded or not (held at the largest value, never wrapping).
std::uint64_t pack_download_bytes(const PackManifest& manifest);

// The built-in packs in order, built once on first use.
std::shared_ptr<const PackList> builtin_packs();
// The pack whose id equals `id` byte for byte, or none.
std::shared_ptr<const PackManifest> builtin_pack_by_id(std::string_view id);

// Tests: while alive, the built-in list answers `packs` instead.
class BuiltinPacksOverride {
 public:
  explicit BuiltinPacksOverride(PackList packs);
  ~BuiltinPacksOverride();
  BuiltinPacksOverride(const BuiltinPacksOverride&) = delete;
  BuiltinPacksOverride& operator=(const BuiltinPacksOverride&) = delete;

 private:
  std::shared_ptr<const PackList> previous_;
};

}  // namespace tw::core::pack
