// Any bytes as a chunk to cut a prefab from: the bytes choose the options,
// the area, the vertices and the polygons (kinds, indices past the pool,
// texture coordinates, own and borrowed pages, CLUT words in and out of the
// palette block). Capture never reads past a list; what it answers is a
// prefab placement accepts as well formed, and placing it back at its own
// corner never meets PREFAB_BAD.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tw-core/kit/capture.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace {

namespace kit = tw::core::kit;
namespace edit = tw::core::edit;

// Hands out the input one byte at a time. Past the end, byte() gives 0 without moving on, so a
// short or empty input still fills the options, area and vertices; the polygon loop needs more()
// to stop.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  bool more() const { return at < size; }
};

constexpr std::size_t kVertices = 48;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const edit::ChunkModel base = tw::core::testing::kit_source_chunk(0, 4);
  static const tw::core::vram::Vram image = [] {
    tw::core::vram::Vram v;
    // A fixed scramble of the word index, so the image is the same in each run and a failing input
    // can be replayed.
    for (std::size_t i = 0; i < v.words.size(); ++i) v.words[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
    return v;
  }();
  Reader in{data, size};
  const std::uint8_t flags = in.byte();
  // Braces evaluate left to right, so the bytes fill c0, r0, c1 and r1 in that order. Nothing
  // sorts them: the far corner may lie before the near one or beyond 127.
  kit::CellRect area{in.byte(), in.byte(), in.byte(), in.byte()};
  kit::CaptureOptions options;
  options.objects = flags & 1;
  options.skip_ground = flags & 2;
  options.edges_inclusive = flags & 4;
  // One byte covers -512 to 508 in steps of 4.
  if (flags & 8) options.ground = static_cast<std::int16_t>(in.byte() * 4 - 512);
  if (flags & 16) {
    // The two ends are drawn independently, so the band can be upside down.
    const auto lo = static_cast<std::int16_t>(in.byte() - 128);
    options.band = std::pair<std::int16_t, std::int16_t>{lo, static_cast<std::int16_t>(in.byte() - 128)};
  }
  if (flags & 32) options.clut_map = {{static_cast<std::uint16_t>(8 | 480 << 6), static_cast<std::uint16_t>(in.byte() | in.byte() << 8)}};
  if (flags & 64) options.cluts = {static_cast<std::uint16_t>(8 | (480 + in.byte() % 20) << 6)};
  const bool with_vram = flags & 128;

  edit::ChunkModel model = edit::clone_chunk_model(base);
  model.groups.emplace_back();
  for (std::size_t i = 0; i < kVertices; ++i) {
    // A cell is 32 units wide and cell 0 starts at -2048. With c0 = 10, a cell step of 3 and an
    // offset of 5, x is 13 * 32 - 2048 + 5 = -1627.
    const auto x = static_cast<std::int16_t>((area.c0 + in.byte() % 16) * 32 - 2048 + in.byte() % 32);
    const auto y = static_cast<std::int16_t>(-static_cast<std::int16_t>(in.byte()));
    const auto z = static_cast<std::int16_t>((area.r0 + in.byte() % 16) * 32 - 2048 + in.byte() % 32);
    model.vertices.push_back({x, y, z});
  }
  while (in.more()) {
    edit::ChunkPolygon p;
    const std::uint8_t head = in.byte();
    p.kind = head & 7;
    // Bit 1 of the kind decides the corner count, and the code carries the kind from bit 2 up:
    // kind 6 gives 4 corners and code 0x38.
    p.corners = (p.kind & 2) ? 4 : 3;
    p.code = static_cast<std::uint8_t>(0x20 | p.kind << 2);
    for (std::size_t k = 0; k < 4; ++k) {
      p.indices[k] = static_cast<std::uint16_t>(in.byte() % (kVertices + 4));
      p.uv[k] = static_cast<std::uint16_t>(in.byte() | in.byte() << 8);
    }
    const std::uint8_t words = in.byte();
    // One byte picks page, flags, palette row and group. For example 0x0B gives page 13 with 0x10
    // set, so 0x1D, and palette row 481.
    p.tpage = static_cast<std::uint16_t>((words & 1) ? 13 : 8) | ((words & 2) ? 0x10 : 0) | ((words & 4) ? 0x80 : 0);
    p.clut = static_cast<std::uint16_t>(8 | (480 + (words >> 3) % 20) << 6);
    model.groups[(words & 0x80) ? 0 : model.groups.size() - 1].polygons.push_back(p);
    // Both limits look at the last group only: with objects on, the loop ends once that group has
    // 65 polygons, otherwise at 257.
    if ((flags & 1) && model.groups.back().polygons.size() > 64) break;
    if (model.groups.back().polygons.size() > 256) break;
  }
  // Picks polygons 0, 2 and 4 of the last group without looking at its size, so capture also meets
  // entries past the group's end.
  if (!options.objects && (flags & 8) && (flags & 64)) {
    for (std::uint64_t k = 0; k < 3; ++k) options.polygons.push_back({model.groups.size() - 1, k * 2});
  }
  const auto prefab = kit::capture_prefab(model, 7, area, "fuzz", options, with_vram ? &image : nullptr);
  if (!prefab) {
    if (prefab.error().code.empty() || prefab.error().message.empty()) std::abort();
    return 0;
  }
  if (!kit::check_prefab_shape(*prefab)) std::abort();
  if (prefab->area.c1 > 127 || prefab->area.r1 > 127) std::abort();
  // The target is a new copy of the base chunk, without the vertices and polygons added from the
  // input.
  edit::ChunkModel target = edit::clone_chunk_model(base);
  const auto placed = kit::place_prefab_fresh_cache(target, *prefab, {std::nullopt, 0, prefab->area.c0, prefab->area.r0, 0});
  // Placement may still refuse for another reason; just this code would contradict the shape check
  // passed above.
  if (!placed && placed.error().code == "PREFAB_BAD") std::abort();
  return 0;
}
