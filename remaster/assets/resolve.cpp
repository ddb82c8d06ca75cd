/*
 * Turns one tick's capture into draws that refer to entries of the asset set, which is filled on
 * demand along the way. Chunks are matched group by group against game memory, sky cells are read
 * from it and built, and each model group's parts are searched for in known models until one model
 * is settled for the owner. What can't be matched is left out and, with few exceptions, put in the
 * reports. The set and the result are shared by all passes, and the texture refresh runs after
 * them because it takes the finished draw lists.
 */
#include "assets/resolve.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "assets/live_textures.hpp"

namespace tw::remaster::assets {

namespace {

// Reads low byte first; the caller makes sure that at + 1 is inside the span.
std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Whether `outer` holds `inner` whole, sums in 16-bit arithmetic.
bool contains(const VramRect& outer, const VramRect& inner) {
  const auto sum = [](std::uint16_t a, std::uint16_t b) { return static_cast<std::uint16_t>(a + b); };
  return inner.x >= outer.x && inner.y >= outer.y && sum(outer.x, outer.width) >= sum(inner.x, inner.width) &&
         sum(outer.y, outer.height) >= sum(inner.y, inner.height);
}

// Records the places that VRAM moves write to. The destination takes its width and height from the
// source rectangle, and the generation goes up just when an area is added.
void note_vram_moves(AssetSet& set, const scene::CaptureRecord& capture) {
  for (const scene::VramMove& move : capture.vram_moves) {
    const VramRect dest{move.dest_x, move.dest_y, static_cast<std::uint16_t>(move.source[2]),
                        static_cast<std::uint16_t>(move.source[3])};
    // One recorded area has to hold the destination whole; a destination covered by two areas
    // together is still added.
    const bool known = std::ranges::any_of(set.dynamic_areas, [&](const VramRect& r) { return contains(r, dest); });
    if (!known) {
      set.dynamic_areas.push_back(dest);
      ++set.generation;
    }
  }
}

// Builds one draw per loadable chunk, listing the groups that match game memory. A group that
// fails costs a report line and not the rest of the chunk.
void resolve_chunks(AssetSet& set, const scene::CaptureRecord& capture, const GuestReader& read,
                    ResolvedScene& out) {
  for (const scene::ChunkDraw& draw : capture.chunks) {
    const std::uint16_t c = draw.chunk_id;
    const auto found = chunk_entry_or_load(set, c);
    // A chunk drawn without meshes is not marked as reported, so a later draw of it with meshes
    // still gives the lines.
    if (!found) {
      // A chunk that can't be built is said once for the disc, not every tick it is drawn.
      if (!draw.meshes.empty() && set.reported_chunks.insert(c).second) {
        const std::string message = fmt::format("chunk/{} can't be read or decoded", c);
        for (const scene::ChunkMesh& mesh : draw.meshes) out.reports.push_back({PlaceSubject{c, mesh.offset}, message});
      }
      continue;
    }
    const ChunkEntry& entry = *set.chunks.at(c);
    SceneDraw scene_draw{{}, found->first, found->second, draw.transform, draw.origin, c, draw.slot};
    for (const scene::ChunkMesh& mesh : draw.meshes) {
      const auto span = entry.group_index.find(mesh.offset);
      // Empty spans are turned away here too, which keeps the length computed below from going
      // under zero.
      if (span == entry.group_index.end() || span->second.start >= span->second.end) {
        out.reports.push_back({PlaceSubject{c, mesh.offset}, fmt::format("chunk/{} has no group at {:#x}", c, mesh.offset)});
        continue;
      }
      // As many bytes are read from RAM as the group takes up in the chunk's index.
      const std::vector<std::uint8_t> ram =
          read(mesh.group_address, static_cast<std::uint32_t>(span->second.end - span->second.start));
      auto group = match_ram_group(c, entry.group_index, entry.geometry, mesh.offset, ram);
      if (group) {
        scene_draw.groups.push_back(*group);
      } else {
        out.reports.push_back({PlaceSubject{c, mesh.offset}, std::move(group.error())});
      }
    }
    // Pushed even if no group matched; the draw then has an empty group list.
    out.scene_draws.push_back(std::move(scene_draw));
  }
}

// Reads each cell's lists first, since the polygons counted in them tell how much of the pool to
// read. Every failure reports the cell and goes on to the next.
void resolve_sky_cells(AssetSet& set, const scene::CaptureRecord& capture, const GuestReader& read,
                       CaptureTextureSource& texture, ResolvedScene& out) {
  for (const scene::SkyCellDraw& cell : capture.sky_cells) {
    const std::uint16_t id = sky_cell_id(cell);
    const PlaceSubject subject{id, cell.group_address};
    const auto group = read_guest_group(read, cell.group_address);
    if (!group) {
      out.reports.push_back({subject, "its lists don't parse"});
      continue;
    }
    std::array<std::uint32_t, 8> counts{};
    const auto polygons = sky_group_polygons(*group, counts);
    // A failed polygon count and a failed pool read both end in the report below.
    const auto pool = polygons ? read_guest_pool(read, cell.pool_address, *polygons) : std::nullopt;
    if (!pool) {
      out.reports.push_back({subject, "its pool is too big"});
      continue;
    }
    const auto [key, entry] = sky_cell_entry_or_build(set, *group, *pool, texture);
    if (entry == nullptr) {
      out.reports.push_back({subject, "its lists don't decode"});
      continue;
    }
    out.scene_draws.push_back({{0}, SkyCellRef{key}, entry->atlas_key, cell.transform, cell.offset, id, 255});
  }
}

// The values are positional, so their order has to follow the fields of PartDraw.
PartDraw part_draw(const scene::ModelPartDraw& d, std::uint16_t object) {
  return PartDraw{d.vertices,   d.model_transform, d.gte_transform, d.lit,    d.lighting, d.has_lamp,
                  d.lamp_radius, d.lamp_offset,    d.lamp_colour,   object, d.variant};
}

std::string counts_text(const ObjectSignature& s) { return fmt::format("{}", s.counts); }

// Finds one model for all of an owner's parts. Each part tries the model already chosen, then the
// owner's own TMD from memory, then the disc scan's signature index. The first part accepted fixes
// the model, and later parts are kept only if they match that same one.
void resolve_group(AssetSet& set, const scene::ModelGroup& group, const GuestReader& read, std::uint16_t area,
                   CaptureTextureSource& texture, ResolvedScene& out) {
  // Groups of kind 3 give neither a draw nor a report.
  if (group.kind == 3) return;
  std::uint32_t base = kSharedPartTable;
  std::optional<std::pair<std::uint64_t, std::vector<std::uint8_t>>> own;
  // Kinds 4 and 5 keep the shared table and have no TMD of their own, so their first part is
  // looked up in the scan.
  if (group.kind != 4 && group.kind != 5) {
    // A TMD that can't be copied or keyed is no error: the parts can still match through the scan.
    if (auto tmd = copy_guest_tmd(read, group.tmd_address)) {
      if (const auto key = tmd_content_key(*tmd)) own.emplace(*key, std::move(*tmd));
    }
    const std::vector<std::uint8_t> n = read(group.owner_record + 49, 1);
    // The owner's byte picks its table: 3 gives 0x801FD760 + 3 x 60 = 0x801FD814.
    base = n.empty() ? kFallbackPartTable : n[0] * kPartRecordBytes + kOwnerPartTables;
  }

  std::optional<std::uint64_t> chosen;
  std::vector<PartDraw> parts;
  for (const scene::ModelPartDraw& draw : group.draws) {
    const PartSubject subject{group.owner_id, draw.part_record};
    const std::vector<std::uint8_t> record = read(draw.part_record, kPartRecordBytes);
    // The vertex count is the last field parsed and ends at byte 58; a shorter record would be
    // read past its end.
    if (record.size() < 58) {
      out.reports.push_back({subject, "its part record can't be read"});
      continue;
    }
    const ObjectSignature s = parse_part_record(record);
    // The captured vertices are drawn with the matched object, so their number has to agree with
    // the record.
    if (s.vertices != draw.vertices.size()) {
      out.reports.push_back(
          {subject, fmt::format("the record says {} vertices, {} were read", s.vertices, draw.vertices.size())});
      continue;
    }
    const std::uint32_t d = draw.part_record - base;
    std::optional<std::uint32_t> table_index;
    // The difference wraps for a record below the base, so it is used only after that test. A
    // record 120 bytes in gives index 2; one 130 bytes in gives none, as it is not on a record
    // boundary.
    if (draw.part_record >= base && d % kPartRecordBytes == 0) table_index = d / kPartRecordBytes;

    std::optional<std::pair<std::uint64_t, std::uint16_t>> match;
    if (chosen) {
      if (const ModelRecord* m = model_entry_or_build(set, *chosen)) {
        if (const auto i = find_object(*m, s, table_index)) match.emplace(*chosen, *i);
      }
    }
    if (!match && own) {
      if (const ModelRecord* m = model_entry_or_build(set, own->first, RamTmd{group.tmd_address, own->second})) {
        if (const auto i = find_object(*m, s, table_index)) match.emplace(own->first, *i);
      }
    }
    if (!match) {
      // Just the first model listed for the signature is tried, and it counts only if its entry
      // can be had.
      const auto it = set.scan.signature_index.find(s);
      if (it != set.scan.signature_index.end() && !it->second.empty() &&
          model_entry_or_build(set, it->second.front().first) != nullptr) {
        match = it->second.front();
      }
    }
    if (!match) {
      out.reports.push_back(
          {subject, fmt::format("no model has an object of {} vertices with these polygon counts {}", s.vertices,
                                counts_text(s))});
      continue;
    }
    // Reached when the chosen model lacks this object but another model has it. The part is
    // dropped, because a character draw names a single model.
    if (chosen && match->first != *chosen) {
      out.reports.push_back({subject, fmt::format("its model {:016x} isn't the character's first part's", match->first)});
      continue;
    }
    parts.push_back(part_draw(draw, match->second));
    // Set after the part is accepted, so a rejected part can't decide the model.
    chosen = match->first;
  }

  if (chosen) {
    // Copied, since the draw takes it over while the set's record keeps its own.
    ModelOrigin origin = set.models.at(*chosen)->origin;
    const std::uint64_t atlas = atlas_for_model(set, *chosen, area, texture);
    out.character_draws.push_back({std::move(origin), std::move(parts), ModelRef{*chosen}, atlas, group.owner_id});
  } else if (group.draws.empty()) {
    out.reports.push_back({OwnerSubject{group.owner_id}, "no part drawn"});
  }
}

}  // namespace

// With z 2 and x 3 the id is 0xF000 | 0x40 | 3 = 0xF043.
std::uint16_t sky_cell_id(const scene::SkyCellDraw& cell) {
  return static_cast<std::uint16_t>(0xF000u | (std::uint32_t{cell.offset_z_index} << 5) | cell.offset_x_index);
}

ObjectSignature parse_part_record(std::span<const std::uint8_t> record) {
  ObjectSignature s;
  // Count k is the 16-bit value at byte 2k. Nothing is checked here; resolve_group tests the
  // record's size before the call.
  for (std::size_t k = 0; k < s.counts.size(); ++k) s.counts[k] = u16_at(record, 2 * k);
  s.vertices = u16_at(record, 56);
  return s;
}

std::optional<std::uint16_t> find_object(const ModelRecord& model, const ObjectSignature& s,
                                         std::optional<std::uint32_t> table_index) {
  const auto& objects = model.object_signatures;
  // The table index is tried first because objects can share a signature. For two equal objects a
  // plain search would give 0 for both parts.
  if (table_index && *table_index < objects.size() && objects[*table_index] == s) {
    return static_cast<std::uint16_t>(*table_index);
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i] == s) return static_cast<std::uint16_t>(i);
  }
  return std::nullopt;
}

// Runs the passes in a fixed order over one texture source made from this tick's VRAM.
ResolvedScene resolve_capture(AssetSet& set, const scene::CaptureRecord& capture, const GuestReader& read,
                              std::span<const std::uint16_t> vram) {
  set.tick = capture.tick_index;
  ResolvedScene out;
  out.tick_index = capture.tick_index;
  CaptureTextureSource texture(vram);
  // Comes before the passes so that the new dynamic areas are in the set when entries and atlases
  // are asked for.
  note_vram_moves(set, capture);
  resolve_chunks(set, capture, read, out);
  resolve_sky_cells(set, capture, read, texture, out);
  const std::uint16_t area = capture.tick_start_byte == 2 ? 0xB000 : capture.area_word;
  for (const scene::ModelGroup& group : capture.model_groups) resolve_group(set, group, read, area, texture, out);
  out.atlas_updates = refresh_live_textures(set, out.scene_draws, out.character_draws, texture);
  // Comes last: the passes look entries up again with at(), which throws for an entry that is
  // gone.
  drop_unused_entries(set);
  return out;
}

}  // namespace tw::remaster::assets
