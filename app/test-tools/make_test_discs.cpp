// Writes the synthetic disc images the end-to-end tests open, each as
// <name>.bin + <name>.cue in the given folder, and prints one line per image:
// its name, a tab, the path of its cue sheet.
//
//   usa           USA image whose CRC-32 is the verified USA dump's: opens as a match
//   usa-mismatch  USA image with another CRC-32: a checksum mismatch
//   usa-cut.bin   a USA image cut short inside the world file's first sector
//   europe        European image with the verified European CRC-32: read-only
//   usa-patch     a BPS patch (usa-patch.bps) from the usa image to a copy with
//                 a few changed bytes; its line names the .bps file
//   usa-tables    USA image (the verified CRC-32) holding every game table file:
//                 the executable's tables, ovr/2, ovr/4, both ghost.npc copies,
//                 the enemy and the toy files
//   usa-story-data  the usa-tables image with npc/9, whose actor 2 gives item
//                 5 and toy 3, opens shop 4 and starts zone 65 and battle 0x105
//   usa-packs     USA image (the verified CRC-32) holding the dialogue pack as
//                 npc/3: actors 0 and 2 run one program, actor 1 another
//   usa-text      the usa-packs image with the system font picture as sys/2
//   usa-story     the usa-packs image with npc/6 holding two silent story pages
//   usa-scenes    the usa-packs image whose executable holds the scene
//                 preview's tables and whose chunk 5 (where npc/3's scene
//                 plays) is floor flat around the scene and rising farther
//                 out, with the system font picture as sys/2 and a
//                 Knight model with two poses in sys/6 (the Baby's does not read);
//                 usa-chars' npc/4 serves chunk 2, flat floor at -100, with
//                 room for added scenes; and the usa-audio image's sound banks
//   usa-world     USA image (the verified CRC-32) with overworld chunks 0, 1, 36
//                 and 323 and interior 326; ovr/2 gives chunks 1 and 36 pack
//                 4, whose chunk 1 fires a door to 0 under flag 600 and
//                 otherwise a talk and a flag set, and whose chunk 0 has a door
//                 to 326 at the new-game start
//   usa-kit       the usa-world image for the construction kit: chunk 0 open
//                 sea, chunk 111 a rock (a box) in cell 54, 62, chunk 323 two
//                 boxes on level ground (cells 40-41 and 42-43 by 40-41), the
//                 ovr/2 boarding table's mark and world map pictures of open sea
//   usa-house     the usa-kit image with the village chunk 78 the house
//                 designer builds from: level ground and a box in the cell of
//                 each stock prop cut from it (the pine's at 102, 78) and in
//                 the middle of each log house's area, on a page
//                 painted all over, every palette (so every word of the log
//                 style) in colour; the other outdoor stock's chunks (level
//                 ground and their boxes; usa-kit's rock is the rock), so every
//                 yard prop and every outdoor stock item reads; chunks 1 and 36
//                 level ground on a whole blank page for placing houses,
//                 usa-scenes' Knight model in sys/6, and a sys/7 page the
//                 yard's ground tiles point into
//   world         the usa-world image with all 524 chunks from the varied
//                 world chunk builder (levels, tilts, colours and zones by id)
//   usa-chars     USA image (the verified CRC-32) with characters to bring:
//                 npc/5's into npc/4, which serves chunk 2 (floor but for a
//                 blocked square at cells 90-91), and sys/2 and sys/7
//   usa-agent     the usa-chars image with the usa-audio image's sound banks
//                 and a village chunk 78 (a ground quad and a box) that
//                 house designs are built from and stood in
//   usa-areas     the usa-chars image with every other NPC pack of 0 to 49 a
//                 small one of its own (two people on chunk 400, no doors), so
//                 the whole game's packs read
//   usa-edit      the usa-areas image whose npc/4 has people standing on
//                 chunk 2 in every story state (for the World editor)
//   wanderer.twchar  a character file whose texture lands inside sys/7; its
//                 line names the file
//   usa-play      USA image (the verified CRC-32) whose boot executable is the
//                 Play tests' game (tw-core/testing/play_game.hpp); left out
//                 when the game was not compiled
//   usa-fake      USA image (the verified CRC-32) whose boot executable is the
//                 fake game of the Play commands' tests
//                 (editor/commands/play/fake_game_disc.hpp), with flat
//                 chunks 78 and 79 and npc/7 of six actors at home in 78;
//                 left out when the game was not compiled
//   usa-interiors USA image (the verified CRC-32) for house interiors: the
//                 village chunk 78 (the usa-agent image's, with no floor on
//                 walk cells 14-19 by 10-16, where a house placed at column
//                 10, row 10 stands behind its front door), served by npc/7
//                 (three people at home in 78) through ovr/2, npc/8 (a
//                 named, drawn look and one the field doesn't draw), and the
//                 interior chunks 324 to 327 holding every piece of the
//                 Interiors stock where the catalogue cuts it, with the inside
//                 finishes' pages on 324, 327 and 330
//   usa-interiors-fake  the usa-fake image with the usa-agent village chunk
//                 78, usa-interiors' npc/7 (which has room for added actors)
//                 and interior chunks, for walking houses with insides; left
//                 out when the game was not compiled
//   movie.str     a movie as stored 2336-byte sectors: 30 frames of 64 x 48 (a
//                 square moving over a ramp) with two seconds of a stereo tone;
//                 its line names the file
//   usa-links     USA image (the verified CRC-32) with a file that reads
//                 behind each of the Files page's "Open in" entries: npc/7
//                 the dialogue pack, toy/3 usa-models' toy, every game table
//                 (enemy/17), fe/3 a texture page, sys/6 a Knight and a Baby, usa-audio's sound
//                 banks (bgm/3), movie/8 usa-movies' movie, chunk 400 level
//                 floor and bf/2 an arena; every other row is empty
//   usa-models    USA image (the verified CRC-32) whose toy/3 is a posed toy
//                 model: 8 vertices, ten poses (pose n moves vertex 1 by n
//                 on x) and six sequence slots all playing [7, 8], [2, 0]
//   usa-movies    USA image (the verified CRC-32) whose movie/0 (movie/1 the
//                 same sectors) is a 320 x 240 movie of 3 frames without sound
//                 on the disc, every other row empty, and an ovr/1 whose
//                 player record 0 stops it at frame 3
//   usa-audio     USA image (the verified CRC-32) with sound banks: bgm/3 and
//                 sys/8 (cues 1 to 5 effects, cue 6 a song), the system pair
//   usa-music     the usa-audio image as the retail disc of the base below
//   music-base    a base package folder (base.json, base.bps) for usa-music,
//                 brimvale-blank@1.1: its executable has the music player
//                 (four spare files new/0 to new/3, three stream slots, all
//                 free) and bgm/3 and bgm/4 hold songs at cues 2 and 5;
//                 its line names the folder
//   boot-base     a base package folder for usa-tables, brimvale@1.2: its
//                 executable keeps where a new game begins as data (chunk 12,
//                 whose pack npc/5 takes a starter scene); its line names the
//                 folder

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <expected>
#include <span>
#include <string>
#include <vector>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "editor/commands/play/fake_game_disc.hpp"
#include "tw-core/bps/writer.hpp"
#include "tw-core/testing/font_tim.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/disc/image.hpp"
#include "tw-core/movie/encode.hpp"
#include "tw-core/movie/str.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/character_discs.hpp"
#include "tw-core/testing/character_files.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/kit_chunks.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/content_packs.hpp"
#include "tw-core/testing/boot_maps.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/interior_chunks.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/play_game.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/yard_props.hpp"
#include "tw-core/testing/helper_options.hpp"

namespace {

using tw::core::release::ReleaseId;
using tw::core::release::release_info;
using tw::core::Bytes;
using tw::core::ByteSpan;
using tw::core::testing::crc32_ieee;
using tw::core::testing::DiscBuilder;

// Not the CRC-32 of any release's verified dump.
constexpr std::uint32_t kMismatchCrc32 = 0x0badc0deu;

void write(const std::filesystem::path& folder, const char* name, const DiscBuilder& builder) {
  const auto written = builder.build().write(folder, name);
  std::printf("%s\t%s\n", name, written.cue.string().c_str());
}

// A file other than an image, named in its line by its file name.
void write_bytes(const std::filesystem::path& folder, const char* name, const Bytes& bytes) {
  const auto file = folder / name;
  if (auto ok = tw::core::disc::write_file_atomic(file, bytes); !ok) throw std::runtime_error(ok.error().message());
  std::printf("%s\t%s\n", name, file.string().c_str());
}

// A patch that rewrites a few bytes of one sector of the usa image.
void write_patch(const std::filesystem::path& folder, const DiscBuilder& builder) {
  const auto built = builder.build();
  const ByteSpan source(built.image->data(), built.image->size());
  Bytes target(source.begin(), source.end());
  const std::size_t at = 30 * 2352 + 24;
  for (std::size_t i = 0; i < 16; ++i) target[at + i] ^= 0x5a;
  static constexpr char kNotes[] = "Test patch: 16 bytes of sector 30";
  const ByteSpan notes(reinterpret_cast<const std::uint8_t*>(kNotes), sizeof kNotes - 1);
  auto writer = tw::core::bps::BpsWriter::create(source.size(), target.size(), notes);
  writer.feed_same_offset(source, target);
  auto patch = writer.finish(crc32_ieee(source), crc32_ieee(target));
  if (!patch) throw std::runtime_error(patch.error());
  const auto file = folder / "usa-patch.bps";
  if (auto ok = tw::core::disc::write_file_atomic(file, *patch); !ok) throw std::runtime_error(ok.error().message());
  std::printf("usa-patch\t%s\n", file.string().c_str());
}

// The world image's builder: chunks, ovr/2's chunk-to-pack pairs and npc/4.
DiscBuilder world_disc() {
  namespace t = tw::core::testing;
  Bytes ovr2(tw::core::container::kChunkPackTableOffset + 12, 0);
  t::poke_u16(ovr2, tw::core::container::kChunkPackTableOffset, 1);
  t::poke_u16(ovr2, tw::core::container::kChunkPackTableOffset + 2, 4);
  t::poke_u16(ovr2, tw::core::container::kChunkPackTableOffset + 4, 36);
  t::poke_u16(ovr2, tw::core::container::kChunkPackTableOffset + 6, 4);
  t::PackSpec pack;
  pack.actors.resize(3);
  pack.table1 = {{.chunk = 1,
                  .lists = {{.flag = 600, .records = {t::door_words(10, 20, 2, 0, 100, 200)}},
                            {.flag = 0, .records = {t::short_words(-30, 40, 10, 2), t::short_words(5, 6, 8, 77)}}}},
                 {.chunk = 0, .lists = {{.flag = 0, .records = {t::door_words(0, 0, 0, 326, 508, 76)}}}}};
  DiscBuilder builder(ReleaseId::Usa);
  for (std::uint32_t id : {0u, 1u, 36u, 323u, 326u}) {
    builder.chunk(id, t::walk_layer_chunk(t::height_layer(-8)));
  }
  builder.file("ovr/2", ovr2).file("npc/4", t::build_npc_pack(pack).bytes);
  return builder;
}

// The world image with what the construction kit cuts, places and paints on.
DiscBuilder kit_disc() {
  namespace t = tw::core::testing;
  namespace c = tw::core::container;
  DiscBuilder builder = world_disc();
  t::ChunkMeshBuilder rock(111);
  rock.ground(rock.group());
  rock.box(rock.group(), {-316, -30, -60}, {-292, 0, -36});
  builder.chunk(0, tw::core::edit::encode_chunk(t::sea_chunk()).value())
      .chunk(111, tw::core::edit::encode_chunk(rock.take()).value())
      .chunk(323, tw::core::edit::encode_chunk(t::kit_source_chunk(2, 1)).value());
  Bytes ovr2(c::kDockTableMinBytes, 0);
  t::poke_u16(ovr2, c::kChunkPackTableOffset, 1);
  t::poke_u16(ovr2, c::kChunkPackTableOffset + 2, 4);
  t::poke_u16(ovr2, c::kChunkPackTableOffset + 4, 36);
  t::poke_u16(ovr2, c::kChunkPackTableOffset + 6, 4);
  for (std::size_t i = 0; i < 8; ++i) {
    t::poke_u16(ovr2, c::kDockTableMarkOffset + 2 * i, static_cast<std::uint16_t>(c::kDockTableMark[i]));
  }
  builder.file("ovr/2", ovr2);
  for (const char* id : {"sys/16", "sys/17", "sys/18"}) builder.file(id, t::world_map_picture(128, 0, 14));
  builder.file("sys/2", t::world_map_picture(256, 128, 14));
  return builder;
}

// usa-chars with every other NPC pack of 0 to 49 a pack of two people on
// chunk 400, without doors (numbers the file table has no row for are left out).
DiscBuilder areas_disc() {
  namespace t = tw::core::testing;
  t::PackSpec pack;
  pack.models = {Bytes(64, 0x11)};
  pack.programs = {Bytes{0x00}};
  pack.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  for (int i = 0; i < 2; ++i) pack.actors.push_back({.home = 400, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  const Bytes small = t::build_npc_pack(pack).bytes;
  DiscBuilder builder = t::character_disc(ReleaseId::Usa);
  for (std::uint32_t n = 0; n < 50; ++n) {
    if (n == 4 || n == 5) continue;
    try {
      builder.file("npc/" + std::to_string(n), small);
    } catch (const std::exception&) {
      // a number the file table has no row for
    }
  }
  return builder;
}

// usa-areas with npc/4 (serving chunk 2, flat floor at -100) holding people
// who stand on the chunk in every story state: the party on one rung at
// (0, -100, 0), actor 2 at (100, -100, 200), actor 3 at (-300, -100, -300)
// facing east, and actor 4 on a rung only flag 5 reaches (else away); its
// talk trigger at (600, -600), a switch of flag 300 at (600, -760) and a door
// back into chunk 2 at (-600, 600).
DiscBuilder edit_disc() {
  namespace t = tw::core::testing;
  t::PackSpec spec;
  spec.models = {t::character_model()};
  spec.table2_place = t::Table2Place::AfterTable1;
  // On chunk 2: a talk trigger of actor 2 and a flag switch in table 1, a door in table 2.
  constexpr auto area = static_cast<std::uint16_t>(t::kCharacterDiscChunk);
  spec.table1 = {{area, {{0, {t::short_words(600, -600, 10, 2), t::short_words(600, -760, 8, 300)}}}}};
  spec.table2 = {{area, {{0, {t::door_words(-600, 600, 0, t::kCharacterDiscChunk, 0, 0)}}}}};
  const auto at = [](std::int16_t v) { return static_cast<std::uint16_t>(v); };
  spec.ladders = {{0xA000, 0, at(-100), 0, 0},
                  {0xA000, 100, at(-100), 200, 0},
                  {0xA000, at(-300), at(-100), at(-300), 1024},
                  {0xA005, 500, at(-100), 500, 0, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  for (std::size_t ladder : {0, 0, 1, 2, 3}) spec.actors.push_back({.home = 1, .model = 0, .d = 0x0201, .program = 0, .ladder = ladder});
  DiscBuilder builder = areas_disc();
  builder.file("npc/4", t::build_npc_pack(spec).bytes);
  return builder;
}

// The kit image with the village chunk the house designer cuts its pages
// from, and every yard prop's source chunk.
Bytes scene_party_models();
tw::core::Bytes texture_page(std::array<std::uint16_t, 4> image, std::array<std::uint16_t, 4> clut);

DiscBuilder house_disc() {
  namespace t = tw::core::testing;
  DiscBuilder builder = kit_disc();
  builder.chunk(78, tw::core::edit::encode_chunk(t::painted_village_chunk()).value());
  // The other outdoor stock's chunks; usa-kit's rock is the rock's.
  t::add_outdoor_stock_chunks(builder, {78, 111});
  // The system page the yard's ground tiles point into, with the land, sand
  // and water palettes.
  builder.file("sys/7", texture_page({512, 0, 128, 256}, {0, 480, 32, 16}));
  // The Knight the game camera view stands beside the house.
  builder.file("sys/6", scene_party_models());
  // Areas 1 and 36 as level ground on a whole blank page, room for houses.
  for (const std::uint32_t id : {1u, 36u}) {
    t::ChunkMeshBuilder ground(id);
    ground.ground(ground.group());
    builder.chunk(id, tw::core::edit::encode_chunk(ground.take()).value());
  }
  return builder;
}

Bytes coloured_box_tmd();

// A pack of the looks a house's residents can wear, for the character
// picker: actor 2, named "Ned" by its program's speaker, wears the coloured
// box; actor 3 another box, but its look kind (4) is one the field doesn't
// draw. Slots 0 and 1, the party, wear none.
Bytes resident_looks_pack() {
  namespace t = tw::core::testing;
  t::PackSpec spec;
  spec.models = {coloured_box_tmd(), coloured_box_tmd()};
  spec.table2_place = t::Table2Place::None;
  spec.texts = {Bytes{'N', 'e', 'd'}};
  spec.programs = {Bytes{0x00}, Bytes{0x1F, 0x00, 0x00, 0x00}};
  const auto actor = [](std::uint8_t model, std::uint32_t d, std::size_t program) {
    return t::PackActor{.home = 78, .model = model, .d = d, .program = program, .ladder = {}};
  };
  spec.actors = {actor(0xFF, 0, 0), actor(0xFF, 0, 0), actor(0, 0x0201, 1), actor(1, 0x0401, 0)};
  return t::build_with_programs(spec, [](const t::BuiltPack& built) {
           const std::uint32_t at = built.text_at.at(0);
           return std::vector<Bytes>{Bytes{0x00}, Bytes{0x1F, static_cast<std::uint8_t>(at & 0xFF), static_cast<std::uint8_t>(at >> 8), 0x00}};
         })
      .bytes;
}

// The house interiors' image: the walled village, its pack and the
// interior chunks.
DiscBuilder interiors_disc() {
  namespace t = tw::core::testing;
  tw::core::edit::ChunkModel village = t::house_village_chunk();
  village.heights = t::height_layer(-100, 14, 10, 20, 17, 0);
  DiscBuilder builder(ReleaseId::Usa);
  builder.chunk(78, tw::core::edit::encode_chunk(village).value())
      .file("ovr/2", t::ovr2_with_chunk_packs({{78, 7}}))
      .file("npc/7", t::build_npc_pack(t::people_spec(78, 3)).bytes)
      .file("npc/8", resident_looks_pack());
  t::add_interior_chunks(builder);
  return builder;
}

// The whole world: every chunk from the varied builder, with usa-world's packs.
DiscBuilder whole_world_disc() {
  DiscBuilder builder = world_disc();
  for (std::uint32_t id = 0; id < 524; ++id) builder.chunk(id, tw::core::testing::varied_world_chunk(id));
  return builder;
}

// A 4-bit page at the system texture's place: stripes of every index, and a
// CLUT whose palettes differ, entry 0 of each transparent.
tw::core::Bytes texture_page(std::array<std::uint16_t, 4> image, std::array<std::uint16_t, 4> clut) {
  tw::core::testing::TimSpec spec;
  spec.flags = 0x08;
  spec.image_rect = image;
  spec.clut_rect = clut;
  for (std::uint32_t i = 0; i < std::uint32_t{clut[2]} * clut[3]; ++i) {
    const std::uint32_t k = i + i / 16 * 5;  // each palette its own colours
    spec.clut.push_back(i % 16 == 0 ? 0 : static_cast<std::uint16_t>(((k * 7) & 31) | ((k * 3 & 31) << 5) | ((k * 5 & 31) << 10)));
  }
  spec.pixels.resize(std::size_t{image[2]} * image[3] * 2);
  for (std::size_t i = 0; i < spec.pixels.size(); ++i) spec.pixels[i] = static_cast<std::uint8_t>((i / 3) * 0x11 + i / 97);
  return tw::core::testing::tim_file(spec);
}

// The textures disc: sys/2 and sys/7 where the system pages keep them, and a
// toy's model file.
// Sound banks whose slots 1 to 3 hold tones; slot 4 is silent.
// The sound banks of the audio images: bgm/3, the system pair and sys/8,
// each with cues 1 to 5 effects and cue 6 a song.
DiscBuilder& add_sound_banks(DiscBuilder& disc) {
  namespace t = tw::core::testing;
  const auto voices = [](std::uint32_t seed) {
    tw::core::Bytes silent(32, 0);
    silent[16 + 1] = 0x01;
    return t::tvb_bank({{{1, 2}, t::adpcm_tone(40, seed, true), 0x1FC080FF},
                        {{3}, t::adpcm_tone(60, seed + 1), 0x1FC080FF},
                        {{4}, silent, 0x1FC080FF}});
  };
  return disc.file("bgm/3", t::sequence_voice_file(t::tsq_feature_bank(), voices(1)))
      .file("sys/0", t::tsq_feature_bank())
      .file("sys/1", voices(3))
      .file("sys/8", t::sequence_voice_file(t::tsq_feature_bank(), voices(4)));
}

DiscBuilder audio_disc() {
  DiscBuilder disc(ReleaseId::Usa);
  add_sound_banks(disc);
  return disc;
}

// A base package folder `folder`/`name` (base.json, base.bps) that turns
// the `retail` image into `base`: its manifest names `id`@`version` and
// declares the executable's layout with the further keys `layout` (JSON
// members, each followed by a comma).
void write_base_package(const std::filesystem::path& folder, const char* name, const std::string& head,
                        const DiscBuilder& retail, const tw::core::testing::BuiltDisc& base, const std::string& layout) {
  const auto source = retail.build();
  const ByteSpan from(source.image->data(), source.image->size());
  const ByteSpan to(base.image->data(), base.image->size());
  auto writer = tw::core::bps::BpsWriter::create(from.size(), to.size(), {});
  writer.feed_same_offset(from.subspan(0, std::min(from.size(), to.size())), to);
  auto patch = writer.finish(crc32_ieee(from), crc32_ieee(to));
  if (!patch) throw std::runtime_error(patch.error());
  const auto& usa = release_info(ReleaseId::Usa);
  const std::string manifest =
      "{" + head + R"(,"source":{"serial":")" + std::string(usa.serial) + R"(","crc32":")" +
      tw::core::digest::crc32_hex(crc32_ieee(from)) + R"(","sectors":)" + std::to_string(source.sectors) + "}," +
      R"("patch":{"bps":"base.bps","targetSha1":")" + tw::core::digest::sha1_hex(to) + R"("},)" +
      R"("profile":{"exeLayout":{"exeSha1":")" + tw::core::digest::sha1_hex(base.exe) + R"(",)" + layout +
      R"("pc0":)" + std::to_string(base.entry_pc) + R"(,"tSize":)" + std::to_string(base.exe.size() - 2048) +
      R"(,"ranges":[]}}})";
  const auto package = folder / name;
  std::error_code ec;
  std::filesystem::create_directories(package, ec);
  if (ec) throw std::runtime_error(package.string() + ": " + ec.message());
  const ByteSpan text(reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size());
  for (const auto& [file, bytes] : {std::pair{"base.json", text}, std::pair{"base.bps", ByteSpan(*patch)}}) {
    if (auto ok = tw::core::disc::write_file_atomic(package / file, bytes); !ok) {
      throw std::runtime_error(ok.error().message());
    }
  }
  std::printf("%s\t%s\n", name, package.string().c_str());
}

// A base for the `retail` image whose executable has the music player: the
// package's folder holds base.json, which declares the player's tables, and
// base.bps, from the retail image to the base's.
void write_music_base(const std::filesystem::path& folder, const DiscBuilder& retail) {
  namespace t = tw::core::testing;
  constexpr std::uint32_t kMusicBaseSpareRows = 4;
  constexpr std::uint32_t kMusicBaseSlots = 3;
  // Past the tables, and far enough out that the executable's text size is its own.
  const std::uint32_t spare = DiscBuilder::default_table_address(ReleaseId::Usa) + 0x10000;
  const auto base = DiscBuilder(ReleaseId::Usa)
                        .file("bgm/3", t::song_music_bank())
                        .file("bgm/4", t::song_music_bank())
                        .exe_bytes_at(spare, Bytes(8 * kMusicBaseSpareRows + 4 * kMusicBaseSlots + 0x2F3C0, 0))
                        .build();
  write_base_package(folder, "music-base", R"("id":"brimvale-blank","version":"1.1","name":"Brimvale blank")", retail,
                     base,
                     R"("spareFiles":[)" + std::to_string(spare) + "," + std::to_string(kMusicBaseSpareRows) +
                         R"(],"music":[)" + std::to_string(spare + 8 * kMusicBaseSpareRows) + "," +
                         std::to_string(kMusicBaseSlots) + "],");
}

// A base for the usa-tables image whose executable keeps the start as data:
// a new game begins on chunk 12 (floor at -100) at (64, 80), which the area
// pack table of 40 entries gives npc/5, a pack scenes can be added to.
void write_boot_base(const std::filesystem::path& folder, const DiscBuilder& retail) {
  namespace t = tw::core::testing;
  t::BootMapSpec spec;
  spec.record = {12, 64, -100, 80, 5 * 512};
  spec.named = {{12, 5}};
  DiscBuilder builder(ReleaseId::Usa);
  // The party templates at level 1 (their 16-bit level at +20), as the game's are.
  t::GameTablesSet tables = t::full_game_tables_set();
  Bytes templates(80, 0);
  for (std::size_t k = 0; k < 5; ++k) templates[k] = static_cast<std::uint8_t>("Knigh"[k]);
  for (std::size_t k = 0; k < 4; ++k) templates[40 + k] = static_cast<std::uint8_t>("Baby"[k]);
  templates[20] = templates[60] = 1;
  tables.exe.templates(std::move(templates));
  tables.apply(builder);
  builder.file("npc/5", tw::core::edit::scene::test::scene_retail())
      .chunk(12, t::walk_layer_chunk(t::height_layer(-100)))
      .chunk(13, t::walk_layer_chunk(t::height_layer(-100)));
  t::with_boot_map(builder, spec);
  const auto base = builder.build();
  write_base_package(folder, "boot-base", R"("id":"brimvale","version":"1.2","name":"Brimvale")", retail, base,
                     R"("boot":)" + std::to_string(t::boot_record_address()) + R"(,"areaPacks":[)" +
                         std::to_string(t::area_pack_table_address()) + "," + std::to_string(spec.capacity) + "],");
}

// Stored sectors of a movie of `frames` pictures of w × h (RGB from
// `rgb(x, y, frame, pixel)`), with the stereo PCM when given.
Bytes encode_test_movie(std::uint16_t w, std::uint16_t h, std::uint32_t frames,
                        const std::function<void(std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t*)>& rgb,
                        std::optional<std::span<const std::int16_t>> pcm) {
  tw::core::movie::StrEncodeSettings s;
  s.width = w;
  s.height = h;
  auto movie = tw::core::movie::encode_str_movie(
      s, frames,
      [&](std::uint32_t begin, std::uint32_t end) {
        std::vector<Bytes> out;
        for (std::uint32_t f = begin; f < end; ++f) {
          Bytes p(std::size_t{w} * h * 4, 255);
          for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) rgb(x, y, f, p.data() + (std::size_t{y} * w + x) * 4);
          out.push_back(std::move(p));
        }
        return std::expected<std::vector<Bytes>, std::string>(std::move(out));
      },
      pcm);
  if (!movie) throw std::runtime_error(movie.error());
  return std::move(movie->sectors);
}

Bytes test_movie() {
  std::vector<std::int16_t> pcm(2 * 37800 * 2);
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
    pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(6000 * std::sin(static_cast<double>(i) * 0.05));
  }
  return encode_test_movie(
      64, 48, 30,
      [](std::uint32_t x, std::uint32_t y, std::uint32_t f, std::uint8_t* px) {
        const bool in = x >= f && x < f + 12 && y >= 18 && y < 30;
        px[0] = static_cast<std::uint8_t>(in ? 240 : x * 4);
        px[1] = static_cast<std::uint8_t>(in ? 40 : y * 5);
        px[2] = 60;
      },
      std::span<const std::int16_t>(pcm));
}

// A movie as the disc's Form 1 movie file: the user data of the encoded
// video sectors, one after another.
Bytes disc_movie_file() {
  const Bytes sectors = encode_test_movie(
      320, 240, 3,
      [](std::uint32_t x, std::uint32_t y, std::uint32_t f, std::uint8_t* px) {
        px[0] = static_cast<std::uint8_t>(x * 3 / 4);
        px[1] = static_cast<std::uint8_t>(y + 40 * f);
      },
      std::nullopt);
  constexpr std::size_t kStored = tw::core::movie::kStoredSectorBytes;
  Bytes file;
  for (std::size_t at = 0; at + kStored <= sectors.size(); at += kStored) {
    if ((sectors[at + 2] & 0x2C) != 0x08) continue;  // video (Form 1 data) sectors only
    file.insert(file.end(), sectors.begin() + static_cast<std::ptrdiff_t>(at + 8),
                sectors.begin() + static_cast<std::ptrdiff_t>(at + 8 + 2048));
  }
  return file;
}

DiscBuilder movies_disc() {
  Bytes ovr1(16000, 0);
  ovr1[15208] = 3;  // player record 0: the last frame
  DiscBuilder disc(ReleaseId::Usa);
  disc.filler(tw::core::testing::Filler::Empty)
      .file("movie/0", disc_movie_file())
      .alias("movie/1", "movie/0")
      .file("ovr/1", ovr1);
  return disc;
}

// Chunk 5's walk heights: flat at -8 within 6 cells of the origin, where the
// scene plays, rising 8 units a cell farther out, so the ground seen around
// the Knight is not at his height.
std::vector<std::uint16_t> scene_chunk_heights() {
  std::vector<std::uint16_t> heights(16384);
  for (int row = 0; row < 128; ++row) {
    for (int col = 0; col < 128; ++col) {
      const int away = std::max(std::abs(col - 64), std::abs(row - 64));
      heights[static_cast<std::size_t>(row * 128 + col)] =
          static_cast<std::uint16_t>(static_cast<std::int16_t>(-8 - 8 * std::max(0, away - 6)));
    }
  }
  return heights;
}

// An event pack whose actor 2, in chunk 78, gives item 5 and toy 3, opens shop
// 4 and starts zone 65's battle and story battle 0x105: a story page naming
// every kind of game data record.
Bytes data_story_pack() {
  tw::core::testing::PackSpec spec;
  spec.programs = {Bytes{0x00}, Bytes{0x16, 5, 0, 0x16, 0xEB, 0x03, 0x07, 4, 0, 0x08, 65, 0, 0x08, 0x05, 0x01, 0x00}};
  for (const std::size_t program : {0, 0, 1}) {
    tw::core::testing::PackActor actor;
    actor.home = 78;
    actor.program = program;
    spec.actors.push_back(actor);
  }
  spec.table2_place = tw::core::testing::Table2Place::None;
  return tw::core::testing::build_npc_pack(spec).bytes;
}

// A box 48 wide, 32 deep and 80 tall standing on its origin, each face an
// unlit quad of its own colour.
Bytes coloured_box_tmd() {
  namespace ct = tw::core::testing;
  const std::array<std::array<std::int16_t, 3>, 8> corners{{{-24, 0, -16}, {24, 0, -16}, {-24, 0, 16}, {24, 0, 16},
                                                            {-24, -80, -16}, {24, -80, -16}, {-24, -80, 16}, {24, -80, 16}}};
  const std::array<std::array<std::uint16_t, 4>, 6> faces{{{6, 7, 2, 3}, {4, 5, 0, 1}, {4, 6, 0, 2}, {5, 7, 1, 3}, {4, 5, 6, 7}, {0, 1, 2, 3}}};
  const std::array<std::array<std::uint8_t, 3>, 6> colours{{{240, 64, 200}, {200, 48, 160}, {232, 96, 40}, {232, 96, 40}, {250, 230, 60}, {120, 40, 100}}};
  ct::TmdObjectSpec object;
  object.vertices = 8;
  object.normals = 1;
  for (std::size_t f = 0; f < faces.size(); ++f) {
    ct::PacketSpec face;
    face.cls = 17;
    face.vertex = faces[f];
    face.colour[0] = colours[f];
    object.primitives.push_back(ct::tmd_packet(face));
  }
  Bytes tmd = ct::tmd_file({false, {object}});
  // The vertices follow the 12-byte header and the one 28-byte object entry.
  for (std::size_t v = 0; v < corners.size(); ++v) {
    for (std::size_t k = 0; k < 4; ++k) {
      const std::int16_t n = k < 3 ? corners[v][k] : 0;
      tmd[40 + 8 * v + 2 * k] = static_cast<std::uint8_t>(n & 0xFF);
      tmd[40 + 8 * v + 2 * k + 1] = static_cast<std::uint8_t>((n >> 8) & 0xFF);
    }
  }
  return tmd;
}

// sys/6 with a Knight of its own: the coloured box, whose poses lean its top
// 40 units towards +x (pose 1) or -x (pose 2). The Baby's half is filler, so
// its model does not read.
Bytes scene_party_models() {
  namespace ct = tw::core::testing;
  auto lean = [](std::int16_t dx) { return ct::PoseSpec{{4, {{dx, 0, 0}, {dx, 0, 0}, {dx, 0, 0}, {dx, 0, 0}}}}; };
  ct::ModelFileSpec knight;
  knight.model = coloured_box_tmd();
  knight.pose_block = ct::pose_block({lean(40), lean(-40)});
  return ct::model_file(5, knight);
}

DiscBuilder textures_disc() {
  tw::core::testing::ModelFileSpec toy;
  toy.model = tw::core::testing::tmd_every_class(false, 8);
  DiscBuilder disc(ReleaseId::Usa);
  disc.file("sys/2", texture_page({896, 0, 128, 512}, {0, 496, 160, 16}))
      .file("sys/7", texture_page({512, 0, 128, 256}, {0, 480, 32, 16}))
      .file("toy/22", tw::core::testing::model_file(0, toy));
  return disc;
}

Bytes posed_toy3() {
  namespace ct = tw::core::testing;
  std::vector<ct::PoseSpec> poses;
  for (std::int16_t n = 1; n <= 10; ++n) poses.push_back(ct::PoseSpec{{1, {{n, 0, 0}}}});
  return ct::posed_toy_file(ct::pose_block(poses));
}

DiscBuilder models_disc() {
  DiscBuilder disc(ReleaseId::Usa);
  disc.file("toy/3", posed_toy3());
  return disc;
}

// One file that reads behind each of the Files page's "Open in" entries; the
// rows no entry needs are empty, so that lists of a kind (the movies) read whole.
DiscBuilder links_disc() {
  namespace ct = tw::core::testing;
  DiscBuilder disc(ReleaseId::Usa);
  disc.filler(tw::core::testing::Filler::Empty);
  ct::full_game_tables_set().apply(disc);
  add_sound_banks(disc);
  ct::ModelFileSpec knight;
  knight.model = coloured_box_tmd();
  ct::ModelFileSpec baby;
  baby.model = ct::tmd_every_class(false, 8);
  ct::ModelFileSpec arena;
  arena.model = ct::tmd_every_class(false, 8);
  arena.texture = texture_page({640, 0, 64, 256}, {0, 480, 16, 1});
  disc.file("npc/7", ct::dialogue_pack().bytes)
      .file("toy/3", posed_toy3())
      .file("fe/3", texture_page({640, 256, 64, 64}, {0, 500, 16, 1}))
      .file("sys/6", ct::party_models_file(knight, baby))
      .file("movie/8", disc_movie_file())
      .file("bf/2", ct::model_file(4, arena))
      .chunk(400, ct::walk_layer_chunk(ct::height_layer(-100)));
  return disc;
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr std::string_view kUsage = "tw_make_test_discs <folder> (writes the test images there; their list on stdout)";
  if (auto done = tw::core::testing::check_helper_options(argc, argv, {kUsage, {}, {}})) return *done;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s\n", kUsage.data());
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "cannot make %s: %s\n", folder.string().c_str(), ec.message().c_str());
    return 1;
  }
  // The European table must sit where the European executable's layout moves it.
  tw::core::testing::place_tables_by_builtin_layouts();
  try {
    const auto usa = DiscBuilder(ReleaseId::Usa).force_crc32(release_info(ReleaseId::Usa).crc32);
    write(folder, "usa", usa);
    write_patch(folder, usa);
    write(folder, "usa-mismatch", DiscBuilder(ReleaseId::Usa).force_crc32(kMismatchCrc32));
    {
      // The usa image copied only up to the middle of the world file's first sector.
      const auto built = DiscBuilder(ReleaseId::Usa).build();
      const std::size_t cut = std::size_t{built.game_files.at("world").lba} * tw::core::disc::kRawSectorSize + 1000;
      write_bytes(folder, "usa-cut.bin", Bytes(built.image->begin(), built.image->begin() + cut));
    }
    write(folder, "europe", DiscBuilder(ReleaseId::Eu).force_crc32(release_info(ReleaseId::Eu).crc32));
    DiscBuilder tables(ReleaseId::Usa);
    tw::core::testing::full_game_tables_set().apply(tables);
    write(folder, "usa-tables", tables.force_crc32(release_info(ReleaseId::Usa).crc32));
    write_boot_base(folder, tables);
    DiscBuilder story_data(ReleaseId::Usa);
    tw::core::testing::full_game_tables_set().apply(story_data);
    write(folder, "usa-story-data", story_data.file("npc/9", data_story_pack()).force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-packs",
          DiscBuilder(ReleaseId::Usa)
              .file("npc/3", tw::core::testing::dialogue_pack().bytes)
              .force_crc32(release_info(ReleaseId::Usa).crc32));
    // The prologue pack's two sources at their retail sizes and CRC-32s.
    write(folder, "usa-prologue",
          DiscBuilder(ReleaseId::Usa)
              .file("ovr/1", tw::core::testing::retail_shaped_file(22528, 0x2be418e1))
              .file("ovr/25", tw::core::testing::retail_shaped_file(10240, 0xb215c5a1))
              .force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-text",
          DiscBuilder(ReleaseId::Usa)
              .file("npc/3", tw::core::testing::dialogue_pack().bytes)
              .file("sys/2", tw::core::testing::font_tim())
              .force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-textures", textures_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-models", models_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-links", links_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-story",
          DiscBuilder(ReleaseId::Usa)
              .file("npc/3", tw::core::testing::dialogue_pack().bytes)
              .file("npc/6", tw::core::testing::silent_story_pack(2))
              .force_crc32(release_info(ReleaseId::Usa).crc32));
    auto scenes = tw::core::scene::test::scene_exe(*tw::core::scene::test::make_tables());
    add_sound_banks(scenes);
    write(folder, "usa-scenes",
          scenes.table_address(DiscBuilder::default_table_address(ReleaseId::Usa))
              .table_offset(0x801B4304 - 0x8016F000)
              .file("npc/3", tw::core::testing::dialogue_pack().bytes)
              .file("sys/2", tw::core::testing::font_tim())
              .file("sys/6", scene_party_models())
              // The Knight's standing animation (his first list) blends to pose 1 and to pose 2 in turn, a quarter a frame.
              .exe_bytes_at(0x801B8000, {2, 0x01, 0x40, 0x02, 0x40})
              .chunk(5, tw::core::testing::walk_layer_chunk(scene_chunk_heights()))
              .file("npc/4", tw::core::testing::character_target_pack())
              .chunk(tw::core::testing::kCharacterDiscChunk,
                     tw::core::testing::walk_layer_chunk(tw::core::testing::height_layer(-100)))
              .force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-world", world_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-kit", kit_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-house", house_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "world", whole_world_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-chars",
          tw::core::testing::character_disc(ReleaseId::Usa).force_crc32(release_info(ReleaseId::Usa).crc32));
    {
      auto agent = tw::core::testing::character_disc(ReleaseId::Usa);
      add_sound_banks(agent);
      agent.chunk(78, tw::core::edit::encode_chunk(tw::core::testing::house_village_chunk()).value());
      write(folder, "usa-agent", agent.force_crc32(release_info(ReleaseId::Usa).crc32));
    }
    write(folder, "usa-areas", areas_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-edit", edit_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write_bytes(folder, "wanderer.twchar", tw::core::testing::wanderer_character_file());
    if (auto play = tw::core::testing::play_game_disc()) {
      write(folder, "usa-play", play->force_crc32(release_info(ReleaseId::Usa).crc32));
    }
    if (auto fake = tw::editor::commands::testing::fake_game_disc()) {
      const auto flat = tw::core::testing::walk_layer_chunk(tw::core::testing::height_layer(-8));
      fake->chunk(78, flat).chunk(79, flat).file("npc/7", tw::editor::commands::testing::fake_game_story_pack().bytes);
      write(folder, "usa-fake", fake->force_crc32(release_info(ReleaseId::Usa).crc32));
      fake->chunk(78, tw::core::edit::encode_chunk(tw::core::testing::house_village_chunk()).value())
          .file("npc/7", tw::core::testing::build_npc_pack(tw::core::testing::people_spec(78, 3)).bytes);
      tw::core::testing::add_interior_chunks(*fake);
      write(folder, "usa-interiors-fake", fake->force_crc32(release_info(ReleaseId::Usa).crc32));
    }
    write(folder, "usa-interiors", interiors_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write_bytes(folder, "movie.str", test_movie());
    write(folder, "usa-movies", movies_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    write(folder, "usa-audio", audio_disc().force_crc32(release_info(ReleaseId::Usa).crc32));
    const auto music_retail = audio_disc().force_crc32(release_info(ReleaseId::Usa).crc32);
    write(folder, "usa-music", music_retail);
    write_music_base(folder, music_retail);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "cannot write the images: %s\n", e.what());
    return 1;
  }
  return 0;
}
