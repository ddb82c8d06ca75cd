/*
 * Turns one NPC pack's bytes into a PackLayout, mostly by calling the pack readers and reshaping
 * their results into rows. lay_out_pack drives the work, and its order matters in two places:
 * programs are decoded before the walk data their operands name, and door retargets are collected
 * before the door views that look them up. Trigger passes are read from the pack shown, while
 * doors are listed from the retail pack and then located in the shown one.
 */
#include "tw-core/npc/layout/pack_layout.hpp"

#include <algorithm>
#include <utility>

#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/text/trigger_writes.hpp"

namespace tw::core::npc::layout {

namespace {

namespace trig = trigger;

constexpr std::uint32_t kSectorBytes = 2048;

}  // namespace

TriggerRow trigger_row(const trig::TriggerRecord& r) {
  // These fields are held as unsigned words but shown signed, so 0xFFFF becomes -1.
  const auto s16 = [](std::uint16_t v) { return static_cast<std::int16_t>(v); };
  switch (r.kind) {
    case trig::TriggerKind::Door:
      return {TriggerDoorRow{r.at, r.x, r.z, s16(r.facing), r.to, r.tx, r.tz, r.flags, r.pack, r.music}};
    case trig::TriggerKind::Set:
      return {TriggerFlagRow<false>{r.at, r.x, r.z, r.flag}};
    case trig::TriggerKind::Clear:
      return {TriggerFlagRow<true>{r.at, r.x, r.z, r.flag}};
    case trig::TriggerKind::Talk:
      return {TriggerTalkRow{r.at, r.x, r.z, r.actor}};
    // Leaves the switch for the generic row below, which keeps the raw typ and arg words.
    case trig::TriggerKind::Other:
      break;
  }
  return {TriggerOtherRow{r.at, r.x, r.z, s16(r.typ), s16(r.arg)}};
}

namespace {

// Keeps the nesting and order of the reader's result: each table becomes a pass, each list a rung
// and each record a row.
std::vector<TriggerPass> trigger_passes(const NpcPackHeader& header, ByteSpan pack) {
  std::vector<TriggerPass> out;
  for (const trig::TriggerGroup& group : trig::pack_trigger_tables(header, pack)) {
    TriggerPass pass{group.table, group.at, static_cast<std::int16_t>(group.chunk), {}};
    for (const trig::TriggerList& list : group.lists) {
      TriggerRung rung{list.at, list.flag, {}};
      for (const trig::TriggerRecord& record : list.records) rung.records.push_back(trigger_row(record));
      pass.rungs.push_back(std::move(rung));
    }
    out.push_back(std::move(pass));
  }
  return out;
}

// Walk data named by the programs' walk operands, each offset once, in order.
std::vector<script::WalkRow> program_walks(const std::vector<script::ProgramRow>& programs,
                                                 ByteSpan dsec) {
  std::vector<script::WalkRow> out;
  for (const script::ProgramRow& program : programs) {
    for (const script::Instruction& instr : program.instrs) {
      for (const script::Operand& operand : instr.operands) {
        if (operand.kind != script::DecodedKind::Walk) continue;
        // Values outside 16 bits are skipped before the cast, since 0x10010 would otherwise be
        // taken for offset 0x10.
        if (operand.value < 0 || operand.value > 0xFFFF) continue;
        const auto at = static_cast<std::uint16_t>(operand.value);
        // The linear search keeps the rows in order of first use. Only parsed walks are in the
        // list, so an offset that fails to parse is tried again at its next mention and still adds
        // no row.
        if (std::ranges::any_of(out, [&](const script::WalkRow& w) { return w.at == at; })) continue;
        if (auto walk = script::parse_walk_data(dsec, at)) out.push_back(script::walk_row(at, *walk));
      }
    }
  }
  return out;
}

// The retail pack's door records and where each stands in the pack shown,
// with the retail destination of each door the project retargeted; empty
// when the shown tables can't be matched to the retail ones.
std::vector<DoorView> door_views(ByteSpan pack, ByteSpan retail, const std::vector<edit::DoorRetargetRow>& retargets) {
  const std::optional<NpcPackHeader> header = parse_npc_pack_header(retail);
  if (!header) return {};
  // Identical bytes mean every record stands at its own retail offset, so no map is built and no
  // door carries a retail destination.
  const bool same = std::ranges::equal(pack, retail);
  edit::door::RecordMap map;
  if (!same) {
    auto mapped = edit::door::map_retail_trigger_records(retail, pack, edit::door::pack_as_is);
    if (!mapped) return {};
    map = std::move(*mapped);
  }
  const auto retail_dest = [&](std::uint32_t at) -> std::optional<DoorTarget> {
    // Retargets are keyed by the record's offset in the retail pack, not by where the record
    // stands now.
    const auto it = std::ranges::find(retargets, at, &edit::DoorRetargetRow::at);
    if (it == retargets.end()) return std::nullopt;
    return it->retail;
  };
  std::vector<DoorView> out;
  for (const trig::TriggerGroup& group : trig::pack_trigger_tables(*header, retail)) {
    for (const trig::TriggerList& list : group.lists) {
      for (const trig::TriggerRecord& record : list.records) {
        if (record.kind != trig::TriggerKind::Door) continue;
        if (same) {
          out.push_back({record.at, record.at, std::nullopt});
        } else if (const auto it = map.find(record.at); it != map.end()) {
          // Reached only for doors found in the map; a retail door without a counterpart there is
          // left out of the view.
          out.push_back({record.at, it->second, retail_dest(record.at)});
        }
      }
    }
  }
  return out;
}

std::uint64_t trailing_zeros(ByteSpan bytes) {
  // Searching from the end finds the last nonzero byte: 7, 0, 0 gives 2. An all-zero pack gives
  // its full size and an empty one 0.
  const auto last = std::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) { return b != 0; });
  return static_cast<std::uint64_t>(last - bytes.rbegin());
}

}  // namespace

PackLayout lay_out_pack(const fs::FileEntry& entry, const std::vector<std::string>& aliases,
                        const NpcPackHeader& header, ByteSpan pack, ByteSpan retail, std::uint32_t limit,
                        bool staged) {
  PackLayout out;
  out.index = entry.index;
  out.id = entry.id;
  out.global = entry.global;
  out.size = pack.size();
  // Whole sectors only, as the division rounds down: 5000 bytes count as 2.
  out.sectors = static_cast<std::uint32_t>(pack.size() / kSectorBytes);
  out.trailing_zeros = trailing_zeros(pack);
  out.p = header.p;
  out.d = header.d;
  out.d_span = header.d_span;
  out.pass1 = static_cast<std::int16_t>(header.pass1);
  // The count as read from the pack, not clamped to the table length as counts_of does; 0 stands
  // in when it can't be read.
  out.models = npc_pack_model_count(header, pack).value_or(0);
  // The same limit goes to the extent, the text pool and the gaps, so all three describe the same
  // bounded area.
  const ProgramExtentRange extent = program_area_extent(header, pack, limit);
  out.code_start = extent.start;
  out.code_end = extent.end;
  out.actors = list_pack_actors(header, pack);
  out.programs = decode_actor_programs(header, pack);
  out.pool = list_pack_texts(header, pack, limit);
  out.triggers = trigger_passes(header, pack);
  out.gaps = program_area_coverage(header, pack, limit);
  out.aliases = aliases;
  out.walks = program_walks(out.programs, npc_pack_d_section(header, pack));
  std::vector<edit::DoorRetargetRow> retargets;
  // For an unstaged pack edited stays empty, which is how a reader of the layout tells the two
  // apart, and retargets stays empty too.
  if (staged) {
    out.edited = edit::compare::compare_with_retail(retail, pack);
    // When the door diff fails the layout is still built; the doors then simply have no retail
    // destination.
    if (auto found = edit::text::diff_door_retargets(retail, pack)) retargets = std::move(*found);
  }
  out.doors = door_views(pack, retail, retargets);
  return out;
}

}  // namespace tw::core::npc::layout
