/*
 * Maps base.json onto plain structs. Each struct has a json_record that ties JSON keys to members,
 * and BaseManifest's record nests the others, so json::from_text<BaseManifest> fills the whole
 * tree in one call. A key may be left out when its field is `defaulted` or its member is a
 * std::optional; the rest are required. Only the optional members also accept null. Texts such as
 * digests and ids are stored as they come, with no check of their form here.
 */
#pragma once
// base.json: the manifest of a base folder.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/json/fields.hpp"
#include "tw-core/json/value.hpp"

namespace tw::core::base {

// The retail image a base's patch applies to.
struct BaseSource {
  std::string serial;
  std::string crc32;  // hexadecimal text
  // Length of the image in sectors; the test fixture writes its byte size divided by 2352.
  std::uint32_t sectors = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseSource>("BaseSource", field("serial", &BaseSource::serial), field("crc32", &BaseSource::crc32),
                              field("sectors", &BaseSource::sectors));
  }
  // Compares member by member, so two crc32 texts that differ only in letter case are unequal.
  friend bool operator==(const BaseSource&, const BaseSource&) = default;
};

// `bps` names the patch file, which the test fixture puts beside base.json, and `target_sha1` is
// the SHA-1 in hexadecimal of the image the patch produces. The JSON key is targetSha1, so
// renaming the member doesn't change the document.
struct BasePatch {
  std::string bps;
  std::string target_sha1;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BasePatch>("BasePatch", field("bps", &BasePatch::bps),
                             field("targetSha1", &BasePatch::target_sha1));
  }
  friend bool operator==(const BasePatch&, const BasePatch&) = default;
};

struct BaseLayout {
  // Optional so that a missing value stays distinct from sector or index 0.
  std::optional<std::uint32_t> new_area_first;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseLayout>("BaseLayout", field("newAreaFirst", &BaseLayout::new_area_first));
  }
  friend bool operator==(const BaseLayout&, const BaseLayout&) = default;
};

// Once a boot object is given, `chunk` is required: {"x":1} is refused with "missing field
// `chunk`". The other four fall back to 0.
struct BaseBoot {
  std::uint32_t chunk = 0;
  std::int32_t x = 0;
  std::int32_t h = 0;
  std::int32_t z = 0;
  std::int32_t dir = 0;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseBoot>("BaseBoot", field("chunk", &BaseBoot::chunk), field("x", &BaseBoot::x, defaulted),
                            field("h", &BaseBoot::h, defaulted), field("z", &BaseBoot::z, defaulted),
                            field("dir", &BaseBoot::dir, defaulted));
  }
  friend bool operator==(const BaseBoot&, const BaseBoot&) = default;
};

// Id ranges as texts: "A-B" or a single id, decimal or "0x" hexadecimal
// (read by the engine profile; an unreadable text is skipped there).
struct BaseReserved {
  std::vector<std::string> flags;
  std::vector<std::string> battles;
  std::vector<std::string> chunks;
  std::vector<std::string> packs;

  // Each list may be left out and is then empty, but a null list is an error.
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseReserved>("BaseReserved", field("flags", &BaseReserved::flags, defaulted),
                                field("battles", &BaseReserved::battles, defaulted),
                                field("chunks", &BaseReserved::chunks, defaulted),
                                field("packs", &BaseReserved::packs, defaulted));
  }
  friend bool operator==(const BaseReserved&, const BaseReserved&) = default;
};

// Null and a missing key both leave `flags` without a value, unlike the lists of BaseReserved.
struct BaseCatalogues {
  std::optional<std::string> flags;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseCatalogues>("BaseCatalogues", field("flags", &BaseCatalogues::flags));
  }
  friend bool operator==(const BaseCatalogues&, const BaseCatalogues&) = default;
};

// `boot` here is a text, separate from the BaseBoot position in the manifest.
struct BaseSavestates {
  std::optional<std::string> boot;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<BaseSavestates>("BaseSavestates", field("boot", &BaseSavestates::boot));
  }
  friend bool operator==(const BaseSavestates&, const BaseSavestates&) = default;
};

struct BaseManifest {
  // base_key joins id and version with "@", so changing either one names a different base.
  std::string id;
  std::string version;
  std::optional<std::string> name;
  BaseSource source;
  BasePatch patch;
  BaseLayout layout;
  std::optional<BaseBoot> boot;
  // Ids the base's engine reserves on top of the retail engine's.
  BaseReserved reserved;
  // Ids the retail engine reserves and the base's engine frees.
  BaseReserved released;
  BaseCatalogues catalogues;
  BaseSavestates savestates;
  // Free-form engine facts ("tier2Ext", "flagCount", "exeLayout", ...).
  std::map<std::string, json::Value> profile;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    // `boot` is optional without `defaulted`, so null is accepted and a missing boot can be told
    // from one at zero. `layout`, `reserved` and the other `defaulted` objects become empty when
    // left out and are refused when null.
    return record<BaseManifest>(
        "BaseManifest", field("id", &BaseManifest::id), field("version", &BaseManifest::version),
        field("name", &BaseManifest::name), field("source", &BaseManifest::source),
        field("patch", &BaseManifest::patch), field("layout", &BaseManifest::layout, defaulted),
        field("boot", &BaseManifest::boot), field("reserved", &BaseManifest::reserved, defaulted),
        field("released", &BaseManifest::released, defaulted),
        field("catalogues", &BaseManifest::catalogues, defaulted),
        field("savestates", &BaseManifest::savestates, defaulted),
        field("profile", &BaseManifest::profile, defaulted));
  }
  friend bool operator==(const BaseManifest&, const BaseManifest&) = default;
};

// How a base is named everywhere: its id, "@", its version.
inline std::string base_key(const BaseManifest& m) { return m.id + "@" + m.version; }

}  // namespace tw::core::base
