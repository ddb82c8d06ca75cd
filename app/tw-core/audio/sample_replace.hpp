#pragma once
// One slot of a bank's voice bank replaced by a WAV file's sound, read back
// and checked against the bank's budgets.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tw-core/audio/bank.hpp"
#include "tw-core/audio/sound_edit.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"

namespace tw::core::audio {

// The options record of a replacement, as the commands read it.
using ReplaceOptions = edit::ReplaceOptions;

struct ReplaceReport {
  std::uint64_t slot = 0;
  std::vector<std::uint32_t> aliases;
  std::uint32_t rate = 0;
  float seconds = 0;
  std::uint32_t bytes_before = 0;
  std::uint32_t bytes_after = 0;
  std::optional<std::uint64_t> loop_start;
  bool was_looped = false;
  float snr_db = 0;  // +inf for an exact encoding
  bool clipped = false;
  std::uint32_t bank_adpcm = 0;
  std::uint32_t file_bytes = 0;
  std::vector<BudgetRow> budgets;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = ReplaceReport;
    return record<R>("SampleReplaceReport", field("slot", &R::slot), field("aliases", &R::aliases),
                     field("rate", &R::rate), field("seconds", &R::seconds), field("bytesBefore", &R::bytes_before),
                     field("bytesAfter", &R::bytes_after), field("loopStart", &R::loop_start),
                     field("wasLooped", &R::was_looped), field("snrDb", &R::snr_db), field("clipped", &R::clipped),
                     field("bankAdpcm", &R::bank_adpcm), field("fileBytes", &R::file_bytes),
                     field("budgets", &R::budgets));
  }
};

// The rates a replacement's WAV may play at: below and above them a
// resampling would cost without bound (a 1 Hz file of 4 KB grows to 44
// million samples) or leave next to nothing of the sound.
inline constexpr std::uint32_t kSampleWavLowestRate = 1000;
inline constexpr std::uint32_t kSampleWavHighestRate = 192000;

// Puts `bytes` as section `section` of a battle package (toy, enemy and
// baby-form banks keep their voice bank in a section of a sectioned file).
using SectionReplacer = std::function<EditResult<Bytes>(ByteSpan file, BankKind role, std::size_t section, ByteSpan bytes)>;

// The WAV's rate and length are checked from its header before a sample is
// decoded or resampled: WAV_RATE "The WAV plays at {} Hz; save it at 1000
// to 192000 Hz." and SAMPLE_TOO_LONG "The WAV is {} s long, too long for
// the {} s the bank has room for at {} Hz." when the resampled sound can't
// fit the room the slot has: the most bytes with which the spliced bank still
// passes the voice bank's bound and every hard line of its budget table (the
// lines SAMPLE_BUDGET tests), so the length told is one that fits.
EditResult<std::pair<std::vector<BankFileChange>, ReplaceReport>> replace_bank_sample(
    const SoundSlotEntry& entry, std::span<const Bytes> files, std::uint64_t slot, ByteSpan wav,
    const ReplaceOptions& options, const SectionReplacer& replace_section);

}  // namespace tw::core::audio
