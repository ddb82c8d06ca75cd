/*
 * Checks validating, reading and writing of pose sequences against small model files built in
 * memory. The put helpers write bytes into a section, toy_sequences lays out one whose slots cover
 * a plain, a shared, a lone-loop, a bad-pose and a script offset, and toy_file wraps it with a
 * model and four poses. The write tests read the returned file back, so writer and reader are held
 * against each other. A pair is a pose and a speed; 255 in the pose place marks a loop back to the
 * entry named by the second byte.
 */
#include "tw-core/model/anim/sequences.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/models.hpp"

namespace tw::core::model {
namespace {

using Pairs = std::vector<SequencePair>;

// Stores the low byte first, so 0x0102 becomes 02 01. The caller must have sized the buffer to
// hold at + 2 bytes.
void put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Writes two bytes per pair and adds no terminator: the list has to end in a speed of 0 or a 255
// pair itself. The buffer must already be long enough.
void put_pairs(Bytes& b, std::size_t at, const Pairs& pairs) {
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    b[at + 2 * i] = pairs[i][0];
    b[at + 2 * i + 1] = pairs[i][1];
  }
}

// The count matters more than the contents here: with four poses, a sequence naming pose 5, 9 or
// 200 is out of range.
Bytes four_poses() {
  std::vector<testing::PoseSpec> poses(4, testing::PoseSpec{{0, {{1, 2, 3}}}});
  return testing::pose_block(poses);
}

// A Toy sequence section. Data area (from 168): a script at 0 (ends at 34),
// A [[1,8],[2,0]] at 34, B [[3,16],[4,16],[255,0]] at 38, C [[255,0]] at 44,
// D with pose 200 at 46, then filler. Slots: A, B, C, D, the script, B.
Bytes toy_sequences() {
  // Slot offsets count from this point, not from the section start, so slot value 34 means byte
  // 202 of the section.
  constexpr std::size_t data = 168;
  Bytes s(data + 80, 0);
  for (std::size_t i = 0; i < 20; ++i) s[data + i] = 1;  // head and one record; the zero record follows
  put_pairs(s, data + 34, {{1, 8}, {2, 0}});
  put_pairs(s, data + 38, {{3, 16}, {4, 16}, {255, 0}});
  put_pairs(s, data + 44, {{255, 0}});
  put_pairs(s, data + 46, {{200, 5}, {1, 0}});
  // The filler is nonzero, so it can't pass for a terminator or for zeroed space. It runs to the
  // section end and therefore counts in cap but not in used.
  for (std::size_t i = 50; i < 80; ++i) s[data + i] = 0x77;
  // 38 appears twice to make slots 1 and 5 share B, and 0 points at the script, which must not be
  // read as a sequence.
  const std::uint16_t slots[] = {34, 38, 44, 46, 0, 38};
  for (int i = 0; i < 6; ++i) put16(s, 144 + 2 * i, slots[i]);
  return s;
}

Bytes toy_file(Bytes sequences = toy_sequences()) {
  testing::ModelFileSpec spec;
  spec.model = testing::tmd_every_class(false, 8);
  spec.pose_block = four_poses();
  spec.sequences = std::move(sequences);
  return testing::model_file(0, spec);
}

TEST(Sequences, ValidateSentences) {
  // An empty code means the pairs must be accepted; otherwise both the code and the full message
  // have to match. The accepted rows also fix the limits: pose 0 is valid, and so is pose 4 of 4,
  // while 5 is refused. A loop target must be below the number of entries before the marker, so
  // after two entries 255, 1 passes and 255, 2 fails.
  struct Case {
    Pairs pairs;
    std::string code, message;
  } cases[] = {
      {{{3, 16}, {4, 0}}, "", ""},
      {{{1, 8}, {2, 8}, {255, 1}}, "", ""},
      {{{0, 0}}, "", ""},
      {{}, "SEQ_EMPTY", "A sequence needs at least one entry."},
      {{{3, 0}, {4, 16}}, "SEQ_END", "The last entry needs speed 0 (stand on the pose) or a loop back."},
      {{{3, 0}, {4, 0}}, "SEQ_END", "Entry 0 has speed 0, which ends the sequence early."},
      {{{1, 8}, {2, 8}, {255, 2}}, "SEQ_LOOP", "The loop goes back to entry 2; there are 2 entries before it."},
      {{{255, 0}}, "SEQ_LOOP", "The loop goes back to entry 0; there are 0 entries before it."},
      {{{1, 8}, {255, 0}, {1, 0}}, "SEQ_LOOP", "Entry 1 is a loop marker before the end."},
      {{{4, 8}, {5, 0}}, "SEQ_POSE", "Entry 1 stands on pose 5; the model has 4."},
  };
  for (const auto& c : cases) {
    auto r = validate_sequence(c.pairs, 4);
    if (c.code.empty()) {
      EXPECT_TRUE(r) << c.pairs.size();
    } else {
      // ASSERT rather than EXPECT, because the next line reads the error, which exists only when
      // validation failed.
      ASSERT_FALSE(r) << c.message;
      EXPECT_EQ(r.error(), (EditError{c.code, c.message}));
    }
  }
}

TEST(Sequences, ReadSequenceStopsAtTheTerminatorOrRefuses) {
  // 300 bytes give room for 150 pairs of pose 1 at speed 8, so the first refusal comes from the
  // entry limit and not from the end of the data.
  Bytes run(300, 0);
  for (std::size_t i = 0; i < run.size(); i += 2) run[i] = 1, run[i + 1] = 8;
  EXPECT_FALSE(read_sequence(run, 0));  // 129 entries without a terminator
  // Byte 257 is the speed of entry 128 counted from 0. Zeroing it ends the run on its 129th entry,
  // the longest length shown to be accepted.
  run[2 * 128 + 1] = 0;
  EXPECT_EQ(read_sequence(run, 0)->size(), 129u);
  // Only one byte is left at 299, half a pair.
  EXPECT_FALSE(read_sequence(run, 299));  // passes the end
  EXPECT_FALSE(read_sequence(run, 400));
}

TEST(Sequences, ReadTable) {
  const Bytes file = toy_file();
  auto t = read_sequence_table(ModelFileKind::Toy, file);
  ASSERT_TRUE(t) << t.error().message;
  ASSERT_EQ(t->slots.size(), 6u);
  EXPECT_EQ(t->slots[0].pairs, (Pairs{{1, 8}, {2, 0}}));
  EXPECT_EQ(t->slots[1].pairs, (Pairs{{3, 16}, {4, 16}, {255, 0}}));
  // Sharing is marked on both slots that hold offset 38, not just on the later one.
  EXPECT_TRUE(t->slots[1].shared);
  EXPECT_TRUE(t->slots[5].shared);
  EXPECT_FALSE(t->slots[0].shared);
  // Reading is more lenient than validating: validate_sequence refuses a lone loop marker, yet the
  // table still reports it.
  EXPECT_EQ(t->slots[2].pairs, (Pairs{{255, 0}}));
  EXPECT_TRUE(t->slots[3].pairs.empty());  // pose 200 of 4
  EXPECT_TRUE(t->slots[4].pairs.empty());  // the script's offset
  EXPECT_EQ(t->scripts, std::vector<std::uint16_t>(6, 0));
  // The last readable sequence is C, which ends at 46. D starts there but names a pose out of
  // range, so it does not extend used.
  EXPECT_EQ(t->used, 168u + 46u);
  EXPECT_EQ(t->cap, 168u + 80u);

  EXPECT_EQ(read_sequence_table(ModelFileKind::Pb, file).error(),
            (EditError{"SEQ_LAYOUT", "Pb sequences aren't editable here."}));
  EXPECT_EQ(read_sequence_table(ModelFileKind::Toy, Bytes(16, 0xFF)).error(),
            (EditError{"CONTAINER_BAD", "The file's section table doesn't parse."}));
  // 100 bytes end before the slot table, which occupies bytes 144 to 155.
  EXPECT_EQ(read_sequence_table(ModelFileKind::Toy, toy_file(Bytes(100, 0))).error(),
            (EditError{"SEQ_SHORT", "The section is shorter than its sequence table."}));
}

TEST(Sequences, SetSequenceInPlaceAppendAndUnchanged) {
  const Bytes file = toy_file();
  // Each call on this file passes its own size as the last argument.
  const auto base = static_cast<std::uint32_t>(file.size());
  // The same pairs again: nothing changes; a lone [255, 0] read from the
  // file saves again although a new one would be refused.
  for (std::uint64_t slot : {1u, 2u}) {
    auto t = read_sequence_table(ModelFileKind::Toy, file);
    // Slot 1 is shared and slot 2 holds a lone loop, so a changed write to the first would be
    // appended and a new sequence like the second refused. Both succeed in place, which means the
    // comparison with the old pairs has to come before those rules.
    auto same = set_sequence(ModelFileKind::Toy, file, slot, t->slots[slot].pairs, base);
    ASSERT_TRUE(same) << same.error().message;
    EXPECT_EQ(same->file, file);
    EXPECT_TRUE(same->write.inPlace);
    EXPECT_EQ(same->write.offset, t->slots[slot].offset);
  }
  // Shorter, unshared: in place, the old tail zeroed.
  auto shorter = set_sequence(ModelFileKind::Toy, file, 0, Pairs{{4, 0}}, base);
  ASSERT_TRUE(shorter) << shorter.error().message;
  EXPECT_TRUE(shorter->write.inPlace);
  // The reported offset is relative to the data area, like the slot values.
  EXPECT_EQ(shorter->write.offset, 34);
  auto t = read_sequence_table(ModelFileKind::Toy, shorter->file);
  EXPECT_EQ(t->slots[0].pairs, (Pairs{{4, 0}}));
  auto sections = model_file_sections(shorter->file, 8);
  ASSERT_TRUE(sections);
  // A filled bytes 34 to 37. The new single pair takes 34 and 35, leaving 36 and 37 to be cleared.
  EXPECT_EQ((*sections)[1][168 + 36], 0);
  EXPECT_EQ((*sections)[1][168 + 37], 0);
  // Longer: appended at the first free even offset at or after `used`
  // (46 is slot 3's, so 48), the old bytes left as they were.
  auto longer = set_sequence(ModelFileKind::Toy, file, 0, Pairs{{1, 8}, {2, 8}, {3, 0}}, base);
  ASSERT_TRUE(longer) << longer.error().message;
  EXPECT_FALSE(longer->write.inPlace);
  EXPECT_EQ(longer->write.offset, 48);
  // Unlike the offset, used counts from the section start: 168 + 48 + three pairs of two bytes =
  // 222.
  EXPECT_EQ(longer->write.used, 168u + 54u);
  EXPECT_EQ(longer->write.fileBytes, longer->file.size());
  t = read_sequence_table(ModelFileKind::Toy, longer->file);
  EXPECT_EQ(t->slots[0].pairs, (Pairs{{1, 8}, {2, 8}, {3, 0}}));
  // The neighbour right behind the old bytes must survive, which would fail if the longer sequence
  // were written over slot 0's place.
  EXPECT_EQ(t->slots[1].pairs, (Pairs{{3, 16}, {4, 16}, {255, 0}}));
  // Shared: appended even when shorter, so the other slot keeps its sequence.
  auto shared = set_sequence(ModelFileKind::Toy, file, 5, Pairs{{1, 0}}, base);
  ASSERT_TRUE(shared);
  EXPECT_FALSE(shared->write.inPlace);
  t = read_sequence_table(ModelFileKind::Toy, shared->file);
  EXPECT_EQ(t->slots[1].pairs, (Pairs{{3, 16}, {4, 16}, {255, 0}}));
  EXPECT_EQ(t->slots[5].pairs, (Pairs{{1, 0}}));
  // Errors.
  EXPECT_EQ(set_sequence(ModelFileKind::Toy, file, 6, Pairs{{1, 0}}, base).error(),
            (EditError{"SEQ_SLOT", "No sequence slot 6; this layout has 6."}));
  // Pose 9 is above the four in the file, so the pose count comes from the file and not from the
  // caller.
  EXPECT_EQ(set_sequence(ModelFileKind::Toy, file, 0, Pairs{{9, 0}}, base).error().code, "SEQ_POSE");
}

TEST(Sequences, EnemyAppendPastTheBattleCopy) {
  constexpr std::size_t data = 320;
  // The section is 916 bytes long and its single sequence takes the last two, leaving 4 bytes
  // before the cap of 920.
  Bytes s(data + 596, 0);
  put_pairs(s, data + 594, {{1, 0}});
  // All twelve slots share the one sequence, so any change to slot 0 has to be appended.
  for (int i = 0; i < 12; ++i) put16(s, 284 + 2 * i, 594);
  testing::ModelFileSpec spec;
  spec.model = testing::tmd_every_class(false, 8);
  spec.pose_block = four_poses();
  spec.sequences = s;
  const Bytes file = testing::model_file(1, spec);
  auto t = read_sequence_table(ModelFileKind::Enemy, file);
  ASSERT_TRUE(t) << t.error().message;
  EXPECT_EQ(t->used, 916u);
  EXPECT_EQ(t->cap, 920u);
  // The three new pairs would start at 596 and end at 602, and 320 + 602 = 922 = 0x39a, two bytes
  // over the cap of 0x398.
  EXPECT_EQ(set_sequence(ModelFileKind::Enemy, file, 0, Pairs{{1, 8}, {2, 8}, {3, 0}},
                         static_cast<std::uint32_t>(file.size()))
                .error(),
            (EditError{"SEQ_BUDGET", "The sequences would run to 0x39a; the battle copies 0x398 bytes. Shorten a sequence."}));
}

TEST(Sequences, ReadOnlyReasons) {
  // A null reason marks an id that must get no answer. The rows also pin how the number is read: a
  // plus sign and a leading zero are accepted, while a minus sign, 70000 and a letter give no
  // reason. The same number under another prefix, as in toy/31, is not caught either.
  struct Case {
    const char* id;
    const char* reason;
  } cases[] = {
      {"sys/6#2", "Field sets live in the EXE."},
      {"pb/3", "Baby forms: the player table's script offsets aren't pinned down yet."},
      {"pb/+3", "Baby forms: the player table's script offsets aren't pinned down yet."},
      {"pb/-3", nullptr},
      {"pb/70000", nullptr},
      {"pb/x", nullptr},
      {"enemy/31", "Prototype enemy: its profile fields sit one byte further."},
      {"enemy/053", "Prototype enemy: its profile fields sit one byte further."},
      {"enemy/79", "Prototype enemy: its profile fields sit one byte further."},
      {"enemy/30", nullptr},
      {"toy/31", nullptr},
  };
  for (const auto& c : cases) {
    auto r = sequence_read_only_reason(c.id);
    if (c.reason == nullptr) {
      EXPECT_FALSE(r) << c.id;
    } else {
      // Wrapping the expected text in a string_view compares characters; comparing the bare
      // pointers would not.
      EXPECT_EQ(r, std::optional<std::string_view>(c.reason)) << c.id;
    }
  }
}

}  // namespace
}  // namespace tw::core::model
