/*
 * Reads TIMs and toy files by table row and stages changed TIMs into the project. A read command
 * goes from row to table entry to bytes, taking the project's copy ahead of the disc's, then
 * parses or decodes them. The PNG import and the colour pick need an open project and hold one
 * edit lock across read, change and staging; the export works without either. Errors pass up as
 * std::unexpected, so a command stops at its first failure, and one that comes before the staging
 * leaves the project as it was.
 */
#include "editor/commands/models/textures.hpp"

#include <fmt/format.h>

#include "editor/commands/common/errors.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/output_path.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/fs/file_table.hpp"
#include "tw-core/fs/open_disc.hpp"

namespace tw::editor::commands {
namespace {

using core::CommandError;
using core::CommandResult;
namespace cc = core::container;
namespace tex = core::edit::teximport;

// The limit is inclusive: an entry of 2048 sectors is still read, one of 2049 is refused.
constexpr std::uint32_t kWholeReadSectors = 2048;

// Common start of tim_info and tim_rgba. A missing offset means the start of the file, and the
// read is subject to the sector limit of read_game_file_by_index.
CommandResult<cc::Tim> open_tim(state::AppState& app, std::uint16_t global, std::optional<std::uint64_t> offset) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto bytes = read_game_file_by_index(app, *disc, global);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return read_tim_at_offset(*bytes, offset.value_or(0));
}

// The game file of row `global` as its id and the project's bytes.
struct GameFile {
  // Staging is keyed by this id, not by the row number, so it travels with the bytes.
  std::string id;
  core::Bytes bytes;
};
// Unlike read_game_file_by_index this has no sector limit and also hands back the id. The export
// calls it directly, which is why it needs no project.
CommandResult<GameFile> project_game_file(state::AppState& app, const core::fs::OpenDisc& disc,
                                          std::uint16_t global) {
  auto entry = core::fs::file_entry_by_index(*disc.table, global);
  if (!entry) return std::unexpected(core::to_command_error(entry.error()));
  auto bytes = app.read_file_overlay_first(disc, (*entry)->id);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return GameFile{(*entry)->id, std::move(*bytes)};
}

// The file an edit changes; the caller holds the edit lock. NO_DISC,
// NO_PROJECT, the table's and the read's errors.
CommandResult<GameFile> edited_game_file(state::AppState& app, std::uint16_t global) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // Comes after the disc check: with neither a disc nor a project open, the answer is NO_DISC.
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  return project_game_file(app, *disc, global);
}

}  // namespace

// Two bytes for each 16-bit word, whatever the bpp, since the rectangle's width counts words and
// not pixels. The product is formed in 64 bits, so large sides cannot wrap it. A 1024 x 512
// rectangle needs 1048576 bytes; a block of 524288 fails.
bool tim_pixels_present(const cc::Tim& tim) {
  return tim.pixels.size() >= std::uint64_t{tim.image.w} * tim.image.h * 2;
}

CommandResult<core::Bytes> read_game_file_by_index(state::AppState& app, const core::fs::OpenDisc& disc,
                                                   std::uint16_t global) {
  auto entry = core::fs::file_entry_by_index(*disc.table, global);
  if (!entry) return std::unexpected(core::to_command_error(entry.error()));
  // The count comes from the table, so an oversized file is refused before any of its bytes are
  // read.
  if ((*entry)->sectors > kWholeReadSectors) {
    return std::unexpected(
        CommandError{"FILE_TOO_LARGE", fmt::format("{} is too large to read whole", (*entry)->id)});
  }
  return app.read_file_overlay_first(disc, (*entry)->id);
}

CommandResult<cc::Tim> read_tim_at_offset(core::ByteSpan bytes, std::uint64_t offset) {
  std::optional<cc::Tim> tim;
  // subspan is defined only up to the end of the bytes, so a larger offset must not reach it. An
  // offset equal to the size is allowed and gives the parser an empty span.
  if (offset <= bytes.size()) tim = cc::parse_tim(bytes.subspan(offset));
  if (!tim) return std::unexpected(CommandError{"NOT_A_TIM", fmt::format("no TIM at offset {:#x}", offset)});
  return std::move(*tim);
}

// Builds one entry in both palettes and words for each CLUT row, so the two lists have equal
// length and share their row index.
TimInfoReply tim_info_of(const cc::Tim& tim) {
  TimInfoReply out;
  out.info = core::gamedata::summarize_tim(tim);
  const std::uint32_t rows = tim.has_clut ? tim.clut_rect.h : 0;
  // A palette is 16 words at 4 bpp and 256 at 8 bpp: a CLUT 64 words wide holds 64 / 16 = 4
  // palettes a row. The division drops an incomplete last palette, and at other depths the count
  // stays 0.
  if (tim.has_clut && tim.bpp == 4) out.palettes_per_row = tim.clut_rect.w / 16u;
  if (tim.has_clut && tim.bpp == 8) out.palettes_per_row = tim.clut_rect.w / 256u;
  for (std::uint32_t r = 0; r < rows; ++r) {
    // The inner loop grows this row but not the outer list, so the reference stays valid until the
    // next pass.
    auto& row = out.palettes.emplace_back();
    for (std::uint32_t k = 0; k < out.palettes_per_row; ++k) {
      auto& colours = row.emplace_back();
      for (std::uint16_t w : cc::tim_palette(tim, r, k)) colours.push_back(cc::palette_colour_text(w));
    }
    // With a count of 0 there is no palette 0 to ask for; the empty entry keeps words in step with
    // palettes.
    out.words.push_back(out.palettes_per_row >= 1 ? cc::tim_palette(tim, r, 0) : std::vector<std::uint16_t>{});
  }
  return out;
}

CommandResult<TimInfoReply> tim_info(dispatch::CallContext&, state::AppState& app, std::uint16_t global,
                                     std::optional<std::uint64_t> offset) {
  auto tim = open_tim(app, global, offset);
  if (!tim) return std::unexpected(std::move(tim.error()));
  return tim_info_of(*tim);
}

CommandResult<dispatch::BinaryReply> tim_rgba(dispatch::CallContext&, state::AppState& app, std::uint16_t global,
                                              std::optional<std::uint64_t> offset, std::optional<std::uint32_t> row,
                                              std::optional<std::uint32_t> col) {
  auto tim = open_tim(app, global, offset);
  if (!tim) return std::unexpected(std::move(tim.error()));
  // The picture is as large as the header says: its pixels must be in the
  // file before that much is made.
  if (!tim_pixels_present(*tim)) {
    // The same answer as for a failed parse, so a caller has one error to handle for both.
    return std::unexpected(CommandError{"NOT_A_TIM", fmt::format("no TIM at offset {:#x}", offset.value_or(0))});
  }
  // A call without row and col decodes through the first palette.
  const core::Bytes pixels = cc::tim_to_rgba(*tim, row.value_or(0), col.value_or(0));
  // Eight bytes of header, then four for each pixel: a 16 x 8 picture makes 8 + 512 = 520 bytes.
  core::Bytes out(8);
  core::store_u32le(out.data(), tim->width);
  // When the decoder returns no pixels, a height of 0 keeps the header in agreement with the empty
  // body.
  core::store_u32le(out.data() + 4, pixels.empty() ? 0 : tim->height);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return dispatch::BinaryReply{std::move(out)};
}

CommandResult<core::gamedata::ToyAsset> asset_toy(dispatch::CallContext&, state::AppState& app, std::uint16_t index) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  // The index is part of the file's name and not a table row, so the row is looked up first and
  // its number then goes through the common read.
  const core::fs::FileEntry* entry = core::fs::find_file_entry(*disc->table, fmt::format("toy/{}", index));
  if (!entry) return std::unexpected(CommandError{"TABLE_UNKNOWN_ENTRY", fmt::format("no toy/{}", index)});
  auto bytes = read_game_file_by_index(app, *disc, entry->global);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto asset = core::gamedata::read_toy_asset(*bytes);
  if (!asset) return std::unexpected(CommandError{"TOY_BAD_HEADER", fmt::format("toy/{} has no section header", index)});
  return std::move(*asset);
}

CommandResult<std::uint64_t> tex_export_png(dispatch::CallContext&, state::AppState& app, std::uint16_t global,
                                            std::uint64_t offset, std::uint64_t row, std::uint64_t col,
                                            std::string path) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto file = project_game_file(app, *disc, global);
  if (!file) return std::unexpected(std::move(file.error()));
  // The picture is made in full before the path is looked at, so a missing palette is reported
  // without touching the disk.
  auto png = tex::export_tim_png(file->bytes, offset, row, col);
  if (!png) return std::unexpected(core::to_command_error(std::move(png.error())));
  auto target = state::check_output_path(app, path, {state::kOutputRefused});
  if (!target) return std::unexpected(std::move(target.error()));
  // Through a temporary file: a failed write leaves no partial picture.
  if (auto written = state::write_output_file(*target, *png); !written) {
    return std::unexpected(core::to_command_error(std::move(written.error())));
  }
  return png->size();
}

CommandResult<TexImportReply> tex_import_png(dispatch::CallContext&, state::AppState& app, std::uint16_t global,
                                             std::uint64_t offset, std::uint64_t row, std::uint64_t col,
                                             std::string path, std::string mode) {
  // Tested before the lock and any read. The match is exact, so below this point whatever is not
  // "newPalette" is "keep".
  if (mode != "keep" && mode != "newPalette") {
    return std::unexpected(CommandError{
        "TEX_BAD_MODE", fmt::format("There is no import mode \u201C{}\u201D: the modes are \u201Ckeep\u201D and "
                                    "\u201CnewPalette\u201D.", mode)});
  }
  // From the read of the project's copy to its staging: no other edit between.
  const state::EditLock edit = app.lock_edits();
  auto file = edited_game_file(app, global);
  if (!file) return std::unexpected(std::move(file.error()));
  // Read under the lock as well; a missing picture returns from here with nothing staged.
  auto png = core::project::read_file_bytes(std::filesystem::path(path));
  if (!png) return std::unexpected(core::to_command_error(std::move(png.error())));
  auto imported = tex::import_png_to_tim(file->bytes, offset, *png, row, col, mode == "newPalette");
  if (!imported) return std::unexpected(core::to_command_error(std::move(imported.error())));
  // Takes the lock itself as an argument, tying the staging to the lock held since the read. Only
  // the file member is moved out, so the report is still whole for the reply.
  auto summary = project::stage_project_file(app, edit, file->id, std::move(imported->file), "import");
  if (!summary) return std::unexpected(std::move(summary.error()));
  return TexImportReply{std::move(*summary), imported->report};
}

CommandResult<TimColorReply> edits_tim_color(dispatch::CallContext&, state::AppState& app, std::uint16_t global,
                                             std::uint64_t offset, std::uint64_t row, std::uint64_t entry,
                                             std::optional<std::string> color) {
  // Picks come quickly one after another: each reads what the last staged.
  const state::EditLock edit = app.lock_edits();
  auto file = edited_game_file(app, global);
  if (!file) return std::unexpected(std::move(file.error()));
  // Here entry counts words along the whole CLUT row, not within one palette: at 4 bpp entry 16 is
  // the first colour of the second palette.
  auto written = tex::set_tim_palette_word(file->bytes, offset, row, entry, color);
  if (!written) return std::unexpected(core::to_command_error(std::move(written.error())));
  auto summary = project::stage_project_file(app, edit, file->id, std::move(written->file), "editor");
  if (!summary) return std::unexpected(std::move(summary.error()));
  // The word as it was stored, which lets the caller show the colour after its reduction to 16
  // bits.
  return TimColorReply{std::move(*summary), written->word};
}

void register_textures_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  using dispatch::write_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  // The arguments are listed in the order of the function's parameters after the call context;
  // reordering one side means reordering the other. The optional ones may be left out of the call.
  table.add_inline("tim_info", &tim_info, app, arg<std::uint16_t>("global"), arg<std::optional<std::uint64_t>>("offset"));
  table.add_inline("tim_rgba", &tim_rgba, app, arg<std::uint16_t>("global"), arg<std::optional<std::uint64_t>>("offset"),
                   arg<std::optional<std::uint32_t>>("row"), arg<std::optional<std::uint32_t>>("col"));
  table.add_inline("asset_toy", &asset_toy, app, arg<std::uint16_t>("index"));
  table.add_inline("tex_export_png", &tex_export_png, app, arg<std::uint16_t>("global"), arg<std::uint64_t>("offset"),
                   arg<std::uint64_t>("row"), arg<std::uint64_t>("col"), write_path("path"));
  table.add_inline("tex_import_png", &tex_import_png, app, arg<std::uint16_t>("global"), arg<std::uint64_t>("offset"),
                   arg<std::uint64_t>("row"), arg<std::uint64_t>("col"), read_path("path"),
                   arg<std::string>("mode"));
  // A null colour is none (the word 0x0000).
  table.add_inline("edits_tim_color", &edits_tim_color, app, arg<std::uint16_t>("global"),
                   arg<std::uint64_t>("offset"), arg<std::uint64_t>("row"), arg<std::uint64_t>("entry"),
                   dispatch::arg_or_null<std::string>("color"));
}

}  // namespace tw::editor::commands
