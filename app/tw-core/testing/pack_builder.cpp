/*
 * Serialises NPC packs from a PackSpec and offers ready-made specs and packs for tests.
 * build_npc_pack fills the P and D sections in separate buffers, joins them behind a header and
 * appends the model and pose blocks, recording in BuiltPack where things landed. Programs that
 * quote text or program offsets need those positions before they can be written, so
 * build_with_programs runs the builder twice. The poke functions then alter finished bytes in
 * place.
 */
#include "tw-core/testing/pack_builder.hpp"

#include <algorithm>
#include <stdexcept>

#include "tw-core/testing/containers.hpp"

namespace tw::core::testing {

namespace {

void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  put16(b, static_cast<std::uint16_t>(v));
  put16(b, static_cast<std::uint16_t>(v >> 16));
}
// Aligns to the start of the given buffer. That also holds in the finished file, because the P and
// D sections both begin on multiples of 4.
void align4(Bytes& b) {
  while (b.size() % 4 != 0) b.push_back(0);
}
// Throws instead of cutting off an offset that doesn't fit in 32 bits.
std::uint32_t u32(std::size_t v) {
  if (v > 0xFFFFFFFFu) throw std::length_error("pack too large");
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Overwrites without changing the length, so offsets elsewhere stay valid. A position past the end
// throws std::out_of_range.
void poke_u32(Bytes& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
void poke_u16(Bytes& bytes, std::size_t at, std::uint16_t v) {
  bytes.at(at) = static_cast<std::uint8_t>(v);
  bytes.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// Negative coordinates keep their bit pattern, so -1 is written as 0xFFFF. The last word has the
// pack in its low byte and the music in its high byte: pack 3 with music 2 gives 0x0203.
PackTriggerWords door_words(std::int16_t x, std::int16_t z, std::uint16_t facing, std::uint16_t to, std::int16_t tx,
                            std::int16_t tz, std::uint16_t flags, std::uint8_t pack, std::uint8_t music) {
  return {static_cast<std::uint16_t>(x),  static_cast<std::uint16_t>(z),  facing, to,
          static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(tz), flags,
          static_cast<std::uint16_t>(pack | (music << 8))};
}

PackTriggerWords short_words(std::int16_t x, std::int16_t z, std::uint16_t type, std::uint16_t arg) {
  return {static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(z), type, arg};
}

// Neither a record's length nor a list's record count is written; the end word closes the list.
// One group with one list of one short record takes 2 + 4 + 2 + 8 + 2 = 18 bytes, and no groups at
// all give a two-byte zero count.
Bytes trigger_table_bytes(const std::vector<PackTriggerGroup>& groups) {
  Bytes b;
  put16(b, static_cast<std::uint16_t>(groups.size()));
  for (const auto& g : groups) {
    put16(b, g.chunk);
    put16(b, static_cast<std::uint16_t>(g.lists.size()));
    for (const auto& l : g.lists) {
      put16(b, l.flag);
      for (const auto& r : l.records) {
        for (std::uint16_t w : r) put16(b, w);
      }
      put16(b, 0x7FFF);
    }
  }
  return b;
}

BuiltPack build_npc_pack(const PackSpec& spec) {
  BuiltPack out;
  const std::size_t blocks = spec.models.size() + spec.pose_blocks.size();

  // P section: counts, set heads, animation lists, the zero word, the records.
  Bytes psec;
  // The overrides change only the written count, not the data that follows, so a test can make the
  // two disagree.
  put16(psec, spec.model_count_word.value_or(static_cast<std::uint16_t>(spec.models.size())));
  put16(psec, spec.pose_set_count_word.value_or(static_cast<std::uint16_t>(spec.pose_sets.size())));
  std::size_t anims = 0;
  for (const auto& set : spec.pose_sets) anims += set.size();
  const std::size_t sets = spec.pose_sets.size();
  std::size_t list_index = sets;  // chain index where the next set's list starts
  for (const auto& set : spec.pose_sets) {
    // Offsets count from the start of P, where the two count words fill the first 4 bytes. With
    // two sets of 2 and 1 animations, the heads take chain places 0 and 1, so the lists start at 4
    // + 4 * 2 = 12 and 4 + 4 * 4 = 20.
    put32(psec, u32(4 + 4 * list_index));
    list_index += set.size();
  }
  Bytes records;
  // The 8 covers the count words and the zero word after the lists. Two sets and three animations
  // put the records at 8 + 4 * 5 = 28.
  const std::size_t records_at = 8 + 4 * (sets + anims);  // P-relative
  for (const auto& set : spec.pose_sets) {
    for (const auto& anim : set) {
      put32(psec, u32(records_at + records.size()));
      // The pose count is one byte, so an animation can describe at most 255 poses. Records are
      // packed without alignment: three poses take 7 bytes, and the next record follows at once.
      records.push_back(static_cast<std::uint8_t>(anim.size()));
      for (std::uint16_t pose : anim) put16(records, pose);
    }
  }
  put32(psec, 0);
  psec.insert(psec.end(), records.begin(), records.end());
  align4(psec);

  out.p = u32(8 + 4 * blocks);
  out.d = u32(out.p + psec.size());

  // D section.
  Bytes dsec;
  put32(dsec, u32(spec.actors.size()));
  const std::size_t actors_at = dsec.size();
  // Actor records are reserved now and filled last, since they point at programs and ladders whose
  // places aren't known yet. The same goes for the pass1 word after them.
  dsec.resize(dsec.size() + 16 * spec.actors.size());
  const std::size_t pass1_at = dsec.size();
  put16(dsec, 0);
  out.table1_at = u32(dsec.size());
  const Bytes t1 = trigger_table_bytes(spec.table1);
  dsec.insert(dsec.end(), t1.begin(), t1.end());
  const Bytes t2 = spec.table2_raw.empty() ? trigger_table_bytes(spec.table2) : spec.table2_raw;
  auto place_table2 = [&] {
    out.table2_at = u32(dsec.size());
    dsec.insert(dsec.end(), t2.begin(), t2.end());
  };
  if (spec.table2_place == Table2Place::AfterTable1) place_table2();
  align4(dsec);
  for (const Bytes& text : spec.texts) {
    // Offsets are noted relative to D, before the text is added. "Hi" with its end byte and
    // padding takes 4 bytes.
    out.text_at.push_back(u32(dsec.size()));
    dsec.insert(dsec.end(), text.begin(), text.end());
    dsec.push_back(0);
    align4(dsec);
  }
  for (const Bytes& program : spec.programs) {
    align4(dsec);
    out.program_at.push_back(u32(dsec.size()));
    dsec.insert(dsec.end(), program.begin(), program.end());
  }
  for (const auto& ladder : spec.ladders) {
    align4(dsec);
    out.ladder_at.push_back(u32(dsec.size()));
    for (std::uint16_t w : ladder) put16(dsec, w);
  }
  // The tail isn't aligned; it begins right after the last program or ladder.
  dsec.insert(dsec.end(), spec.d_tail.begin(), spec.d_tail.end());
  if (spec.table2_place == Table2Place::AfterDSection) {
    align4(dsec);
    place_table2();
  }
  align4(dsec);
  if (spec.table2_place != Table2Place::None) {
    // A zero pass1 stands for no second table, and the offset must stay below 0x8000, so a D
    // section that pushes table 2 further out is refused.
    if (out.table2_at == 0 || out.table2_at >= 0x8000) throw std::length_error("trigger table 2 out of reach");
    out.pass1 = static_cast<std::uint16_t>(out.table2_at);
  }
  dsec[pass1_at] = static_cast<std::uint8_t>(out.pass1);
  dsec[pass1_at + 1] = static_cast<std::uint8_t>(out.pass1 >> 8);
  for (std::size_t i = 0; i < spec.actors.size(); ++i) {
    const PackActor& a = spec.actors[i];
    // An index takes precedence over the raw value, and one past the end of its list throws.
    const std::uint32_t script = a.program ? out.program_at.at(*a.program) : a.script;
    const std::uint32_t placement = a.ladder ? out.ladder_at.at(*a.ladder) : a.placement;
    // Home fills the low half, then the model and pose set a byte each: home 11, model 1 and set 1
    // give 0x0101000B.
    const std::uint32_t b = a.home | (std::uint32_t{a.model} << 16) | (std::uint32_t{a.pose_set} << 24);
    // This pointer stays valid because `dsec` no longer grows from here on.
    std::uint8_t* r = dsec.data() + actors_at + 16 * i;
    for (int k = 0; k < 4; ++k) {
      const std::uint32_t v = k == 0 ? script : k == 1 ? b : k == 2 ? placement : a.d;
      for (int j = 0; j < 4; ++j) r[4 * k + j] = static_cast<std::uint8_t>(v >> (8 * j));
    }
  }

  // The file: header, table, P section, D section, blocks.
  Bytes& f = out.bytes;
  put32(f, out.p);
  put32(f, out.d);
  // Leaves the block table zeroed; it is filled in once the blocks have been placed. Unlike the
  // offsets within D, block offsets count from the start of the file.
  f.resize(out.p, 0);
  f.insert(f.end(), psec.begin(), psec.end());
  f.insert(f.end(), dsec.begin(), dsec.end());
  auto add_block = [&](const Bytes& block) {
    align4(f);
    out.block_offsets.push_back(u32(f.size()));
    f.insert(f.end(), block.begin(), block.end());
  };
  for (const Bytes& m : spec.models) add_block(m);
  for (const Bytes& pb : spec.pose_blocks) add_block(pb);
  for (std::size_t i = 0; i < blocks; ++i) poke_u32(f, 8 + 4 * i, out.block_offsets[i]);
  // Rounds up, so 2049 bytes become 4096 while 2048 stay as they are.
  if (spec.pad_to_sector) f.resize((f.size() + 2047) / 2048 * 2048, 0);
  return out;
}

BuiltPack build_with_programs(PackSpec spec, const std::function<std::vector<Bytes>(const BuiltPack&)>& programs) {
  const BuiltPack first = build_npc_pack(spec);
  const std::vector<Bytes> placeholders = spec.programs;
  spec.programs = programs(first);
  // A different number of programs fails this as well. With equal lengths the second build puts
  // everything where the first did, so the offsets given to the callback still hold.
  const bool same = std::ranges::equal(spec.programs, placeholders, {}, &Bytes::size, &Bytes::size);
  if (!same) throw std::logic_error("build_with_programs: a program's length changed");
  return build_npc_pack(spec);
}

PackSpec people_spec(std::uint16_t chunk, std::size_t people) {
  PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = Table2Place::AfterTable1;
  spec.table1 = {{chunk, {{0, {short_words(1, 2, 8, 4)}}}}};
  // Six short records take 6 * 8 = 48 bytes, the size of three 16-byte actor records.
  spec.table2 = {{chunk, {{0, std::vector<PackTriggerWords>(6, short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  for (std::size_t i = 0; i < people; ++i) {
    spec.actors.push_back({.home = chunk, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  }
  return spec;
}

std::vector<std::pair<std::string, Bytes>> sample_npc_packs() {
  TmdSpec tmd;
  tmd.objects.push_back({4, 2, {{.output_length = 4, .input_words = 3, .flag = 0, .mode = 0x20}, {.output_length = 6, .input_words = 5, .flag = 0, .mode = 0x30}}, 0});
  PackSpec spec;
  spec.models = {tmd_file(tmd), tmd_file(tmd)};
  spec.pose_blocks = {Bytes(96, 0x11), Bytes(64, 0x22)};
  spec.pose_sets = {{{0, 1, 2}, {3}}, {{0, 0}}};
  spec.programs = {Bytes{0x01, 0x00, 0x00, 0x00}};
  spec.ladders = {{1, 2, 3, 0xFFFF}};
  spec.texts = {Bytes{'H', 'i'}};
  // A 0 in the `program` or `ladder` position means index 0, not absence. The first and third
  // actors share ladder 0, while the second writes 0x40 and 0x80 as they stand.
  spec.actors = {{10, 0, 0, 0, 0, 0, 0, 0}, {11, 1, 1, 0, std::nullopt, 0x40, std::nullopt, 0x80}, {12, 0xFF, 0xFF, 0, std::nullopt, 0, 0, 0}};
  spec.table1 = {{3, {{0, {door_words(10, 20, 1, 4, 30, 40), short_words(1, 2, 3, 4)}}, {1, {short_words(5, 6, 7, 8)}}}}};
  spec.table2 = {{4, {{0, {short_words(-1, -2, 1, 0)}}}}};
  std::vector<std::pair<std::string, Bytes>> packs;
  packs.emplace_back("full", build_npc_pack(spec).bytes);
  spec.table2_place = Table2Place::AfterTable1;
  // The spec is changed step by step, so "no-blocks" is unpadded too and keeps the actors, texts
  // and programs. "empty" starts from a fresh spec and is padded again.
  spec.pad_to_sector = false;
  packs.emplace_back("table2-after-table1", build_npc_pack(spec).bytes);
  spec.table2_place = Table2Place::None;
  spec.models.clear();
  spec.pose_blocks.clear();
  spec.pose_sets.clear();
  packs.emplace_back("no-blocks", build_npc_pack(spec).bytes);
  packs.emplace_back("empty", build_npc_pack(PackSpec{}).bytes);
  return packs;
}

BuiltPack dialogue_pack(const DialoguePackOptions& options) {
  PackSpec spec;
  spec.texts = {Bytes{'H', 'e', 'l', 'l', 'o', ' ', 't', 'h', 'e', 'r', 'e'}, Bytes{'Y', 'e', 's'},
                Bytes{'B', 'y', 'e', '!'}, Bytes{'O', 'l', 'd'}};
  spec.models = {Bytes(options.model_bytes, 1)};
  spec.d_tail = Bytes(options.d_tail, 0x5A);
  spec.pad_to_sector = options.pad_to_sector;
  // Two 3-byte ops and the end byte make 7, the length both final programs must have.
  spec.programs = {Bytes(7, 0), Bytes(7, 0)};
  auto actor = [](std::size_t program, std::uint16_t home) {
    PackActor a;
    a.program = program;
    a.home = home;
    return a;
  };
  spec.actors = {actor(0, 0), actor(1, 0), actor(0, 5)};
  spec.table1 = {{5, {{0, {short_words(3, 4, 10, 2)}}}}};
  spec.table2 = {{5, {{0, {door_words(1, 2, 0, 7, 3, 4)}}}}};
  spec.table2_place = Table2Place::AfterTable1;
  auto op = [](std::uint8_t code, std::uint32_t at) {
    // Only the low 16 bits of the offset are kept. Texts lie before the programs and the tail, so
    // a larger `d_tail` doesn't move them.
    return Bytes{code, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)};
  };
  auto program = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    out.push_back(0x00);
    return out;
  };
  return build_with_programs(spec, [&](const BuiltPack& first) {
    const auto& t = first.text_at;
    // The first text lands at D offset 100 and "Yes" at 112, so program 0 becomes 1F 64 00 01 70
    // 00 00.
    return std::vector<Bytes>{program({op(0x1F, t[0]), op(0x01, t[1])}), program({op(0x01, t[2]), op(0x01, t[1])})};
  });
}

Bytes silent_story_pack(std::size_t silent_actors) {
  PackSpec spec;
  spec.programs = {Bytes{0x00}, Bytes{0x04, 0x41, 0x00, 0x00}};
  spec.actors = {{.home = 78, .program = 0}, {.home = 78, .program = 0}};
  for (std::size_t i = 0; i < silent_actors; ++i) spec.actors.push_back({.home = 78, .program = 1});
  spec.table2_place = Table2Place::None;
  return build_npc_pack(spec).bytes;
}

BuiltPack goto_text_pack() {
  PackSpec spec;
  spec.texts = {Bytes{'H', 'i'}, Bytes{'Y', 'o'}};
  // The lengths matter to the goto as well: program 0 starts at 64 and takes 7 bytes, so program 1
  // is aligned to 72 and the jump is written as 2F 48 00.
  spec.programs = {Bytes(7, 0), Bytes(4, 0)};
  PackActor a;
  a.program = 0;
  spec.actors = {a, a, a};
  auto op = [](std::uint8_t code, std::uint32_t at) {
    return Bytes{code, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8)};
  };
  return build_with_programs(spec, [&](const BuiltPack& first) {
    Bytes p0 = op(0x01, first.text_at[1]);
    const Bytes go = op(0x2F, first.program_at[1]);
    p0.insert(p0.end(), go.begin(), go.end());
    p0.push_back(0x00);
    Bytes p1 = op(0x01, first.text_at[0]);
    p1.push_back(0x00);
    return std::vector<Bytes>{p0, p1};
  });
}

RemovalPack removal_record_pack() {
  PackSpec spec;
  spec.texts = {Bytes{'H', 'i'}};
  spec.programs = {Bytes{0x11, 0x00}, Bytes{0x00}};
  PackActor a, b;
  a.program = 1;
  b.program = 0;
  spec.actors = {a, a, a, b, b};
  spec.d_tail = {0x00, 0xA0, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0, 0x54, 0x52, 0xFF, 0xFF};
  RemovalPack out;
  out.retail = build_npc_pack(spec);
  const ByteSpan dsec = ByteSpan(out.retail.bytes).subspan(out.retail.d);
  // The span starts at D, so the match is already a D offset; here it is 97, right after the
  // one-byte program at 96.
  out.record_at = static_cast<std::uint32_t>(std::ranges::search(dsec, spec.d_tail).begin() - dsec.begin());
  out.project = out.retail.bytes;
  // Skips the actor count and three records to reach slot 3's script word at D + 52, which becomes
  // 101. `retail` keeps its own bytes, so the two packs differ only in that word.
  poke_u32(out.project, out.retail.d + 4 + 16 * 3, out.record_at + 4);
  return out;
}

}  // namespace tw::core::testing
