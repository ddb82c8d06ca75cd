/*
 * Reads edited actor programs out of a project pack as statements free of moving offsets, and lays
 * such statements out again as bytes. Reading goes through diff_script_edits, which groups the
 * retail actors by program entry, asks for the one entry the project gives each group, and decodes
 * the program there if it differs. place_edited_programs is the way back: strings and walk paths
 * get their places first, because the assembled operands hold those places as u16 offsets.
 * Program, text and walk offsets count from the start of the D section.
 */
#include "tw-core/edit/text/program_layer.hpp"

#include <algorithm>

#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/script/assembler.hpp"
#include "tw-core/script/decode_error.hpp"
#include "tw-core/script/decoder.hpp"

namespace tw::core::edit::text {

namespace {

using script::IfStmt;
using script::InstrStmt;
using script::OperandValue;
using script::Statements;

// Hands operands to f by mutable reference, so f may replace a value in place. If blocks are
// walked recursively, the condition first and then both lanes; statements of other kinds are
// passed over.
template <class F>
void for_each_operand(Statements& program, const F& f) {
  for (auto& s : program) {
    if (auto* ins = std::get_if<InstrStmt>(&s.v)) {
      for (OperandValue& v : ins->operands) f(v);
    } else if (auto* blk = std::get_if<IfStmt>(&s.v)) {
      if (blk->cond) f(*blk->cond);
      for_each_operand(blk->then_lane, f);
      for_each_operand(blk->else_lane, f);
    }
  }
}


}  // namespace

ActorsByEntry actors_by_program_entry(const npc::NpcPackHeader& header, std::uint64_t file_length) {
  ActorsByEntry out;
  // A D start at or past the file's end gives a limit of 0, which rejects every entry, where a
  // plain subtraction could wrap to a huge unsigned value. With a file of 0x1000 bytes and d at
  // 0x400, entries 1 to 0xBFF pass.
  const std::uint64_t limit = file_length > header.d ? file_length - header.d : 0;
  for (const auto& a : header.actors) {
    if (a.script != 0 && a.script < limit) out[a.script].push_back(a.slot);
  }
  return out;
}

// Gathers the distinct entries in a set, so one element means that the slots still agree. Slots 3
// and 4 both at 0x80 give 0x80; at 0x80 and 0x90 they give SCRIPT_SPLIT. A list that is empty, or
// has no slot within the project's range, leaves the set empty and ends in the same error.
EditResult<std::uint32_t> shared_program_entry(const std::vector<std::uint32_t>& slots,
                                               const npc::NpcPackHeader& project) {
  std::set<std::uint32_t> entries;
  for (std::uint32_t s : slots) {
    if (s < project.actors.size()) entries.insert(project.actors[s].script);
  }
  if (entries.size() == 1) return *entries.begin();
  std::string list;
  for (std::uint32_t s : slots) list += (list.empty() ? "" : ", ") + std::to_string(s);
  return edit_error("SCRIPT_SPLIT",
                    "Actors [{}] share one retail program but point at different code in the project. Revert the pack.",
                    list);
}

// Compares the two packs itself. A caller that already holds the line changes can call
// moved_line_maps and spare the second comparison.
EditResult<MovedLineMaps> moved_line_offset_maps(ByteSpan retail, ByteSpan project, std::uint32_t threshold) {
  auto changes = pack_text_changes(retail, project, door::pack_as_is);
  if (!changes) return std::unexpected(changes.error());
  return moved_line_maps(*changes, threshold);
}

MovedLineMaps moved_line_maps(const std::vector<TextLineChange>& changes, std::uint32_t threshold) {
  MovedLineMaps maps;
  maps.threshold = threshold;
  for (const auto& c : changes) {
    // A line that wasn't relocated gets no entry, so a pool operand below the threshold that
    // quotes it keeps its offset.
    if (!c.relocated) continue;
    maps.to_retail[c.at] = c.off;
    maps.to_project[c.off] = c.at;
  }
  return maps;
}

Statements statements_from_instructions(const std::vector<script::Instruction>& instrs, ByteSpan dsec,
                                        const MovedLineMaps& maps) {
  Statements program = script::program_tree_from_instructions(instrs, dsec, maps.threshold);
  for_each_operand(program, [&](OperandValue& v) {
    const auto* pool = std::get_if<script::PoolText>(&v);
    if (!pool) return;
    if (auto it = maps.to_retail.find(pool->offset); it != maps.to_retail.end()) {
      v = script::PoolText{static_cast<std::uint16_t>(it->second)};
    } else if (pool->offset >= maps.threshold) {
      // Read before v is assigned, because the assignment destroys the PoolText that pool points
      // at. The bytes are copied, so the statement doesn't depend on the pack's buffer afterwards.
      const ByteSpan line = core::text::game_text_length(dsec, pool->offset);
      v = script::NewText{Bytes(line.begin(), line.end())};
    }
  });
  return program;
}

EditResult<std::map<std::uint32_t, Statements>> diff_script_edits(ByteSpan retail, ByteSpan project) {
  auto changes = pack_text_changes(retail, project, door::pack_as_is);
  if (!changes) return std::unexpected(changes.error());
  return diff_script_edits(retail, project, *changes);
}

EditResult<std::map<std::uint32_t, Statements>> diff_script_edits(ByteSpan retail, ByteSpan project,
                                                                  const std::vector<TextLineChange>& changes) {
  auto rh = door::pack_header(retail, door::Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(project, door::Which::Project);
  if (!ph) return std::unexpected(ph.error());
  // Retail slot numbers index the project's actor list further down, so a shorter list can't be
  // matched. A longer one is accepted.
  if (ph->actors.size() < rh->actors.size()) {
    return edit_error("TEXT_LAYOUT_CHANGED",
                      "This pack was replaced as a whole file; script edits need the retail layout. Revert it first.");
  }
  const MovedLineMaps maps = moved_line_maps(changes, rh->d_span);
  // Actors silenced by a removal record have no say in where the shared program now lies. Counted
  // in, one silenced actor beside an untouched one would look like a split.
  const auto removed = placement::removed_program_slots(retail, project);
  if (!removed) return std::unexpected(removed.error());
  const ByteSpan pdsec = npc::npc_pack_d_section(*ph, project);
  std::map<std::uint32_t, Statements> layer;
  for (const auto& [entry, all_slots] : actors_by_program_entry(*rh, retail.size())) {
    std::vector<std::uint32_t> slots;
    for (std::uint32_t s : all_slots) {
      if (!removed->contains(s)) slots.push_back(s);
    }
    // With each of its actors removed, a program has nothing left to compare and gets no item in
    // the layer.
    if (slots.empty()) continue;
    auto at = shared_program_entry(slots, *ph);
    if (!at) return std::unexpected(at.error());
    // An edit is recognised by a changed entry alone; the bytes at an unchanged entry aren't
    // compared.
    if (*at == entry) continue;
    auto decoded = script::decode_program(pdsec, *at);
    if (!decoded) return std::unexpected(project_program_decode_error(entry, *at, decoded.error()));
    layer.emplace(entry, statements_from_instructions(*decoded, pdsec, maps));
  }
  return layer;
}

Statements resolve_new_walk_paths(const Statements& program,
                                  const std::function<std::uint16_t(const script::NewPath&)>& resolve) {
  // The edit is done on a copy, so the caller's statements keep their NewPath values and can be
  // laid out again at another start.
  Statements out = program;
  for_each_operand(out, [&](OperandValue& v) {
    if (const auto* p = std::get_if<script::NewPath>(&v)) v = script::WalkOffset{resolve(*p)};
  });
  return out;
}

// Both data passes finish before the first program is assembled, so strings and walks are filled
// by the time operands are resolved. Equal strings share one copy across programs, and so do equal
// paths. A failure returns at once and drops the tail built so far.
EditResult<ProgramTail> place_edited_programs(const npc::NpcPackHeader& retail_header, std::uint64_t retail_length,
                                              const std::map<std::uint32_t, Statements>& scripts,
                                              const std::vector<npc::AddedActor>& added, std::uint32_t start,
                                              const TextOperandRemap& remap) {
  ProgramTail tail;
  std::vector<const Statements*> visit;  // edited retail programs, then added actors' own
  for (const auto& [entry, program] : scripts) visit.push_back(&program);
  for (const auto& a : added) {
    if (a.program) visit.push_back(&*a.program);
  }
  std::map<Bytes, std::uint16_t> strings;
  std::map<std::vector<std::uint16_t>, std::uint16_t> walks;
  // Makes paths comparable by value: a head of four numbers, then the words. The casts keep
  // negative coordinates distinct, -20 becoming 0xFFEC.
  auto path_key = [](const script::NewPath& p) {
    std::vector<std::uint16_t> k{static_cast<std::uint16_t>(p.x), static_cast<std::uint16_t>(p.h),
                                 static_cast<std::uint16_t>(p.z), p.dir};
    k.insert(k.end(), p.words.begin(), p.words.end());
    return k;
  };
  // The D offset of the next byte to be appended, worked out anew on each call. The 64-bit sum
  // can't wrap, so the checks against 0xFFFF see the true value.
  auto here = [&] { return std::uint64_t{start} + tail.bytes.size(); };
  for (const Statements* program : visit) {
    for (const auto& op : script::collect_script_ops(*program)) {
      for (const OperandValue& v : op.operands) {
        const auto* t = std::get_if<script::NewText>(&v);
        if (!t || strings.contains(t->bytes)) continue;
        // Just the start has to fit in a u16: a string may begin at 0xFFFF and run on past it.
        if (here() > 0xFFFF) {
          return edit_error("TEXT_REACH",
                            "A new string would start at D+0x{:X}, past the u16 operand reach (0xFFFF). Shorten the "
                            "new text.",
                            here());
        }
        strings.emplace(t->bytes, static_cast<std::uint16_t>(here()));
        tail.bytes.insert(tail.bytes.end(), t->bytes.begin(), t->bytes.end());
        // The zero byte ends the string, and the fill then evens out the tail: "Hello" takes 5 + 1
        // + 2 = 8 bytes. The fill is reckoned from the tail's first byte, so alignment within D
        // also depends on start.
        tail.bytes.push_back(0);
        pad4(tail.bytes);
      }
    }
  }
  for (const Statements* program : visit) {
    for (const auto& op : script::collect_script_ops(*program)) {
      for (const OperandValue& v : op.operands) {
        const auto* p = std::get_if<script::NewPath>(&v);
        if (!p || walks.contains(path_key(*p))) continue;
        if (here() > 0xFFFF) {
          return edit_error("WALK_REACH", "A new walk path would start at D+0x{:X}, past the u16 operand reach (0xFFFF).",
                            here());
        }
        walks.emplace(path_key(*p), static_cast<std::uint16_t>(here()));
        const Bytes record = script::encode_walk_path(*p);
        tail.bytes.insert(tail.bytes.end(), record.begin(), record.end());
        pad4(tail.bytes);
      }
    }
  }
  // Gives the assembler the u16 of a text operand. Retail lines go through remap because the
  // rebuild may have moved them, and new strings come from the map filled above. The error text
  // reaches the user through the assembler's diagnostics.
  const script::TextResolver resolve_text =
      [&](const OperandValue& v) -> std::expected<std::uint16_t, std::string> {
    if (const auto* p = std::get_if<script::PoolText>(&v)) {
      if (auto to = remap(p->offset)) return *to;
      return std::unexpected(fmt::format("No string of this pack starts at @0x{:04X}.", p->offset));
    }
    if (const auto* t = std::get_if<script::NewText>(&v)) {
      if (auto it = strings.find(t->bytes); it != strings.end()) return it->second;
    }
    return std::unexpected(std::string("A new string was not laid out."));
  };
  // Walk paths become offsets first, as resolve_text knows text operands alone. walks.at throws
  // for an unknown path, so a program given here must have been in visit.
  auto assemble_here = [&](const Statements& program, std::uint32_t at) {
    const Statements resolved =
        resolve_new_walk_paths(program, [&](const script::NewPath& p) { return walks.at(path_key(p)); });
    return script::assemble_program(resolved, at, resolve_text);
  };
  const ActorsByEntry actors = actors_by_program_entry(retail_header, retail_length);
  for (const auto& [entry, program] : scripts) {
    // The program is assembled for this address, so nothing may be appended to the tail between
    // this line and the insertion of its bytes.
    const auto at = static_cast<std::uint32_t>(here());
    auto bytes = assemble_here(program, at);
    if (!bytes) return std::unexpected(script_asm_error(entry, at, bytes.error()));
    // Looked up after assembly, so a program that neither assembles nor has an actor is reported
    // as SCRIPT_ASM.
    auto users = actors.find(entry);
    if (users == actors.end()) return edit_error("SCRIPT_UNKNOWN", "No actor's retail script starts at D+0x{:04X}.", entry);
    // The length is that of the assembled bytes, without the fill that follows.
    tail.placed.push_back({users->second, entry, at, static_cast<std::uint32_t>(bytes->size())});
    tail.bytes.insert(tail.bytes.end(), bytes->begin(), bytes->end());
    pad4(tail.bytes);
  }
  // The index counts added actors without a program too, since it is stored as the position and
  // gives the slot for errors: with 40 retail actors, position 2 is slot 42.
  for (std::size_t i = 0; i < added.size(); ++i) {
    if (!added[i].program) continue;
    const auto at = static_cast<std::uint32_t>(here());
    auto bytes = assemble_here(*added[i].program, at);
    if (!bytes) {
      const auto slot = static_cast<std::uint32_t>(retail_header.actors.size() + i);
      return std::unexpected(actor_asm_error(slot, at, bytes.error()));
    }
    tail.added.push_back({i, at, static_cast<std::uint32_t>(bytes->size())});
    tail.bytes.insert(tail.bytes.end(), bytes->begin(), bytes->end());
    pad4(tail.bytes);
  }
  return tail;
}

namespace {
// Calling front() on an empty list would be undefined, so no diagnostics give an empty text.
std::string first_message(const script::Diagnostics& diagnostics) {
  return diagnostics.empty() ? std::string() : diagnostics.front().message;
}
}  // namespace

EditError script_asm_error(std::uint32_t entry, std::uint32_t at, const script::Diagnostics& diagnostics) {
  return {"SCRIPT_ASM", fmt::format("The program for D+0x{:04X} doesn't assemble at D+0x{:X}: {}", entry, at,
                                    first_message(diagnostics))};
}
EditError actor_asm_error(std::uint32_t slot, std::uint32_t at, const script::Diagnostics& diagnostics) {
  return {"SCRIPT_ASM",
          fmt::format("Actor {}'s program doesn't assemble at D+0x{:X}: {}", slot, at, first_message(diagnostics))};
}
EditError decode_error_at(std::uint32_t offset, const script::DecodeError& error) {
  return {"SCRIPT_UNREADABLE", fmt::format("D+0x{:04X} doesn't decode: {}.", offset, script::decode_error_text(error))};
}
EditError project_program_decode_error(std::uint32_t entry, std::uint32_t at, const script::DecodeError& error) {
  return {"SCRIPT_UNREADABLE", fmt::format("The project's program for D+0x{:04X} (at D+0x{:04X}) doesn't decode: {}.",
                                           entry, at, script::decode_error_text(error))};
}

}  // namespace tw::core::edit::text
