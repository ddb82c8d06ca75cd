#pragma once
// The build plan: for every staged file whether it goes into the build, where
// (in place, relocated past the end, or refused), which hidden-table entries
// move, and the image's new size and boot executable. Pure computation over
// the open disc and the staged bytes.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/build/records.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::build {

// Fixed numbers of the disc build.
inline constexpr std::uint32_t kRelocationStart = 185985;  // relocations never start below this sector
inline constexpr std::uint32_t kPostgapSectors = 150;
inline constexpr std::uint32_t kDiscCapacity = 333000;    // a 74-minute disc
inline constexpr std::uint32_t kChunkSlotSectors = 125;
inline constexpr std::uint32_t kMovieSectorBytes = 2336;
inline constexpr std::uint32_t kTableBytes = 3944;          // the hidden table's span in the executable
inline constexpr std::uint32_t kDefaultTableBase = 0x41B04;
inline constexpr std::uint32_t kFirstNewArea = 1328;
inline constexpr std::uint32_t kLastNewArea = 2499;

// One changed file handed to the planner, the preview and the Play image.
struct StagedFile {
  std::string id;
  std::optional<std::string> base;  // SHA-256 hex of the bytes the edit was made against
  SharedBytes bytes;
};

enum class Verdict : std::uint8_t { InPlace = 0, Relocate = 1, Blocked = 2 };
constexpr auto json_enum_names(Verdict) {
  return std::to_array<json::EnumName<Verdict>>(
      {{Verdict::InPlace, "inPlace"}, {Verdict::Relocate, "relocate"}, {Verdict::Blocked, "blocked"}});
}

struct BuildBudget {
  std::string code;
  std::string label;
  std::uint32_t sectors = 0;
  std::uint32_t bytes = 0;
  bool inference = false;
  friend bool operator==(const BuildBudget&, const BuildBudget&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = BuildBudget;
    return record<B>("BuildBudget", field("sectors", &B::sectors), field("bytes", &B::bytes),
                     field("code", &B::code), field("label", &B::label), field("inference", &B::inference));
  }
};

struct PlanItem {
  std::string id;
  std::vector<std::uint16_t> entries;
  std::optional<BuildError> refusal;
  std::optional<std::uint32_t> chunk;
  std::optional<std::uint32_t> new_lba;
  std::optional<BuildBudget> cap;
  std::uint64_t bytes = 0;
  std::uint64_t spare = 0;
  std::optional<std::uint16_t> global;
  std::uint32_t lba = 0;
  std::uint32_t alloc = 0;
  std::uint32_t need = 0;
  bool included = true;
  bool raw = false;
  Verdict verdict = Verdict::InPlace;

  bool active() const { return included && verdict != Verdict::Blocked; }
  bool is_new_area() const { return chunk && *chunk >= kFirstNewArea && *chunk <= kLastNewArea; }
  friend bool operator==(const PlanItem&, const PlanItem&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using P = PlanItem;
    return record<P>("PlanItem", field("id", &P::id), field("global", &P::global), field("chunk", &P::chunk),
                     field("included", &P::included), field("verdict", &P::verdict),
                     field("refusal", &P::refusal), field("bytes", &P::bytes), field("lba", &P::lba),
                     field("alloc", &P::alloc), field("need", &P::need), field("cap", &P::cap),
                     field("newLba", &P::new_lba), field("entries", &P::entries), field("spare", &P::spare),
                     field("raw", &P::raw));
  }
};

struct RepointedEntry {
  std::string id;
  std::vector<std::uint8_t> raw;  // the 8 bytes written
  std::uint32_t lba = 0;
  std::uint32_t sectors = 0;
  std::uint16_t global = 0;
  friend bool operator==(const RepointedEntry&, const RepointedEntry&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = RepointedEntry;
    return record<R>("RepointedEntry", field("global", &R::global), field("id", &R::id), field("lba", &R::lba),
                     field("sectors", &R::sectors), field("raw", &R::raw));
  }
};

struct BuildPlan {
  std::vector<PlanItem> items;
  std::uint32_t source_sectors = 0;
  std::uint32_t cursor_start = 0;
  std::uint32_t cursor_end = 0;
  std::uint32_t appended = 0;
  std::uint32_t postgap = 0;
  std::uint32_t new_volume = 0;  // the built image's sectors
  // The volume size the source's descriptor records (often fewer than the
  // image's sectors), and the one the build leaves there: the source's when
  // nothing is appended, else the new image's.
  std::uint32_t source_volume = 0;
  std::uint32_t pvd_volume = 0;
  std::uint64_t image_bytes = 0;
  std::uint32_t entries_repointed = 0;
  std::vector<RepointedEntry> exe_entries;
  std::vector<std::uint32_t> exe_sectors;
  bool pvd_changed = false;
  std::uint32_t edc_sectors = 0;
  bool blocked_included = false;
  bool nothing = true;
  std::uint32_t capacity = kDiscCapacity;
  Bytes new_exe;  // not part of the JSON form
  // Why the build can't make a BPS patch (bps_refusal); set where the open disc and base are known.
  std::optional<std::string> bps_refusal;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using B = BuildPlan;
    return record<B>("BuildPlan", field("items", &B::items), field("sourceSectors", &B::source_sectors),
                     field("cursorStart", &B::cursor_start), field("cursorEnd", &B::cursor_end),
                     field("appended", &B::appended), field("postgap", &B::postgap),
                     field("newVolume", &B::new_volume), field("sourceVolume", &B::source_volume),
                     field("pvdVolume", &B::pvd_volume), field("imageBytes", &B::image_bytes),
                     field("entriesRepointed", &B::entries_repointed), field("exeEntries", &B::exe_entries),
                     field("exeSectors", &B::exe_sectors), field("pvdChanged", &B::pvd_changed),
                     field("edcSectors", &B::edc_sectors), field("blockedIncluded", &B::blocked_included),
                     field("nothing", &B::nothing), field("capacity", &B::capacity),
                     field("bpsRefusal", &B::bps_refusal));
  }
};

// Which staged files a plan takes.
struct Inclusion {
  enum class Mode : std::uint8_t { All, Included, Excluded };
  Mode mode = Mode::All;
  std::vector<std::string> ids;
  static Inclusion all() { return {}; }
  // The preview: none means every file, a list only the listed ids.
  static Inclusion included(std::optional<std::vector<std::string>> ids);
  // The build: every id not listed.
  static Inclusion excluded(std::vector<std::string> ids);
  bool includes(std::string_view id) const;
};

struct PlanOptions {
  Inclusion inclusion;
  std::uint32_t new_area_first = kFirstNewArea;
  bool postgap = false;
  // Relocations start at the larger of this and the source's end. Tests lower
  // it to keep images small; builds keep the default.
  std::uint32_t relocation_floor = kRelocationStart;
};

// --- Budgets and checks --------------------------------------------------

// The loader budget of a table entry's kind, when one applies.
std::optional<BuildBudget> budget_for(fs::FileKind kind, std::uint16_t index);
// Measures one staged file against its place and budget (always included).
PlanItem check_build_budgets(const fs::OpenDisc& disc, const StagedFile& file);
// Blocks a new-area chunk that overlaps the base's image or reaches into its reserved ids.
void check_new_area_slot(PlanItem& item, std::uint32_t source_sectors, std::uint32_t new_area_first);

// --- The plan --------------------------------------------------------------

BuildPlan compute_build_plan(const fs::OpenDisc& disc, const std::vector<StagedFile>& staged,
                             const PlanOptions& options);

// The preview's plan (an optional included list) and the Play image's (all, no postgap).
BuildPlan preview_build_plan(const fs::OpenDisc& disc, const std::vector<StagedFile>& staged,
                             std::optional<std::vector<std::string>> included, std::uint32_t new_area_first,
                             bool postgap);
BuildPlan preview_session_build_plan(const fs::OpenDisc& disc, const std::vector<StagedFile>& staged,
                                     std::uint32_t new_area_first);

// The plan as the build_plan command answers it (compact, declaration order).
std::string build_plan_json(const BuildPlan& plan);

// The 8 bytes of a table entry: BCD position of lba + 150, a zero byte, the sector count.
std::array<std::uint8_t, 8> table_entry_bytes(std::uint32_t lba, std::uint32_t sectors);

}  // namespace tw::core::build
