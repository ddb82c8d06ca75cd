// The TVB readers and writers on an arbitrary bank: none may read outside it,
// and every bank a writer returns parses again unless its data grew past
// 0x80000 bytes.

#include <cstddef>
#include <cstdint>

#include "tw-core/audio/voice_bank.hpp"

using namespace tw::core;
using namespace tw::core::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t slot = data[0];
  const std::size_t split = std::min<std::size_t>(size - 2, data[1] * 8u);
  const Bytes adpcm(data + 2, data + 2 + split);
  const Bytes tvb(data + 2 + split, data + size);
  if (const auto h = parse_voice_bank_header(tvb)) {
    (void)voice_bank_slot_extent(*h, slot);
    (void)voice_bank_sample_spans(*h);
    const auto ext = voice_bank_slot_extent(*h, slot & 127);
    if (ext && (ext->first > ext->second || ext->second > h->usable)) __builtin_trap();
  }
  std::array<bool, kVoiceBankSlots> keep{};
  for (std::size_t i = 0; i < kVoiceBankSlots; ++i) keep[i] = ((i * 31 + slot) & 3) != 0;
  const auto check = [](const std::optional<Bytes>& out) {
    if (out && load_u32le(out->data() + 1020) <= kVoiceBankMaxData && !parse_voice_bank_header(*out)) __builtin_trap();
  };
  check(repack_voice_bank(tvb, keep));
  check(remove_voice_bank_sample(tvb, slot));
  check(replace_voice_bank_sample(tvb, slot, adpcm));
  check(add_voice_bank_sample(tvb, slot, adpcm, 0x12345678));
  return 0;
}
