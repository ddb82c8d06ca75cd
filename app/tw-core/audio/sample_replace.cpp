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

std::optional<Bytes> extent_bytes(const VoiceBankHeader& h, std::uint32_t slot) {
  const auto ext = voice_bank_slot_extent(h, slot);
  if (!ext) return std::nullopt;
  return Bytes(h.data.begin() + ext->first, h.data.begin() + ext->second);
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
  if (slot >= kVoiceBankSlots || !spans[slot]) return edit_error("SAMPLE_UNUSED", "Slot {} holds no sample.", slot);
  const auto s = static_cast<std::uint32_t>(slot);
  ReplaceReport rep;
  rep.slot = slot;
  rep.aliases = spans[s]->shares;
  rep.bytes_before = spans[s]->size;
  const auto old_sample = decode_spu_adpcm(extent_bytes(*old, s).value_or(Bytes{}));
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
    // The new sample takes at least one 16-byte block per 28 samples and
    // the leading silent block, in the room the old one leaves.
    const double resampled_count = std::round(static_cast<double>(format->frames) * rate / format->rate);
    const double least_bytes = 16.0 * (1 + std::floor(resampled_count / 28));
    const std::uint64_t others = old->data_size - std::min(old->data_size, spans[s]->size);
    const double room = kVoiceBankMaxData > others ? static_cast<double>(kVoiceBankMaxData - others) : 0.0;
    if (least_bytes > room) {
      const double room_seconds = std::max(0.0, (room / 16 - 1) * 28 / rate);
      return edit_error("SAMPLE_TOO_LONG", "The WAV is {:.1f} s long, too long for the {:.1f} s the bank has room for at {} Hz.",
                        static_cast<double>(format->frames) / format->rate, room_seconds, rate);
    }
  }
  const auto audio = read_wav(wav);
  if (!audio) return std::unexpected(EditError{"WAV_BAD", audio.error()});
  if (audio->mono.empty()) return edit_error("WAV_EMPTY", "The WAV has no samples.");
  const double gain = options.gain ? static_cast<double>(*options.gain) : 1.0;
  rep.rate = rate;
  const auto resampled = resample_hann(audio->mono, audio->rate, rate);
  const std::size_t q = resampled.size();
  std::vector<std::int16_t> pcm(q);
  for (std::size_t i = 0; i < q; ++i) {
    const double x = resampled[i] * gain;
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
    start = static_cast<std::uint64_t>(std::trunc(rate * std::max(l - 28, 0.0) / 22050.0));
  }
  if (loop) start = std::min<std::uint64_t>(start, q - 1);
  const Bytes adpcm = encode_spu_adpcm(pcm, loop, start);
  {
    const auto back = decode_spu_adpcm(adpcm);
    const std::size_t count = back.pcm.size() >= 28 ? std::min(q, back.pcm.size() - 28) : 0;
    double sig = 0;
    double err = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const double d = static_cast<double>(pcm[i]) - back.pcm[28 + i];
      sig += static_cast<double>(pcm[i]) * pcm[i];
      err += d * d;
    }
    rep.snr_db = err == 0 ? std::numeric_limits<float>::infinity()
                          : static_cast<float>(10 * std::log10(std::max(sig, 1.0) / err));
  }

  // The splice needs every byte of the data the header declares.
  if (old->available < old->data_size) return edit_error("BANK_BAD", "The voice bank doesn't parse.");
  const auto spliced = replace_voice_bank_sample(
      ByteSpan(view->tvb).first(kVoiceBankHeaderSize + std::size_t{old->data_size}), s, adpcm);
  if (!spliced) return edit_error("BANK_BAD", "The sample couldn't be spliced into the bank.");
  const auto fresh = parse_voice_bank_header(*spliced);
  if (!fresh) return edit_error("BANK_BAD", "The new bank doesn't parse.");
  rep.bank_adpcm = fresh->data_size;

  BankFileChange change;
  switch (entry.role) {
    case BankKind::Music:
    case BankKind::FieldSe:
    case BankKind::NpcSound: {
      change.index = 0;
      change.bytes.assign(files[0].begin(), files[0].begin() + view->tvb_offset);
      change.bytes.insert(change.bytes.end(), spliced->begin(), spliced->end());
      change.bytes.resize((change.bytes.size() + 2047) / 2048 * 2048, 0);
      break;
    }
    case BankKind::SystemSe:
      change.index = 1;
      change.bytes = *spliced;
      change.bytes.resize((change.bytes.size() + 2047) / 2048 * 2048, 0);
      break;
    case BankKind::Toy:
    case BankKind::Enemy:
    case BankKind::BabyForm: {
      const std::size_t section = entry.role == BankKind::Toy ? 5 : entry.role == BankKind::Enemy ? 4 : 3;
      auto file = replace_section(files[0], entry.role, section, *spliced);
      if (!file) return std::unexpected(file.error());
      change.index = 0;
      change.bytes = std::move(*file);
      break;
    }
  }

  std::vector<Bytes> copy(files.begin(), files.end());
  if (change.index < copy.size()) copy[change.index] = change.bytes;
  const auto rebuilt = parse_voice_bank(entry, copy);
  if (!rebuilt) return edit_error("SAMPLE_VERIFY", "The rebuilt bank doesn't parse.");
  const auto now = parse_voice_bank_header(rebuilt->tvb);
  if (!now) return edit_error("SAMPLE_VERIFY", "The rebuilt bank doesn't parse.");
  const auto mine = extent_bytes(*now, s);
  if (!mine || mine->size() < adpcm.size() || !std::equal(adpcm.begin(), adpcm.end(), mine->begin())) {
    return edit_error("SAMPLE_VERIFY", "The new sample doesn't read back from the rebuilt bank.");
  }
  for (std::uint32_t k = 0; k < kVoiceBankSlots; ++k) {
    if (k == s || std::ranges::find(rep.aliases, k) != rep.aliases.end()) continue;
    if (extent_bytes(*old, k) != extent_bytes(*now, k)) {
      return edit_error("SAMPLE_VERIFY", "Slot {} changed in the rebuilt bank.", k);
    }
  }
  const Placement placement = spu_budget_table(*rebuilt, now->data_size);
  for (const auto& line : placement.budgets) {
    if (line.value > line.max && !line.soft) {
      return edit_error("SAMPLE_BUDGET", "{}: {} B, the game stops at {} B. Shorten the sample or lower its rate.",
                        line.label, line.value, line.max);
    }
  }
  rep.seconds = static_cast<float>(static_cast<double>(q) / rate);
  rep.bytes_after = static_cast<std::uint32_t>((adpcm.size() + 15) / 16 * 16);
  if (loop) rep.loop_start = start / 28 * 28;
  rep.file_bytes = rebuilt->file_bytes;
  rep.budgets = placement.budgets;
  std::vector<BankFileChange> changes;
  changes.push_back(std::move(change));
  return std::pair{std::move(changes), std::move(rep)};
}

}  // namespace tw::core::audio
