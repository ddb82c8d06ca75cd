#pragma once
// Finding an executable's address layout: the layouts bases register, then the
// built-in maps of the European and Japanese executables; and moving a USA RAM
// address through a layout.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/layout/layout.hpp"

namespace tw::core::layout {

// The address a USA RAM address has in the executable a layout describes: the
// first main range holding it adds its delta; no layout, no range: unchanged.
std::uint32_t layout_translate_address(const Layout* layout, std::uint32_t address);
// The same inside overlay file `overlay` (ovr/<n>): its own range list; an
// overlay the layout doesn't list leaves the address unchanged.
std::uint32_t layout_translate_overlay_address(const Layout* layout, std::uint32_t overlay, std::uint32_t address);

// The SHA-1 of the retail USA boot executable, as 40 lower-case hex digits:
// the build option TW_RETAIL_USA_EXE_SHA1, empty when the build sets none.
extern const std::string_view kRetailUsaExeSha1;
// Whether the bytes' SHA-1, as 40 lower-case hex digits, is `sha1` byte for
// byte (an upper-case digest never matches).
bool sha1_text_matches(ByteSpan bytes, std::string_view sha1);

inline constexpr std::string_view kRemasterNeedsVerifiedDisc = "Remastered needs a verified USA disc.";
inline constexpr std::string_view kRemasterExeDiffers =
    "Remastered needs the untouched USA executable; this one differs from the verified disc's.";
// Why an executable whose SHA-1 is `exe_sha1` can't be drawn as the retail
// game, none when it is the retail one: the build's digest, or `seen_sha1`,
// the executable of an image verified as the USA release (empty: none seen).
std::optional<std::string_view> retail_exe_refusal(std::string_view exe_sha1, std::string_view seen_sha1);

// Reads a MapFile JSON text ({"main": [[start, end, delta]...], "ovr": {"1": [...]}})
// into a layout with no SHA-1 and zero header values; the reason on failure.
std::optional<Layout> parse_map_file(std::string_view json, std::string* error = nullptr);

enum class BuiltinMap : std::uint8_t { Europe, Japan };

// The built-in map, parsed once on first use; a map that does not parse stops
// the program ("built-in release map").
std::shared_ptr<const Layout> builtin_release_map(BuiltinMap which);

// Gives the map for the European or the Japanese licence text.
using BuiltinMapSource = std::function<std::shared_ptr<const Layout>(BuiltinMap)>;

// Registered layouts in registration order, guarded by the reader-writer lock
// "layout registry"; the process has one (layout_registry), tests make their own.
class LayoutRegistry {
 public:
  LayoutRegistry();  // falls back on the built-in maps
  explicit LayoutRegistry(BuiltinMapSource builtin);

  // Replaces any layout with the same exeSha1, then appends.
  void register_layout(Layout layout);
  // By SHA-1, else by header (pc0, tSize), else by licence text.
  std::shared_ptr<const Layout> find(ByteSpan exe) const;
  std::size_t size() const;

 private:
  BuiltinMapSource builtin_;
  mutable std::shared_mutex lock_;  // "layout registry"
  std::vector<std::shared_ptr<const Layout>> layouts_;
};

LayoutRegistry& layout_registry();

void register_exe_layout(Layout layout);
std::shared_ptr<const Layout> find_exe_layout(ByteSpan exe);

}  // namespace tw::core::layout
