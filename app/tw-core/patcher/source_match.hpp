#pragma once
// Which open image a patch applies to: the candidates (the open disc, and the
// retail disc kept open beside a mounted base) and how each fits what the
// patch needs.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::patcher {

struct SourceCandidate {
  std::filesystem::path path;
  std::optional<std::string> crc32;  // 8 lower-case hex digits, when known
  std::string role;                  // "disc" or "retail"
  std::uint64_t size = 0;
  friend bool operator==(const SourceCandidate&, const SourceCandidate&) = default;
};

enum class SourceFit : std::uint8_t { Match, SizeOnly, Wrong };
constexpr auto json_enum_names(SourceFit) {
  return std::to_array<json::EnumName<SourceFit>>(
      {{SourceFit::Match, "match"}, {SourceFit::SizeOnly, "sizeOnly"}, {SourceFit::Wrong, "wrong"}});
}

struct SourceChoice {
  std::size_t index = 0;
  SourceFit fit = SourceFit::Wrong;
  friend bool operator==(const SourceChoice&, const SourceChoice&) = default;
};

// How one candidate fits: another size is wrong; the size without a known
// CRC32 fits by size only; the size and the CRC32 (ASCII case ignored) match.
SourceFit patch_source_fit(std::uint64_t wanted_size, std::string_view wanted_crc32, const SourceCandidate& candidate);

// The first candidate that matches, else the first that fits by size only, else none.
std::optional<SourceChoice> match_patch_source(std::uint64_t wanted_size, std::string_view wanted_crc32,
                                               std::span<const SourceCandidate> candidates);

// An open image as the application state describes it.
struct OpenImageFacts {
  std::filesystem::path path;
  std::uint64_t size = 0;
  std::optional<std::string> crc32;  // of its identity record
};

// What a mounted base contributes: its own image's path and the retail disc
// kept open beside it, with the CRC32 text the base holds for that disc.
struct MountedBaseFacts {
  std::filesystem::path image;
  OpenImageFacts retail;
  std::string retail_crc32;
};

// The open disc ("disc"), then the retail disc beside the mounted base
// ("retail") when the open disc is that base's image. NO_DISC without a disc.
CommandResult<std::vector<SourceCandidate>> source_candidates(const std::optional<OpenImageFacts>& disc,
                                                              const std::optional<MountedBaseFacts>& base);

}  // namespace tw::core::patcher
