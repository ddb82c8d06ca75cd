/*
 * Works out where each staged file goes on an opened disc, how large the image becomes and which
 * parts of the executable change. compute_build_plan first checks and sorts the files, then gives
 * out sectors, and from those it derives the volume size. The new places are then patched into a
 * copy of the executable, and comparing that copy with the disc's own bytes gives the sectors to
 * rewrite. The totals come last because they read all the earlier results. The two preview
 * functions fill in options and call the same routine, so a preview follows the same rules.
 */
#include <algorithm>

#include "tw-core/build/helpers.hpp"
#include "tw-core/build/plan.hpp"
#include "tw-core/json/record.hpp"

namespace tw::core::build {

namespace {

// Packs two decimal digits into one byte, so 41 becomes 0x41. The value must be 0 to 99 to fit the
// two digits.
std::uint8_t bcd(std::uint32_t v) { return static_cast<std::uint8_t>(((v / 10) << 4) | (v % 10)); }

}  // namespace

// No list means no restriction, while an empty list includes nothing; callers must keep the two
// apart.
Inclusion Inclusion::included(std::optional<std::vector<std::string>> ids) {
  if (!ids) return all();
  return {Mode::Included, std::move(*ids)};
}

Inclusion Inclusion::excluded(std::vector<std::string> ids) { return {Mode::Excluded, std::move(ids)}; }

bool Inclusion::includes(std::string_view id) const {
  bool listed = std::find(ids.begin(), ids.end(), id) != ids.end();
  switch (mode) {
    case Mode::All: return true;
    case Mode::Included: return listed;
    case Mode::Excluded: return !listed;
  }
  return true;
}

// Builds the 8-byte table entry: the start as BCD minute, second and frame at 75 frames a second,
// a zero byte, then the size as a little-endian 32-bit number. Sector 185995 becomes 186145 with
// the 150 added, which is 41 * 4500 + 21 * 75 + 70, so the first bytes are 41 21 70 in hex.
std::array<std::uint8_t, 8> table_entry_bytes(std::uint32_t lba, std::uint32_t sectors) {
  std::uint32_t x = lba + 150;
  std::array<std::uint8_t, 8> raw{};
  raw[0] = bcd(x / 4500);
  raw[1] = bcd((x / 75) % 60);
  raw[2] = bcd(x % 75);
  raw[3] = 0;
  store_u32le(raw.data() + 4, sectors);
  return raw;
}

BuildPlan compute_build_plan(const fs::OpenDisc& disc, const std::vector<StagedFile>& staged,
                             const PlanOptions& options) {
  const fs::FileTable& table = *disc.table;
  BuildPlan plan;
  plan.source_sectors = disc.image.sector_count();

  // Plan order: a stable sort by the file-id sort key.
  std::vector<std::pair<fs::FileIdSortKey, const StagedFile*>> order;
  order.reserve(staged.size());
  for (const StagedFile& f : staged) order.emplace_back(fs::file_id_sort_key(table, f.id), &f);
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  const StagedFile* exe_file = nullptr;
  for (const auto& [key, file] : order) {
    PlanItem item = check_build_budgets(disc, *file);
    item.included = options.inclusion.includes(file->id);
    // This check can still block the item, so it has to run before active() is asked and before
    // the cursor loop reads the verdict.
    check_new_area_slot(item, plan.source_sectors, options.new_area_first);
    // If several active executables are staged, the last one in plan order supplies the bytes.
    if (file->id == "exe" && item.active()) exe_file = file;
    plan.items.push_back(std::move(item));
  }

  plan.cursor_start = std::max(plan.source_sectors, options.relocation_floor);
  // New-area chunks are written into their slots wherever those lie past the
  // source's end, also below the cursor's start.
  const std::uint32_t area_end = new_area_end(plan.items, plan.source_sectors);
  // Relocated files start behind a new-area slot that reaches past the cursor's start; otherwise
  // they would land on top of it.
  std::uint32_t cursor = std::max(plan.cursor_start, area_end);
  for (PlanItem& item : plan.items) {
    if (item.included && item.verdict == Verdict::Relocate) {
      item.new_lba = cursor;
      // Files are packed without gaps: after a 10-sector file at the start, the next one begins at
      // start + 10.
      cursor += item.need;
    }
  }
  plan.cursor_end = cursor;
  // A slot that raised the cursor counts as appended too, even when no file is relocated.
  plan.appended = plan.cursor_end - plan.cursor_start;
  // The written sectors end after the last relocation, or after the last
  // new-area slot when nothing lies past the cursor's start.
  const std::uint32_t data_end = plan.appended > 0 ? plan.cursor_end : area_end;
  const bool grows = data_end > plan.source_sectors;
  if (!grows) {
    plan.postgap = 0;
    plan.new_volume = plan.source_sectors;
  } else {
    plan.postgap = options.postgap ? kPostgapSectors : 0;
    plan.new_volume = data_end + plan.postgap;
  }
  plan.image_bytes = std::uint64_t{plan.new_volume} * 2352;
  // Sectors past the recorded volume (left by mastering tools) stay as they
  // are; the descriptor changes only when the image grows.
  plan.source_volume = disc.volume.volume_space_size;
  plan.pvd_volume = grows ? plan.new_volume : plan.source_volume;
  plan.pvd_changed = plan.pvd_volume != plan.source_volume;

  // The new executable with the moved files' entries pointed at their new places.
  plan.new_exe = exe_file != nullptr ? *exe_file->bytes : disc.exe.bytes;
  // Fallback for a number beyond the known entries: its place is counted from the first entry, 8
  // bytes for each.
  const std::uint32_t base = table.entries.empty() ? kDefaultTableBase : table.entries.front().exe_offset;
  for (const PlanItem& item : plan.items) {
    if (!item.included || item.verdict != Verdict::Relocate) continue;
    for (std::uint16_t g : item.entries) {
      // new_lba is set here because the cursor loop used the same two conditions.
      auto raw = table_entry_bytes(*item.new_lba, item.need);
      bool in_table = g < table.entries.size();
      std::uint64_t place = in_table ? table.entries[g].exe_offset : std::uint64_t{base} + 8u * g;
      // Every known table lies inside its executable; a place outside it is left alone.
      if (fits(plan.new_exe.size(), place, 8)) std::copy(raw.begin(), raw.end(), plan.new_exe.begin() + static_cast<std::ptrdiff_t>(place));
      plan.exe_entries.push_back(RepointedEntry{in_table ? table.entries[g].id : std::string(),
                                                std::vector<std::uint8_t>(raw.begin(), raw.end()), *item.new_lba,
                                                item.need, g});
    }
  }
  const Bytes& old = disc.exe.bytes;
  std::uint32_t blocks = 0;
  if (!old.empty()) {
    // Sizes round up to 2048-byte blocks, so 4097 bytes make 3, and the smaller count keeps the
    // comparison inside both buffers.
    blocks = static_cast<std::uint32_t>(std::min((plan.new_exe.size() + 2047) / 2048, (old.size() + 2047) / 2048));
  }
  // Must follow the table patches above, or sectors changed by nothing but a moved entry would be
  // missed.
  plan.exe_sectors = changed_block_lbas(plan.new_exe, old, disc.exe.lba, blocks);

  std::uint64_t edc = 0;
  for (const PlanItem& item : plan.items) {
    if (!item.active() || item.id == "exe") continue;
    // A relocated or raw file counts the sectors it needs, an in-place file its whole allocation.
    // The executable is skipped here because its changed sectors are added on their own below.
    edc += (item.verdict == Verdict::Relocate || item.raw) ? item.need : item.alloc;
  }
  edc += plan.exe_sectors.size();
  if (plan.pvd_changed) edc += 1;
  plan.edc_sectors = static_cast<std::uint32_t>(edc);
  plan.entries_repointed = static_cast<std::uint32_t>(plan.exe_entries.size());
  plan.blocked_included = std::any_of(plan.items.begin(), plan.items.end(),
                                      [](const PlanItem& i) { return i.included && i.verdict == Verdict::Blocked; });
  plan.nothing = std::none_of(plan.items.begin(), plan.items.end(), [](const PlanItem& i) { return i.active(); });
  plan.capacity = kDiscCapacity;
  return plan;
}

BuildPlan preview_build_plan(const fs::OpenDisc& disc, const std::vector<StagedFile>& staged,
                             std::optional<std::vector<std::string>> included, std::uint32_t new_area_first,
                             bool postgap) {
  PlanOptions options;
  options.inclusion = Inclusion::included(std::move(included));
  options.new_area_first = new_area_first;
  options.postgap = postgap;
  return compute_build_plan(disc, staged, options);
}

BuildPlan preview_session_build_plan(const fs::OpenDisc& disc, const std::vector<StagedFile>& staged,
                                     std::uint32_t new_area_first) {
  PlanOptions options;
  options.new_area_first = new_area_first;
  return compute_build_plan(disc, staged, options);
}

std::string build_plan_json(const BuildPlan& plan) { return json::to_text(plan); }

}  // namespace tw::core::build
