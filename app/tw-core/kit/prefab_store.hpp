#pragma once
// The project's prefab library: one set of files per prefab id in the
// `prefabs` folder of the project folder, the record (id.json), its plan
// picture (id.png) and its thumbnail (id.thumb.png). A prefab exists exactly
// when its record file does. Every file is replaced whole through a
// temporary file, so a write that stops half-way leaves the old file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/disc/utf8.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/json/fields.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit {

// The library entry of one prefab, the answer of every command that adds one.
struct PrefabSummary {
  std::string id;
  std::string name;
  std::uint32_t source_chunk = 0;
  std::uint32_t w = 0;  // footprint columns: (c1 − c0) mod 256, plus 1
  std::uint32_t h = 0;  // footprint rows, likewise
  std::uint32_t polygons = 0;
  std::uint32_t tiles = 0;
  std::uint32_t cells = 0;  // heights that change a cell: every Blocked, every Rel other than 0
  std::string category;
  std::int16_t height = 0;
  std::optional<std::string> stock;   // written as null when none
  std::optional<std::string> design;  // written as null when none

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<PrefabSummary>(
        "PrefabSummary", field("id", &PrefabSummary::id), field("name", &PrefabSummary::name),
        field("sourceChunk", &PrefabSummary::source_chunk), field("w", &PrefabSummary::w),
        field("h", &PrefabSummary::h), field("polygons", &PrefabSummary::polygons),
        field("tiles", &PrefabSummary::tiles), field("cells", &PrefabSummary::cells),
        field("category", &PrefabSummary::category), field("height", &PrefabSummary::height),
        field("stock", &PrefabSummary::stock, defaulted), field("design", &PrefabSummary::design, defaulted));
  }
  friend bool operator==(const PrefabSummary&, const PrefabSummary&) = default;
};

// The two pictures stored beside a record, drawn by the caller before the
// save; a picture that could not be drawn is none and its file is left as
// it is.
struct PrefabPictures {
  std::optional<Bytes> plan;   // id.png: 8 pixels per cell, seen from above
  std::optional<Bytes> thumb;  // id.thumb.png: 96 × 96
};

// The `prefabs` folder of a project folder.
std::filesystem::path prefabs_folder(const std::filesystem::path& project);

// Whether an id can be part of one file name: it holds no slash, backslash,
// colon or NUL.
bool names_one_file(std::string_view id);

// The file of prefab `id` with `suffix` (".json", ".png", ".thumb.png") in
// the folder. An id is part of one file name: one holding a slash, a
// backslash, a colon or a NUL names no file of the folder and answers
// PREFAB_MISSING as a missing file does, before anything is touched. Every
// caller that opens a prefab's file by a caller's id goes through this.
CommandResult<std::filesystem::path> prefab_file(const std::filesystem::path& prefabs, std::string_view id,
                                                 std::string_view suffix);

// The prefab of that id, read afresh: PREFAB_MISSING "No prefab {id} in this
// project ({error})." when its file can't be read as UTF-8 text, PREFAB_BAD
// "{path} doesn't parse: {error}" when the text is no prefab.
CommandResult<Prefab> load_prefab(const std::filesystem::path& prefabs, std::string_view id);

// Lower-case ASCII letters and digits kept, A-Z lowered, every other
// character one hyphen; runs of hyphens become one and none is left at
// either end; "prefab" when nothing is left. "Old Mill #2" gives old-mill-2.
std::string prefab_id_from_name(std::string_view name);

// The most characters a kit item's name holds: its id, made from the name,
// stays well inside a file name with the suffixes its files take.
inline constexpr std::size_t kMaxKitItemNameChars = disc::kMaxNameChars;
// The sentence that says why a kit item can't have the name (too long, or a
// control character, line break or text-direction control in it), or none.
// A blank name is refused too.
std::optional<std::string> kit_item_name_problem(std::string_view name);

// Writes `record` whole under a temporary name in `folder`, then renames it
// to the first of base.json, base-1.json, base-2.json, ... where no file is
// (never replacing one), and answers the name taken without ".json". Two
// writers never take one name. IO with the system's text.
CommandResult<std::string> publish_fresh(const std::filesystem::path& folder, const std::string& base,
                                         ByteSpan record);

// How far the prefab rises above its ground: the largest −y over its pool in
// 16-bit arithmetic, 0 when that is below 1 or the pool is empty.
std::int16_t prefab_height(const Prefab& prefab);

PrefabSummary prefab_summary(std::string_view id, const Prefab& prefab);

// Stores a prefab under the id made from `name` and answers its entry.
// Without `replace` the id is the first of id, id-1, id-2, ... that no file
// holds, taken by creating the record file only where none is (two saves at
// once never share an id). With `replace` the id is used as it is, and an
// existing record there is replaced only when it comes from the same stock
// item and the same house design as the new one: a prefab of the user's own
// under that id is kept and the save answers PREFAB_TAKEN. Errors: IO with
// the system's text, PREFAB_TAKEN.
CommandResult<PrefabSummary> save_prefab(const std::filesystem::path& project, const Prefab& prefab,
                                         std::string_view name, bool replace, const PrefabPictures& pictures);

// One file a store writes: its path below the project folder and its bytes.
struct PrefabFile {
  std::filesystem::path rel;
  Bytes bytes;
};

// What save_prefab with `replace` writes for the id, after the same check
// (PREFAB_TAKEN), without writing it: the record, then each picture drawn,
// for a caller that writes them with other files in one go.
CommandResult<std::vector<PrefabFile>> prefab_replacing_files(const std::filesystem::path& project,
                                                              const Prefab& prefab, std::string_view id,
                                                              const PrefabPictures& pictures);

}  // namespace tw::core::kit
