#pragma once
// The bases catalogue: the published bases, each with its package files, and
// the version numbers an entry's minApp is written in.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::base {

inline constexpr std::uint32_t kCatalogueFormat = 1;

struct PublishedFile {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PublishedFile>("PublishedFile", field("name", &PublishedFile::name),
                                 field("size", &PublishedFile::size), field("sha256", &PublishedFile::sha256));
  }
  friend bool operator==(const PublishedFile&, const PublishedFile&) = default;
};

struct Published {
  std::string id;
  std::string version;
  std::optional<std::string> name;
  std::optional<std::string> summary;
  std::string min_app = "0.0.0";
  std::optional<std::string> published;
  std::string path;  // relative to the catalogue's address, ending in "/"
  std::vector<PublishedFile> files;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Published>("Published", field("id", &Published::id), field("version", &Published::version),
                             field("name", &Published::name), field("summary", &Published::summary),
                             field("minApp", &Published::min_app, defaulted),
                             field("published", &Published::published), field("path", &Published::path),
                             field("files", &Published::files));
  }
  friend bool operator==(const Published&, const Published&) = default;
};

struct BasesCatalogue {
  std::uint32_t version = 0;
  std::vector<Published> bases;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BasesCatalogue>("BasesCatalogue", field("version", &BasesCatalogue::version),
                                  field("bases", &BasesCatalogue::bases));
  }
  friend bool operator==(const BasesCatalogue&, const BasesCatalogue&) = default;
};

// published.json, kept beside a downloaded base.
struct Saved {
  std::uint32_t version = 0;
  std::string catalogue;  // the address of the catalogue that listed the entry
  Published base;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<Saved>("Saved", field("version", &Saved::version), field("catalogue", &Saved::catalogue),
                         field("base", &Saved::base));
  }
  friend bool operator==(const Saved&, const Saved&) = default;
};

// "{id}@{version}", the same text as a base.json's key.
std::string published_base_key(const Published& entry);
// The sum of the file sizes (held at the largest value rather than wrapping).
std::uint64_t published_total_bytes(const Published& entry);

// 1 to 128 bytes of ASCII letters, digits, ".", "-", "_" and "+", not
// beginning with ".": ids, versions, path folders and file names. Such a name
// never holds a separator and is never "." or "..".
bool follows_name_rule(std::string_view name);

// Lower-cases the entry's digests; the first fault's sentence otherwise.
// `label` names the entry until its id and version are known good.
std::optional<std::string> check_catalogue_entry(Published& entry, std::string_view label);

// A downloaded catalogue body: BASES_BAD_CATALOGUE or BASES_CATALOGUE_NEWER.
// Every entry returned has passed check_catalogue_entry.
CommandResult<BasesCatalogue> parse_bases_catalogue(ByteSpan body);

struct Version {
  using Identifier = std::variant<std::uint64_t, std::string>;  // numbers order before texts
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<Identifier> pre_release;
  friend bool operator==(const Version&, const Version&) = default;
};

// "1", "v1.2", "1.2.3-rc.1+build"; none when the text is not a version.
std::optional<Version> parse_version(std::string_view text);
// a against b; none when either does not parse. Build metadata never counts.
std::optional<std::strong_ordering> compare_versions(std::string_view a, std::string_view b);
// Whether `app_version` is at least the entry's minApp (false when either doesn't parse).
bool fits_app(const Published& entry, std::string_view app_version);

}  // namespace tw::core::base
