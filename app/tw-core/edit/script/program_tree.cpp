/*
 * Stages an actor's program given as a script tree, and reads a project program back from its
 * bytes as statements. Writing turns the tree into statements and hands them to
 * stage_actor_program. Reading parses both pack headers, builds the moved-line maps, decodes the
 * program from the D section and resolves its text through the maps, so a header or map error is
 * reported before a decode error.
 */
#include "tw-core/edit/script/program_tree.hpp"

#include <fmt/format.h>

#include "tw-core/edit/door/packs.hpp"
#include "tw-core/edit/text/program_layer.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/decode_error.hpp"
#include "tw-core/script/decoder.hpp"

namespace tw::core::edit::script_edit {

EditResult<StagedProgram> write_actor_program(ByteSpan retail, ByteSpan project, std::uint32_t slot,
                                              const std::optional<std::vector<script::Node>>& tree,
                                              const std::vector<std::uint32_t>& new_areas,
                                              const engine::EngineProfile& profile) {
  std::optional<ParsedProgram> program;
  if (tree) {
    auto statements = script::program_from_json_tree(*tree);
    if (statements) {
      program = ParsedProgram{std::move(*statements), {}};
    } else {
      // A tree that fails to convert still goes on to staging, as an empty program carrying this
      // finding. Leaving program unset would ask for the retail program back instead.
      script::ScriptDiagnostic finding;
      finding.code = std::move(statements.error().code);
      finding.message = std::move(statements.error().message);
      program = ParsedProgram{{}, {std::move(finding)}};
    }
  }
  return stage_actor_program(retail, project, slot, program, new_areas, profile);
}

EditResult<script::Statements> project_program_statements(ByteSpan retail, ByteSpan project, std::uint32_t entry) {
  auto rh = door::pack_header(retail, door::Which::Retail);
  if (!rh) return std::unexpected(rh.error());
  auto ph = door::pack_header(project, door::Which::Project);
  if (!ph) return std::unexpected(ph.error());
  auto maps = text::moved_line_offset_maps(retail, project, rh->d_span);
  if (!maps) return std::unexpected(maps.error());
  const ByteSpan dsec = npc::npc_pack_d_section(*ph, project);
  // entry counts from the start of the D section, not of the pack.
  auto decoded = script::decode_program(dsec, entry);
  if (!decoded) {
    return edit_error("SCRIPT_UNREADABLE", "The program at D+0x{:04X} doesn't decode: {}.", entry,
                      script::decode_error_text(decoded.error()));
  }
  return text::statements_from_instructions(*decoded, dsec, *maps);
}

}  // namespace tw::core::edit::script_edit
