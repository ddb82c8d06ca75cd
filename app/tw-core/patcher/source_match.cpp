/*
 * Lists the open images a patch might apply to and picks one by size and CRC32. The choice is an
 * index into the span passed in, so it holds only while that list keeps its order.
 */
#include "tw-core/patcher/source_match.hpp"

#include "tw-core/text/ascii.hpp"

namespace tw::core::patcher {

SourceFit patch_source_fit(std::uint64_t wanted_size, std::string_view wanted_crc32, const SourceCandidate& candidate) {
  // Size goes first: 99 bytes against a wanted 100 is Wrong even when the CRC32 texts agree.
  if (candidate.size != wanted_size) return SourceFit::Wrong;
  if (!candidate.crc32) return SourceFit::SizeOnly;
  return text::equal_ignoring_ascii_case(*candidate.crc32, wanted_crc32) ? SourceFit::Match : SourceFit::Wrong;
}

std::optional<SourceChoice> match_patch_source(std::uint64_t wanted_size, std::string_view wanted_crc32,
                                               std::span<const SourceCandidate> candidates) {
  std::optional<SourceChoice> size_only;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const SourceFit fit = patch_source_fit(wanted_size, wanted_crc32, candidates[i]);
    if (fit == SourceFit::Match) return SourceChoice{i, fit};
    // Remembered, not returned, because a later candidate may still match in full.
    if (fit == SourceFit::SizeOnly && !size_only) size_only = SourceChoice{i, fit};
  }
  return size_only;
}

CommandResult<std::vector<SourceCandidate>> source_candidates(const std::optional<OpenImageFacts>& disc,
                                                              const std::optional<MountedBaseFacts>& base) {
  if (!disc) return std::unexpected(CommandError{"NO_DISC", "No disc is open."});
  std::vector<SourceCandidate> out;
  out.push_back({disc->path, disc->crc32, "disc", disc->size});
  if (base && base->image == disc->path) {
    // The image's own CRC32 wins over the base's text; one of them always fills the field, so this
    // candidate never fits by size only.
    out.push_back({base->retail.path, base->retail.crc32 ? base->retail.crc32 : base->retail_crc32, "retail",
                   base->retail.size});
  }
  return out;
}

}  // namespace tw::core::patcher
