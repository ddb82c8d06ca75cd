/*
 * Finds which text lines a project pack changed against its retail pack, and resizes packs while
 * keeping their offset table in step. The diff strips the project, parses both headers, then
 * follows each quoted retail line through an instruction to where the project reads it now. That
 * lookup uses retail instruction offsets, so it relies on scripts sitting where retail has them,
 * which check_text_edit_base tests separately. The resizing functions update the bytes and the
 * table but no parsed header, so a header has to be parsed again afterwards.
 */
#include "tw-core/edit/text/pack_text.hpp"

#include <algorithm>
#include <set>

#include "tw-core/edit/door/packs.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::core::edit::text {

namespace {

using door::Which;

std::unexpected<EditError> layout_changed() {
  return edit_error("TEXT_LAYOUT_CHANGED",
                    "This pack was replaced as a whole file; text edits need the retail layout. Revert it first.");
}

bool first_operand_is_text(const script::Instruction& i) {
  return !i.operands.empty() && script::is_text_kind(i.operands.front().kind);
}

}  // namespace

// Sets merge an instruction that several programs reach and keep the offsets ascending, so front()
// of a list is the lowest quoting instruction. pack_text_changes depends on that.
TextRefs text_refs_by_program(const npc::NpcPackHeader& header, ByteSpan pack) {
  std::map<std::uint32_t, std::set<std::uint32_t>> sets;
  for (const auto& p : npc::decode_reachable_programs(header, pack)) {
    for (const auto& i : p.instrs) {
      for (const auto& o : i.operands) {
        if (script::is_text_kind(o.kind)) sets[static_cast<std::uint32_t>(o.value)].insert(i.at);
      }
    }
  }
  TextRefs out;
  for (auto& [line, at] : sets) out.emplace(line, std::vector<std::uint32_t>(at.begin(), at.end()));
  return out;
}

EditResult<PackPair> read_pack_pair(ByteSpan retail, ByteSpan project, const door::CharacterStripper& strip) {
  auto stripped = strip(retail, project);
  if (!stripped) return std::unexpected(stripped.error());
  // The project header below is parsed from the stripped bytes, because its offsets must match the
  // bytes that PackPair then owns.
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(*stripped, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  return PackPair{std::move(*stripped), std::move(*rh), std::move(*ph)};
}

EditResult<std::vector<TextLineChange>> pack_text_changes(ByteSpan retail, ByteSpan project_in,
                                                          const door::CharacterStripper& strip) {
  auto pair = read_pack_pair(retail, project_in, strip);
  if (!pair) return std::unexpected(pair.error());
  // This views bytes owned by pair, so pair has to stay alive while project and pd are in use.
  const ByteSpan project(pair->project);
  const npc::NpcPackHeader* rh = &pair->retail_header;
  const npc::NpcPackHeader* ph = &pair->project_header;
  const ByteSpan rd = npc::npc_pack_d_section(*rh, retail);
  const ByteSpan pd = npc::npc_pack_d_section(*ph, project);
  const TextRefs refs = text_refs_by_program(*rh, retail);
  std::vector<TextLineChange> out;
  for (const npc::PackText& t : npc::list_pack_texts(*rh, retail, npc::kNoProgramLimit)) {
    // A line that nothing quotes, or whose operand falls outside the D section, is taken to stay
    // at its retail offset. Otherwise the operand one byte into the lowest quoting instruction
    // decides: a line at 0x20 whose operand now reads 0x40 gives f = 0x40.
    const std::uint32_t e = t.offset;
    std::uint32_t f = e;
    if (auto it = refs.find(e); it != refs.end() && !it->second.empty()) {
      f = read_u16_operand(pd, std::uint64_t{it->second.front()} + 1).value_or(e);
    }
    const ByteSpan old_line = core::text::game_text_length(rd, e);
    const ByteSpan new_line = core::text::game_text_length(pd, f);
    // A moved line counts as changed even when its text is the same.
    if (e == f && std::ranges::equal(old_line, new_line)) continue;
    TextLineChange c;
    c.off = e;
    c.at = f;
    c.markup = core::text::decode_game_text_at(pd, f);
    c.len = static_cast<std::uint32_t>(new_line.size()) + 1;
    c.relocated = e != f;
    out.push_back(std::move(c));
  }
  return out;
}

EditResult<std::map<std::uint32_t, std::string>> diff_text_edits(ByteSpan retail, ByteSpan project,
                                                                 const door::CharacterStripper& strip) {
  auto changes = pack_text_changes(retail, project, strip);
  if (!changes) return std::unexpected(changes.error());
  return text_layer(*changes);
}

std::map<std::uint32_t, std::string> text_layer(const std::vector<TextLineChange>& changes) {
  std::map<std::uint32_t, std::string> out;
  for (const auto& c : changes) out[c.off] = c.markup;
  return out;
}

std::optional<std::uint16_t> read_u16_operand(ByteSpan bytes, std::uint64_t at) {
  // Comparing before subtracting avoids the wrap that at + 2 could have. With 10 bytes, at 8
  // reads, at 9 gives none, and at 11 stops before 10 - 11 is computed.
  if (at > bytes.size() || bytes.size() - at < 2) return std::nullopt;
  return load_u16le(bytes.data() + at);
}

std::uint32_t d_span_end(const npc::NpcPackHeader& header) {
  return static_cast<std::uint32_t>(header.d + static_cast<std::uint64_t>(header.d_span));
}

EditResult<std::uint32_t> check_text_edit_base(const npc::NpcPackHeader& rh, ByteSpan retail,
                                               const npc::NpcPackHeader& ph, ByteSpan project) {
  if (rh.p != ph.p || rh.d != ph.d || rh.offsets.size() != ph.offsets.size() || ph.actors.size() < rh.actors.size()) {
    return layout_changed();
  }
  const std::uint64_t e = d_span_end(rh);
  const std::uint64_t f = d_span_end(ph);
  // f < e is tested first because the unsigned difference would wrap.
  if (f < e || (f - e) % 4 != 0) return layout_changed();
  for (std::size_t i = 0; i < rh.offsets.size(); ++i) {
    const std::uint64_t g = rh.offsets[i];
    // Entries before the retail end must be untouched and the rest shifted by exactly the growth.
    // With e = 0x400 and f = 0x408, 0x300 stays and 0x500 must read 0x508.
    if (ph.offsets[i] != (g < e ? g : g + (f - e))) return layout_changed();
  }
  for (const auto& p : npc::decode_reachable_programs(rh, retail)) {
    for (const auto& i : p.instrs) {
      const bool text = first_operand_is_text(i);
      for (std::uint64_t k = 0; k < i.bytes.size(); ++k) {
        // Bytes 1 and 2 hold the u16 text operand, which may differ because a moved line is
        // re-pointed there.
        if (text && (k == 1 || k == 2)) continue;
        const std::uint64_t at = std::uint64_t{rh.d} + i.at + k;
        const bool in_r = at < retail.size();
        const bool in_p = at < project.size();
        if (in_r != in_p || (in_r && retail[at] != project[at])) {
          return edit_error("TEXT_SCRIPTS_CHANGED",
                            "This pack's scripts differ from retail; text edits need the retail scripts. Revert it "
                            "first.");
        }
      }
    }
  }
  return static_cast<std::uint32_t>(f - e);
}

EditResult<void> grow_d_span(Bytes& pack, const npc::NpcPackHeader& header, std::uint32_t at, ByteSpan bytes) {
  if (bytes.empty()) return {};
  // This check runs before any write, so a refusal leaves the pack intact. Words are relative to P
  // and a zero ends the list: P 0x100 with word 0x300 reaches 0x400, which refuses growth at
  // 0x400.
  for (std::uint64_t w_at = std::uint64_t{header.p} + 4; w_at + 4 <= pack.size() && w_at <= header.d; w_at += 4) {
    const std::uint32_t w = load_u32le(pack.data() + w_at);
    if (w == 0) break;
    if (static_cast<std::uint32_t>(header.p + w) >= at) {
      return edit_error("TEXT_P_CHAIN", "A P-chain entry points past the end of the D-span, so the models can't move.");
    }
  }
  const auto n = static_cast<std::uint32_t>(bytes.size());
  for (std::size_t i = 0; i < header.offsets.size() && 8 + 4 * i + 4 <= pack.size(); ++i) {
    std::uint8_t* p = pack.data() + 8 + 4 * i;
    const std::uint32_t v = load_u32le(p);
    // An entry equal to at moves too, as the new bytes land in front of its block.
    if (v >= at) store_u32le(p, v + n);
  }
  pack.insert(pack.begin() + std::min<std::size_t>(at, pack.size()), bytes.begin(), bytes.end());
  return {};
}

void cut_pack_bytes(Bytes& pack, std::size_t entries, std::uint32_t start, std::uint32_t count) {
  if (count == 0) return;
  const std::uint64_t end = std::uint64_t{start} + count;
  for (std::size_t i = 0; i < entries && 8 + 4 * i + 4 <= pack.size(); ++i) {
    std::uint8_t* p = pack.data() + 8 + 4 * i;
    const std::uint32_t v = load_u32le(p);
    // An entry inside the removed range keeps its value. Cutting 4 bytes at 100 turns 104 into 100
    // and leaves 102 alone.
    if (v >= end) store_u32le(p, v - count);
  }
  const std::size_t a = std::min<std::size_t>(start, pack.size());
  const std::size_t b = std::min<std::size_t>(end, pack.size());
  pack.erase(pack.begin() + a, pack.begin() + b);
}

std::map<std::uint32_t, LineRoom> pool_string_room(const npc::NpcPackHeader& header, ByteSpan pack) {
  const auto texts = npc::list_pack_texts(header, pack, npc::kNoProgramLimit);
  const std::uint64_t code_start = npc::program_area_extent(header, pack, npc::kNoProgramLimit).start;
  std::map<std::uint32_t, LineRoom> out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::uint64_t d = texts[i].offset;
    const std::uint64_t e = texts[i].len;
    const std::uint64_t g = (e + 3) & ~std::uint64_t{3};
    const std::uint64_t limit = i + 1 < texts.size() ? texts[i + 1].offset : std::max(code_start, d + e);
    // Room is the length rounded up to 4, capped by the gap to the next line but never below the
    // length itself. A 5-byte line at 100 with the next at 106 gets min(8, 6) = 6; with the next
    // at 103 it keeps 5.
    const std::uint64_t room = std::max(e, std::min(g, limit > d ? limit - d : 0));
    out[texts[i].offset] = {texts[i].len, static_cast<std::uint32_t>(room)};
  }
  return out;
}

}  // namespace tw::core::edit::text
