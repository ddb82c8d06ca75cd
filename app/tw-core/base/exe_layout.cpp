#include "tw-core/base/exe_layout.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tw-core/json/record.hpp"

namespace tw::core::base {

namespace {

// [from, to, delta]
struct RangeJson {
  std::uint32_t from = 0;
  std::uint32_t to = 0;
  std::int32_t delta = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RangeJson>("Range", field("from", &RangeJson::from), field("to", &RangeJson::to),
                             field("delta", &RangeJson::delta));
  }
};

// [address, count]
struct TableJson {
  std::uint32_t address = 0;
  std::uint32_t count = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TableJson>("Table", field("address", &TableJson::address), field("count", &TableJson::count));
  }
};

struct LayoutJson {
  std::string exe_sha1;
  std::uint32_t pc0 = 0;
  std::uint32_t t_size = 0;
  std::vector<RangeJson> ranges;
  std::optional<TableJson> spare_files;
  std::optional<TableJson> battle_flags;
  std::optional<std::uint32_t> boot;
  std::optional<TableJson> area_packs;
  std::optional<TableJson> event_flags_hi;
  std::optional<TableJson> music;
  std::optional<TableJson> chunk_variants;
  std::map<std::uint8_t, std::vector<RangeJson>> overlays;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LayoutJson>(
        "Layout", field("exeSha1", &LayoutJson::exe_sha1), field("pc0", &LayoutJson::pc0, defaulted),
        field("tSize", &LayoutJson::t_size, defaulted), field("ranges", &LayoutJson::ranges),
        field("spareFiles", &LayoutJson::spare_files), field("battleFlags", &LayoutJson::battle_flags),
        field("boot", &LayoutJson::boot), field("areaPacks", &LayoutJson::area_packs),
        field("eventFlagsHi", &LayoutJson::event_flags_hi), field("music", &LayoutJson::music),
        field("chunkVariants", &LayoutJson::chunk_variants), field("overlays", &LayoutJson::overlays, defaulted));
  }
};

std::vector<layout::AddressRange> ranges_of(const std::vector<RangeJson>& in) {
  std::vector<layout::AddressRange> out;
  out.reserve(in.size());
  for (const RangeJson& r : in) out.push_back({r.from, r.to, r.delta});
  return out;
}

layout::TableDecl table_of(const std::optional<TableJson>& t) {
  if (!t) return {};
  return {true, t->address, t->count};
}

bool is_array_of(const json::Value* v, std::size_t n) {
  const json::Array* a = v == nullptr ? nullptr : v->as_array();
  return a != nullptr && a->size() == n;
}

bool ranges_are_arrays(const json::Value* list) {
  const json::Array* a = list == nullptr ? nullptr : list->as_array();
  if (a == nullptr) return true;  // the record reader reports the wrong type
  for (const json::Value& r : *a) {
    if (!is_array_of(&r, 3)) return false;
  }
  return true;
}

// The record reader would also take a range or a pair written as an object
// ({"from": ...}); the layout form allows only the bare arrays.
bool only_array_forms(const json::Value& value) {
  if (!ranges_are_arrays(value.find("ranges"))) return false;
  for (std::string_view key : {"spareFiles", "battleFlags", "areaPacks", "eventFlagsHi", "music", "chunkVariants"}) {
    const json::Value* pair = value.find(key);
    if (pair != nullptr && !pair->is_null() && !is_array_of(pair, 2)) return false;
  }
  if (const json::Value* overlays = value.find("overlays"); overlays != nullptr && overlays->as_object() != nullptr) {
    for (const auto& [number, ranges] : *overlays->as_object()) {
      if (!ranges_are_arrays(&ranges)) return false;
    }
  }
  return true;
}

bool is_layout_key(std::string_view key) {
  static constexpr auto rec = LayoutJson::json_record();
  return json::apply_fields([&](const auto&... f) { return ((f.name == key) || ...); }, rec.fields);
}

// The profile's "exeLayout" as written, less the keys the layout ignores:
// none when it is missing or gives a key it reads twice. Every other profile
// entry is skipped.
struct ProfileExeLayout {
  std::optional<json::Value> value;
};

// base.json with everything but the profile's "exeLayout" taken as it comes;
// the fields keep their places for the array form of the manifest.
struct ManifestExeLayout {
  json::Value id, version, name, source, patch, layout, boot, reserved, released, catalogues, savestates;
  ProfileExeLayout profile;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    using M = ManifestExeLayout;
    return record<M>("BaseManifest", field("id", &M::id, defaulted), field("version", &M::version, defaulted),
                     field("name", &M::name, defaulted), field("source", &M::source, defaulted),
                     field("patch", &M::patch, defaulted), field("layout", &M::layout, defaulted),
                     field("boot", &M::boot, defaulted), field("reserved", &M::reserved, defaulted),
                     field("released", &M::released, defaulted), field("catalogues", &M::catalogues, defaulted),
                     field("savestates", &M::savestates, defaulted), field("profile", &M::profile, defaulted));
  }
};

}  // namespace
}  // namespace tw::core::base

template <>
struct tw::core::json::Codec<tw::core::base::ProfileExeLayout> {
  // A map, as the manifest reads its profile: a repeated "exeLayout" keeps
  // the last one.
  static bool read(Reader& r, tw::core::base::ProfileExeLayout& out) {
    const int c = r.skip_whitespace();
    if (c == Reader::end) return r.fail_at_peek(msg::eof_value);
    if (c != '{') return r.invalid_type_at_peek("a map");
    std::string key;
    return read_members(r, [&] {
      key.clear();
      if (!r.read_key(key) || !r.object_colon()) return false;
      if (key != "exeLayout") return r.ignore_value();
      Value value;
      bool repeated = false;
      if (!read_layout(r, value, repeated)) return false;
      out.value.reset();
      if (!repeated) out.value = std::move(value);
      return true;
    });
  }

  // The layout's object with its unknown keys dropped unread, as the layout
  // ignores them; `repeated` tells whether a key it reads came twice, in the
  // object itself or anywhere inside the values of its own keys.
  static bool read_layout(Reader& r, Value& out, bool& repeated) {
    if (r.skip_whitespace() != '{') return r.parse_value(out);  // no layout; read_layout_value says so
    Object members;
    std::string key;
    const bool ok = read_members(r, [&] {
      key.clear();
      if (!r.read_key(key) || !r.object_colon()) return false;
      if (!tw::core::base::is_layout_key(key)) return r.ignore_value();
      if (members.find(key) != nullptr) repeated = true;
      Value item;
      std::optional<std::string> inner;
      if (!parse_value(r, item, DuplicateKeys::KeepLast, &inner)) return false;
      if (inner) repeated = true;
      members.insert_or_assign(key, std::move(item));
      return true;
    });
    if (ok) out = Value(std::move(members));
    return ok;
  }
};

namespace tw::core::base {

std::optional<layout::Layout> read_layout_value(const json::Value& value) {
  if (!only_array_forms(value)) return std::nullopt;
  auto read = json::from_value<LayoutJson>(value);
  if (!read) return std::nullopt;
  layout::Layout l;
  l.exe_sha1 = std::move(read->exe_sha1);
  l.main = ranges_of(read->ranges);
  for (const auto& [number, ranges] : read->overlays) l.ovr[number] = ranges_of(ranges);
  l.pc0 = read->pc0;
  l.t_size = read->t_size;
  l.spare_files = table_of(read->spare_files);
  l.area_packs = table_of(read->area_packs);
  l.battle_flags = table_of(read->battle_flags);
  l.event_flags_hi = table_of(read->event_flags_hi);
  l.music = table_of(read->music);
  l.chunk_variants = table_of(read->chunk_variants);
  l.boot = read->boot;
  return l;
}

std::optional<layout::Layout> read_exe_layout(const BaseManifest& manifest) {
  const auto it = manifest.profile.find("exeLayout");
  if (it == manifest.profile.end()) return std::nullopt;
  return read_layout_value(it->second);
}

std::optional<layout::Layout> read_exe_layout(std::string_view manifest_text) {
  auto read = json::from_text<ManifestExeLayout>(manifest_text);
  if (!read || !read->profile.value) return std::nullopt;
  return read_layout_value(*read->profile.value);
}

}  // namespace tw::core::base
