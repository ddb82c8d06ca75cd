#pragma once
// Checking a content pack against the open project and building its files:
// the new bytes of every patched file (retail source, BPS patch, fingerprint
// tests), the pack's executable writes forward and back, the state the pack
// stands in, and a new flyover written into the pack's file. Reads and
// computes only; the caller stages.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/flyover/flyover.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/pack/manifest.hpp"

namespace tw::core::pack {

// A game file's bytes by canonical id, or null when it cannot be read. The
// bytes are shared, never copied, between the pack's steps.
using PackFileReader = std::function<SharedBytes(std::string_view id)>;
// A file's downloaded patch when the stored copy is intact, or none.
using PatchLoader = std::function<std::optional<Bytes>(const PackFile& file)>;

struct PackReaders {
  PackFileReader retail;   // the retail disc (the one under a mounted base), never the project
  PackFileReader disc;     // the open disc, the project left out
  PackFileReader current;  // the project's copy first, else the open disc
  PatchLoader patch;
};

struct PlannedFile {
  std::string id;
  Bytes bytes;
  friend bool operator==(const PlannedFile&, const PlannedFile&) = default;
};

struct PackAvailable {
  static constexpr auto json_record() { return json::record<PackAvailable>("PackAvailable"); }
  friend bool operator==(const PackAvailable&, const PackAvailable&) = default;
};
struct PackApplied {
  bool edited = false;  // the flyover was edited after applying
  static constexpr auto json_record() {
    return json::record<PackApplied>("PackApplied", json::field("edited", &PackApplied::edited));
  }
  friend bool operator==(const PackApplied&, const PackApplied&) = default;
};
struct PackConflict {
  std::string file;  // the first file concerned, "exe" for the executable
  std::string reason;
  static constexpr auto json_record() {
    return json::record<PackConflict>("PackConflict", json::field("file", &PackConflict::file),
                                      json::field("reason", &PackConflict::reason));
  }
  friend bool operator==(const PackConflict&, const PackConflict&) = default;
};
struct PackUnavailable {
  std::string reason;
  static constexpr auto json_record() {
    return json::record<PackUnavailable>("PackUnavailable", json::field("reason", &PackUnavailable::reason));
  }
  friend bool operator==(const PackUnavailable&, const PackUnavailable&) = default;
};

struct PackState {
  std::variant<PackAvailable, PackApplied, PackConflict, PackUnavailable> value;
  static constexpr auto json_tagged() {
    return json::tagged<PackState>("PackState", "kind", &PackState::value, "available", "applied", "conflict",
                                   "unavailable");
  }
  friend bool operator==(const PackState&, const PackState&) = default;
};

// Bytes match (size, CRC text) when their length is the size and the text is
// 8 hex digits equal to their CRC-32, letter case aside.
bool matches_fingerprint(ByteSpan bytes, std::uint64_t size, std::string_view crc_text);
// The stored or received patch is the one the manifest pins: its size and SHA-256.
bool patch_is_intact(ByteSpan bytes, const PackFile& file);

// The retail bytes of `id` then of each extra source (PACK_NO_FILE).
EditResult<SharedBytes> read_pack_source(const PackFile& file, const PackFileReader& retail);
// One planned file (PACK_NO_FILE, PACK_SOURCE_MISMATCH, PACK_NOT_DOWNLOADED, PACK_PATCH).
EditResult<PlannedFile> build_pack_file(const PackFile& file, const PackFileReader& retail, const PatchLoader& patch);
// Every file in manifest order, or the first error.
EditResult<std::vector<PlannedFile>> plan_pack_files(const PackManifest& manifest, const PackFileReader& retail,
                                                     const PatchLoader& patch);

struct ParsedExeWrite {
  std::uint32_t address = 0;
  Bytes from;
  Bytes to;
};
// The write's address and bytes, or none when it does not parse.
std::optional<ParsedExeWrite> parse_exe_write(const ExeWrite& write);
// The address as hexadecimal after every leading "0x": an optional "+",
// digits, 32 bits at most.
std::optional<std::uint32_t> parse_exe_address(std::string_view va);

// The executable with every write applied (forward) or taken back (PACK_EXE).
EditResult<Bytes> write_pack_exe_bytes(const PackManifest& manifest, ByteSpan exe, bool forward);

// Where the pack stands in the project; never fails.
PackState pack_state(const PackManifest& manifest, PackRelease disc_release, const PackReaders& readers);
// The same; when the pack is available or applied and every patch made its
// file, `made` is also given the files plan_pack_files would plan, in
// manifest order (otherwise it is left empty).
PackState pack_state(const PackManifest& manifest, PackRelease disc_release, const PackReaders& readers,
                     std::vector<PlannedFile>& made);

// The pack file's bytes with the flyover written into its block
// (PACK_FLYOVER with the check's sentence, PACK_NO_FLYOVER).
EditResult<Bytes> set_pack_flyover(const PackManifest& manifest, ByteSpan current, const flyover::Flyover& flyover,
                                   const flyover::ChunkTest& chunk_ok);

}  // namespace tw::core::pack
