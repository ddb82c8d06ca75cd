// Any bytes as a prefab file: reading never reads outside the text and fails
// with a message; what it accepts (through the text or as a value tree)
// writes out and reads back the same. The seal pass then runs on what was
// accepted, with and without an open top: it refuses a record whose polygons
// don't fit their lists and leaves it unchanged, or keeps the polygons and
// vertices it was given, and every polygon it adds has 3 or 4 corners
// inside the pool. The shape check that guards the library's shape answer,
// placement and the pictures either refuses the record with PREFAB_BAD or
// leaves every corner, tile and height it reads inside its list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "tw-core/json/record.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/kit/prefab.hpp"
#include "tw-core/kit/seal.hpp"

namespace {

namespace json = tw::core::json;
namespace kit = tw::core::kit;

void check(const std::expected<kit::Prefab, json::Error>& r) {
  if (!r) {
    if (r.error().message.empty()) std::abort();
    return;
  }
  const auto again = kit::parse_prefab_json(kit::write_prefab_json(*r));
  if (!again || !(*again == *r)) std::abort();
  if (auto fits = kit::check_prefab_shape(*r); !fits) {
    if (fits.error().code != "PREFAB_BAD") std::abort();
  } else {
    for (const auto& p : r->prims) {
      if (p.prim.n != 3 && p.prim.n != 4) std::abort();
      for (std::size_t k = 0; k < p.prim.n; ++k) {
        if (p.prim.idx[k] >= r->pool.size()) std::abort();
      }
      if (p.tile && *p.tile >= r->tiles.size()) std::abort();
    }
    for (const auto& t : r->tiles) {
      if (t.w == 0 || t.h == 0 || t.palette.size() != 16) std::abort();
    }
    if (r->area.c1 < r->area.c0 || r->area.r1 < r->area.r0) std::abort();
    const std::size_t cells = (std::size_t{r->area.c1} - r->area.c0 + 1) * (std::size_t{r->area.r1} - r->area.r0 + 1);
    if (r->heights.size() != cells) std::abort();
  }
  for (const bool open_top : {false, true}) {
    kit::Prefab sealed = *r;
    const auto sealing = kit::seal_prefab(sealed, open_top);
    if (!sealing) {
      if (sealing.error().code != "PREFAB_BAD" || !(sealed == *r)) std::abort();
      continue;
    }
    const std::size_t caps = *sealing;
    if (sealed.pool.size() < r->pool.size() || sealed.pool.size() > 65536) std::abort();
    if (sealed.prims.size() < r->prims.size() + caps) std::abort();
    for (std::size_t i = 0; i < r->pool.size(); ++i) {
      if (sealed.pool[i] != r->pool[i]) std::abort();
    }
    for (std::size_t i = 0; i < sealed.prims.size(); ++i) {
      const auto& d = sealed.prims[i].prim;
      if (i < r->prims.size()) {
        if (!(sealed.prims[i] == r->prims[i])) std::abort();
        continue;
      }
      if (d.n != 3 && d.n != 4) std::abort();
      for (std::size_t k = 0; k < d.n; ++k) {
        if (d.idx[k] >= sealed.pool.size()) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(kit::parse_prefab_json(text));
  if (auto tree = json::parse(text)) check(json::from_value<kit::Prefab>(*tree));
  return 0;
}
