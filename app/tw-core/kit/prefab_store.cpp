#include "tw-core/kit/prefab_store.hpp"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "tw-core/disc/image.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/platform/capped_read.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/project/document_io.hpp"

namespace tw::core::kit {

namespace fs = std::filesystem;

namespace {

// Far above any prefab record; a file past it is refused unread.
constexpr std::uint64_t kPrefabFileCap = 256ull << 20;

ByteSpan text_span(std::string_view text) { return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}; }


CommandError prefab_missing(std::string_view id, std::string_view error) {
  return {"PREFAB_MISSING", fmt::format("No prefab {} in this project ({}).", id, error)};
}

CommandError prefab_taken(std::string_view id, const Prefab& incoming) {
  if (incoming.stock) {
    return {"PREFAB_TAKEN", fmt::format("The prefab {} in the library is not made from stock item {}; rename it, "
                                        "then add the item again.",
                                        id, *incoming.stock)};
  }
  if (incoming.design) {
    return {"PREFAB_TAKEN", fmt::format("The prefab {} in the library is not made from house design {}; rename it, "
                                        "then save the design again.",
                                        id, *incoming.design)};
  }
  return {"PREFAB_TAKEN",
          fmt::format("The prefab {} in the library was made from something else; rename it, then save again.", id)};
}

bool file_present(const fs::path& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  return !ec && fs::exists(st);
}

// The atomic writes' stamp (fixed length) and a process-wide count in hex,
// which keeps two saves started in one clock tick apart and leaves the name
// one that the project's clean-up knows as a temporary file.
std::string unique_temp_stamp() {
  static std::atomic<std::uint64_t> count{0};
  return fmt::format("{}{:x}", disc::atomic_temp_stamp(), count.fetch_add(1));
}

}  // namespace

// The whole file is written under a temporary name and then renamed to a
// candidate only where no file is, so the record never appears half-written.

CommandResult<std::string> publish_fresh(const fs::path& folder, const std::string& base, ByteSpan record) {
  const fs::path first = folder / (base + ".json");
  const fs::path temp = disc::atomic_temp_path(first, unique_temp_stamp());
  auto drop_temp = [&temp] {
    std::error_code ignored;
    fs::remove(temp, ignored);
  };
  if (auto w = platform::write_file_durable(temp, record); !w) {
    drop_temp();
    return std::unexpected(kit_io_error(CoreError::io_write(first, w.error())));
  }
  for (std::uint64_t n = 0;; ++n) {
    std::string id = n == 0 ? base : fmt::format("{}-{}", base, n);
    const fs::path target = folder / (id + ".json");
    auto moved = platform::rename_no_replace(temp, target);
    if (moved) return id;
    if (moved.error() == std::errc::file_exists) continue;
    drop_temp();
    return std::unexpected(kit_io_error(CoreError::io_write(target, moved.error())));
  }
}


bool names_one_file(std::string_view id) { return id.find_first_of(std::string_view("/\\:\0", 4)) == id.npos; }

fs::path prefabs_folder(const fs::path& project) { return project / "prefabs"; }

CommandResult<fs::path> prefab_file(const fs::path& prefabs, std::string_view id, std::string_view suffix) {
  if (!names_one_file(id)) {
    return std::unexpected(prefab_missing(id, std::make_error_code(std::errc::no_such_file_or_directory).message()));
  }
  return prefabs / (std::string(id) + std::string(suffix));
}

CommandResult<Prefab> load_prefab(const fs::path& prefabs, std::string_view id) {
  auto path = prefab_file(prefabs, id, ".json");
  if (!path) return std::unexpected(std::move(path.error()));
  // Read below the project folder without following a link (the prefabs
  // folder of a shared project may be one to anywhere).
  const project::ProjectPath file{prefabs.parent_path(), prefabs.filename() / path->filename()};
  auto bytes = platform::read_file_beneath(file.root, file.rel, kPrefabFileCap);
  if (!bytes) return std::unexpected(prefab_missing(id, project::reach_reason(file, bytes.error())));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!disc::is_valid_utf8(text)) return std::unexpected(prefab_missing(id, "stream did not contain valid UTF-8"));
  auto prefab = parse_prefab_json(text);
  if (!prefab) {
    return std::unexpected(
        CommandError{"PREFAB_BAD", fmt::format("{} doesn't parse: {}", path->string(), prefab.error().to_string())});
  }
  return std::move(*prefab);
}

std::string prefab_id_from_name(std::string_view name) {
  // Every byte that is no ASCII letter or digit becomes a hyphen, so each
  // other character, white space at the ends too, turns into a run of
  // hyphens that the join below folds or drops.
  std::string id;
  bool hyphen = false;
  for (const char c : name) {
    const bool lower = c >= 'a' && c <= 'z';
    const bool upper = c >= 'A' && c <= 'Z';
    const bool digit = c >= '0' && c <= '9';
    if (!lower && !upper && !digit) {
      hyphen = true;
      continue;
    }
    if (hyphen && !id.empty()) id += '-';
    hyphen = false;
    id += upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return id.empty() ? "prefab" : id;
}

std::optional<std::string> kit_item_name_problem(std::string_view name) {
  auto problem = disc::name_text_problem(name, kMaxKitItemNameChars);
  if (!problem) return std::nullopt;
  return "The kit item's name " + *problem + ".";
}

std::int16_t prefab_height(const Prefab& prefab) {
  std::int16_t top = std::numeric_limits<std::int16_t>::min();
  for (const auto& v : prefab.pool) {
    // −y in 16 bits: −(−32768) stays −32768.
    top = std::max(top, static_cast<std::int16_t>(-static_cast<std::int32_t>(v[1])));
  }
  return prefab.pool.empty() || top < 1 ? std::int16_t{0} : top;
}

PrefabSummary prefab_summary(std::string_view id, const Prefab& prefab) {
  PrefabSummary s;
  s.id = std::string(id);
  s.name = prefab.name;
  s.source_chunk = prefab.source_chunk;
  s.w = static_cast<std::uint8_t>(prefab.area.c1 - prefab.area.c0) + 1u;
  s.h = static_cast<std::uint8_t>(prefab.area.r1 - prefab.area.r0) + 1u;
  s.polygons = static_cast<std::uint32_t>(prefab.prims.size());
  s.tiles = static_cast<std::uint32_t>(prefab.tiles.size());
  s.cells = static_cast<std::uint32_t>(
      std::ranges::count_if(prefab.heights, [](const CellHeight& c) { return c != CellHeight::rel(0); }));
  s.category = prefab.category;
  s.height = prefab_height(prefab);
  s.stock = prefab.stock;
  s.design = prefab.design;
  return s;
}

CommandResult<std::vector<PrefabFile>> prefab_replacing_files(const fs::path& project, const Prefab& prefab,
                                                              std::string_view id, const PrefabPictures& pictures) {
  const fs::path folder = prefabs_folder(project);
  const std::string name(id);
  if (file_present(folder / (name + ".json"))) {
    // Only a prefab of the same origin is replaced; a record that doesn't
    // read is somebody's too and is kept.
    auto old = load_prefab(folder, id);
    if (!old || old->stock != prefab.stock || old->design != prefab.design) {
      return std::unexpected(prefab_taken(id, prefab));
    }
  }
  const fs::path rel = fs::path("prefabs");
  const std::string record = write_prefab_json(prefab);
  std::vector<PrefabFile> files;
  files.push_back({rel / (name + ".json"), Bytes(record.begin(), record.end())});
  const std::pair<const std::optional<Bytes>*, const char*> picture_files[] = {{&pictures.plan, ".png"},
                                                                               {&pictures.thumb, ".thumb.png"}};
  for (const auto& [picture, suffix] : picture_files) {
    if (*picture) files.push_back({rel / (name + suffix), **picture});
  }
  return files;
}

CommandResult<PrefabSummary> save_prefab(const fs::path& project, const Prefab& prefab, std::string_view name,
                                         bool replace, const PrefabPictures& pictures) {
  const fs::path folder = prefabs_folder(project);
  // Made, or found, below the project without a link on the way: the
  // records below are written into it by name.
  if (auto made = platform::make_folders_beneath(project, "prefabs"); !made) {
    return std::unexpected(kit_io_error(project::write_error(project::ProjectPath{project, "prefabs"}, made.error())));
  }
  const std::string base = prefab_id_from_name(name);
  std::string id;
  std::vector<PrefabFile> files;
  if (replace) {
    id = base;
    auto replacing = prefab_replacing_files(project, prefab, id, pictures);
    if (!replacing) return std::unexpected(std::move(replacing.error()));
    files = std::move(*replacing);
  } else {
    const std::string record = write_prefab_json(prefab);
    auto fresh = publish_fresh(folder, base, text_span(record));
    if (!fresh) return std::unexpected(std::move(fresh.error()));
    id = std::move(*fresh);
    auto pictured = prefab_replacing_files(project, prefab, id, pictures);
    if (!pictured) return std::unexpected(std::move(pictured.error()));
    files.assign(std::make_move_iterator(pictured->begin() + 1), std::make_move_iterator(pictured->end()));
  }
  for (const PrefabFile& file : files) {
    if (auto w = project::write_bytes_atomic(project::ProjectPath{project, file.rel}, file.bytes); !w) {
      return std::unexpected(kit_io_error(w.error()));
    }
  }
  return prefab_summary(id, prefab);
}

}  // namespace tw::core::kit
