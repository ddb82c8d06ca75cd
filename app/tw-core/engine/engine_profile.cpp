/*
 * Builds engine profiles and keeps the one in use. The default is parsed once from the built-in
 * document; engine_profile_for_base derives a changed copy from a given profile and a base's
 * manifest, and set_engine_profile puts a finished one in use. engine_profile hands out shared
 * ownership of it, or of the default when none is set. Profiles are shared as const, so a change
 * means building a new one and swapping it in. find_reserved_range is the lookup that the script
 * checks run on a profile's lists.
 */
#include "tw-core/engine/engine_profile.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "tw-core/engine/engine_reserved.hpp"
#include "tw-core/engine/text_ids.hpp"

namespace tw::core::engine {
namespace {

const std::shared_ptr<const EngineProfile>& default_profile_handle() {
  // A function's static is initialised once even when threads race to it, so the parse runs on
  // first use and needs no lock.
  static const std::shared_ptr<const EngineProfile> handle = [] {
    auto profile = read_engine_reserved(engine_reserved_json());
    if (!profile) {
      // The document is built into the program: a failure is a build fault.
      std::fputs("engine-reserved.json parses\n", stderr);
      std::abort();
    }
    return std::make_shared<const EngineProfile>(std::move(*profile));
  }();
  return handle;
}

// "profile lock": held only to copy or replace the handle. Neither can
// throw, so the lock cannot be left poisoned.
struct ActiveProfile {
  std::shared_mutex lock;
  std::shared_ptr<const EngineProfile> profile;
};

ActiveProfile& active() {
  static ActiveProfile a;
  return a;
}

// Texts that don't parse are left out silently, so one bad entry doesn't cost the others.
std::vector<std::pair<std::uint32_t, std::uint32_t>> readable_ranges(const std::vector<std::string>& texts) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  for (const auto& t : texts) {
    if (auto r = parse_range_text(t)) ranges.push_back(*r);
  }
  return ranges;
}

// Drops every item lying wholly inside one of the freed ranges.
void remove_released(std::vector<ReservedItem>& items, const std::vector<std::string>& released) {
  const auto ranges = readable_ranges(released);
  if (ranges.empty()) return;
  // An item that is only partly freed stays whole: freeing 0x300 to 0x307 leaves an item for 0x300
  // to 0x30F as it was. Ranges aren't joined either, so two that cover an item between them don't
  // remove it.
  std::erase_if(items, [&](const ReservedItem& item) {
    return std::any_of(ranges.begin(), ranges.end(),
                       [&](const auto& r) { return item.from >= r.first && item.to <= r.second; });
  });
}

void append_reserved(std::vector<ReservedItem>& items, const std::vector<std::string>& reserved,
                     const std::string& why) {
  for (const auto& [from, to] : readable_ranges(reserved)) items.push_back(ReservedItem{why, "base.json", from, to});
}

// The low 32 bits of a non-negative integer value.
std::optional<std::uint32_t> profile_number(const std::map<std::string, json::Value>& profile, const char* key) {
  auto it = profile.find(key);
  if (it == profile.end()) return std::nullopt;
  auto n = it->second.as_u64();
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

}  // namespace

const EngineProfile& default_engine_profile() { return *default_profile_handle(); }

EngineProfile engine_profile_for_base(const EngineProfile& defaults, const base::BaseManifest& manifest) {
  EngineProfile p = defaults;
  // Releasing comes before reserving; the other way round, a range the base both releases and
  // reserves would lose the base's own item.
  remove_released(p.flags, manifest.released.flags);
  remove_released(p.battles, manifest.released.battles);
  remove_released(p.chunks, manifest.released.chunks);
  remove_released(p.packs, manifest.released.packs);

  const std::string why = "Reserved by the base " + base::base_key(manifest);
  append_reserved(p.flags, manifest.reserved.flags, why);
  append_reserved(p.battles, manifest.reserved.battles, why);
  append_reserved(p.chunks, manifest.reserved.chunks, why);

  // A missing tier2Ext means 0, no extension, and isn't taken from the defaults, unlike flagCount
  // below. A flagCount that is given is forced into the allowed limits rather than refused.
  p.tier2_ext = profile_number(manifest.profile, "tier2Ext").value_or(0);
  if (auto n = profile_number(manifest.profile, "flagCount")) {
    p.flag_count = std::clamp(*n, min_flag_count, max_flag_count);
  } else {
    p.flag_count = defaults.flag_count;
  }
  return p;
}

// Passing null puts the default back in use, since engine_profile falls back to it.
void set_engine_profile(std::shared_ptr<const EngineProfile> profile) {
  auto& a = active();
  std::unique_lock guard(a.lock);
  a.profile.swap(profile);
  // The old profile, now in `profile`, is released after the lock.
  guard.unlock();
}

std::shared_ptr<const EngineProfile> engine_profile() {
  auto& a = active();
  {
    std::shared_lock guard(a.lock);
    // The caller gets its own reference, so a profile in hand stays alive and unchanged when
    // another is set meanwhile. Code that needs consistent answers should keep one handle rather
    // than ask again.
    if (a.profile) return a.profile;
  }
  // The default never changes, so every caller may share the one copy.
  return default_profile_handle();
}

// The narrowest range holding the id wins, so a note on a single id beats one on a wide range
// around it; between equal widths the earlier item stays. The result points into the caller's
// items and is valid only as long as they are. Null means the id isn't reserved.
const ReservedItem* find_reserved_range(std::span<const ReservedItem> items, std::uint32_t id) {
  const ReservedItem* best = nullptr;
  for (const auto& item : items) {
    if (item.from > id || id > item.to) continue;
    // Both ranges contain the id, so to is never below from and the subtraction can't wrap.
    if (!best || item.to - item.from < best->to - best->from) best = &item;
  }
  return best;
}

// A text without a dash becomes a range of one id, and both ends are inclusive. The ends aren't
// compared: a reversed range is returned as it stands, and as an item it matches no id.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_range_text(std::string_view text) {
  const auto dash = text.find('-');
  if (dash == std::string_view::npos) {
    auto n = parse_range_number(text);
    if (!n) return std::nullopt;
    return std::pair{*n, *n};
  }
  auto from = parse_range_number(text.substr(0, dash));
  auto to = parse_range_number(text.substr(dash + 1));
  if (!from || !to) return std::nullopt;
  return std::pair{*from, *to};
}

}  // namespace tw::core::engine
