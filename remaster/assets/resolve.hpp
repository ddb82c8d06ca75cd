#pragma once
// The resolution of one tick's capture record into draws of the asset set's
// chunks, sky cells and models: each chunk limited to the groups the game
// really drew, each sky cell as its own mesh, each model owner as one model
// whose objects are the owner's parts. What cannot be matched becomes a
// report line; game memory is only read, through the frame's copy.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "assets/asset_set.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::assets {

// The word 0xF000 | z << 5 | x that names a sky cell in draws and reports
// (five bits per index: the indices go to 31).
std::uint16_t sky_cell_id(const scene::SkyCellDraw& cell);

struct SceneDraw {
  std::vector<std::uint32_t> groups;  // of the asset's render mesh; [0] for a sky cell
  AssetRef asset;                     // a chunk or a sky cell
  std::uint64_t atlas = 0;
  scene::FixedTransform transform;
  scene::Vec3i origin{};  // the chunk's origin or the sky cell's offset
  std::uint16_t id = 0;   // the chunk number or `sky_cell_id`
  std::uint8_t tag = 0;   // the chunk draw's slot, 255 for a sky cell
  friend bool operator==(const SceneDraw&, const SceneDraw&) = default;
};

// A captured part, its part record's address replaced by the object of the
// chosen model it draws.
struct PartDraw {
  std::vector<scene::ShortVector> vertices;
  scene::FixedTransform model_transform;
  scene::FixedTransform gte_transform;
  std::uint32_t lit = 0;
  scene::GteLighting lighting;
  std::uint32_t has_lamp = 0;
  std::int32_t lamp_radius = 0;
  scene::Vec3s lamp_offset{};
  std::array<std::uint8_t, 3> lamp_colour{};
  std::uint16_t object = 0;
  std::uint8_t variant = 0;
  friend bool operator==(const PartDraw&, const PartDraw&) = default;
};

struct CharacterDraw {
  ModelOrigin origin;
  std::vector<PartDraw> parts;
  AssetRef asset;  // a model
  std::uint64_t atlas = 0;
  std::uint16_t owner = 0;
  friend bool operator==(const CharacterDraw&, const CharacterDraw&) = default;
};

// One re-baked tile of an atlas, for the renderer to upload.
struct AtlasUpdate {
  std::vector<std::uint8_t> pixels;  // RGBA, width x height texels, rows from the top
  std::uint64_t atlas = 0;
  std::uint64_t tile = 0;
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const AtlasUpdate&, const AtlasUpdate&) = default;
};

// What a report line is about: a chunk group or sky cell, an owner, or one
// of an owner's parts.
struct PlaceSubject {
  std::uint16_t id = 0;       // chunk number or sky cell id
  std::uint32_t address = 0;  // the group's offset in its chunk file, or the sky cell's group address
  friend bool operator==(const PlaceSubject&, const PlaceSubject&) = default;
};
struct OwnerSubject {
  std::uint16_t owner = 0;
  friend bool operator==(const OwnerSubject&, const OwnerSubject&) = default;
};
struct PartSubject {
  std::uint16_t owner = 0;
  std::uint32_t part_record = 0;
  friend bool operator==(const PartSubject&, const PartSubject&) = default;
};
using ReportSubject = std::variant<PlaceSubject, OwnerSubject, PartSubject>;

struct ReportLine {
  ReportSubject subject;
  std::string message;
  friend bool operator==(const ReportLine&, const ReportLine&) = default;
};

struct ResolvedScene {
  std::vector<SceneDraw> scene_draws;  // chunks in capture order, then sky cells
  std::vector<CharacterDraw> character_draws;
  std::vector<AtlasUpdate> atlas_updates;
  std::vector<ReportLine> reports;
  std::uint64_t tick_index = 0;
};

// The table bases of the game's 60-byte part records.
inline constexpr std::uint32_t kSharedPartTable = 0x805BD724;  // owners of kind 4 and 5
inline constexpr std::uint32_t kOwnerPartTables = 0x801FD760;  // + 60 x the owner record's byte 49
inline constexpr std::uint32_t kFallbackPartTable = 0x80201324;
inline constexpr std::uint32_t kPartRecordBytes = 60;

// The shape a part record states: counts from bytes 0 to 39, vertices from
// the 16-bit value at 56. `record` holds at least 58 bytes.
ObjectSignature parse_part_record(std::span<const std::uint8_t> record);

// The object of `model` with signature `s`: the one at `table_index` when it
// has it, else the first that does.
std::optional<std::uint16_t> find_object(const ModelRecord& model, const ObjectSignature& s,
                                         std::optional<std::uint32_t> table_index);

// Resolves one capture against the asset set, reading game memory through
// `read` (the frame's copy) and textures from `vram` (1024 x 512 words).
// Grows the asset set (entries, dynamic areas, atlas pixels) and never fails.
ResolvedScene resolve_capture(AssetSet& set, const scene::CaptureRecord& capture, const GuestReader& read,
                              std::span<const std::uint16_t> vram);

}  // namespace tw::remaster::assets
