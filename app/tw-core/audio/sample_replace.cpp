/*
 * Replaces one sample of a sound bank with a WAV's sound and returns the changed file with a
 * report, leaving the input files untouched. replace_bank_sample first weighs the length in the
 * WAV's header against sample_room, then resamples, encodes and splices, and finally compares the
 * rebuilt bank with the old one and tests its budgets. Trial sizes and the real sample both go
 * through splice_sample, so the room promised and the limits enforced come from the same
 * calculation.
 */
#include "tw-core/audio/sample_replace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/resample.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/audio/wav.hpp"

namespace tw::core::audio {
namespace {

// Copies the slot's bytes out, or gives none when it has no extent, so slots of two banks can be
// compared by content even if their offsets moved.
std::optional<Bytes> extent_bytes(const VoiceBankHeader& h, std::uint32_t slot) {
  const auto ext = voice_bank_slot_extent(h, slot);
  if (!ext) return std::nullopt;
  return Bytes(h.data.begin() + ext->first, h.data.begin() + ext->second);
}

// The bank with a new sample in a slot: the changed file, the rebuilt
// bank read back, and its budget table.
struct SplicedBank {
  BankFileChange change;
  BankView rebuilt;
  VoiceBankHeader header;
  Placement placement;
};

EditResult<SplicedBank> splice_sample(const SoundSlotEntry& entry, std::span<const Bytes> files, const BankView& view,
                                      const VoiceBankHeader& old, std::uint32_t s, ByteSpan adpcm,
                                      const SectionReplacer& replace_section) {
  // Only the header and the data size it declares are passed on, leaving out padding behind them.
  // The view must hold that many bytes, so both callers compare available with data_size before
  // coming here.
  const auto spliced =
      replace_voice_bank_sample(ByteSpan(view.tvb).first(kVoiceBankHeaderSize + std::size_t{old.data_size}), s, adpcm);
  if (!spliced) return edit_error("BANK_BAD", "The sample couldn't be spliced into the bank.");
  const auto fresh = parse_voice_bank_header(*spliced);
  if (!fresh) return edit_error("BANK_BAD", "The new bank doesn't parse.");

  BankFileChange change;
  switch (entry.role) {
    case BankKind::Music:
    case BankKind::FieldSe:
    case BankKind::NpcSound: {
      change.index = 0;
      // Everything ahead of the voice bank is kept, the new bank follows, and zeros fill up to a
      // multiple of 2048: 5000 bytes become 6144. Bytes that followed the old bank aren't carried
      // over.
      change.bytes.assign(files[0].begin(), files[0].begin() + view.tvb_offset);
      change.bytes.insert(change.bytes.end(), spliced->begin(), spliced->end());
      change.bytes.resize((change.bytes.size() + 2047) / 2048 * 2048, 0);
      break;
    }
    case BankKind::SystemSe:
      // Here the voice bank is the second file by itself, so nothing is kept in front of it.
      change.index = 1;
      change.bytes = *spliced;
      change.bytes.resize((change.bytes.size() + 2047) / 2048 * 2048, 0);
      break;
    case BankKind::Toy:
    case BankKind::Enemy:
    case BankKind::BabyForm: {
      // The section number depends on the role, and the caller's replacer rebuilds the file around
      // the new section; its error is passed on unchanged.
      const std::size_t section = entry.role == BankKind::Toy ? 5 : entry.role == BankKind::Enemy ? 4 : 3;
      auto file = replace_section(files[0], entry.role, section, *spliced);
      if (!file) return std::unexpected(file.error());
      change.index = 0;
      change.bytes = std::move(*file);
      break;
    }
  }

  // The bank is parsed again from the full set of files with the changed one in place, so the
  // budgets describe the result and not the old bank.
  std::vector<Bytes> copy(files.begin(), files.end());
  if (change.index < copy.size()) copy[change.index] = change.bytes;
  auto rebuilt = parse_voice_bank(entry, copy);
  if (!rebuilt) return edit_error("SAMPLE_VERIFY", "The rebuilt bank doesn't parse.");
  auto now = parse_voice_bank_header(rebuilt->tvb);
  if (!now) return edit_error("SAMPLE_VERIFY", "The rebuilt bank doesn't parse.");
  Placement placement = spu_budget_table(*rebuilt, now->data_size);
  return SplicedBank{std::move(change), std::move(*rebuilt), std::move(*now), std::move(placement)};
}

// The first line of the game's limits a bank passes, or none.
const BudgetRow* hard_budget_over(const Placement& placement) {
  for (const auto& line : placement.budgets) {
    // A value equal to the maximum passes, and soft lines never block a replacement.
    if (line.value > line.max && !line.soft) return &line;
  }
  return nullptr;
}

// The ADPCM bytes a sample of `count` samples takes at most (a looped one
// takes a block less).
std::uint64_t adpcm_bytes_for(std::uint64_t count) {
  // Rounds up to whole blocks, at least one, and adds two more. 100 samples need 4 blocks of 28,
  // so 6 blocks or 96 bytes.
  return (std::max<std::uint64_t>((count + kAdpcmBlockSamples - 1) / kAdpcmBlockSamples, 1) + 2) * kAdpcmBlockBytes;
}

// The room a new sample has in the slot: the most ADPCM bytes with which the
// bank passes every limit the game sets, found by splicing silent samples of
// that size the way the real one is; none when even the smallest sample
// passes a limit (one the sample's length doesn't move).
std::optional<std::uint64_t> sample_room(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                         const BankView& view, const VoiceBankHeader& old, std::uint32_t s,
                                         std::uint64_t others, const SectionReplacer& replace_section) {
  // A trial that fails to splice or parse counts as not fitting, so its error isn't reported from
  // here.
  const auto fits = [&](std::uint64_t bytes) {
    auto bank = splice_sample(entry, files, view, old, s, Bytes(static_cast<std::size_t>(bytes), 0), replace_section);
    return bank && hard_budget_over(bank->placement) == nullptr;
  };
  // Three blocks is the least adpcm_bytes_for can return, so no smaller size needs trying.
  std::uint64_t low = 3 * kAdpcmBlockBytes;
  if (old.available < old.data_size || !fits(low)) return std::nullopt;
  // The voice bank's own bound, in whole blocks.
  std::uint64_t high = kVoiceBankMaxData > others ? (kVoiceBankMaxData - others) / kAdpcmBlockBytes * kAdpcmBlockBytes : 0;
  if (high <= low) return low;
  if (fits(high)) return high;
  // Throughout, low fits and high doesn't, and both are whole blocks. From 48 and 160 the middle
  // is 104, rounded down to 96. The search relies on a larger sample never fitting where a smaller
  // one fails.
  while (high - low > kAdpcmBlockBytes) {
    const std::uint64_t mid = (low + high) / 2 / kAdpcmBlockBytes * kAdpcmBlockBytes;
    (fits(mid) ? low : high) = mid;
  }
  return low;
}

}  // namespace

EditResult<std::pair<std::vector<BankFileChange>, ReplaceReport>> replace_bank_sample(
    const SoundSlotEntry& entry, std::span<const Bytes> files, std::uint64_t slot, ByteSpan wav,
    const ReplaceOptions& options, const SectionReplacer& replace_section) {
  const auto view = parse_voice_bank(entry, files);
  if (!view) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  const auto old = parse_voice_bank_header(view->tvb);
  if (!old) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  const auto spans = voice_bank_sample_spans(*old);
  // The bound is tested first because it guards the index into spans.
  if (slot >= kVoiceBankSlots || !spans[slot]) return edit_error("SAMPLE_UNUSED", "Slot {} holds no sample.", slot);
  const auto s = static_cast<std::uint32_t>(slot);
  ReplaceReport rep;
  rep.slot = slot;
  // These slots share the sample's data and change along with it, so the comparison of untouched
  // slots further down skips them.
  rep.aliases = spans[s]->shares;
  rep.bytes_before = spans[s]->size;
  const auto old_sample = decode_spu_adpcm(extent_bytes(*old, s).value_or(Bytes{}));
  // A loop start alone isn't enough; the sample must also be marked to repeat.
  rep.was_looped = old_sample.loop_start.has_value() && old_sample.repeat;

  const std::uint32_t rate = options.rate ? std::clamp<std::uint32_t>(*options.rate, 1000, 48000) : 22050;
  // Rate and length come from the header, before anything is decoded.
  const auto format = read_wav_format(wav);
  if (!format) return std::unexpected(EditError{"WAV_BAD", format.error()});
  if (format->rate < kSampleWavLowestRate || format->rate > kSampleWavHighestRate) {
    return edit_error("WAV_RATE", "The WAV plays at {} Hz; save it at {} to {} Hz.", format->rate,
                      kSampleWavLowestRate, kSampleWavHighestRate);
  }
  {
    // The room comes from the same splice and limits the sample is held to
    // below, so the length a refusal gives is one that fits.
    const double resampled_count = std::round(static_cast<double>(format->frames) * rate / format->rate);
    // The data the other samples take up; the min keeps the unsigned subtraction from wrapping.
    const std::uint64_t others = old->data_size - std::min(old->data_size, spans[s]->size);
    const auto room = sample_room(entry, files, *view, *old, s, others, replace_section);
    const double most = static_cast<double>(std::numeric_limits<std::uint64_t>::max() / 2);
    // The cap keeps the cast and the rounding inside adpcm_bytes_for within 64 bits. When room is
    // none the length isn't to blame, so the code goes on and the later checks name the real
    // cause.
    if (room && adpcm_bytes_for(static_cast<std::uint64_t>(std::min(resampled_count, most))) > *room) {
      // Reverses adpcm_bytes_for: 96 bytes are 6 blocks, less 2, so 112 samples.
      const std::uint64_t samples = (*room / kAdpcmBlockBytes - 2) * kAdpcmBlockSamples;
      // Told to a tenth of a second, the room rounded down (that long fits)
      // and the length up, so the two never read alike; in samples when
      // they would.
      const double room_seconds = std::floor(static_cast<double>(samples) / rate * 10) / 10;
      const double wav_seconds = std::ceil(static_cast<double>(format->frames) / format->rate * 10) / 10;
      if (fmt::format("{:.1f}", wav_seconds) == fmt::format("{:.1f}", room_seconds)) {
        return edit_error("SAMPLE_TOO_LONG",
                          "The WAV ({} Hz) makes {:.0f} samples at {} Hz, more than the {} the bank has room for.",
                          format->rate, resampled_count, rate, samples);
      }
      return edit_error("SAMPLE_TOO_LONG",
                        "The WAV ({} Hz) is {:.1f} s long, too long for the {:.1f} s the bank has room for as a {} Hz "
                        "sample.",
                        format->rate, wav_seconds, room_seconds, rate);
    }
  }
  const auto audio = read_wav(wav);
  if (!audio) return std::unexpected(EditError{"WAV_BAD", audio.error()});
  // With at least one sample here the resampler returns at least one, which q - 1 below depends
  // on.
  if (audio->mono.empty()) return edit_error("WAV_EMPTY", "The WAV has no samples.");
  const double gain = options.gain ? static_cast<double>(*options.gain) : 1.0;
  rep.rate = rate;
  const auto resampled = resample_hann(audio->mono, audio->rate, rate);
  const std::size_t q = resampled.size();
  std::vector<std::int16_t> pcm(q);
  for (std::size_t i = 0; i < q; ++i) {
    const double x = resampled[i] * gain;
    // Clipping is noted before the clamp hides it: 0.6 at a gain of 2 gives 1.2, which sets the
    // flag and is stored as 32767.
    if (std::abs(x) > 1.0) rep.clipped = true;
    pcm[i] = static_cast<std::int16_t>(std::clamp(std::round(x * 32767), -32768.0, 32767.0));
  }

  bool loop = false;
  std::uint64_t start = 0;
  if (const auto* from = std::get_if<edit::looping::From>(&options.looping.value)) {
    loop = true;
    start = from->at;
  } else if (std::holds_alternative<edit::looping::Keep>(options.looping.value) && rep.was_looped) {
    loop = true;
    const double l = static_cast<double>(*old_sample.loop_start);
    // The decoded loop start counts a leading block of 28 samples, which is taken off before
    // scaling from 22050 Hz to the new rate. A start of 2828 at 44100 Hz becomes 5600.
    start = static_cast<std::uint64_t>(std::trunc(rate * std::max(l - 28, 0.0) / 22050.0));
  }
  // A start past the end is moved to the last sample.
  if (loop) start = std::min<std::uint64_t>(start, q - 1);
  const Bytes adpcm = encode_spu_adpcm(pcm, loop, start);
  {
    const auto back = decode_spu_adpcm(adpcm);
    // The decoded sound begins with a block of 28 samples that pcm doesn't have, so sample i is
    // compared with decoded sample 28 + i.
    const std::size_t count = back.pcm.size() >= 28 ? std::min(q, back.pcm.size() - 28) : 0;
    double sig = 0;
    double err = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double d = static_cast<double>(pcm[i]) - back.pcm[28 + i];
      sig += static_cast<double>(pcm[i]) * pcm[i];
      err += d * d;
    }
    // No error means infinity, which also avoids dividing by zero. The floor of 1 keeps the
    // logarithm finite for a silent signal.
    rep.snr_db = err == 0 ? std::numeric_limits<float>::infinity()
                          : static_cast<float>(10 * std::log10(std::max(sig, 1.0) / err));
  }

  // The splice needs every byte of the data the header declares.
  if (old->available < old->data_size) return edit_error("BANK_BAD", "The voice bank doesn't parse.");
  auto bank = splice_sample(entry, files, *view, *old, s, adpcm, replace_section);
  if (!bank) return std::unexpected(std::move(bank.error()));
  rep.bank_adpcm = bank->header.data_size;
  const VoiceBankHeader* now = &bank->header;
  const auto mine = extent_bytes(*now, s);
  // The slot's extent may be longer than the sample, so only its beginning has to match.
  if (!mine || mine->size() < adpcm.size() || !std::equal(adpcm.begin(), adpcm.end(), mine->begin())) {
    return edit_error("SAMPLE_VERIFY", "The new sample doesn't read back from the rebuilt bank.");
  }
  // The extents are compared as optionals, so an empty slot must stay empty as well as a used one
  // keep its bytes.
  for (std::uint32_t k = 0; k < kVoiceBankSlots; ++k) {
    if (k == s || std::ranges::find(rep.aliases, k) != rep.aliases.end()) continue;
    if (extent_bytes(*old, k) != extent_bytes(*now, k)) {
      return edit_error("SAMPLE_VERIFY", "Slot {} changed in the rebuilt bank.", k);
    }
  }
  const Placement& placement = bank->placement;
  // Still needed after the length check, which is passed over when no size fits, for instance
  // because another part of the bank is already past a limit.
  if (const BudgetRow* line = hard_budget_over(placement)) {
    return edit_error("SAMPLE_BUDGET", "{}: {} B, the game stops at {} B. Shorten the sample or lower its rate.",
                      line->label, line->value, line->max);
  }
  rep.seconds = static_cast<float>(static_cast<double>(q) / rate);
  rep.bytes_after = static_cast<std::uint32_t>((adpcm.size() + 15) / 16 * 16);
  // Reported as the start of the 28-sample block that holds it: 100 becomes 84.
  if (loop) rep.loop_start = start / 28 * 28;
  rep.file_bytes = bank->rebuilt.file_bytes;
  rep.budgets = placement.budgets;
  std::vector<BankFileChange> changes;
  changes.push_back(std::move(bank->change));
  return std::pair{std::move(changes), std::move(rep)};
}

}  // namespace tw::core::audio
