/*
 * Turns the bytes of a bases catalogue into checked entries, and reads and orders version texts.
 * parse_bases_catalogue tests the format number, decodes the document, then passes each entry to
 * check_catalogue_entry; the first fault refuses the whole catalogue. parse_version serves both
 * the check of an entry's minApp and compare_versions, on which fits_app rests.
 */
#include "tw-core/base/catalogue.hpp"

#include <fmt/format.h>

#include <limits>
#include <set>

#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::base {

namespace {

// The UTF-8 forms of the Unicode white space characters.
constexpr std::string_view kWhiteSpace[] = {
    "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
    "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Passes repeat until one removes nothing, because taking off one character can expose another
// that the pass has already tried: for " \tx" the first pass removes the space and the second the
// tab. The result is a view into the caller's text.
std::string_view trim_white_space(std::string_view s) {
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view w : kWhiteSpace) {
      if (s.starts_with(w)) {
        s.remove_prefix(w.size());
        trimmed = true;
      }
      if (s.ends_with(w)) {
        s.remove_suffix(w.size());
        trimmed = true;
      }
    }
  }
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Non-empty ASCII digits (leading zeros allowed) that fit in 64 bits.
std::optional<std::uint64_t> read_number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : s) {
    if (!is_digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests n * 10 + d <= max without computing it, as the sum could wrap. With n =
    // 1844674407370955161 a last digit of 5 just fits and 6 is refused.
    if (n > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// Empty parts are kept, so "1..2" gives "1", "", "2" and an empty text gives one empty part. The
// callers depend on this to refuse doubled, leading and trailing separators.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// 64 digits are the 32 bytes of a SHA-256; either letter case passes.
bool is_hex_digest(std::string_view s) {
  if (s.size() != 64) return false;
  for (char c : s) {
    if (!is_digit(c) && !(c >= 'a' && c <= 'f') && !(c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

void lower_ascii(std::string& s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// `reason` brings its own full stop, since nothing is added after it.
CommandError bad_catalogue(std::string_view reason) {
  return CommandError{"BASES_BAD_CATALOGUE", fmt::format("The bases catalogue doesn't read: {}", reason)};
}

}  // namespace

std::string published_base_key(const Published& entry) { return entry.id + "@" + entry.version; }

std::uint64_t published_total_bytes(const Published& entry) {
  std::uint64_t total = 0;
  for (const PublishedFile& f : entry.files) {
    // Stops at the largest 64-bit value instead of wrapping to a small total. The comparison
    // subtracts, so it can't overflow itself.
    total = f.size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                        : total + f.size;
  }
  return total;
}

bool follows_name_rule(std::string_view name) {
  // Refusing a leading dot rules out "." and "..", and the character set has no slash, so an
  // accepted name is a single path component.
  if (name.empty() || name.size() > 128 || name.front() == '.') return false;
  for (char c : name) {
    if (!is_letter(c) && !is_digit(c) && c != '.' && c != '-' && c != '_' && c != '+') return false;
  }
  return true;
}

// Returns the first fault as a sentence, or nothing when the entry passes. It also changes the
// entry by lowering its digests. `label` is used only until id and version are known to be good;
// after that the key names the entry.
std::optional<std::string> check_catalogue_entry(Published& entry, std::string_view label) {
  if (!follows_name_rule(entry.id) || !follows_name_rule(entry.version)) {
    return fmt::format("{} needs an id and version of letters, digits, dots and dashes.", label);
  }
  const std::string key = published_base_key(entry);
  // An accepted entry has a readable minApp, so a later fits_app can fail to compare only because
  // of the app's own version.
  if (!parse_version(entry.min_app)) return fmt::format("{}'s minApp \"{}\" isn't a version.", key, entry.min_app);

  bool path_ok = entry.path.ends_with('/');
  if (path_ok) {
    // Without its last slash, "a/b/" splits into "a" and "b". "/" and "/a/" give an empty part and
    // "../" a part starting with a dot, so all three are refused.
    const auto folders = split(std::string_view(entry.path).substr(0, entry.path.size() - 1), '/');
    for (std::string_view folder : folders) path_ok = path_ok && follows_name_rule(folder);
  }
  if (!path_ok) return fmt::format("{}'s path \"{}\" must be a relative folder ending in /.", key, entry.path);

  // Holds views of the names in entry.files, which stay valid because the loop changes only the
  // digests.
  std::set<std::string_view> names;
  bool has_manifest = false;
  for (PublishedFile& f : entry.files) {
    if (!follows_name_rule(f.name) || !names.insert(f.name).second) {
      return fmt::format("{} lists a bad or repeated file name \"{}\".", key, f.name);
    }
    if (!is_hex_digest(f.sha256)) return fmt::format("{} gives {} a sha256 that isn't 64 hex digits.", key, f.name);
    lower_ascii(f.sha256);
    has_manifest = has_manifest || f.name == "base.json";
  }
  // Also refuses an entry with no files.
  if (!has_manifest) return fmt::format("{} has no base.json.", key);
  return std::nullopt;
}

CommandResult<BasesCatalogue> parse_bases_catalogue(ByteSpan body) {
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  auto value = json::parse(text);
  if (!value) return std::unexpected(bad_catalogue(fmt::format("it isn't JSON ({}).", value.error().to_string())));

  // The format gate comes first: a newer catalogue may change anything else.
  const json::Value* format = value->find("version");
  const std::optional<std::uint64_t> version = format ? format->as_u64() : std::nullopt;
  if (!version) return std::unexpected(bad_catalogue("it has no format version."));
  // A newer format gets its own error code, so a caller can tell an outdated program from a broken
  // catalogue.
  if (*version > kCatalogueFormat) {
    return std::unexpected(CommandError{
        "BASES_CATALOGUE_NEWER",
        fmt::format("The bases catalogue is format {}, and this Tarnwick reads format {}. Update Tarnwick to see its "
                    "bases.",
                    *version, kCatalogueFormat)});
  }

  // The text is parsed a second time, now into the structs, only after the format is known to be
  // readable.
  auto catalogue = json::from_text<BasesCatalogue>(text);
  if (!catalogue) return std::unexpected(bad_catalogue(catalogue.error().to_string() + "."));
  // Higher formats have already returned above, so this turns away lower ones.
  if (catalogue->version != kCatalogueFormat) {
    return std::unexpected(bad_catalogue(fmt::format("format {} isn't one Tarnwick knows.", catalogue->version)));
  }
  std::set<std::string> keys;
  for (std::size_t i = 0; i < catalogue->bases.size(); ++i) {
    Published& entry = catalogue->bases[i];
    if (auto fault = check_catalogue_entry(entry, fmt::format("bases[{}]", i))) {
      return std::unexpected(bad_catalogue(*fault));
    }
    std::string key = published_base_key(entry);
    // The same id may appear with several versions. The name rule allows no "@", so two different
    // pairs can't share a key.
    if (!keys.insert(key).second) return std::unexpected(bad_catalogue(fmt::format("{} is listed twice.", key)));
  }
  // Without the move the whole list would be copied, since *catalogue is an lvalue.
  return std::move(*catalogue);
}

std::optional<Version> parse_version(std::string_view text) {
  std::string_view s = trim_white_space(text);
  if (s.starts_with('v')) s.remove_prefix(1);
  // The "+" part is cut before looking for a dash because it may contain one: "1.0+a-b" has no
  // pre-release.
  if (const auto plus = s.find('+'); plus != std::string_view::npos) s = s.substr(0, plus);
  std::string_view core = s;
  std::optional<std::string_view> pre;
  if (const auto dash = s.find('-'); dash != std::string_view::npos) {
    core = s.substr(0, dash);
    pre = s.substr(dash + 1);
  }

  // One to three numbers are accepted, so "v1.2" reads as major 1 and minor 2. An empty core gives
  // one empty part, which read_number refuses.
  const auto parts = split(core, '.');
  if (parts.size() > 3) return std::nullopt;
  Version v;
  std::uint64_t* numbers[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const auto n = read_number(parts[i]);
    if (!n) return std::nullopt;
    *numbers[i] = *n;
  }
  if (pre) {
    for (std::string_view id : split(*pre, '.')) {
      // Catches "1.0-" and "1.0-a..b".
      if (id.empty()) return std::nullopt;
      bool digits = true;
      for (char c : id) {
        if (!is_letter(c) && !is_digit(c) && c != '-') return std::nullopt;
        digits = digits && is_digit(c);
      }
      // Identifiers made of digits are stored as numbers, so beta.10 comes after beta.9. One too
      // large for 64 bits makes the whole version unreadable.
      if (digits) {
        const auto n = read_number(id);
        if (!n) return std::nullopt;
        v.pre_release.emplace_back(*n);
      } else {
        v.pre_release.emplace_back(std::string(id));
      }
    }
  }
  return v;
}

// Gives no value when either text is unreadable, which is not the same as equal. When one
// pre-release list begins with the whole of the other, the shorter is less: 1.0-a comes before
// 1.0-a.1.
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b) {
  const auto x = parse_version(a);
  const auto y = parse_version(b);
  if (!x || !y) return std::nullopt;
  if (auto c = std::tie(x->major, x->minor, x->patch) <=> std::tie(y->major, y->minor, y->patch); c != 0) return c;
  if (x->pre_release.empty() || y->pre_release.empty()) {
    // With equal numbers, 1.0 against 1.0-beta compares true with false and so is greater; two
    // versions without a pre-release are equal.
    return x->pre_release.empty() <=> y->pre_release.empty();  // none is greater
  }
  // variant ordering: a number (index 0) before a text; like alternatives by value.
  return std::lexicographical_compare_three_way(x->pre_release.begin(), x->pre_release.end(),
                                                y->pre_release.begin(), y->pre_release.end());
}

// An unreadable version on either side counts as not fitting. App 1.2.0-beta doesn't fit a minApp
// of 1.2.0, as a pre-release comes before its release.
bool fits_app(const Published& entry, std::string_view app_version) {
  const auto c = compare_versions(app_version, entry.min_app);
  return c && *c != std::strong_ordering::less;
}

}  // namespace tw::core::base
