// Every TSQ operation on an arbitrary bank: none may read outside it, a cut
// removes exactly the bytes it reports, and a song put twice gives one bank
// (when no other cue reaches into the song: a path that ran off the old end
// may run on into it).

#include <cstddef>
#include <cstdint>

#include "tw-core/audio/tsq.hpp"

using namespace tw::core;
using namespace tw::core::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint64_t cue = data[0] % 53;
  const Bytes bank(data + 1, data + size);
  (void)list_tsq_cues(bank);
  (void)tsq_sound_stream(bank, cue);
  (void)tsq_used_extent(bank);
  (void)tsq_samples_of_cues(bank, 0, 52);
  const auto tr = trace_tsq_cue(bank, cue);
  if (tr.table) (void)tsq_track_entries(bank, *tr.table, 0, 24);
  for (const auto& [at, len] : tr.spans) {
    if (at + len > bank.size()) __builtin_trap();
  }
  if (bank.size() > 208) (void)walk_tsq_track(bank, 208 + data[0] % (bank.size() - 208), 36000);
  if (const auto cut = cut_tsq_cue(bank, cue)) {
    if (cut->bank.size() + cut->removed != bank.size()) __builtin_trap();
  }
  (void)remove_tsq_cue(bank, cue);
  (void)append_tsq_cue(bank, cue, 0x0101, ByteSpan(data, std::min<std::size_t>(size, 16)));
  TsqSong song;
  song.tracks = {{0x80, 1}};
  song.items = {TsqSongLabel{1}, TsqSongEvent{kTsqNote, 10, 0}, TsqSongEvent{kTsqDelay, 5, 0}, TsqSongJump{1}};
  if (const auto once = put_tsq_song(bank, cue, song)) {
    bool apart = true;
    for (std::uint64_t k = 1; apart && k <= 50; ++k) {
      if (k == cue) continue;
      const auto other = trace_tsq_cue(once->bank, k);
      for (const auto& [at, len] : other.spans) apart = apart && at + len <= once->offset;
      if (other.table) apart = apart && *other.table + 96 <= once->offset;
      for (const auto& r : other.references) {
        std::visit([&](const auto& ref) { apart = apart && ref.target < once->offset; }, r);
      }
    }
    if (!apart) return 0;
    const auto twice = put_tsq_song(once->bank, cue, song);
    if (!twice || twice->bank != once->bank) __builtin_trap();
  }
  return 0;
}
