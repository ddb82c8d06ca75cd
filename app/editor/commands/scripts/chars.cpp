/*
 * Lists the characters that can be taken from the disc's NPC packs, and lets editor commands bring
 * them into a project's pack, free block space there, or remove them again. The four changing
 * calls share edit_characters, which reads a pack as retail bytes plus layers, lets a callback
 * alter the layers, then rebuilds and stages. Reported state is derived from pack bytes by
 * pack_characters_state, so an edit's answer and a plain query follow the same path. A character
 * is known by its position in layers.characters, and added actors refer to it by that number, so
 * removal has to renumber them. Errors travel as CommandResult values, and a failure ahead of the
 * staging step leaves the project as it was.
 */
#include "editor/commands/scripts/chars.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <utility>

#include "editor/commands/common/errors.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/base_read.hpp"
#include "editor/state/project_gate.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/npc/freeable_blocks.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/npc/views/pack_views.hpp"
#include "tw-core/save/character_file.hpp"
#include "tw-core/save/pack_character.hpp"

namespace tw::editor::commands {

namespace {

using core::Bytes;
using core::CommandError;
using core::CommandResult;
using core::edit::character::AddedCharacter;
using core::edit::text::PackEdits;

// chars_sources tries pack numbers 0 to 49 and passes over those that can't be read or parsed.
constexpr std::uint32_t kPackCount = 50;
// Far above any character: a model, its poses and textures that fill a
// quarter of video memory.
constexpr std::uintmax_t kMaxCharacterFileBytes = std::uintmax_t{8} << 20;
// chars_sources leaves this pack number out of its list.
constexpr std::uint32_t kNoPackOffered = 17;

CharacterBlockSet block_set(const core::npc::FreedBlocks& blocks) {
  return {{blocks.models.begin(), blocks.models.end()}, {blocks.poses.begin(), blocks.poses.end()}};
}

// A character without a pose set counts its model alone: a 6000-byte model with 2000 bytes of
// poses gives 8000, without them 6000.
std::uint32_t character_bytes(const AddedCharacter& c) {
  return static_cast<std::uint32_t>(c.model.size() + (c.poses ? c.poses->size() : 0));
}

// Stops at zero instead of wrapping: limit 10 with 12 used gives 0, where a plain unsigned
// subtraction would give a huge number. `used` is 64-bit so that callers can add two 32-bit counts
// without overflow.
std::uint32_t room(std::uint32_t limit, std::uint64_t used) {
  return used >= limit ? 0 : static_cast<std::uint32_t>(limit - used);
}

// Bridges the core library's error type to the one commands return, moving the value out on
// success, so callers can test and forward every result in the same way.
template <class T>
CommandResult<T> checked(core::EditResult<T> r) {
  if (!r) return std::unexpected(core::to_command_error(std::move(r.error())));
  return std::move(*r);
}

// The character-blocks layer as `chars_free` sets it.
CommandResult<void> set_freed(const PackPair& packs, PackEdits& layers, bool on) {
  // Turning it off needs no look at the retail pack: an empty set means no block is freed.
  if (!on) {
    layers.freed = {};
    return {};
  }
  // The set depends on which actors are removed and added at this moment, so it is worked out from
  // the layers as they stand and replaces whatever was freed before.
  auto freeable = checked(
      core::npc::freeable_character_blocks(packs.retail, layers.removed_actors, layers.added_actors));
  if (!freeable) return std::unexpected(std::move(freeable.error()));
  layers.freed = std::move(*freeable);
  return {};
}

// Reads both packs under the edit lock, lets `change` change the layers (and
// name the brought character), rebuilds, reads the state of the rebuilt bytes
// and only then stages them, unless they are the project's already.
// `others` (the system files a character file painted) are staged with the
// pack in the same write, each only when its bytes changed.
template <class Change>
CommandResult<CharacterEditResult> edit_characters(state::AppState& app, std::uint32_t pack, Change&& change,
                                                   std::vector<project::FileBytes> others = {}) {
  // Held until return, so the pack read below and the staging at the end happen under one lock;
  // stage_project_files is handed this lock.
  const state::EditLock edit = app.lock_edits();
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  if (auto open = state::require_open_project(app); !open) return std::unexpected(std::move(open.error()));
  std::vector<project::FileBytes> files;
  // A file equal to what the project already reads is dropped here. This matters for callers that
  // loaded a system file, found it didn't hold the texture, and passed it along unpainted.
  for (project::FileBytes& f : others) {
    auto now = app.read_file_overlay_first(*disc, f.id);
    if (!now) return std::unexpected(std::move(now.error()));
    if (*now != f.bytes) files.push_back(std::move(f));
  }
  auto read = read_pack_layers(app, pack);
  if (!read) return std::unexpected(std::move(read.error()));
  auto& [packs, layers] = *read;
  // The callback works on layers local to this call. If it fails halfway, its partial changes are
  // discarded with them and nothing is staged.
  CommandResult<std::optional<std::uint32_t>> index = change(packs, layers);
  if (!index) return std::unexpected(std::move(index.error()));
  auto rebuilt = rebuild_pack(packs, layers);
  if (!rebuilt) return std::unexpected(std::move(rebuilt.error()));
  // Read before staging, so rebuilt bytes whose state can't be derived are refused while the
  // project is still untouched. It also has to come before the bytes are moved into `files` below.
  auto state = pack_characters_state(app, *disc, pack, rebuilt->bytes);
  if (!state) return std::unexpected(std::move(state.error()));
  CharacterEditResult out{std::nullopt, *index, std::move(*state)};
  // The pack goes ahead of the system files. An edit that rebuilds to the same bytes adds nothing
  // here, and with `files` empty the call succeeds without a project summary.
  if (rebuilt->bytes != packs.project) files.insert(files.begin(), {packs.id, std::move(rebuilt->bytes)});
  if (!files.empty()) {
    auto summary = project::stage_project_files(app, edit, std::move(files), "editor");
    if (!summary) return std::unexpected(std::move(summary.error()));
    out.project = std::move(*summary);
  }
  return out;
}

// The character file at a path the user gave: a regular file no larger
// than a character file can be, read whole.
CommandResult<Bytes> read_character_file_at(const std::string& path) {
  const auto fail = [&](const std::string& why) {
    return std::unexpected(CommandError{"CHARFILE_READ", "Couldn't read " + path + ": " + why + "."});
  };
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec) return fail(ec.message());
  if (!std::filesystem::is_regular_file(status)) return fail("it isn't a regular file");
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail(ec.message());
  // Checked before the buffer is allocated, so a huge file costs no memory. The limit is 8 << 20 =
  // 8388608 bytes; a file of exactly that size passes, and the shift back by 20 prints it as 8
  // MiB.
  if (size > kMaxCharacterFileBytes) {
    return fail("it is larger than a character file can be (" + std::to_string(kMaxCharacterFileBytes >> 20) +
                " MiB)");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(std::strerror(errno));
  Bytes bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Fewer bytes than the size taken above means the tail of the buffer was never filled, so the
  // read fails as a whole instead of returning a partly zeroed file.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return fail("it changed while it was read");
  return bytes;
}

// System files as a character file's textures change them, in the order they
// were first needed.
using SystemFiles = std::vector<project::FileBytes>;

// Paints one texture piece into the first system file that accepts it, trying sys/7 before sys/2.
// The cache carries the painted bytes from one call to the next, so a second piece landing in the
// same file is added on top of the first instead of replacing it.
CommandResult<void> place_texture(state::AppState& app, const core::fs::OpenDisc& disc, SystemFiles& cache,
                                  const core::save::VramPiece& piece) {
  for (std::string_view id : {"sys/7", "sys/2"}) {
    auto cached = std::ranges::find(cache, id, &project::FileBytes::id);
    if (cached == cache.end()) {
      auto bytes = app.read_file_overlay_first(disc, id);
      if (!bytes) return std::unexpected(std::move(bytes.error()));
      cache.push_back({std::string(id), std::move(*bytes)});
      // push_back may have moved the vector's storage, so the iterator is taken afresh.
      cached = cache.end() - 1;
    }
    auto painted = checked(core::save::check_texture_vram_free(cached->bytes, piece));
    if (!painted) return std::unexpected(std::move(painted.error()));
    // A value holds the file's new bytes and ends the search; an empty one means this file doesn't
    // take the piece, and the next is tried. Errors were already returned above, so the two cases
    // don't mix.
    if (*painted) {
      cached->bytes = std::move(**painted);
      return {};
    }
  }
  return std::unexpected(CommandError{
      "CHARFILE_VRAM", "The character's texture at VRAM (" + std::to_string(piece.x) + ", " + std::to_string(piece.y) +
                           ") isn't in sys/2 or sys/7, so it wouldn't draw in every area."});
}

// The wrappers from here on drop the call context, which they don't use, and give the dispatch
// table the signature it binds; the work is in the public functions of the same name without the
// suffix.
CommandResult<std::vector<CharacterSource>> chars_sources_command(dispatch::CallContext&, state::AppState& app) {
  return chars_sources(app);
}
CommandResult<PackCharactersState> chars_state_command(dispatch::CallContext&, state::AppState& app,
                                                       std::uint32_t pack) {
  return chars_state(app, pack);
}
CommandResult<CharacterEditResult> chars_bring_command(dispatch::CallContext&, state::AppState& app,
                                                       std::uint32_t pack, std::uint32_t source, std::uint32_t slot,
                                                       bool free) {
  return chars_bring(app, pack, source, slot, free);
}
CommandResult<CharacterEditResult> chars_bring_file_command(dispatch::CallContext&, state::AppState& app,
                                                            std::uint32_t pack, const std::string& path, bool free) {
  return chars_bring_file(app, pack, path, free);
}
CommandResult<CharacterEditResult> chars_free_command(dispatch::CallContext&, state::AppState& app, std::uint32_t pack,
                                                      bool on) {
  return chars_free(app, pack, on);
}
CommandResult<CharacterEditResult> chars_remove_command(dispatch::CallContext&, state::AppState& app,
                                                        std::uint32_t pack, std::uint32_t index) {
  return chars_remove(app, pack, index);
}

}  // namespace

// Collects the VRAM rectangles of the textures in the two system files, which model_is_portable is
// later tested against. Both are read overlay first, so textures changed by the project count as
// they are now.
CommandResult<std::vector<core::edit::character::VramRect>> read_system_vram_rects(state::AppState& app,
                                                                                  const core::fs::OpenDisc& disc) {
  std::array<Bytes, 2> files;
  const std::array<std::string_view, 2> ids{"sys/2", "sys/7"};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto bytes = app.read_file_overlay_first(disc, ids[i]);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    files[i] = std::move(*bytes);
  }
  // The spans only borrow from `files`, which must outlive the call below.
  const std::array<core::ByteSpan, 2> spans{files[0], files[1]};
  return core::edit::character::tim_vram_rects(spans);
}

// Derives everything about a pack's brought characters from its bytes, by diffing them against the
// retail copy. The bytes are passed in because edit_characters asks about a rebuilt pack that
// isn't staged yet, while chars_state asks about the current one.
CommandResult<PackCharactersState> pack_characters_state(state::AppState& app, const core::fs::OpenDisc& disc,
                                                         std::uint32_t pack, core::ByteSpan bytes) {
  auto retail = state::read_file_via_base(app, disc, npc_pack_id(pack));
  if (!retail) return std::unexpected(std::move(retail.error()));
  auto layers = checked(core::edit::text::diff_pack_edits(*retail, bytes));
  if (!layers) return std::unexpected(std::move(layers.error()));
  auto rects = read_system_vram_rects(app, disc);
  if (!rects) return std::unexpected(std::move(rects.error()));
  // What could be freed now, given the actors in these bytes. It is separate from layers->freed,
  // which is what these bytes already have freed; both are reported.
  auto freeable = checked(core::npc::freeable_character_blocks(*retail, layers->removed_actors, layers->added_actors));
  if (!freeable) return std::unexpected(std::move(freeable.error()));
  auto counts = checked(core::npc::retail_model_counts(*retail));
  if (!counts) return std::unexpected(std::move(counts.error()));

  PackCharactersState s;
  s.pack = pack;
  std::uint32_t posed = 0;
  for (std::size_t i = 0; i < layers->characters.size(); ++i) {
    const AddedCharacter& c = layers->characters[i];
    posed += c.poses ? 1 : 0;
    // An added actor whose `character` is empty compares unequal to every index, so it isn't
    // counted as a user.
    const auto users = std::ranges::count_if(layers->added_actors, [&](const auto& a) { return a.character == i; });
    s.characters.push_back({static_cast<std::uint32_t>(i), c.label, character_bytes(c), c.poses.has_value(),
                            core::edit::character::model_is_portable(c.model, *rects),
                            static_cast<std::uint32_t>(users)});
  }
  // Searches backwards for the last non-zero byte and counts up to and including it, so trailing
  // zeros are treated as unused. Bytes 5 0 7 0 0 give 3; a pack of zeros gives 0.
  const auto last = std::ranges::find_if(bytes.rbegin(), bytes.rend(), [](std::uint8_t b) { return b != 0; });
  s.used_bytes = static_cast<std::uint32_t>(bytes.rend() - last);
  auto freeable_bytes = checked(core::npc::retail_block_bytes(*retail, *freeable));
  if (!freeable_bytes) return std::unexpected(std::move(freeable_bytes.error()));
  auto freed_bytes = checked(core::npc::retail_block_bytes(*retail, layers->freed));
  if (!freed_bytes) return std::unexpected(std::move(freed_bytes.error()));
  s.freeable = block_set(*freeable);
  s.freeable_bytes = *freeable_bytes;
  s.freed = block_set(layers->freed);
  s.freed_bytes = *freed_bytes;
  // Each added character takes one model place, but a pose place only if it has its own poses.
  // Three characters, one of them with poses, lower the model room by 3 and the pose room by 1, on
  // top of the retail counts.
  s.model_room = room(core::edit::character::kMaxPackModels, std::uint64_t{counts->models} + layers->characters.size());
  s.pose_room = room(core::edit::character::kMaxPackPoseSets, std::uint64_t{counts->pose_sets} + posed);
  return s;
}

// Reads the packs from the base and not the overlay, so the list shows what the disc holds
// whatever the project has changed. One bad pack shortens the list instead of failing it; only a
// missing disc or unreadable system files make the call fail.
CommandResult<std::vector<CharacterSource>> chars_sources(state::AppState& app) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto rects = read_system_vram_rects(app, *disc);
  if (!rects) return std::unexpected(std::move(rects.error()));
  std::vector<CharacterSource> out;
  for (std::uint32_t n = 0; n < kPackCount; ++n) {
    if (n == kNoPackOffered) continue;
    auto bytes = state::read_file_via_base(app, *disc, npc_pack_id(n));
    if (!bytes) continue;
    const auto header = core::npc::parse_npc_pack_header(*bytes);
    if (!header) continue;
    const auto views = core::npc::decode_pack_actors(*header, *bytes);
    // Made anew for each pack, since model and pose set numbers are local to it. Actors in slots 2
    // and 5 that both use model 3 with pose set 1 look the same, so slot 2 alone is offered if it
    // comes first in the header.
    std::set<std::pair<std::uint8_t, std::uint8_t>> offered;
    for (const core::npc::ActorRecord& a : header->actors) {
      // Slots 0 and 1 are left out, and so are actors that have no model to take.
      if (a.slot < 2 || a.model() == core::npc::kNoIndex) continue;
      if (!offered.emplace(a.model(), a.pose_set()).second) continue;
      // Extracted just to be measured and tested; the result isn't kept, and chars_bring extracts
      // it again when the user picks it.
      auto c = core::save::extract_pack_character(*bytes, a.slot, "");
      if (!c) continue;
      const auto view = std::ranges::find(views, a.slot, &core::npc::ActorInfo::slot);
      out.push_back({n, a.slot, view == views.end() ? std::nullopt : view->speaker, character_bytes(*c),
                     c->poses.has_value(), core::edit::character::model_is_portable(c->model, *rects),
                     core::edit::character::character_build_size(*c)});
    }
  }
  return out;
}

// Overlay first, so staged edits to the pack show up here.
CommandResult<PackCharactersState> chars_state(state::AppState& app, std::uint32_t pack) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto bytes = app.read_file_overlay_first(*disc, npc_pack_id(pack));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return pack_characters_state(app, *disc, pack, *bytes);
}

// Copies an actor's character out of a source pack as the base has it, so edits the project made
// to that source pack don't come along. The extraction is done before edit_characters starts, and
// a slot that can't be extracted fails there.
CommandResult<CharacterEditResult> chars_bring(state::AppState& app, std::uint32_t pack, std::uint32_t source,
                                               std::uint32_t slot, bool free) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto source_bytes = state::read_file_via_base(app, *disc, npc_pack_id(source));
  if (!source_bytes) return std::unexpected(std::move(source_bytes.error()));
  const std::string label = npc_pack_id(source) + " \u00B7 actor " + std::to_string(slot);
  auto character = checked(core::save::extract_pack_character(*source_bytes, slot, label));
  if (!character) return std::unexpected(std::move(character.error()));
  return edit_characters(app, pack, [&](const PackPair& packs, PackEdits& layers)
                                        -> CommandResult<std::optional<std::uint32_t>> {
    // Done before the search for a duplicate, so asking again for a character already in the pack,
    // this time with `free` set, still frees the blocks.
    if (free) {
      if (auto freed = set_freed(packs, layers, true); !freed) return std::unexpected(std::move(freed.error()));
    }
    auto& chars = layers.characters;
    // The label is built from source pack and slot and serves as identity: bringing the same slot
    // twice returns the first one's index and adds no second copy.
    const auto same = std::ranges::find(chars, label, &AddedCharacter::label);
    if (same != chars.end()) return static_cast<std::uint32_t>(same - chars.begin());
    chars.push_back(std::move(*character));
    return static_cast<std::uint32_t>(chars.size() - 1);
  });
}

CommandResult<CharacterEditResult> chars_bring_file(state::AppState& app, std::uint32_t pack, const std::string& path,
                                                    bool free) {
  const state::DiscHandle disc = app.current_disc();
  if (!disc) return std::unexpected(kNoDisc);
  auto bytes = read_character_file_at(path);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  auto file = checked(core::save::read_character_file(*bytes));
  if (!file) return std::unexpected(std::move(file.error()));
  // Shared by all pieces of the file. Nothing is staged in this loop, so a piece that finds no
  // place ends the call with the earlier painting thrown away.
  SystemFiles painted;
  for (const core::save::VramPiece& piece : file->pieces) {
    if (auto placed = place_texture(app, *disc, painted, piece); !placed) return std::unexpected(placed.error());
  }
  AddedCharacter character = core::save::character_of_file(file->character);
  return edit_characters(
      app, pack,
      [&](const PackPair& packs, PackEdits& layers) -> CommandResult<std::optional<std::uint32_t>> {
        if (free) {
          if (auto freed = set_freed(packs, layers, true); !freed) return std::unexpected(std::move(freed.error()));
        }
        // Only the very same character counts as brought already; another
        // one of the same name is a character of its own.
        auto& chars = layers.characters;
        // Compares the whole character, unlike chars_bring, which goes by label. A file names its
        // own character, so equal labels don't prove equal data.
        const auto same = std::ranges::find(chars, character);
        if (same != chars.end()) return static_cast<std::uint32_t>(same - chars.begin());
        chars.push_back(std::move(character));
        return static_cast<std::uint32_t>(chars.size() - 1);
      },
      std::move(painted));
}

// Brings no character, so the index in the result is empty. Switching on when it is already on
// works the set out again for the present actors.
CommandResult<CharacterEditResult> chars_free(state::AppState& app, std::uint32_t pack, bool on) {
  return edit_characters(app, pack, [&](const PackPair& packs, PackEdits& layers)
                                        -> CommandResult<std::optional<std::uint32_t>> {
    if (auto freed = set_freed(packs, layers, on); !freed) return std::unexpected(std::move(freed.error()));
    return std::nullopt;
  });
}

CommandResult<CharacterEditResult> chars_remove(state::AppState& app, std::uint32_t pack, std::uint32_t index) {
  return edit_characters(app, pack, [&](const PackPair& packs, PackEdits& layers)
                                        -> CommandResult<std::optional<std::uint32_t>> {
    if (index >= layers.characters.size()) {
      return std::unexpected(CommandError{"CHARACTER_UNKNOWN", npc_pack_id(pack) + " has no character " +
                                                                   std::to_string(index) + "."});
    }
    // Actors still hold the old numbers after this erase, and the steps below rely on that: first
    // find those wearing `index`, then drop them, and renumber last.
    layers.characters.erase(layers.characters.begin() + index);
    // The copies wearing it go, and the actors after them keep their talk
    // records, as when an added actor is removed.
    std::vector<std::size_t> wearing;
    for (std::size_t p = 0; p < layers.added_actors.size(); ++p) {
      if (layers.added_actors[p].character == index) wearing.push_back(p);
    }
    // The headers are needed just for dropping actors, so a character nobody wears can be removed
    // without parsing either pack.
    if (!wearing.empty()) {
      const auto retail = core::npc::parse_npc_pack_header(packs.retail);
      const auto project = core::npc::parse_npc_pack_header(packs.project);
      if (!retail || !project) {
        return std::unexpected(CommandError{"NPC_BAD_HEADER", retail ? "The project's pack has no header."
                                                                     : "The retail pack has no header."});
      }
      core::edit::scene::drop_added_actors(retail->actors.size(), *project, layers, wearing);
    }
    // Closes the gap the erase left. With characters 0, 1 and 2 and index 1 removed, an actor
    // wearing 2 now wears 1, and one wearing 0 is unchanged. Run before the search above, this
    // would turn wearers of 2 into wearers of 1 and get them dropped too.
    for (auto& a : layers.added_actors) {
      if (a.character && *a.character > index) --*a.character;
    }
    return std::nullopt;
  });
}

// Binds each command name to its wrapper. The bindings after the function must follow the order
// and types of the wrapper's parameters past the context, and the quoted names are the argument
// keys callers send. chars_sources, which walks the whole run of packs, is registered as async;
// the others work on one target pack and are inline.
void register_chars_commands(dispatch::CommandTable& table) {
  using dispatch::arg;
  using dispatch::read_path;
  constexpr auto app = dispatch::state<state::AppState>("state");
  const auto pack = arg<std::uint32_t>("pack");
  table.add_async("chars_sources", &chars_sources_command, app);
  table.add_inline("chars_state", &chars_state_command, app, pack);
  table.add_inline("chars_bring", &chars_bring_command, app, pack, arg<std::uint32_t>("source"),
                   arg<std::uint32_t>("slot"), arg<bool>("free"));
  table.add_inline("chars_bring_file", &chars_bring_file_command, app, pack, read_path("path"),
                   arg<bool>("free"));
  table.add_inline("chars_free", &chars_free_command, app, pack, arg<bool>("on"));
  table.add_inline("chars_remove", &chars_remove_command, app, pack, arg<std::uint32_t>("index"));
}

}  // namespace tw::editor::commands
