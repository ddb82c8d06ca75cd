/*
 * Finds the address layout that fits an executable and moves addresses through it. Layouts come
 * from two places: those registered at run time, held in a locked list, and two built-in maps
 * parsed from JSON text on first use. A lookup tries the registered ones by digest and then by
 * header values, and turns to the licence text only when neither fits. A lookup that finds nothing
 * gives null, which the translate functions accept and answer with the address unchanged.
 */
#include "tw-core/layout/registry.hpp"

#include <mutex>
#include <stdexcept>

#include "tw-core/digest/digest.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/layout/builtin_maps.hpp"
#include "tw-core/release/release.hpp"

namespace tw::core::layout {

namespace {

// Ranges may overlap, so their order in the list matters. With [100, 200) +8 ahead of [150, 300)
// -4, address 160 becomes 168 and 250 becomes 246.
std::uint32_t translate(const std::vector<AddressRange>& ranges, std::uint32_t address) {
  for (const AddressRange& r : ranges) {
    if (r.start <= address && address < r.end) {
      // Wraps modulo 2^32 like the machine's own address arithmetic.
      return static_cast<std::uint32_t>(static_cast<std::uint64_t>(address) + static_cast<std::uint64_t>(r.delta));
    }
  }
  return address;
}

}  // namespace

std::uint32_t layout_translate_address(const Layout* layout, std::uint32_t address) {
  return layout == nullptr ? address : translate(layout->main, address);
}

std::uint32_t layout_translate_overlay_address(const Layout* layout, std::uint32_t overlay, std::uint32_t address) {
  if (layout == nullptr) return address;
  const auto it = layout->ovr.find(overlay);
  // An overlay that isn't listed doesn't fall back on the main ranges.
  return it == layout->ovr.end() ? address : translate(it->second, address);
}

#ifndef TW_RETAIL_USA_EXE_SHA1
#define TW_RETAIL_USA_EXE_SHA1 ""
#endif
// The build option TW_RETAIL_USA_EXE_SHA1; the tree ships no game data, so it
// is empty unless a build sets it.
const std::string_view kRetailUsaExeSha1 = TW_RETAIL_USA_EXE_SHA1;

bool sha1_text_matches(ByteSpan bytes, std::string_view sha1) { return digest::sha1_hex(bytes) == sha1; }

std::optional<std::string_view> retail_exe_refusal(std::string_view exe_sha1, std::string_view seen_sha1) {
  // The emptiness tests here and below keep an unset reference digest from matching an empty
  // `exe_sha1`.
  if (!kRetailUsaExeSha1.empty() && exe_sha1 == kRetailUsaExeSha1) return std::nullopt;
  if (!seen_sha1.empty() && exe_sha1 == seen_sha1) return std::nullopt;
  // With no reference digest at all the answer asks for a verified disc; with at least one, the
  // executable is known to differ from it.
  if (kRetailUsaExeSha1.empty() && seen_sha1.empty()) return kRemasterNeedsVerifiedDisc;
  return kRemasterExeDiffers;
}

namespace {

// Appends to `out` as it goes, so after a failure `out` may hold the ranges read before the bad
// one; parse_map_file then drops the whole layout.
bool read_ranges(const json::Value& j, std::vector<AddressRange>& out, std::string& error) {
  const json::Array* list = j.as_array();
  if (list == nullptr) {
    error = "a range list is not an array";
    return false;
  }
  for (const json::Value& t : *list) {
    const json::Array* range = t.as_array();
    // The size test guards each index, so a non-array or a list of the wrong length ends up as
    // three empty values and one shared error.
    const std::optional<std::uint64_t> start = range && range->size() == 3 ? (*range)[0].as_u64() : std::nullopt;
    const std::optional<std::uint64_t> end = range && range->size() == 3 ? (*range)[1].as_u64() : std::nullopt;
    const std::optional<std::int64_t> delta = range && range->size() == 3 ? (*range)[2].as_i64() : std::nullopt;
    if (!start || !end || !delta) {
      error = "a range is not [start, end, delta]";
      return false;
    }
    // The delta must fit a signed 32-bit number although it is stored in 64 bits: 2147483648 is
    // refused, 2147483647 passes.
    if (*start > UINT32_MAX || *end > UINT32_MAX || *delta < INT32_MIN || *delta > INT32_MAX) {
      error = "a range value does not fit 32 bits";
      return false;
    }
    out.push_back({static_cast<std::uint32_t>(*start), static_cast<std::uint32_t>(*end), *delta});
  }
  return true;
}

bool parse_overlay_number(const std::string& key, std::uint32_t& n) {
  // Ten digits are enough for the largest 32-bit number and keep `v` below 10^10, so the 64-bit
  // sum can't overflow before the range test at the end.
  if (key.empty() || key.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > UINT32_MAX) return false;
  n = static_cast<std::uint32_t>(v);
  return true;
}

}  // namespace

// `error` may be null and is written only on failure. Keys other than "main" and "ovr" are
// ignored, but both of those must be present, even if empty.
std::optional<Layout> parse_map_file(std::string_view text, std::string* error) {
  std::string why;
  auto fail = [&](std::string reason) -> std::optional<Layout> {
    if (error) *error = std::move(reason);
    return std::nullopt;
  };
  const auto parsed = json::parse(text);
  if (!parsed) return fail("not JSON");
  const json::Object* doc = parsed->as_object();
  if (doc == nullptr) return fail("not an object");
  Layout layout;
  if (const json::Value* main = doc->find("main")) {
    if (!read_ranges(*main, layout.main, why)) return fail(why);
  } else {
    return fail("missing field `main`");
  }
  if (const json::Value* ovr = doc->find("ovr")) {
    if (ovr->as_object() == nullptr) return fail("`ovr` is not an object");
    for (const auto& [key, value] : *ovr->as_object()) {
      std::uint32_t n = 0;
      if (!parse_overlay_number(key, n)) return fail("an overlay number is not decimal");
      std::vector<AddressRange> ranges;
      if (!read_ranges(value, ranges, why)) return fail(why);
      // Leading zeros are accepted, so "1" and "01" name the same overlay and the one read later
      // replaces the other.
      layout.ovr[n] = std::move(ranges);
    }
  } else {
    return fail("missing field `ovr`");
  }
  return layout;
}

std::shared_ptr<const Layout> builtin_release_map(BuiltinMap which) {
  static std::once_flag once;
  static std::shared_ptr<const Layout> europe, japan;
  // Parses both maps whichever one is asked for. Other threads wait here until that is done, so
  // the pointers can be read below without a lock.
  std::call_once(once, [] {
    auto eu = parse_map_file(kEuropeMapJson);
    auto jp = parse_map_file(kJapanMapJson);
    // The texts are part of the program: failing to read them is a build fault.
    if (!eu || !jp) throw std::logic_error("built-in release map");
    europe = std::make_shared<const Layout>(std::move(*eu));
    japan = std::make_shared<const Layout>(std::move(*jp));
  });
  return which == BuiltinMap::Europe ? europe : japan;
}

LayoutRegistry::LayoutRegistry() : LayoutRegistry(builtin_release_map) {}

LayoutRegistry::LayoutRegistry(BuiltinMapSource builtin) : builtin_(std::move(builtin)) {}

void LayoutRegistry::register_layout(Layout layout) {
  // Built before the lock is taken, so readers don't wait for the allocation.
  auto shared = std::make_shared<const Layout>(std::move(layout));
  std::unique_lock guard(lock_);
  // A replaced layout leaves its old place and the new one goes to the end, which can change which
  // layout wins a header match. Readers that still hold the old one keep it alive through their
  // own pointer.
  std::erase_if(layouts_, [&](const auto& l) { return l->exe_sha1 == shared->exe_sha1; });
  layouts_.push_back(std::move(shared));
}

std::shared_ptr<const Layout> LayoutRegistry::find(ByteSpan exe) const {
  {
    std::shared_lock guard(lock_);
    // Hashing the whole executable is skipped while nothing is registered.
    if (!layouts_.empty()) {
      const std::string sha1 = digest::sha1_hex(exe);
      // The digest pass covers the whole list before any header is compared, so an exact match
      // wins even over an earlier layout with the same header.
      for (const auto& l : layouts_) {
        if (l->exe_sha1 == sha1) return l;
      }
      if (exe.size() > 31) {
        const std::uint32_t pc0 = load_u32le(exe.data() + release::kExeEntryPcOffset);
        const std::uint32_t t_size = load_u32le(exe.data() + release::kExeTextSizeOffset);
        for (const auto& l : layouts_) {
          // A pc0 of 0 marks a layout without header values; without this test it would match any
          // executable with a zero entry address and the same text size.
          if (l->pc0 != 0 && l->pc0 == pc0 && l->t_size == t_size) return l;
        }
      }
    }
  }
  // Reached with the lock released. An unrecognised licence is treated as the USA one, whose
  // addresses need no map.
  switch (release::release_by_licence(exe).value_or(release::ReleaseId::Usa)) {
    case release::ReleaseId::Eu: return builtin_ ? builtin_(BuiltinMap::Europe) : nullptr;
    case release::ReleaseId::Jp: return builtin_ ? builtin_(BuiltinMap::Japan) : nullptr;
    case release::ReleaseId::Usa: break;
  }
  return nullptr;
}

std::size_t LayoutRegistry::size() const {
  std::shared_lock guard(lock_);
  return layouts_.size();
}

LayoutRegistry& layout_registry() {
  static LayoutRegistry registry;
  return registry;
}

void register_exe_layout(Layout layout) { layout_registry().register_layout(std::move(layout)); }

std::shared_ptr<const Layout> find_exe_layout(ByteSpan exe) { return layout_registry().find(exe); }

}  // namespace tw::core::layout
