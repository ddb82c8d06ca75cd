#pragma once
// The engine profile: the event flags, chunks, battles and NPC packs the game's
// engine reacts to by number (each range with its reason), whether the event
// script machine runs the extension opcode `ext`, and how many event flags it
// keeps. The retail profile is built in; a mounted base adds to it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/base/base_manifest.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::engine {

// One reserved id range, inclusive (`to` == `from` for a single id).
struct ReservedItem {
  std::string why;   // the reason shown to the user
  std::string code;  // where the engine reacts to it; "base.json" for a base's ranges
  std::uint32_t from = 0;
  std::uint32_t to = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<ReservedItem>("ReservedItem", field("why", &ReservedItem::why), field("code", &ReservedItem::code),
                                field("from", &ReservedItem::from), field("to", &ReservedItem::to));
  }
  friend bool operator==(const ReservedItem&, const ReservedItem&) = default;
};

inline constexpr std::uint32_t min_flag_count = 512;
inline constexpr std::uint32_t max_flag_count = 672;

struct EngineProfile {
  std::vector<ReservedItem> flags;
  std::vector<ReservedItem> chunks;
  std::vector<ReservedItem> battles;
  std::vector<ReservedItem> packs;
  std::uint32_t tier2_ext = 0;  // non-zero: the engine runs `ext` (0x4A)
  std::uint32_t flag_count = min_flag_count;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<EngineProfile>("EngineProfile", field("flags", &EngineProfile::flags),
                                 field("chunks", &EngineProfile::chunks), field("battles", &EngineProfile::battles),
                                 field("packs", &EngineProfile::packs), field("tier2Ext", &EngineProfile::tier2_ext),
                                 field("flagCount", &EngineProfile::flag_count));
  }
  friend bool operator==(const EngineProfile&, const EngineProfile&) = default;
};

// The retail profile, read from the built-in engine-reserved.json on first
// use. The document is part of the program: if it does not read, the program
// stops with "engine-reserved.json parses".
const EngineProfile& default_engine_profile();

// The profile of a base: the default's lists without the ranges the base
// frees, plus the ranges it reserves; its `profile` object's "tier2Ext" and
// "flagCount" (clamped to 512..672).
EngineProfile engine_profile_for_base(const EngineProfile& defaults, const base::BaseManifest& manifest);

// Makes `profile` the active one; null restores the default.
void set_engine_profile(std::shared_ptr<const EngineProfile> profile);
// The active profile (the default when none is set). Safe from any thread.
std::shared_ptr<const EngineProfile> engine_profile();

// The narrowest item with from <= id <= to: the first match in list order,
// replaced only by a later, strictly narrower one. Null when none holds it.
const ReservedItem* find_reserved_range(std::span<const ReservedItem> items, std::uint32_t id);

// A base's range text: "A-B" (split at the first hyphen) or a single id N
// (N to N). Each number is trimmed and read as decimal, or as hexadecimal
// after "0x"/"0X", with one leading "+" allowed, up to 4294967295. None when
// a number does not read. A range is taken as written, even backwards.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_range_text(std::string_view text);

}  // namespace tw::core::engine
