/*
 * Writes a trigger table 2 with door edits worked into the retail one, and reads such edits back
 * from a project pack. build_trigger_table2 and list_added_trigger_records are a pair: the reader
 * counts records back from the order the writer gives each list, so a change to one needs the
 * other changed too. expected_door_records predicts the order in which diff_door_edits returns the
 * edits, and shares edits_of with the writer so that flags come out in the same sequence.
 */
#include "tw-core/edit/door/table2.hpp"

#include <algorithm>
#include <set>

#include "tw-core/edit/door/packs.hpp"

namespace tw::core::edit::door {

using trigger::TriggerGroup;
using trigger::TriggerList;

namespace {

std::int16_t as_i16(std::uint16_t v) { return static_cast<std::int16_t>(v); }
std::uint16_t as_u16(std::int16_t v) { return static_cast<std::uint16_t>(v); }

// Callers must make sure that from + count stays within the list, since records are indexed
// without a check.
void add_records(std::vector<DoorEdit>& out, const TriggerList& list, std::size_t from, std::size_t count,
                 std::uint16_t chunk, std::uint16_t flag) {
  for (std::size_t k = from; k < from + count; ++k) out.push_back({list.records[k], as_i16(chunk), as_i16(flag)});
}

// The edits of one chunk: the distinct nonzero flags in order of first
// appearance, and the unconditional ones.
struct ChunkEdits {
  std::vector<std::int16_t> flags;
  std::vector<const DoorEdit*> unconditional;
};
// The unconditional entries point into the edits passed in, so that vector must outlive the result
// and stay unchanged meanwhile.
ChunkEdits edits_of(const std::vector<DoorEdit>& edits, std::int16_t chunk) {
  ChunkEdits out;
  for (const DoorEdit& e : edits) {
    if (e.chunk != chunk) continue;
    if (e.flag == 0) {
      out.unconditional.push_back(&e);
    } else if (std::ranges::find(out.flags, e.flag) == out.flags.end()) {
      out.flags.push_back(e.flag);
    }
  }
  return out;
}

// Retail table-2 chunks in table order, then the edits' new chunks.
std::vector<std::int16_t> chunk_order(const std::vector<TriggerGroup>& retail, const std::vector<DoorEdit>& edits) {
  // Retail chunks 3, 1 and edits for 7, 3, 7 give 3, 1, 7. Naming a chunk once, even when two
  // retail groups share it, keeps its edits from being listed twice.
  std::vector<std::int16_t> order;
  auto add = [&](std::int16_t c) {
    if (std::ranges::find(order, c) == order.end()) order.push_back(c);
  };
  for (const TriggerGroup& g : retail) add(as_i16(g.chunk));
  for (const DoorEdit& e : edits) add(e.chunk);
  return order;
}

class Writer {
 public:
  void word(std::uint16_t v) {
    out_.push_back(static_cast<std::uint8_t>(v));
    out_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void record(const TriggerRecord& r) { append_trigger_record(out_, r); }
  void raw(const Bytes& b) { out_.insert(out_.end(), b.begin(), b.end()); }
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

}  // namespace

std::optional<std::vector<DoorEdit>> list_added_trigger_records(const std::vector<TriggerGroup>& retail,
                                                                const std::vector<TriggerGroup>& project) {
  const std::size_t r = retail.size();
  if (project.size() < r) return std::nullopt;
  std::vector<DoorEdit> out;
  for (std::size_t i = 0; i < project.size(); ++i) {
    const TriggerGroup& pg = project[i];
    const auto& q = pg.lists;
    if (q.empty()) return std::nullopt;
    if (i < r) {
      const TriggerGroup& rg = retail[i];
      // A retail group without lists has no list to tell the added records by.
      if (rg.chunk != pg.chunk || rg.lists.empty()) return std::nullopt;
      auto start = locate_retail_branches(rg.lists, q);
      if (!start || *start >= q.size()) return std::nullopt;
      // b counts the unconditional records added to the retail lists, c the retail unconditional
      // ones repeated in added conditional lists; what remains of an added list is its own. Say
      // retail holds 2 records under flag 5 and 3 under flag 0, and the project holds 5 under flag
      // 7, 3 under flag 5 and 4 under flag 0: e = 2, b = 3 - 2 = 1, c = 3, and the flag 7 list has
      // 5 - 1 - 3 = 1 record of its own.
      const std::size_t e = rg.lists.front().records.size();
      if (q[*start].records.size() < e) return std::nullopt;
      const std::size_t b = q[*start].records.size() - e;
      const std::size_t c = rg.lists.back().flag == 0 ? rg.lists.back().records.size() : 0;
      for (std::size_t t = 0; t < *start; ++t) {
        if (q[t].records.size() < b + c) return std::nullopt;
        add_records(out, q[t], 0, q[t].records.size() - b - c, pg.chunk, q[t].flag);
      }
      // The added unconditional records are repeated across the group's lists, so they are taken
      // once, from behind the e retail records of the first retail list.
      add_records(out, q[*start], e, b, pg.chunk, 0);
    } else {
      // In a group past the retail ones, a closing flag 0 list holds just the added unconditional
      // records, so its size is what to drop from the end of each conditional list: 3 records with
      // b = 1 leave 2.
      const bool last_unconditional = q.back().flag == 0;
      const std::size_t b = last_unconditional ? q.back().records.size() : 0;
      const std::size_t conditional = last_unconditional ? q.size() - 1 : q.size();
      for (std::size_t t = 0; t < conditional; ++t) {
        if (q[t].records.size() < b) return std::nullopt;
        add_records(out, q[t], 0, q[t].records.size() - b, pg.chunk, q[t].flag);
      }
      if (last_unconditional) add_records(out, q.back(), 0, b, pg.chunk, 0);
    }
  }
  return out;
}

EditResult<std::vector<DoorEdit>> diff_door_edits(ByteSpan retail, ByteSpan project) {
  auto rh = pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  // An equal pass1 is read as table 2 not having been rewritten, so there are no edits and neither
  // table is parsed.
  if (ph->pass1 == rh->pass1) return std::vector<DoorEdit>{};
  auto rt2 = table2_of(*rh, retail, Which::Retail);
  if (!rt2) return std::unexpected(rt2.error());
  auto pt2 = table2_of(*ph, project, Which::Project);
  if (!pt2) return std::unexpected(pt2.error());
  std::optional<std::vector<DoorEdit>> added;
  if (pt2->size() >= rt2->size()) added = list_added_trigger_records(*rt2, *pt2);
  if (!added) return std::unexpected(door_table2_changed_error());
  return std::move(*added);
}

// Reorders copies of the edits without checking their records. With 3 as the one retail chunk, the
// edits A (chunk 9, flag 0), B (3, 7), C (3, 0), D (3, 4) and E (3, 7) come back as B, E, D, C, A.
EditResult<std::vector<DoorEdit>> expected_door_records(ByteSpan retail, const std::vector<DoorEdit>& edits) {
  auto rh = pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto rt2 = table2_of(*rh, retail, Which::Retail);
  if (!rt2) return std::unexpected(rt2.error());
  std::vector<DoorEdit> out;
  out.reserve(edits.size());
  for (std::int16_t chunk : chunk_order(*rt2, edits)) {
    const ChunkEdits ce = edits_of(edits, chunk);
    for (std::int16_t f : ce.flags) {
      for (const DoorEdit& e : edits) {
        if (e.chunk == chunk && e.flag == f) out.push_back(e);
      }
    }
    for (const DoorEdit* e : ce.unconditional) out.push_back(*e);
  }
  return out;
}

EditResult<Bytes> build_trigger_table2(ByteSpan retail, const CurrentBytes& current, const std::vector<DoorEdit>& edits) {
  auto rh = pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto rt2 = table2_of(*rh, retail, Which::Retail);
  if (!rt2) return std::unexpected(rt2.error());
  for (const DoorEdit& e : edits) {
    if (auto ok = check_added_trigger_record(e.record); !ok) return std::unexpected(ok.error());
  }

  // Gathered before any writing because the group count at the head of the table must include
  // them.
  std::vector<std::int16_t> new_chunks;
  for (const DoorEdit& e : edits) {
    const bool retail_chunk = std::ranges::any_of(*rt2, [&](const TriggerGroup& g) { return g.chunk == as_u16(e.chunk); });
    if (!retail_chunk && std::ranges::find(new_chunks, e.chunk) == new_chunks.end()) new_chunks.push_back(e.chunk);
  }

  Writer w;
  auto write_current = [&](const trigger::TriggerRecord& rec) -> EditResult<void> {
    auto it = current.find(rec.at);
    if (it == current.end()) return edit_error("TRIGGER_NOT_A_RECORD", "No position for D+0x{:04X}.", rec.at);
    w.raw(it->second);
    return {};
  };
  auto write_flagged = [&](std::int16_t chunk, std::int16_t f) {
    for (const DoorEdit& e : edits) {
      if (e.chunk == chunk && e.flag == f) w.record(e.record);
    }
  };
  auto write_unconditional = [&](const ChunkEdits& ce) {
    for (const DoorEdit* e : ce.unconditional) w.record(e->record);
  };

  w.word(static_cast<std::uint16_t>(rt2->size() + new_chunks.size()));
  // Two retail groups of one chunk: the edits go to the first, where the
  // order of expected_door_records finds them.
  std::set<std::uint16_t> served;
  for (const TriggerGroup& g : *rt2) {
    const bool first_of_chunk = served.insert(g.chunk).second;
    const ChunkEdits ce = first_of_chunk ? edits_of(edits, as_i16(g.chunk)) : ChunkEdits{};
    // Only a last list with flag 0 counts as the retail unconditional one; without it, added
    // unconditional records also need a list of their own at the group's end.
    const TriggerList* u = !g.lists.empty() && g.lists.back().flag == 0 ? &g.lists.back() : nullptr;
    const bool added_unconditional_list = !ce.unconditional.empty() && u == nullptr;
    w.word(g.chunk);
    w.word(static_cast<std::uint16_t>(g.lists.size() + ce.flags.size() + (added_unconditional_list ? 1 : 0)));
    // Added conditional lists go ahead of the retail ones, where locate_retail_branches expects
    // them, and repeat the retail and then the added unconditional records after their own.
    for (std::int16_t f : ce.flags) {
      w.word(as_u16(f));
      write_flagged(as_i16(g.chunk), f);
      if (u != nullptr) {
        for (const auto& rec : u->records) {
          if (auto ok = write_current(rec); !ok) return std::unexpected(ok.error());
        }
      }
      write_unconditional(ce);
      w.word(trigger::kListEnd);
    }
    for (const TriggerList& l : g.lists) {
      w.word(l.flag);
      for (const auto& rec : l.records) {
        if (auto ok = write_current(rec); !ok) return std::unexpected(ok.error());
      }
      write_unconditional(ce);
      w.word(trigger::kListEnd);
    }
    if (added_unconditional_list) {
      w.word(0);
      write_unconditional(ce);
      w.word(trigger::kListEnd);
    }
  }
  // New chunks follow the retail groups, which lets the readers match retail groups by index. They
  // have no retail records, so nothing is taken from current.
  for (std::int16_t c : new_chunks) {
    const ChunkEdits ce = edits_of(edits, c);
    w.word(as_u16(c));
    w.word(static_cast<std::uint16_t>(ce.flags.size() + (ce.unconditional.empty() ? 0 : 1)));
    for (std::int16_t f : ce.flags) {
      w.word(as_u16(f));
      write_flagged(c, f);
      write_unconditional(ce);
      w.word(trigger::kListEnd);
    }
    if (!ce.unconditional.empty()) {
      w.word(0);
      write_unconditional(ce);
      w.word(trigger::kListEnd);
    }
  }
  return w.take();
}

}  // namespace tw::core::edit::door
