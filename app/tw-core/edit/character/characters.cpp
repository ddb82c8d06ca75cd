/*
 * Splices extra characters into a pack of models and pose sets, and splits such a pack back into
 * its base and the characters. add_characters_to_pack cuts freed blocks out of the base, grows the
 * offset table and the animation chain, then appends tagged headers, models and poses behind the
 * base's data. diff_pack_characters follows those headers to undo the work, taking the bytes of
 * freed blocks from the retail pack. Adding ends by running that split on its own result, so the
 * two must change together: a header field or distance altered in one alone makes the add fail its
 * check.
 */
#include "tw-core/edit/character/characters.hpp"

#include <algorithm>
#include <array>

#include "tw-core/disc/utf8.hpp"
#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"
#include "tw-core/npc/freed_entries.hpp"

namespace tw::core::edit::character {

namespace {

constexpr std::array<std::uint8_t, 4> kCharTag{'T', 'W', 'c', 'h'};
constexpr std::array<std::uint8_t, 4> kPoseTag{'T', 'W', 'p', 'o'};
constexpr std::array<std::uint8_t, 4> kFreedTag{'T', 'W', 'f', 'r'};
// A character header sits right before its model: tag, model length and base length (4 bytes
// each), then pose index, label length, flags and the saved pose set count (2 each), so 12 + 8 =
// 20.
constexpr std::uint32_t kCharHeader = 20;
// Tag and length, right before the pose bytes.
constexpr std::uint32_t kPoseHeader = 8;
// Tag, base length, shift and two words of model bits (4 bytes each), then pose bits and the saved
// pose set count (2 each), so 20 + 4 = 24.
constexpr std::uint32_t kFreedRecord = 24;
// Stored as the pose index of a character without poses, so a real index has to stay below it.
constexpr std::uint16_t kNoPose = 0xFFFF;

std::unexpected<EditError> lost() {
  return edit_error("CHARACTER_LOST", "An added character's or freed model's header is missing; revert the pack.");
}
std::unexpected<EditError> no_header(bool retail) {
  return edit_error("NPC_BAD_HEADER", "The {} pack has no header.", retail ? "retail" : "project's");
}

bool has_tag(ByteSpan b, std::uint64_t at, const std::array<std::uint8_t, 4>& tag) {
  return at + 4 <= b.size() && std::equal(tag.begin(), tag.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}
std::uint64_t round4(std::uint64_t v) { return (v + 3) & ~std::uint64_t{3}; }
void append(Bytes& b, ByteSpan s) { b.insert(b.end(), s.begin(), s.end()); }

// Retail's numbers of models (rm) and pose sets (rp). Table positions follow from them, as a
// pack's offset table runs retail models, added models, retail pose sets, added pose sets.
struct Counts {
  std::uint32_t rm = 0, rp = 0;
};

// The retail extents of the freed entries, by start (then size).
std::vector<npc::BlockExtent> freed_extents(const npc::NpcPackHeader& rh, ByteSpan retail, const Counts& c,
                                            const FreedBlocks& freed) {
  std::vector<npc::BlockExtent> kept;
  const npc::FreedTable table{rh.offsets, c.rm, freed, rh.offsets.size()};
  for (const npc::BlockExtent& e : npc::pack_block_extents(rh, retail)) {
    if (npc::freed_entry_at_offset(table, e.start)) kept.push_back(e);
  }
  // The split needs this ascending order to put blocks back one after another; the add sorts
  // again, the other way round, for cutting.
  std::ranges::sort(kept, [](const auto& a, const auto& b) { return std::tie(a.start, a.size) < std::tie(b.start, b.size); });
  return kept;
}

std::string hex_offset(std::size_t v) { return fmt::format("0x{:x}", v); }

}  // namespace

// Trimming zeros alone can't tell padding from data, since a block may itself end in zeros. The
// trimmed end is therefore pushed out to the measured end of a block that reaches further: a model
// at offset 100 with a table_end of 60 gives 160, even when its last non-zero byte is at 150.
std::uint64_t pack_data_end(ByteSpan pack) {
  std::uint64_t end = pack.size();
  while (end > 0 && pack[end - 1] == 0) --end;
  auto h = npc::parse_npc_pack_header(pack);
  if (!h) return end;
  const std::uint64_t models = std::min<std::uint64_t>(h->offsets.size(), npc::npc_pack_model_count(*h, pack).value_or(0));
  for (std::uint64_t i = 0; i < h->offsets.size(); ++i) {
    auto block = npc::npc_pack_entry_bytes(*h, pack, i);
    // Only a block reaching past the last non-zero byte can move the end.
    if (!block || block->empty() || h->offsets[i] + block->size() <= end) continue;
    // Stays 0 for a block that doesn't parse, which then adds no length of its own.
    std::uint64_t measured = 0;
    if (i < models) {
      if (auto m = model::parse_tmd(*block)) measured = std::min<std::uint64_t>(m->table_end, block->size());
    } else if (auto poses = model::parse_pose_block(*block)) {
      measured = std::min<std::uint64_t>(model::write_pose_block(*poses).size(), block->size());
    }
    end = std::max(end, h->offsets[i] + measured);
  }
  return end;
}

// Finds the added characters through the offset table and rebuilds the base they were added to.
// The base's data is what lies before the lowest added byte, and retail supplies the bytes of
// freed blocks, so `retail` must be the pack that the add was given.
EditResult<PackCharacters> diff_pack_characters(ByteSpan retail, ByteSpan project) {
  auto counts = npc::retail_model_counts(retail);
  if (!counts) return std::unexpected(counts.error());
  const Counts c{counts->models, counts->pose_sets};
  auto ph = npc::parse_npc_pack_header(project);
  if (!ph) return no_header(false);
  // The pack as retail has it holds nothing brought in, whatever tags its
  // own bytes happen to carry.
  if (std::ranges::equal(retail, project)) return PackCharacters{{}, Bytes(project.begin(), project.end()), {}};
  const std::uint32_t e_count = static_cast<std::uint32_t>(ph->offsets.size());
  const std::uint32_t pm = std::min<std::uint32_t>(e_count, npc::npc_pack_model_count(*ph, project).value_or(0));
  const std::uint32_t pp = e_count - pm;

  std::optional<std::uint64_t> record;
  for (std::uint32_t w : ph->offsets) {
    // Freed entries point at one of two shared empty blocks behind the record: the model 24 bytes
    // after the record's start, or the pose block at 24 + 40 = 64. Both distances are tried
    // because a pack may have only pose sets freed, and then no entry leads to the empty model.
    for (std::uint32_t back : {kFreedRecord, 64u}) {
      if (w < back || record) continue;
      const std::uint64_t at = w - back;
      if (at + kFreedRecord <= project.size() && has_tag(project, at, kFreedTag)) record = at;
    }
    if (record) break;
  }
  // Retail's counts and no record mean that the pack was edited but nothing was added or freed, so
  // it is its own base.
  if (!record && pm == c.rm && pp == c.rp) return PackCharacters{{}, Bytes(project.begin(), project.end()), {}};
  if (pm < c.rm || pp < c.rp) return edit_error("CHARACTER_BASE", "The pack has fewer models than retail.");

  // The lowest offset of anything the add appended: the freed record, a label or a pose header.
  // Data before it belongs to the base, apart from the gap.
  std::optional<std::uint64_t> lowest = record;
  std::uint32_t base_len = record ? load_u32le(project.data() + *record + 4) : 0;
  std::uint16_t saved = record ? load_u16le(project.data() + *record + 22) : 0;
  PackCharacters out;
  std::vector<std::pair<std::uint16_t, std::size_t>> posed;  // (pose index, character)
  for (std::uint32_t i = c.rm; i < pm; ++i) {
    const std::uint64_t w = ph->offsets[i];
    if (w < kCharHeader || w > project.size() || !has_tag(project, w - kCharHeader, kCharTag)) return lost();
    const std::uint8_t* hd = project.data() + w - kCharHeader;
    const std::uint32_t model_len = load_u32le(hd + 4);
    const std::uint32_t len = load_u32le(hd + 8);
    const std::uint16_t pose_index = load_u16le(hd + 12);
    const std::uint16_t label_len = load_u16le(hd + 14);
    const std::uint64_t label_room = round4(label_len);
    if (w - kCharHeader < label_room) return lost();
    // The label was padded to a multiple of 4 before the header went in: one of 5 bytes takes 8,
    // so it begins 8 + 20 = 28 bytes before the model.
    const std::uint64_t label_at = w - kCharHeader - label_room;
    if (label_at + label_len > project.size() || w + model_len > project.size()) return lost();
    lowest = std::min(lowest.value_or(label_at), label_at);
    // Every character header repeats the base's length, so it is known without a freed record too.
    base_len = len;
    if (!record && i == c.rm) saved = load_u16le(hd + 18);
    AddedCharacter ch;
    ch.label = disc::utf8_lossy(project.subspan(label_at, label_len));
    ch.model.assign(project.begin() + static_cast<std::ptrdiff_t>(w), project.begin() + static_cast<std::ptrdiff_t>(w + model_len));
    ch.flags = load_u16le(hd + 16);
    if (pose_index != kNoPose) posed.emplace_back(pose_index, out.characters.size());
    out.characters.push_back(std::move(ch));
  }
  for (const auto& [k, j] : posed) {
    // pm counts the added models as well, so added pose set k comes after all models and retail's
    // rp sets. With pm = 32 and rp = 12, set 0 is entry 44.
    const std::uint64_t e = std::uint64_t{pm} + c.rp + k;
    if (e >= e_count) return lost();
    const std::uint64_t w = ph->offsets[e];
    if (w < kPoseHeader || w > project.size() || !has_tag(project, w - kPoseHeader, kPoseTag)) return lost();
    const std::uint32_t len = load_u32le(project.data() + w - 4);
    if (w + len > project.size()) return lost();
    out.characters[j].poses = Bytes(project.begin() + static_cast<std::ptrdiff_t>(w),
                                    project.begin() + static_cast<std::ptrdiff_t>(w + len));
    out.characters[j].animations = npc::pose_set_animations(*ph, project, std::uint64_t{c.rp} + k);
    lowest = std::min(lowest.value_or(w - kPoseHeader), w - kPoseHeader);
  }
  // Each added pose set in the table has to be claimed by a character; a difference means that a
  // header was lost.
  if (posed.size() != pp - c.rp) return lost();

  auto chain = npc::parse_p_chain(project, ph->p, ph->d);
  if (!chain) return std::unexpected(chain.error());
  auto removed = npc::remove_animation_sets(*chain, static_cast<std::uint16_t>(c.rm), c.rp,
                                            static_cast<std::uint32_t>(posed.size()), saved);
  if (!removed) return std::unexpected(removed.error());
  const Bytes x = npc::encode_p_chain(*removed);
  const std::uint32_t new_p = 8 + 4 * (c.rm + c.rp);
  // How far the longer table and chain had pushed the data back, the same distance as `moved` in
  // the add. The kept offsets give it back below.
  const std::uint32_t shift = ph->d - static_cast<std::uint32_t>(new_p + x.size());
  std::vector<std::uint32_t> table;
  for (std::uint32_t i = 0; i < c.rm; ++i) table.push_back(ph->offsets[i] - shift);
  for (std::uint32_t i = pm; i < pm + c.rp; ++i) table.push_back(ph->offsets[i] - shift);
  if (!lowest || *lowest < ph->d) return lost();

  Bytes& base = out.base;
  append_u32le(base, new_p);
  append_u32le(base, static_cast<std::uint32_t>(new_p + x.size()));
  // Leaves room for the offset table, which is written last because putting freed blocks back
  // still changes the offsets.
  base.resize(new_p, 0);
  append(base, x);
  append(base, project.subspan(ph->d, *lowest - ph->d));

  if (record) {
    const std::uint8_t* r = project.data() + *record;
    const std::uint64_t model_bits = load_u32le(r + 12) | std::uint64_t{load_u32le(r + 16)} << 32;
    const std::uint16_t pose_bits = load_u16le(r + 20);
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(c.rm, 64); ++i) {
      if ((model_bits >> i) & 1) out.freed.models.insert(static_cast<std::uint8_t>(i));
    }
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(c.rp, 16); ++i) {
      if ((pose_bits >> i) & 1) out.freed.poses.insert(static_cast<std::uint8_t>(i));
    }
    const std::uint32_t record_shift = load_u32le(r + 8);
    auto rh = npc::parse_retail_header(retail);
    if (!rh) return std::unexpected(rh.error());
    // Lowest first, so each block goes in at its final place. With 20 bytes at 100 and 30 bytes at
    // 200 freed, a kept block from 300 stands at 250; the inserts at 100 and 200 take it to 270
    // and then back to 300.
    for (const npc::BlockExtent& ext : freed_extents(*rh, retail, c, out.freed)) {
      // The shift is a 32-bit difference that wraps when the base's blocks start lower than
      // retail's, so the sum must wrap as well: 0xFFFFFFC0 + 0x1000 gives 0xFC0.
      const std::uint64_t at = static_cast<std::uint32_t>(record_shift + ext.start);
      // Tested before the resize, or a damaged shift could ask for almost 4 GB.
      if (at > npc::kPackMaxBytes) return lost();
      // The add drops trailing zeros, so the data may end before the place where this block goes.
      if (base.size() < at) base.resize(at, 0);
      if (ext.start + std::uint64_t{ext.size} > retail.size()) return lost();
      base.insert(base.begin() + static_cast<std::ptrdiff_t>(at), retail.begin() + ext.start,
                  retail.begin() + ext.start + ext.size);
      for (std::size_t t = 0; t < table.size(); ++t) {
        // A freed entry held the offset of a shared empty block, which says nothing about its old
        // place, so it is recognised by its retail offset instead.
        if (npc::freed_entry(t, c.rm, out.freed)) {
          if (rh->offsets[t] == ext.start) table[t] = static_cast<std::uint32_t>(at);
        } else if (table[t] >= at) {
          // An offset equal to `at` moves too, because the block right behind a cut had slid down
          // to the cut's start.
          table[t] += ext.size;
        }
      }
    }
  }
  // A base was a pack: never longer than the loader's cap.
  if (base_len > npc::kPackMaxBytes) return lost();
  if (base.size() < 8 + 4 * table.size()) base.resize(8 + 4 * table.size(), 0);
  for (std::size_t t = 0; t < table.size(); ++t) store_u32le(base.data() + 8 + 4 * t, table[t]);
  // Restores the exact length, cutting off the gap or bringing back trailing zeros that the add
  // trimmed.
  base.resize(base_len, 0);
  // The base is the pack before any character came: it reads as one with
  // retail's models and pose sets, or what was read is damaged.
  auto bh = npc::parse_npc_pack_header(base);
  if (!bh) return lost();
  // The counts are taken from the rebuilt bytes, not from the variables above, so a wrong table or
  // chain shows up here.
  const std::uint64_t bm = std::min<std::uint64_t>(bh->offsets.size(), npc::npc_pack_model_count(*bh, base).value_or(0));
  if (bm != c.rm || bh->offsets.size() - bm != c.rp) return lost();
  return out;
}

// Packs one word for each character: model index in the low byte, pose set in the next (0xFF for
// none), flags in the upper half. Pose sets are numbered over the posed characters only, in the
// order the add uses. With 30 retail models, 12 pose sets and two posed characters, the second
// gets model 31 and set 13, so 0x0D1F with flags 0.
std::vector<std::uint32_t> character_look_words(const npc::ModelCounts& retail,
                                                const std::vector<AddedCharacter>& characters) {
  std::vector<std::uint32_t> out;
  std::uint32_t posed = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const std::uint32_t model = (retail.models + static_cast<std::uint32_t>(i)) & 0xFF;
    const std::uint32_t poses = characters[i].poses ? (retail.pose_sets + posed++) & 0xFF : 0xFF;
    out.push_back(model | (poses << 8) | (std::uint32_t{characters[i].flags} << 16));
  }
  return out;
}

EditResult<std::vector<std::uint32_t>> added_character_looks(ByteSpan retail,
                                                             const std::vector<AddedCharacter>& characters) {
  // With no characters the retail pack isn't read at all, so an unreadable one is no error here.
  if (characters.empty()) return std::vector<std::uint32_t>{};
  auto counts = npc::retail_model_counts(retail);
  if (!counts) return std::unexpected(counts.error());
  return character_look_words(*counts, characters);
}

EditResult<Bytes> pack_without_added_characters(ByteSpan retail, ByteSpan project) {
  auto d = diff_pack_characters(retail, project);
  if (!d) return std::unexpected(d.error());
  return std::move(d->base);
}

std::uint32_t character_build_size(const AddedCharacter& character) {
  auto m = model::parse_tmd(character.model);
  // A model that doesn't parse gets the largest value, so it can't pass for a small one in the
  // slot check.
  if (!m) return 0xFFFFFFFFu;
  return model::tmd_model_stats(*m).work_bytes;
}

// The base must have exactly retail's numbers of models and pose sets, so a pack that already
// carries added characters has to go through pack_without_added_characters first. Limits on each
// character and on the counts are tested before anything is built; the total size is known only at
// the end.
EditResult<Bytes> add_characters_to_pack(ByteSpan retail, ByteSpan base, const std::vector<AddedCharacter>& characters,
                                         const FreedBlocks& freed) {
  if (characters.empty() && freed.models.empty() && freed.poses.empty()) return Bytes(base.begin(), base.end());
  auto counts = npc::retail_model_counts(retail);
  if (!counts) return std::unexpected(counts.error());
  const Counts c{counts->models, counts->pose_sets};
  auto rh = npc::parse_retail_header(retail);
  if (!rh) return std::unexpected(rh.error());
  auto bh = npc::parse_npc_pack_header(base);
  if (!bh) return no_header(false);
  const std::uint32_t e_count = static_cast<std::uint32_t>(bh->offsets.size());
  if (e_count != c.rm + c.rp || std::min<std::uint32_t>(e_count, npc::npc_pack_model_count(*bh, base).value_or(0)) != c.rm) {
    return edit_error("CHARACTER_BASE", "The pack's model table isn't the retail one.");
  }
  for (std::size_t n = 0; n < characters.size(); ++n) {
    const AddedCharacter& ch = characters[n];
    const std::uint32_t size = character_build_size(ch);
    const bool big = (ch.flags & kBigModelFlag) != 0;
    if (size > (big ? kBigModelSlot : npc::kPacketSlotBytes)) {
      return edit_error("CHARACTER_BUDGET", "Character {}'s model builds {} B; a packet slot takes {} B{}.", n, size,
                        npc::kPacketSlotBytes, big ? " (two for a big model)" : "");
    }
    if (ch.poses && ch.animations.empty()) {
      return edit_error("CHARACTER_NO_ANIMS", "Character {} has poses but no animations.", n);
    }
    for (std::size_t m = 0; m < ch.animations.size(); ++m) {
      if (ch.animations[m].empty() || ch.animations[m].size() > 255) {
        return edit_error("CHARACTER_ANIMS", "Character {}'s animation {} needs 1–255 steps.", n, m);
      }
    }
  }
  // The last element of each ordered set is its largest, so testing it covers the whole set.
  if ((!freed.models.empty() && *freed.models.rbegin() >= c.rm) || (!freed.poses.empty() && *freed.poses.rbegin() >= c.rp)) {
    return edit_error("FREED_RANGE", "A freed model or pose block isn't one of the pack's.");
  }
  const auto count_c = static_cast<std::uint32_t>(characters.size());
  if (c.rm + count_c > kMaxPackModels) {
    return edit_error("CHARACTER_MODELS", "The pack has {} models; the game's table takes {}, so {} more fit.", c.rm,
                      kMaxPackModels, static_cast<std::int64_t>(kMaxPackModels) - c.rm);
  }
  // Filled in character order without the unposed ones, the same order in which `k` numbers the
  // pose sets further down.
  std::vector<std::vector<Animation>> sets;
  for (const auto& ch : characters) {
    if (ch.poses) sets.push_back(ch.animations);
  }
  const auto count_s = static_cast<std::uint32_t>(sets.size());
  if (c.rp + count_s > kMaxPackPoseSets) {
    return edit_error("CHARACTER_POSE_BLOCKS",
                      "The pack has {} pose sets; the game's table takes {}, so {} more animated characters fit.", c.rp,
                      kMaxPackPoseSets, static_cast<std::int64_t>(kMaxPackPoseSets) - c.rp);
  }
  const std::uint32_t shift = (bh->d + bh->d_span) - (rh->d + rh->d_span);  // where the blocks start

  // Freeing: cut the freed retail blocks (where the base now holds them),
  // in a copy only when there is something to cut.
  std::vector<std::uint32_t> t(bh->offsets);
  auto extents = freed_extents(*rh, retail, c, freed);
  Bytes work;
  if (!extents.empty()) work.assign(base.begin(), base.end());
  for (auto& ext : extents) ext.start += shift;
  // Highest first, so that a cut never moves a block that is still to be cut.
  std::ranges::sort(extents, [](const auto& a, const auto& b) { return a.start > b.start; });
  for (const auto& ext : extents) {
    if (ext.start > work.size()) continue;
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{ext.start} + ext.size, work.size());
    work.erase(work.begin() + ext.start, work.begin() + static_cast<std::ptrdiff_t>(end));
    for (std::size_t i = 0; i < t.size(); ++i) {
      // Kept entries behind the cut move down by its length. Freed ones are left alone, as they
      // get the offset of an empty block later.
      if (!npc::freed_entry(i, c.rm, freed) && t[i] > ext.start) t[i] -= static_cast<std::uint32_t>(end - ext.start);
    }
  }

  const ByteSpan kept = extents.empty() ? base : ByteSpan(work);
  // The old p and d still hold for the cut copy, because the blocks start behind both.
  auto chain = npc::parse_p_chain(kept, bh->p, bh->d);
  if (!chain) return std::unexpected(chain.error());
  // Written into the freed record and the character headers, from where the split hands it to
  // remove_animation_sets to restore the chain.
  const std::uint16_t saved = chain->pose_sets;
  auto grown = npc::add_animation_sets(*chain, sets, static_cast<std::uint16_t>(count_c), c.rp);
  if (!grown) return std::unexpected(grown.error());
  const Bytes x = npc::encode_p_chain(*grown);

  const std::uint32_t n_entries = c.rm + count_c + c.rp + count_s;
  const std::uint32_t new_p = 8 + 4 * n_entries;
  const std::uint32_t new_d = static_cast<std::uint32_t>(new_p + x.size());
  const std::uint32_t moved = new_d - bh->d;
  Bytes out;
  std::size_t room = kept.size() + x.size() + 4 * n_entries + 2 * kDataGap + npc::kPackSectorSize;
  for (const auto& ch : characters) room += ch.label.size() + ch.model.size() + (ch.poses ? ch.poses->size() : 0) + 40;
  out.reserve(room);
  append_u32le(out, new_p);
  append_u32le(out, new_d);
  for (std::uint32_t i = 0; i < c.rm; ++i) append_u32le(out, t[i] + moved);
  // Zeros keep the places of the added entries; set_entry fills them once each block's offset is
  // known.
  for (std::uint32_t i = 0; i < count_c; ++i) append_u32le(out, 0);
  for (std::uint32_t i = c.rm; i < e_count; ++i) append_u32le(out, t[i] + moved);
  for (std::uint32_t i = 0; i < count_s; ++i) append_u32le(out, 0);
  append(out, x);
  if (bh->d < kept.size()) append(out, kept.subspan(bh->d));

  // The data ends at its last non-zero byte (or a block's own end); then a gap.
  const std::uint64_t data_end = std::max<std::uint64_t>(std::min<std::uint64_t>(pack_data_end(out), out.size()), new_d);
  out.resize(data_end);
  // The end of the base's data before the gap, from which the size error below works out how many
  // bytes were free.
  const std::uint64_t l0 = out.size();
  pad4(out);
  out.resize(out.size() + kDataGap, 0);
  auto set_entry = [&](std::uint32_t index, std::uint64_t value) {
    store_u32le(out.data() + 8 + 4 * index, static_cast<std::uint32_t>(value));
  };

  if (!freed.models.empty() || !freed.poses.empty()) {
    std::uint64_t model_bits = 0;
    std::uint16_t pose_bits = 0;
    for (std::uint8_t m : freed.models) model_bits |= std::uint64_t{1} << m;
    for (std::uint8_t p : freed.poses) pose_bits = static_cast<std::uint16_t>(pose_bits | (1u << p));
    out.insert(out.end(), kFreedTag.begin(), kFreedTag.end());
    // The base's own length, not that of the cut copy, since the split rebuilds the pack with the
    // freed blocks in it.
    append_u32le(out, static_cast<std::uint32_t>(base.size()));
    append_u32le(out, shift);
    append_u32le(out, static_cast<std::uint32_t>(model_bits));
    append_u32le(out, static_cast<std::uint32_t>(model_bits >> 32));
    append_u16le(out, pose_bits);
    append_u16le(out, saved);
    const std::uint64_t empty_model = out.size();
    // These ten words are 40 bytes and serve all freed models. The split counts on that size when
    // it looks for the record 64 bytes before the empty pose block.
    for (std::uint32_t w : {0x41u, 0u, 1u, 28u, 0u, 28u, 0u, 28u, 0u, 0u}) append_u32le(out, w);
    const std::uint64_t empty_poses = out.size();
    append_u32le(out, 0);
    for (std::uint8_t m : freed.models) set_entry(m, empty_model);
    // Retail's pose entries now stand behind the added models, so count_c is part of the index.
    for (std::uint8_t p : freed.poses) set_entry(c.rm + count_c + p, empty_poses);
  }

  // Advances for posed characters only, so the header, the offset table and the chain agree on
  // which set belongs to whom.
  std::uint16_t k = 0;
  for (std::uint32_t i = 0; i < count_c; ++i) {
    const AddedCharacter& ch = characters[i];
    out.insert(out.end(), ch.label.begin(), ch.label.end());
    pad4(out);
    out.insert(out.end(), kCharTag.begin(), kCharTag.end());
    append_u32le(out, static_cast<std::uint32_t>(ch.model.size()));
    append_u32le(out, static_cast<std::uint32_t>(base.size()));
    append_u16le(out, ch.poses ? k : kNoPose);
    append_u16le(out, static_cast<std::uint16_t>(ch.label.size()));
    append_u16le(out, ch.flags);
    append_u16le(out, saved);
    // Taken after the header and before the model, so the entry points at the model's first byte
    // and the header is found 20 bytes before it.
    set_entry(c.rm + i, out.size());
    append(out, ch.model);
    pad4(out);
    if (ch.poses) {
      out.insert(out.end(), kPoseTag.begin(), kPoseTag.end());
      append_u32le(out, static_cast<std::uint32_t>(ch.poses->size()));
      set_entry(c.rm + count_c + c.rp + k, out.size());
      append(out, *ch.poses);
      pad4(out);
      ++k;
    }
  }

  // The pack never gets fewer sectors than retail's, and the sum leaves at least kDataGap zero
  // bytes behind the last block.
  const std::uint64_t sectors =
      std::max<std::uint64_t>(npc::pack_sectors(retail.size()), npc::pack_sectors(out.size() + kDataGap));
  out.resize(sectors * npc::kPackSectorSize, 0);
  if (out.size() > npc::kPackMaxBytes) {
    const std::int64_t room = npc::kPackMaxBytes - kDataGap;
    // Held at 0, as the base's data alone may already reach past the room.
    const std::int64_t free = std::max<std::int64_t>(0, room - static_cast<std::int64_t>(l0));
    return edit_error("NPC_CAP",
                      "With the characters the pack would be {} sectors; the loader takes {} ({} B were free). Free the "
                      "taken-out actors' models, or bring a smaller character.",
                      sectors, npc::kPackMaxSectors, free);
  }

  // The finished pack is split again before it is handed out: the base has to come back byte for
  // byte and the characters and freed sets unchanged, otherwise the caller gets an error instead
  // of a pack that can't be undone.
  auto back = diff_pack_characters(retail, out);
  if (!back) return std::unexpected(back.error());
  if (!std::ranges::equal(back->base, base)) {
    const std::size_t n = std::min(back->base.size(), base.size());
    std::size_t at = 0;
    while (at < n && back->base[at] == base[at]) ++at;
    return edit_error("CHARACTER_VERIFY",
                      "The pack with the characters doesn't split back into the same pack (first difference at {}).",
                      hex_offset(at));
  }
  if (back->characters != characters || !(back->freed == freed)) {
    return edit_error("CHARACTER_VERIFY", "The characters or freed models don't read back from the pack.");
  }
  return out;
}

}  // namespace tw::core::edit::character
