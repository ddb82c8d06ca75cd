// Bank views and sample exports against decoding the same bank. A voice bank
// of 64 samples (about 480 KB of ADPCM, slots sharing some of them) with the
// feature sequence bank is made at run time; in the same run it is decoded
// sample by sample with decode_spu_adpcm (the anchor), its whole view is built
// and written as the audio_bank reply's JSON, and every slot is exported as a
// WAV, round by round, each keeping its fastest round. Printed as each time
// over the anchor's: "bank view ratio R" (goal: at
// most 3) and "sample export ratio S" (goal: at most 1.5).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/timeline.hpp"
#include "tw-core/audio/view.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace {

using namespace tw::core;
using Clock = std::chrono::steady_clock;

const int kRounds = tw::bench::rounds(40);

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

audio::BankView big_bank() {
  std::vector<testing::TvbSample> samples;
  for (std::uint32_t s = 0; s < 64; ++s) {
    std::vector<std::uint32_t> slots{s};
    if (s < 32) slots.push_back(64 + s);  // half the samples play in two slots
    samples.push_back({slots, testing::adpcm_tone(470, s + 1, s % 3 == 0), 0x1FC080FF + s % 4});
  }
  audio::BankView b;
  b.id = "bgm/12";
  b.index = 12;
  b.tsq = testing::tsq_feature_bank();
  b.tvb = testing::tvb_bank(samples);
  return b;
}

}  // namespace

int main() {
  const audio::BankView bank = big_bank();
  const auto header = audio::parse_voice_bank_header(bank.tvb);
  if (!header) {
    std::printf("the bench's voice bank does not parse\n");
    return 1;
  }
  std::size_t sink = 0;

  const auto decode_all = [&] {
    for (const std::uint32_t offset : audio::voice_bank_distinct_offsets(*header)) {
      for (std::uint32_t slot = 0; slot < audio::kVoiceBankSlots; ++slot) {
        if (header->offsets[slot] != offset) continue;
        const auto extent = audio::voice_bank_slot_extent(*header, slot);
        if (!extent) break;
        sink += audio::decode_spu_adpcm(header->data.subspan(extent->first, extent->second - extent->first)).pcm.size();
        break;
      }
    }
  };
  const auto view_all = [&] {
    const auto view = audio::bank_view(bank, {});
    sink += json::to_text(*view).size();
  };
  const auto export_all = [&] {
    for (std::uint32_t slot = 0; slot < audio::kVoiceBankSlots; ++slot) {
      if (auto wav = audio::export_bank_sample_wav(*header, slot, 22050)) sink += wav->size();
    }
  };
  // The three take turns round by round and each keeps its fastest round, so
  // a busy machine slows the anchor as much as what is measured against it.
  double anchor = 1e9, view = 1e9, exports = 1e9;
  for (int r = 0; r < kRounds; ++r) {
    auto t = Clock::now();
    decode_all();
    anchor = std::min(anchor, seconds_since(t));
    t = Clock::now();
    view_all();
    view = std::min(view, seconds_since(t));
    t = Clock::now();
    export_all();
    exports = std::min(exports, seconds_since(t));
  }

  std::printf("decode %.2f ms, view %.2f ms, exports %.2f ms (%zu)\n", anchor * 1e3, view * 1e3, exports * 1e3, sink);
  std::printf("bank view ratio %.2f (goal <= 3)\n", view / anchor);
  std::printf("sample export ratio %.2f (goal <= 1.5)\n", exports / anchor);
  tw::bench::judge_goal(view / anchor <= 3, "bank view within 3 x the decode");
  tw::bench::judge_goal(exports / anchor <= 1.5, "sample export within 1.5 x the decode");
  return 0;
}
