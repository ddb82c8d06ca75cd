/*
 * Pairs retail trigger records with their places in the project pack and cuts out the project's
 * bytes there. map_records does the work on a copy of the project from which the stripper has
 * taken the added characters: table 1 records move by a fixed shift, table 2 records are paired
 * list by list through locate_retail_branches. The stripped copy is returned with the map, because
 * the offsets hold only in those bytes.
 */
#include "tw-core/edit/door/record_map.hpp"

#include "tw-core/edit/door/packs.hpp"

namespace tw::core::edit::door {

using trigger::TriggerGroup;
using trigger::TriggerList;

EditResult<Bytes> pack_as_is(ByteSpan, ByteSpan project) { return Bytes(project.begin(), project.end()); }

// Tries the retail lists at the very end of the group, then one list before the end. Retail flags
// {5, 0} against project flags {7, 5, 0} give 3 - 2 = 1 at the first try. Retail {5} against the
// same project fails there, as 0 is not 5, and the second try gives 3 - 1 - 1 = 1. With no retail
// lists the result can be m, which is not a valid index.
std::optional<std::size_t> locate_retail_branches(const std::vector<TriggerList>& r, const std::vector<TriggerList>& q) {
  const std::size_t n = r.size();
  const std::size_t m = q.size();
  // Lists q[from, from + n) are the retail lists in order, each holding at
  // least the retail records; every list before them is conditional.
  auto fits_at = [&](std::size_t from) {
    for (std::size_t t = 0; t < from; ++t) {
      if (q[t].flag == 0) return false;
    }
    for (std::size_t j = 0; j < n; ++j) {
      if (q[from + j].flag != r[j].flag || q[from + j].records.size() < r[j].records.size()) return false;
    }
    return true;
  };
  if (n <= m && fits_at(m - n)) return m - n;
  if ((n == 0 || r[n - 1].flag != 0) && n < m && q[m - 1].flag == 0 && fits_at(m - n - 1)) return m - n - 1;
  return std::nullopt;
}

namespace {

struct Mapped {
  RecordMap map;
  Bytes project;  // without added characters
};

EditResult<Mapped> map_records(ByteSpan retail, ByteSpan project_in, const CharacterStripper& strip) {
  auto stripped = strip(retail, project_in);
  if (!stripped) return std::unexpected(stripped.error());
  Mapped out{{}, std::move(*stripped)};
  const ByteSpan project(out.project);

  auto rh = pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  if (ph->actors.size() < rh->actors.size()) return std::unexpected(door_table_changed_error());
  // Each added actor counts as 16 bytes ahead of table 1, so two more actors move it by 32. The
  // size check above keeps the unsigned subtraction from wrapping.
  const auto shift = static_cast<std::uint32_t>(16 * (ph->actors.size() - rh->actors.size()));

  const ByteSpan rdsec = npc::npc_pack_d_section(*rh, retail);
  // A failed parse here only leaves table 1 out of the map; table 2 is parsed separately below,
  // and its failure is an error.
  if (auto both = trigger::parse_trigger_tables(rdsec, rh->actors.size())) {
    for (const TriggerGroup& g : *both) {
      if (g.table != 0) continue;
      for (const TriggerList& l : g.lists) {
        for (const auto& rec : l.records) out.map[rec.at] = rec.at + shift;
      }
    }
  }

  auto rt2 = table2_of(*rh, retail, Which::Retail);
  if (!rt2) return std::unexpected(rt2.error());
  // An equal pass1 is taken as table 2 still standing at its retail place, so its offsets map to
  // themselves. A nonzero shift contradicts that, hence the refusal.
  if (ph->pass1 == rh->pass1) {
    if (shift != 0) return std::unexpected(door_table_changed_error());
    for (const TriggerGroup& g : *rt2) {
      for (const TriggerList& l : g.lists) {
        for (const auto& rec : l.records) out.map[rec.at] = rec.at;
      }
    }
    return out;
  }

  auto pt2 = table2_of(*ph, project, Which::Project);
  if (!pt2) return std::unexpected(pt2.error());
  // Walks the retail groups only: project groups past them have no retail record to map.
  for (std::size_t i = 0; i < rt2->size(); ++i) {
    const TriggerGroup& rg = (*rt2)[i];
    if (i >= pt2->size()) return std::unexpected(door_table_changed_error());
    const TriggerGroup& pg = (*pt2)[i];
    if (pg.chunk != rg.chunk || pg.lists.size() < rg.lists.size()) return std::unexpected(door_table_changed_error());
    auto start = locate_retail_branches(rg.lists, pg.lists);
    if (!start) return std::unexpected(door_table_changed_error());
    for (std::size_t j = 0; j < rg.lists.size(); ++j) {
      const TriggerList& rl = rg.lists[j];
      const TriggerList& pl = pg.lists[*start + j];
      if (pl.records.size() < rl.records.size()) return std::unexpected(door_table_changed_error());
      // Retail records lead their project list and additions follow, so index k pairs the same
      // record in both.
      for (std::size_t k = 0; k < rl.records.size(); ++k) out.map[rl.records[k].at] = pl.records[k].at;
    }
  }
  return out;
}

}  // namespace

EditResult<RecordMap> map_retail_trigger_records(ByteSpan retail, ByteSpan project, const CharacterStripper& strip) {
  auto m = map_records(retail, project, strip);
  if (!m) return std::unexpected(m.error());
  return std::move(m->map);
}

EditResult<CurrentBytes> list_trigger_record_edits(ByteSpan retail, ByteSpan project_in,
                                                   const CharacterStripper& strip) {
  auto rh = pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  // Checked before stripping, so a bad project header is reported as such and not through an error
  // of the stripper.
  if (auto ph = pack_header(project_in, Which::Project); !ph) return std::unexpected(ph.error());
  auto m = map_records(retail, project_in, strip);
  if (!m) return std::unexpected(m.error());
  const ByteSpan project(m->project);
  auto ph = pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());

  const ByteSpan rdsec = npc::npc_pack_d_section(*rh, retail);
  const ByteSpan pdsec = npc::npc_pack_d_section(*ph, project);
  CurrentBytes out;
  for (const auto& [r, p] : m->map) {
    // Every key is a record the retail tables parsed, so its type word is there.
    const std::uint16_t type = read_u16le(rdsec, std::uint64_t{r} + 4).value_or(0);
    const std::uint64_t len = trigger::is_door_type(type) ? trigger::kDoorRecordSize : trigger::kShortRecordSize;
    if (!fits(pdsec.size(), p, len)) {
      return edit_error("TRIGGER_NOT_A_RECORD", "D+0x{:04X} is past the pack.", p);
    }
    out.emplace(r, Bytes(pdsec.begin() + p, pdsec.begin() + static_cast<std::ptrdiff_t>(p + len)));
  }
  return out;
}

}  // namespace tw::core::edit::door
