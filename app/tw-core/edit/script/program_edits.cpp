/*
 * Checks and stages new programs for a pack's actors, and turns the programs a pack holds back
 * into source text. Script text is parsed, checked against the retail pack, put into the edit
 * layers derived from the retail and project packs, and written by rebuilding the pack. Slots past
 * the retail actors branch off to the added actors' layer. Retail programs are keyed by their
 * retail entry offset, even where the project has moved them. Faults in a program come back as
 * diagnostics in a result without a pack; unusable packs and unknown slots come back as an
 * EditError.
 */
#include "tw-core/edit/script/program_edits.hpp"

#include <algorithm>
#include <set>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/door/record_map.hpp"
#include "tw-core/edit/placement/added_actors.hpp"
#include "tw-core/edit/text/pack_text.hpp"
#include "tw-core/edit/text/program_layer.hpp"
#include "tw-core/engine/engine_checks.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/script/assembler.hpp"
#include "tw-core/script/checker.hpp"
#include "tw-core/script/instruction_set.hpp"
#include "tw-core/script/parser.hpp"
#include "tw-core/script/printer.hpp"

namespace tw::core::edit::script_edit {

namespace {

using door::Which;
using script::Statements;

// Diagnostics of a lower level don't count here, so they are passed on to the caller without
// stopping the staging.
bool has_error(const script::Diagnostics& d) {
  return std::ranges::any_of(d, [](const auto& x) { return x.level == script::Severity::Error; });
}

std::unexpected<EditError> no_actor(std::uint32_t slot) {
  return edit_error("SCRIPT_NO_ACTOR", "The pack has no actor {}.", slot);
}

// A program of the retail pack: its entry offset and the slots that start there. Actors can share
// one program, so an edit made through one slot reaches the others too.
struct RetailProgram {
  std::uint32_t entry = 0;
  std::vector<std::uint32_t> slots;
};

// Looks the program up by the slot's entry offset. The slot must be a retail one, as at() throws
// beyond the list; both callers make sure of that first.
EditResult<RetailProgram> retail_program_of_slot(const npc::NpcPackHeader& rh, ByteSpan retail, std::uint32_t slot) {
  const std::uint32_t entry = rh.actors.at(slot).script;
  const auto table = text::actors_by_program_entry(rh, retail.size());
  auto it = table.find(entry);
  if (it == table.end()) return edit_error("SCRIPT_NO_PROGRAM", "Actor {} has no program.", slot);
  return RetailProgram{entry, it->second};
}

// Gathers what the checker needs from the retail pack: where texts and instructions start, which
// fixes the offsets an operand may be compared with. The engine's own checks run on the flattened
// ops afterwards, and their findings are appended.
script::Diagnostics check_statements(const Statements& program, const npc::NpcPackHeader& rh, ByteSpan retail,
                                     const std::vector<std::uint32_t>& new_areas,
                                     const engine::EngineProfile& profile) {
  script::CheckContext context;
  for (const auto& t : npc::list_pack_texts(rh, retail, npc::kNoProgramLimit)) {
    // The set holds 16-bit offsets. Without this bound a start at 0x10010 would be cut to 0x0010
    // and pass for a text there.
    if (t.offset < 0x10000) context.text_starts.insert(static_cast<std::uint16_t>(t.offset));
  }
  for (const auto& p : npc::decode_reachable_programs(rh, retail)) {
    for (const auto& i : p.instrs) {
      if (i.at <= 0xFFFF) context.code_starts.insert(static_cast<std::uint16_t>(i.at));
    }
  }
  context.new_areas = new_areas;
  context.actor_count = static_cast<std::uint32_t>(rh.actors.size());
  context.d_span = rh.d_span;
  context.flag_count = profile.flag_count;
  script::Diagnostics out = script::check_program(program, context);
  const auto ops = script::script_ops(program);
  for (auto& d : engine::check_ext_ops(profile, ops)) out.push_back(std::move(d));
  for (auto& d : engine::check_reserved_ids(profile, ops)) out.push_back(std::move(d));
  return out;
}

// Finds the instructions of other programs whose code operand lands inside this one, in ascending
// order. With entry 0x100 and length 0x20, a target of 0x11F counts and 0x120 doesn't. The set
// drops repeats when several programs reach the same instruction.
std::vector<std::uint32_t> inbound_gotos(const npc::NpcPackHeader& rh, ByteSpan retail, std::uint32_t entry,
                                         std::uint32_t len) {
  std::set<std::uint32_t> out;
  for (const auto& p : npc::decode_actor_programs(rh, retail)) {
    if (p.entry == entry || p.error) continue;
    for (const auto& i : p.instrs) {
      for (const auto& o : i.operands) {
        // The sum is done in 64 bits so that an entry near the top of the 32-bit range can't wrap
        // round.
        if (o.kind == script::DecodedKind::Code && o.value >= entry && o.value < std::int64_t{entry} + len) {
          out.insert(i.at);
        }
      }
    }
  }
  return {out.begin(), out.end()};
}

// Carries a refusal by the rebuild over into the list that also holds the program's own errors.
// Level and line keep their defaults, as the error belongs to no source line.
script::ScriptDiagnostic rebuild_diagnostic(const EditError& e) {
  script::ScriptDiagnostic d;
  d.code = e.code;
  d.message = e.message;
  return d;
}

// The program of an added actor: its own (placed after the rest of the
// pack) or, with none given, its source's again.
EditResult<StagedProgram> stage_added_program(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                              const npc::NpcPackHeader& rh, text::PackEdits layers,
                                              const std::optional<ParsedProgram>& program, StagedProgram out) {
  auto ph = door::pack_header(project, Which::Project);
  if (!ph) return std::unexpected(ph.error());
  // The caller has checked that this index is inside the layer. The layers were taken by value, so
  // the change stays in this call.
  npc::AddedActor& actor = layers.added_actors.at(slot - rh.actors.size());
  ScriptPlan plan;
  // The source's entry is read from the project's header, not the retail one, so an edited source
  // program is found where it stands now.
  plan.entry = actor.source < ph->actors.size() ? ph->actors[actor.source].script : 0;
  if (program) {
    const PlanCounts counts = program_plan_counts(program->statements);
    plan.ops = counts.ops;
    plan.bytes = counts.bytes;
    plan.new_strings = counts.new_strings;
    plan.new_string_bytes = counts.new_string_bytes;
    actor.program = program->statements;
  } else {
    // Counts what the source's program takes in the project. If it doesn't decode, the counts keep
    // their defaults and the staging goes on.
    if (auto decoded = script::decode_program(npc::npc_pack_d_section(*ph, project), plan.entry)) {
      plan.ops = static_cast<std::uint32_t>(decoded->size());
      plan.bytes = script::instructions_bytes(*decoded);
    }
    plan.identical = true;
    // Without a program of its own the actor runs its source's code again.
    actor.program.reset();
  }
  auto rebuilt = text::rebuild_pack_text_section(retail, project, layers);
  if (!rebuilt) {
    out.check.diagnostics.push_back(rebuild_diagnostic(rebuilt.error()));
    return out;
  }
  auto nh = npc::parse_npc_pack_header(rebuilt->bytes);
  if (!nh) return edit_error("NPC_BAD_HEADER", "The new pack has no header.");
  plan.slots = {slot};
  // The address is known only once the pack is rebuilt, hence the second header parse. It is set
  // only for a program of the actor's own.
  if (program && slot < nh->actors.size()) plan.at = nh->actors[slot].script;
  plan.report = std::move(rebuilt->budget);
  out.check.plan = std::move(plan);
  out.pack = std::move(rebuilt->bytes);
  return out;
}

// The header of an added actor's source: what kind it is, what it copies and
// whose code it runs.
std::string added_actor_header(std::string_view pack_name, std::uint32_t slot, const npc::AddedActor& actor,
                               std::uint32_t at) {
  std::string out = fmt::format("{} · actor {} · ", pack_name, slot);
  // A spot with source 0 gets its own wording, since it is described by whose code it runs as and
  // not as a copy of an actor.
  if (actor.spot && actor.source == 0) {
    return out + fmt::format("added examine spot · runs as the Knight's · its own program at D+0x{:04X}", at);
  }
  out += fmt::format("{}, a copy of actor {} · ", actor.spot ? "added examine spot" : "added", actor.source);
  if (actor.program) return out + fmt::format("its own program at D+0x{:04X}", at);
  return out + fmt::format("runs actor {}'s program; saving gives it its own", actor.source);
}

}  // namespace

EditError script_invalid_error(const ScriptCheck& check) {
  for (const auto& d : check.diagnostics) {
    if (d.level != script::Severity::Error) continue;
    return {"SCRIPT_INVALID", d.line == 0 ? d.message : fmt::format("Line {}: {}", d.line, d.message)};
  }
  return {"SCRIPT_INVALID", "The program has errors."};
}

// Works out the size of a program before it is placed. Labels take no room, and an opcode without
// a row in the table counts as an op but adds no bytes.
PlanCounts program_plan_counts(const Statements& program) {
  PlanCounts c;
  std::set<Bytes> strings;
  for (const auto& op : script::collect_script_ops(program)) {
    if (op.is_label) continue;
    ++c.ops;
    if (const auto* row = script::byte_row(op.opcode)) c.bytes += row->length;
    for (const auto& v : op.operands) {
      // Equal strings are counted once: a new text of 5 bytes used by two ops gives one string and
      // 6 bytes, the extra one being added per string below.
      if (const auto* t = std::get_if<script::NewText>(&v)) strings.insert(t->bytes);
    }
  }
  // A program that doesn't end in 0x00 is counted with one more op of one byte. That covers an
  // empty program, which comes to 1 op and 1 byte, and one whose last statement is a label.
  const auto* last = program.empty() ? nullptr : std::get_if<script::InstrStmt>(&program.back().v);
  if (!last || last->opcode != 0x00) {
    ++c.ops;
    ++c.bytes;
  }
  c.new_strings = static_cast<std::uint32_t>(strings.size());
  for (const Bytes& s : strings) c.new_string_bytes += static_cast<std::uint32_t>(s.size() + 1);
  return c;
}

// Stages a program for one actor; nullopt puts back the retail program, or an added actor's source
// program. The program is checked before the branch for added actors, so both kinds meet the same
// rules. A result without a pack means that the diagnostics say why.
EditResult<StagedProgram> stage_actor_program(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                              const std::optional<ParsedProgram>& program,
                                              const std::vector<std::uint32_t>& new_areas,
                                              const engine::EngineProfile& profile) {
  auto rh = door::pack_header(retail, Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  // An added actor (its slot after the retail ones): its layers first, to know it is there.
  std::optional<text::PackEdits> added_layers;
  if (slot >= rh->actors.size()) {
    auto layers = text::diff_pack_edits(retail, project);
    if (!layers) return std::unexpected(layers.error());
    if (slot - rh->actors.size() >= layers->added_actors.size()) return no_actor(slot);
    added_layers = std::move(*layers);
  }

  StagedProgram out;
  script::Diagnostics& diags = out.check.diagnostics;
  if (program) {
    diags = program->diagnostics;
    // The later checks run only on a program that has no errors so far, so one fault isn't
    // reported again as others that follow from it.
    if (!has_error(diags)) {
      for (auto& d : check_statements(program->statements, *rh, retail, new_areas, profile)) diags.push_back(std::move(d));
    }
    if (!has_error(diags)) {
      // A trial assembly at offset 0, with walk paths and unresolved operands set to 0. Its bytes
      // are thrown away; it brings out the assembler's own errors before any layer is changed.
      const Statements trial =
          text::resolve_new_walk_paths(program->statements, [](const script::NewPath&) { return std::uint16_t{0}; });
      auto assembled = script::assemble_program(
          trial, 0, [](const script::OperandValue&) -> std::expected<std::uint16_t, std::string> { return 0; });
      if (!assembled) diags.insert(diags.end(), assembled.error().begin(), assembled.error().end());
    }
    if (has_error(diags)) return out;
  }
  if (added_layers) return stage_added_program(retail, project, slot, *rh, std::move(*added_layers), program, out);

  auto retail_program = retail_program_of_slot(*rh, retail, slot);
  if (!retail_program) return std::unexpected(retail_program.error());
  const std::uint32_t entry = retail_program->entry;
  auto layers = text::diff_pack_edits(retail, project);
  if (!layers) return std::unexpected(layers.error());
  // Decodes the retail program, not the project's: its bytes are the yardstick for an unchanged
  // program, and its length bounds the search for gotos into it.
  auto decoded = script::decode_program(npc::npc_pack_d_section(*rh, retail), entry);
  if (!decoded) {
    return edit_error("SCRIPT_UNREADABLE", "The retail program at D+0x{:04X} doesn't decode: {}.", entry,
                      script::decode_error_text(decoded.error()));
  }
  Bytes retail_bytes;
  for (const auto& i : *decoded) retail_bytes.insert(retail_bytes.end(), i.bytes.begin(), i.bytes.end());
  const auto length = static_cast<std::uint32_t>(retail_bytes.size());

  ScriptPlan plan;
  plan.entry = entry;
  plan.slots = retail_program->slots;
  bool identical = !program;
  if (program) {
    // Assembled at its retail entry, so that offsets inside the code come out as they are in the
    // retail bytes. A program that can't be assembled this way counts as changed.
    auto at_retail = script::assemble_program(program->statements, entry, script::pool_offsets_as_is());
    identical = at_retail && *at_retail == retail_bytes;
  }
  if (identical) {
    // Dropping the entry from the layer, instead of storing an equal program, leaves the actor
    // with no script edit at all.
    layers->scripts.erase(entry);
    plan.identical = true;
    plan.ops = static_cast<std::uint32_t>(decoded->size());
    plan.bytes = length;
  } else {
    const PlanCounts counts = program_plan_counts(program->statements);
    plan.ops = counts.ops;
    plan.bytes = counts.bytes;
    plan.new_strings = counts.new_strings;
    plan.new_string_bytes = counts.new_string_bytes;
    // Replaces an earlier edit of the same program. The key is the retail entry, so the edit holds
    // for each slot listed in the plan.
    layers->scripts[entry] = program->statements;
  }
  auto rebuilt = text::rebuild_pack_text_section(retail, project, *layers);
  if (!rebuilt) {
    diags.push_back(rebuild_diagnostic(rebuilt.error()));
    return out;
  }
  // Matches the new position by the retail entry; with no match, plan.at keeps its default.
  for (const auto& placed : rebuilt->placed) {
    if (placed.retail == entry) plan.at = placed.at;
  }
  plan.inbound = inbound_gotos(*rh, retail, entry, length);
  plan.report = std::move(rebuilt->budget);
  out.check.plan = std::move(plan);
  out.pack = std::move(rebuilt->bytes);
  return out;
}

// Parses the text when there is one and stages the outcome. Parse errors aren't returned here but
// travel with the program, so they reach the caller in the same list as the later ones.
EditResult<StagedProgram> stage_script_text(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                            std::optional<std::string_view> source,
                                            const std::vector<std::uint32_t>& new_areas,
                                            const engine::EngineProfile& profile) {
  std::optional<ParsedProgram> program;
  if (source) {
    script::ParseResult parsed = script::parse_script_text(*source);
    program = ParsedProgram{std::move(parsed.program), std::move(parsed.diagnostics)};
  }
  return stage_actor_program(retail, project, slot, program, new_areas, profile);
}

// Gives an actor's present program as text and as a tree, decoded from the project's bytes. A
// retail slot is found through its shared retail entry, an added one through its own record; from
// there both take the same path.
EditResult<ScriptSource> script_source_for_actor(ByteSpan retail, ByteSpan project_in, std::uint32_t slot,
                                                 std::string_view pack_name) {
  auto chars = character::diff_pack_characters(retail, project_in);
  if (!chars) return std::unexpected(chars.error());
  auto pair = text::read_pack_pair(retail, chars->base, door::pack_as_is);
  if (!pair) return std::unexpected(pair.error());
  // This view and the two header pointers refer into pair, which has to outlive them.
  const ByteSpan project(pair->project);
  const npc::NpcPackHeader* rh = &pair->retail_header;
  const npc::NpcPackHeader* ph = &pair->project_header;

  ScriptSource src;
  src.slot = slot;
  std::string header;
  if (slot < rh->actors.size()) {
    auto retail_program = retail_program_of_slot(*rh, retail, slot);
    if (!retail_program) return std::unexpected(retail_program.error());
    const std::uint32_t entry = retail_program->entry;
    auto at = text::shared_program_entry(retail_program->slots, *ph);
    if (!at) return std::unexpected(at.error());
    header = fmt::format("{} · actor {} · D+0x{:04X}", pack_name, slot, entry);
    // A program counts as edited when its entry has moved: retail entry 0x0120 now found at 0x0900
    // is an edit, while the same offset means none.
    if (*at != entry) header += fmt::format(" · edited, now at D+0x{:04X}", *at);
    std::vector<std::uint32_t> others;
    for (std::uint32_t s : retail_program->slots) {
      if (s != slot) others.push_back(s);
    }
    if (!others.empty()) {
      header += fmt::format(" · also runs for actor{} {}", others.size() == 1 ? "" : "s", fmt::join(others, ", "));
    }
    src.entry = entry;
    src.at = *at;
    src.edited = *at != entry;
    src.slots = retail_program->slots;
  } else {
    // An added actor: its record in the project pack says where its code is;
    // its placement blob says what it copies and whether that code is its own.
    auto looks = character::added_character_looks(retail, chars->characters);
    if (!looks) return std::unexpected(looks.error());
    auto added = placement::list_added_actors(retail, project, *looks);
    if (!added) return std::unexpected(added.error());
    if (slot - rh->actors.size() >= added->size()) return no_actor(slot);
    const npc::AddedActor& actor = (*added)[slot - rh->actors.size()];
    // An added actor has no retail entry, so both fields take the project's offset. Whether it is
    // edited can't be told from a move here and depends on whether it has its own program.
    src.entry = src.at = ph->actors[slot].script;
    src.edited = actor.program.has_value();
    src.slots = {slot};
    src.added = AddedActorCopy{actor.source, actor.spot};
    header = added_actor_header(pack_name, slot, actor, src.at);
  }

  // Offsets of lines can differ between the two packs. The maps lead from one to the other, both
  // for the statements and for the line previews in the printed source.
  auto maps = text::moved_line_offset_maps(retail, project, rh->d_span);
  if (!maps) return std::unexpected(maps.error());
  const ByteSpan pdsec = npc::npc_pack_d_section(*ph, project);
  auto decoded = script::decode_program(pdsec, src.at);
  if (!decoded) return std::unexpected(text::decode_error_at(src.at, decoded.error()));
  const Statements statements = text::statements_from_instructions(*decoded, pdsec, *maps);
  src.ops = static_cast<std::uint32_t>(decoded->size());
  src.bytes = script::instructions_bytes(*decoded);
  src.dsl = script::print_program_source(statements, header, [&](std::uint16_t offset) {
    return script::pool_line_preview(maps->to_project, pdsec, offset);
  });
  src.tree = script::json_tree_from_program(statements, *decoded);
  script::fill_walk_previews(src.tree, pdsec);
  return src;
}

// Lists the retail programs that stand somewhere else in the project, each with its slots. Added
// characters are taken out of the project first.
EditResult<std::vector<ChangedProgram>> actor_program_diffs(ByteSpan retail, ByteSpan project_in) {
  auto pair = text::read_pack_pair(retail, project_in, character::pack_without_added_characters);
  if (!pair) return std::unexpected(pair.error());
  const npc::NpcPackHeader* rh = &pair->retail_header;
  const npc::NpcPackHeader* ph = &pair->project_header;
  // Each retail slot is looked up in the project's header below, so a pack with fewer actors than
  // the retail one is refused before the loop.
  if (ph->actors.size() < rh->actors.size()) {
    return edit_error("TEXT_LAYOUT_CHANGED",
                      "This pack was replaced as a whole file; script edits need the retail layout. Revert it first.");
  }
  std::vector<ChangedProgram> out;
  for (const auto& [entry, slots] : text::actors_by_program_entry(*rh, retail.size())) {
    auto at = text::shared_program_entry(slots, *ph);
    // A program without one shared entry in the project is passed over here and gives no error.
    if (at && *at != entry) out.push_back({entry, slots});
  }
  return out;
}

}  // namespace tw::core::edit::script_edit
