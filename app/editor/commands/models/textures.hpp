#pragma once
// The texture commands: tim_info (a TIM's rectangles and palettes), tim_rgba
// (a TIM decoded through one palette) and asset_toy (the parts of a toy
// file), each reading the project's copy of the file.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/dispatch/call_context.hpp"
#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/glue.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/gamedata/toy_asset.hpp"
#include "tw-core/project/documents.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::editor::commands {

struct TimInfoReply {
  core::gamedata::TextureSummary info;
  std::uint32_t palettes_per_row = 0;
  // Rows of palettes of "#rrggbb" colours, null for the word 0.
  std::vector<std::vector<std::vector<std::optional<std::string>>>> palettes;
  // Palette 0 of each row as raw words; empty rows without palettes.
  std::vector<std::vector<std::uint16_t>> words;
  friend bool operator==(const TimInfoReply&, const TimInfoReply&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TimInfoReply;
    return record<R>("TimInfoReply", field("info", &R::info), field("palettesPerRow", &R::palettes_per_row),
                     field("palettes", &R::palettes), field("words", &R::words));
  }
};

struct TexImportReply {
  std::optional<core::project::ProjectSummary> project;  // null: staged into a sandbox view only
  core::edit::teximport::TexImportReport report;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TexImportReply>("TexImportReply", field("project", &TexImportReply::project),
                                  field("report", &TexImportReply::report));
  }
};

struct TimColorReply {
  std::optional<core::project::ProjectSummary> project;  // null: staged into a sandbox view only
  std::uint16_t word = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<TimColorReply>("TimColorReply", field("project", &TimColorReply::project),
                                 field("word", &TimColorReply::word));
  }
};

// The file of table row `global` as the project has it: the table's error,
// FILE_TOO_LARGE "{name} is too large to read whole" past 2048 sectors, the
// read's error.
core::CommandResult<core::Bytes> read_game_file_by_index(state::AppState& app, const core::fs::OpenDisc& disc,
                                                         std::uint16_t global);
// NOT_A_TIM "no TIM at offset 0x{offset}" when none parses there.
core::CommandResult<core::container::Tim> read_tim_at_offset(core::ByteSpan bytes, std::uint64_t offset);
// Whether the image block holds every word its rectangle names.
bool tim_pixels_present(const core::container::Tim& tim);
TimInfoReply tim_info_of(const core::container::Tim& tim);

core::CommandResult<TimInfoReply> tim_info(dispatch::CallContext& ctx, state::AppState& app, std::uint16_t global,
                                           std::optional<std::uint64_t> offset);
// Width and height (u32 each), then the RGBA pixels from the top row.
core::CommandResult<dispatch::BinaryReply> tim_rgba(dispatch::CallContext& ctx, state::AppState& app,
                                                    std::uint16_t global, std::optional<std::uint64_t> offset,
                                                    std::optional<std::uint32_t> row,
                                                    std::optional<std::uint32_t> col);
// TABLE_UNKNOWN_ENTRY "no toy/{}", TOY_BAD_HEADER "toy/{} has no section header".
core::CommandResult<core::gamedata::ToyAsset> asset_toy(dispatch::CallContext& ctx, state::AppState& app,
                                                        std::uint16_t index);

// Writes the TIM as a PNG at `path` (whole or not at all) and answers its
// size: NO_DISC, the table's and the read's errors, the export's, the output
// check's refusal, IO.
core::CommandResult<std::uint64_t> tex_export_png(dispatch::CallContext& ctx, state::AppState& app,
                                                  std::uint16_t global, std::uint64_t offset, std::uint64_t row,
                                                  std::uint64_t col, std::string path);
// Both hold the edit lock from the read of the file to its staging.
// NO_DISC, NO_PROJECT, the table's and read's errors, IO, the import's, the staging's.
core::CommandResult<TexImportReply> tex_import_png(dispatch::CallContext& ctx, state::AppState& app,
                                                   std::uint16_t global, std::uint64_t offset, std::uint64_t row,
                                                   std::uint64_t col, std::string path, std::string mode);
// NO_DISC, NO_PROJECT, the table's and read's errors, the palette edit's, the staging's.
core::CommandResult<TimColorReply> edits_tim_color(dispatch::CallContext& ctx, state::AppState& app,
                                                   std::uint16_t global, std::uint64_t offset, std::uint64_t row,
                                                   std::uint64_t entry, std::optional<std::string> color);

void register_textures_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
