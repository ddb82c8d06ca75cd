#pragma once
// New sound effects: an audio file turned into a sample and a cue of a bank,
// read back and checked against the bank's budgets; and sound effects carried
// from one version of a bank into another.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tw-core/audio/bank.hpp"
#include "tw-core/audio/sound_edit.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"

namespace tw::core::audio {

// The options record of an add, as the commands read it.
using SoundOptions = edit::SoundOptions;

struct SoundAddResult {
  std::vector<BankFileChange> changes;
  std::vector<BudgetRow> budgets;
  std::uint64_t cue = 0;
  std::uint64_t slot = 0;
  double rate = 0;
  double seconds = 0;
  double source_seconds = 0;
  std::uint32_t bytes = 0;
  float snr_db = 0;
  float gain_db = 0;
  std::uint32_t bank_adpcm = 0;
  std::uint32_t spu_cap = 0;
  std::uint32_t tsq_bytes = 0;
  std::uint32_t file_bytes = 0;
  std::uint16_t request = 0;  // cue + 256 * sound slot
  bool looping = false;
  bool clipped = false;
  std::uint8_t sound_slot = 0;

  // The report the commands answer (the changed files stay out).
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = SoundAddResult;
    return record<R>("SoundAddReport", field("cue", &R::cue), field("slot", &R::slot), field("request", &R::request),
                     field("soundSlot", &R::sound_slot), field("rate", &R::rate), field("seconds", &R::seconds),
                     field("sourceSeconds", &R::source_seconds), field("looping", &R::looping),
                     field("bytes", &R::bytes), field("snrDb", &R::snr_db), field("clipped", &R::clipped),
                     field("gainDb", &R::gain_db), field("bankAdpcm", &R::bank_adpcm), field("spuCap", &R::spu_cap),
                     field("tsqBytes", &R::tsq_bytes), field("fileBytes", &R::file_bytes),
                     field("budgets", &R::budgets));
  }
};

// The ADSR word of every added sample.
inline constexpr std::uint32_t kSoundEffectAdsr = 0x1FC080FF;
inline constexpr double kSoundEffectMaxSeconds = 30.0;

// The file decoded, trimmed, normalised, resampled, encoded and added as a
// new cue playing a new sample; the rebuilt files are read back and the
// budgets checked before they are returned.
EditResult<SoundAddResult> add_sound_effect(const SoundSlotEntry& entry, std::span<const Bytes> files, ByteSpan audio,
                                            std::string_view extension, const SoundOptions& options);

// F0, E8/E9, E0 volume, E2 slot, E5 pitch, then a looping delay or the
// delays of `ticks`, F0 and FF.
Bytes sound_effect_program(std::uint8_t slot, std::uint16_t pitch, std::uint8_t volume, std::uint32_t ticks,
                           bool looping, bool reverb);

struct BankSoundSample {
  Bytes adpcm;
  std::uint64_t slot = 0;
  std::uint32_t adsr = 0;
  friend bool operator==(const BankSoundSample&, const BankSoundSample&) = default;
};

struct BankSound {
  Bytes stream;
  std::vector<BankSoundSample> samples;
  std::uint64_t cue = 0;
  std::uint16_t first_word = 0;
  friend bool operator==(const BankSound&, const BankSound&) = default;
};

std::optional<BankSound> extract_sound_effect(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                              std::uint64_t cue);

// The sounds added to the bank, each sample in its own slot (or the lowest
// free one, its stream's E2 operands following) and each cue in its own
// number (or the highest free one).
EditResult<std::vector<BankFileChange>> add_bank_sample(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                                        std::span<const BankSound> sounds);

}  // namespace tw::core::audio
