#pragma once
// The disc model scan: every TMD embedded in the game files that hold
// models, filed by model key with where it came from, and an index of its
// objects' shapes for models the game draws without exposing them.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "assets/chunk_asset.hpp"
#include "assets/tmd.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"

namespace tw::remaster::assets {

struct FileOrigin {
  std::string name;  // the game file's canonical name
  std::uint64_t offset = 0;
  friend bool operator==(const FileOrigin&, const FileOrigin&) = default;
};
struct SlotOrigin {
  std::uint64_t slot = 0;
  std::string name;
  std::uint64_t offset = 0;
  friend bool operator==(const SlotOrigin&, const SlotOrigin&) = default;
};
struct RamOrigin {
  std::uint32_t address = 0;
  friend bool operator==(const RamOrigin&, const RamOrigin&) = default;
};
using ModelOrigin = std::variant<FileOrigin, SlotOrigin, RamOrigin>;

struct ScannedModel {
  ModelOrigin origin;
  std::vector<std::uint8_t> tmd;  // cut from the file to the TMD's extent
};

// The shape of one TMD object: its primitives per kind 0 to 19 and its
// stated vertex count.
struct ObjectSignature {
  std::array<std::uint16_t, 20> counts{};
  std::uint32_t vertices = 0;
  friend auto operator<=>(const ObjectSignature&, const ObjectSignature&) = default;
};

struct DiscModelScan {
  std::unordered_map<std::uint64_t, ScannedModel> models;
  std::map<ObjectSignature, std::vector<std::pair<std::uint64_t, std::uint16_t>>> signature_index;
};

// One signature per object: its stated vertex count and, per kind, the
// decoded polygons of that object.
std::vector<ObjectSignature> object_signatures(std::span<const TmdObjectSpan> objects,
                                               const core::model::ViewMesh& decoded);
// The same from `count_tmd_polygons`'s counts, without the mesh.
std::vector<ObjectSignature> object_signatures(std::span<const TmdObjectSpan> objects,
                                               std::span<const core::model::ClassCounts> counts);

// The files scanned, by kind in scan order: sys, npc, knight, pb, toy, enemy, bf.
inline constexpr std::array<std::uint8_t, 7> kScannedKinds{2, 5, 12, 11, 10, 13, 9};

// Scans one file's bytes into `scan` (what `scan_disc_models` does per file).
void scan_file_models(DiscModelScan& scan, const std::string& name, std::span<const std::uint8_t> file,
                      std::uint8_t kind);

// Every file of the scanned kinds; files that cannot be read add nothing.
DiscModelScan scan_disc_models(const GameFileSource& source);

}  // namespace tw::remaster::assets
