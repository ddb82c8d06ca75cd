/*
 * Turns version text into numbers and identifiers, and ranks two such results. parse_semver first
 * cuts off the build part, then the pre-release, so that what remains must be exactly three
 * numbers. One bad piece refuses the whole text. compare relies on this strictness: it runs
 * number() again on the stored identifiers and takes a failure to mean an alphanumeric one.
 */
#include "editor/updater/semver.hpp"

#include <algorithm>
#include <charconv>

namespace tw::editor::updater {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A numeric part: digits without a leading zero, fitting 64 bits.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// Keeps empty parts, and an empty text gives one empty part. So "a..b" yields three parts, and the
// caller's check of each part refuses the middle one.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = s.find(sep);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  // The build part goes first because it may hold a dash itself: in "1.0.0+a-b", looking for the
  // dash first would find a pre-release.
  if (const std::size_t plus = text.find('+'); plus != std::string_view::npos) {
    for (std::string_view id : split(text.substr(plus + 1), '.')) {
      if (!identifier_chars(id)) return std::nullopt;
    }
    text = text.substr(0, plus);
  }
  std::string_view pre;
  if (const std::size_t dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    if (pre.empty()) return std::nullopt;
    text = text.substr(0, dash);
  }
  const auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  SemVer v;
  const auto major = number(core[0]);
  const auto minor = number(core[1]);
  const auto patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  if (!pre.empty()) {
    for (std::string_view id : split(pre, '.')) {
      // An all-digit identifier must also pass number(). If "01" were let through, compare would
      // rank it as text.
      if (!identifier_chars(id) || (all_digits(id) && !number(id))) return std::nullopt;
      v.pre.emplace_back(id);
    }
  }
  return v;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre.empty() || b.pre.empty()) {
    // A release ranks above its own pre-releases.
    return a.pre.empty() <=> b.pre.empty();
  }
  const std::size_t n = std::min(a.pre.size(), b.pre.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto na = number(a.pre[i]);
    const auto nb = number(b.pre[i]);
    if (na && nb) {
      if (auto c = *na <=> *nb; c != 0) return c;
    } else if (na || nb) {
      return na ? std::strong_ordering::less : std::strong_ordering::greater;
    } else if (auto c = a.pre[i].compare(b.pre[i]) <=> 0; c != 0) {
      return c;
    }
  }
  // The shared identifiers are all equal here, so the shorter list ranks first: "alpha" before
  // "alpha.1".
  return a.pre.size() <=> b.pre.size();
}

}  // namespace tw::editor::updater
