#pragma once
// Semantic versions as release manifests write them ("1.4.0", "v2.0.0-rc.1",
// "1.0.0+build.7"), compared by semantic-version precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::editor::updater {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
  // Build metadata is read and dropped: it takes no part in precedence.
};

// The version, or none when the text is not one. A leading "v" is allowed.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first, then a version with a pre-release before the
// same version without one, identifiers compared one by one (numeric ones as
// numbers and before alphanumeric ones).
std::strong_ordering compare(const SemVer& a, const SemVer& b);

}  // namespace tw::editor::updater
