/*
 * Runs the MIDI import against small synthetic banks and checks the report's JSON, the rebuilt
 * files and the error for each refusal. The helpers build a bank with one effect, one song and one
 * filled slot, and pass a section writer that always fails. The success test feeds an import's
 * output back in, so its later figures depend on the first import.
 */
#include <gtest/gtest.h>

#include "tw-core/audio/midi_import.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/container/offset_table.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::core::audio {
namespace {

Bytes midi(int notes, std::uint8_t program = 5) { return testing::smf_quarter_notes(notes, program); }

// cue 1 effect, cue 2 song (empty); slot 5 used.
Bytes bank_tsq() {
  // The effect's four bytes come first. The song follows as 24 four-byte entries, each holding 96
  // in its second half, which counted from body[4] lands on the closing 0xFF at body[100]. That
  // makes the song 96 + 1 = 97 bytes, the figure the freed count is checked against.
  Bytes body(4 + 96 + 1, 0);
  body[0] = 0xE2;
  body[1] = 0x05;
  body[2] = 0x90;
  body[3] = 0xFF;
  for (std::size_t i = 0; i < 24; ++i) store_u16le(body.data() + 4 + 4 * i + 2, 96);
  body[100] = 0xFF;
  return testing::tsq_bank({{1, 1, 208}, {2, 0, 212}}, body);
}
Bytes bank_tvb() { return testing::tvb_bank({{{5}, testing::adpcm_tone(2, 1), 0}}); }

const SoundSlotEntry kMusic{"bgm/3", {8}, 3, BankKind::Music};

// Stands in for the battle package writer and fails on every call, so its error in a result shows
// that the import got as far as replacing a section.
EditResult<Bytes> no_sections(ByteSpan, BankKind, std::size_t, ByteSpan) {
  return edit_error("CONTAINER_BAD", "The file's section table doesn't parse.");
}

auto import(const SoundSlotEntry& e, const std::vector<Bytes>& files, std::uint64_t cue, const Bytes& m,
            const MidiImportOptions& o = {}) {
  return import_midi_song(e, files, cue, m, o, no_sections);
}

// The import report: the cue, the conversion's figures, then the bank's.
TEST(ImportMidiSong, ReportJson) {
  // The report is flattened, so its figures sit beside the cue and not in a nested object, and
  // empty optionals are written as null.
  MidiImportResult m{3, {2, 4, 10, 1, 0, 3, {{5, 12, 10, {1}}}, 120, std::nullopt, std::nullopt}, {12}, 2.0f, 300, 340,
                     20, 9000, {}};
  EXPECT_EQ(json::to_text(m), R"({"cue":3,"midiTracks":2,"tracks":4,"notes":10,"dropped":1,"transposed":0,)"
                              R"("polyphony":3,"programs":[{"program":5,"slot":12,"notes":10,"channels":[1]}],)"
                              R"("ticks":120,"loopStart":null,"loopEnd":null,"missingSlots":[12],"seconds":2.0,)"
                              R"("tsqBefore":300,"tsqAfter":340,"freed":20,"fileBytes":9000,"budgets":[]})");
}

TEST(ImportMidiSong, IntoASongCueTwice) {
  const std::vector<Bytes> files = {testing::sequence_voice_file(bank_tsq(), bank_tvb(), 40)};
  const auto once = import(kMusic, files, 2, midi(3));
  ASSERT_TRUE(once) << once.error().message;
  const auto& [changes, res] = *once;
  EXPECT_EQ(changes[0].index, 0u);
  EXPECT_EQ(changes[0].bytes.size() % 2048, 0u);
  EXPECT_EQ(load_u32le(changes[0].bytes.data()), 8u);
  EXPECT_EQ(res.report.notes, 3u);
  EXPECT_TRUE(res.missing_slots.empty());
  // Three quarter notes at half a second each make 90 ticks, and 90 / 60 = 1.5.
  EXPECT_FLOAT_EQ(res.seconds, 1.5f);
  EXPECT_EQ(res.tsq_before, bank_tsq().size());
  EXPECT_EQ(res.freed, 97u);
  // The second import replaces the first one's song with the same song, so the file must come out
  // byte for byte equal. Leftover song bytes or growing padding would show here.
  const auto again = import(kMusic, {changes[0].bytes}, 2, midi(3));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->first[0].bytes, changes[0].bytes);
  // tsq_before - 97 is the bank without its old song, so the difference is what the first import
  // added.
  EXPECT_EQ(again->second.freed, res.tsq_after - (res.tsq_before - 97));  // the whole song and its padding

  // A free cue: nothing freed; a program on an empty slot is only reported.
  MidiImportOptions o;
  // Program 5 is sent to slot 9, which the test bank leaves empty.
  o.programs[5] = 9;
  const auto fresh = import(kMusic, files, 7, midi(1), o);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->second.freed, 0u);
  EXPECT_EQ(fresh->second.missing_slots, (std::vector<std::uint8_t>{9}));
}

TEST(ImportMidiSong, Errors) {
  const std::vector<Bytes> files = {testing::sequence_voice_file(bank_tsq(), bank_tvb())};
  const auto e = [](const auto& r) { return r.error(); };
  EXPECT_EQ(e(import(kMusic, {Bytes(4, 0)}, 2, midi(1))), (EditError{"BANK_BAD", "bgm/3's sound bank doesn't parse."}));
  // The MIDI is empty here, yet the cue is what gets refused: the range check runs before the MIDI
  // is read.
  EXPECT_EQ(e(import(kMusic, files, 0, Bytes{})), (EditError{"CUE_RANGE", "Cue 0 can't be played (1–50)."}));
  EXPECT_EQ(e(import(kMusic, files, 51, Bytes{})), (EditError{"CUE_RANGE", "Cue 51 can't be played (1–50)."}));
  EXPECT_EQ(e(import(kMusic, files, 1, midi(1))),
            (EditError{"CUE_SFX", "Cue 1 is a sound effect (one stream); MIDI goes into song cues."}));
  EXPECT_EQ(e(import(kMusic, files, 2, Bytes(20, 0))),
            (EditError{"MIDI_BAD", "Not a Standard MIDI File (no MThd header)."}));
  EXPECT_EQ(e(import(kMusic, files, 2, midi(0))), (EditError{"MIDI_EMPTY", "The MIDI file has no notes."}));
  // One note held for 2^28 ticks of 16.7 s: refused by its length, nothing laid out.
  const Bytes endless = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 1,  // format 0, one track, division 1
                         'M', 'T', 'r', 'k', 0, 0, 0, 22,
                         0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF,  // the slowest tempo
                         0x00, 0x90, 0x3C, 0x64, 0x8F, 0xFF, 0xFF, 0x7F, 0x80, 0x3C, 0x00, 0x00, 0xFF, 0x2F, 0x00};
  // 19884.1 hours is 2^32 ticks at 60 a second.
  EXPECT_EQ(e(import(kMusic, files, 2, endless)),
            (EditError{"MIDI_TOO_LONG", "The song lasts 19884.1 hours, longer than the 38.5 hours a cue can hold."}));
  // A sequence bank too short to hold cues cannot take a song.
  const std::vector<Bytes> tiny = {testing::sequence_voice_file(Bytes(100, 0), bank_tvb())};
  EXPECT_EQ(e(import(kMusic, tiny, 2, midi(1))),
            (EditError{"SEQ_LAYOUT", "The song doesn't fit the TSQ's 16-bit offsets."}));
  // The system pair's 4 KiB sequence buffer.
  const SoundSlotEntry sys{"sys/0", {1, 2}, 0, BankKind::SystemSe};
  // This limit is tested before the bank is rebuilt, so the message comes from the SystemSe case
  // and not from the budget table.
  const auto big = import(sys, {bank_tsq(), bank_tvb()}, 2, midi(2100));
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().code, "SEQ_BUDGET");
  EXPECT_TRUE(big.error().message.starts_with("SE.TSQ is loaded into 0x1000 B; the new one is "));
  // A field bank: the song must fit the old sequence's region; the file keeps its length.
  const SoundSlotEntry field{"sys/8", {3}, 8, BankKind::FieldSe};
  // The 1024 is the length of the sequence region, padding included, and that is what the size
  // test measures against.
  const std::vector<Bytes> field_files = {testing::sequence_voice_file(bank_tsq(), bank_tvb(), 0, 1024)};
  const auto fits = import(field, field_files, 2, midi(2));
  ASSERT_TRUE(fits) << fits.error().message;
  EXPECT_EQ(fits->first[0].bytes.size(), field_files[0].size());
  const auto over = import(field, field_files, 2, midi(600));
  ASSERT_FALSE(over);
  // Compares just the fixed start, since the new sequence's size depends on how the notes are
  // encoded.
  EXPECT_EQ(over.error().message.substr(0, 26), "SE2's sequence holds 1024 ");
  // A music bank over its sequence buffer budget.
  const auto budget = import(kMusic, files, 2, midi(5200));
  // Unlike the two cases above, this bank is rebuilt and read back successfully, and is then
  // stopped by a hard row of the budget table.
  ASSERT_FALSE(budget);
  EXPECT_EQ(budget.error().code, "SEQ_BUDGET");
  EXPECT_TRUE(budget.error().message.starts_with("TSQ buffer 0x2800: ")) << budget.error().message;
  EXPECT_TRUE(budget.error().message.ends_with(" B, the game stops at 10240 B. Shorten the song or use fewer tracks."));
  // Battle packages go through the section writer, whose error comes back as it is.
  const SoundSlotEntry toy{"toy/2", {4}, 2, BankKind::Toy};
  const Bytes pkg = testing::battle_package(8, 3, 5, bank_tsq(), bank_tvb());
  EXPECT_EQ(e(import(toy, {pkg}, 2, midi(1))), (EditError{"CONTAINER_BAD", "The file's section table doesn't parse."}));
}

}  // namespace
}  // namespace tw::core::audio
