/*
 * Turns an audio file into a new sample and cue of a sound bank, and copies existing cues with
 * their samples from one bank into another. Both ways parse the entry's files into a voice bank
 * (samples by slot) and a sequence bank (cues), append to each in memory, and hand the pair to
 * pack_bank_files with the offsets of the original view. An add goes on to parse the packed result
 * again, and returns it once the new sound reads back, the other slots are unchanged and no hard
 * budget line is exceeded. Nothing here writes to the input files; callers get a list of changes
 * to apply.
 */
#include "tw-core/audio/sound_add.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/decode.hpp"
#include "tw-core/audio/resample.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/voice_bank.hpp"

namespace tw::core::audio {
namespace {

// A fraction of full scale: 0.003 is about 98 in 16-bit units.
constexpr float kTrimThreshold = 0.003f;
// About 1 dB below full scale.
constexpr double kNormalPeak = 0.891;
// Caps the boost at about 18 dB, so a very faint recording isn't raised all the way to the normal
// peak.
constexpr double kMaxGain = 8.0;

bool is_battle(BankKind k) { return k == BankKind::Toy || k == BankKind::Enemy || k == BankKind::BabyForm; }

// Drops whatever follows the declared sample data, so that a new sample is appended to the data
// itself. The min keeps the copy inside a bank shorter than its header declares.
Bytes cut_tvb(const Bytes& tvb, const VoiceBankHeader& h) {
  const std::size_t keep = std::min<std::size_t>(tvb.size(), kVoiceBankHeaderSize + std::size_t{h.data_size});
  return Bytes(tvb.begin(), tvb.begin() + static_cast<std::ptrdiff_t>(keep));
}

// Gives nullopt for a slot without an extent, which lets the read-back compare empty and filled
// slots with one inequality.
std::optional<Bytes> slot_bytes(const VoiceBankHeader& h, std::uint32_t slot) {
  const auto ext = voice_bank_slot_extent(h, slot);
  if (!ext) return std::nullopt;
  return Bytes(h.data.begin() + ext->first, h.data.begin() + ext->second);
}

}  // namespace

// The first nine bytes have a fixed layout, with the volume at index 3, the slot at 5 and the
// pitch, low byte first, at 7 and 8. Only the tail depends on the length.
Bytes sound_effect_program(std::uint8_t slot, std::uint16_t pitch, std::uint8_t volume, std::uint32_t ticks,
                           bool looping, bool reverb) {
  Bytes out = {0xF0,
               static_cast<std::uint8_t>(reverb ? 0xE8 : 0xE9),
               0xE0,
               volume,
               0xE2,
               slot,
               0xE5,
               static_cast<std::uint8_t>(pitch),
               static_cast<std::uint8_t>(pitch >> 8)};
  // FC FF is the jump's operand, -4 as a signed little-endian word and the length of this tail, so
  // play returns to the 7F delay. The stream needs no F0 and FF after it, and ticks is ignored.
  if (looping) {
    out.insert(out.end(), {0x7F, 0xF8, 0xFC, 0xFF});
    return out;
  }
  // Zero ticks still gets a delay of one, so the closing F0 doesn't follow the pitch directly.
  if (ticks == 0) {
    out.push_back(1);
  } else {
    // One delay byte holds at most 127, so longer times are split: 300 ticks become 127, 127 and
    // 46.
    for (std::uint32_t left = ticks; left > 0;) {
      const std::uint32_t d = std::min<std::uint32_t>(left, 127);
      out.push_back(static_cast<std::uint8_t>(d));
      left -= d;
    }
  }
  out.insert(out.end(), {0xF0, 0xFF});
  return out;
}

EditResult<SoundAddResult> add_sound_effect(const SoundSlotEntry& entry, std::span<const Bytes> files, ByteSpan audio,
                                            std::string_view extension, const SoundOptions& options) {
  // Refused before any parsing, so a battle bank gets this error even if its files or the audio
  // are bad.
  if (is_battle(entry.role)) {
    return edit_error("SOUND_BANK_KIND",
                      "{} is a battle bank: new sounds go into music, system, field or NPC sound banks.", entry.id);
  }
  const auto view = parse_voice_bank(entry, files);
  if (!view) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  const auto old_header = parse_voice_bank_header(view->tvb);
  if (!old_header) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  const std::uint32_t old_size = old_header->data_size;

  const auto decoded = decode_audio_file(audio, extension);
  if (!decoded) return std::unexpected(EditError{"AUDIO_BAD", decoded.error()});
  const std::size_t n = std::min(decoded->left.size(), decoded->right.size());
  std::vector<float> mono(n);
  for (std::size_t i = 0; i < n; ++i) mono[i] = (decoded->left[i] + decoded->right[i]) * 0.5f;
  SoundAddResult r;
  // Measured before the trim; r.seconds later gives the length of the sample as stored.
  r.source_seconds = static_cast<double>(n) / decoded->rate;

  if (!options.keep_silence) {
    const auto above = [](float v) { return std::abs(v) > kTrimThreshold; };
    const auto first_it = std::ranges::find_if(mono, above);
    // With no sample above the threshold the audio is kept whole, so a quiet file isn't trimmed
    // down to nothing.
    if (first_it != mono.end()) {
      const auto first = static_cast<std::size_t>(first_it - mono.begin());
      // base() of the reverse iterator points one past the last loud sample, so last is an
      // exclusive end.
      const auto last = static_cast<std::size_t>(std::find_if(mono.rbegin(), mono.rend(), above).base() - mono.begin());
      // A hundredth of a second stays on each side, 441 samples at 44100 Hz, cut short where the
      // file begins or ends.
      const std::size_t margin = decoded->rate / 100;
      const std::size_t from = first > margin ? first - margin : 0;
      const std::size_t to = std::min(last + margin, mono.size());
      mono = std::vector<float>(mono.begin() + static_cast<std::ptrdiff_t>(from), mono.begin() + static_cast<std::ptrdiff_t>(to));
    }
  }
  // The trim never empties the vector, so this is reached only when the decoder gave no samples.
  if (mono.empty()) return edit_error("AUDIO_SILENT", "The file is silent.");
  const double kept_seconds = static_cast<double>(mono.size()) / decoded->rate;
  // Checked after the trim, so removed silence doesn't count. Exactly 30 s passes.
  if (kept_seconds > kSoundEffectMaxSeconds) {
    return edit_error("SOUND_LONG", "The sound is {:.1f} s; sound effects stop at {} s. Stream it as music instead.",
                      kept_seconds, 30);
  }

  double peak = 0;
  for (const float v : mono) {
    if (std::abs(v) > peak) peak = std::abs(v);
  }
  // A peak of 0.366 gives a gain of about 2.43, while a peak of 0.05 would need 17.8 and gets 8. A
  // zero peak divides to infinity, which the cap also brings to 8; applied below then replaces it
  // with 1.
  const double gain = options.no_normalize ? 1.0 : std::min(kNormalPeak / peak, kMaxGain);
  // Pitch 4096 plays at 44100 Hz, so the default of 2048 is 22050 Hz.
  std::uint32_t pitch = 2048;
  if (options.rate) {
    const double hz = std::clamp<double>(*options.rate, 4000, 44100);
    pitch = static_cast<std::uint32_t>(std::round(hz * 4096 / 44100));
  }
  pitch = std::clamp<std::uint32_t>(pitch, 1, 16383);
  // Worked back from the rounded pitch, since that is the speed the sample will play at. A request
  // for 4000 Hz rounds to pitch 372, which is about 4005.2 Hz, and the audio must be resampled to
  // that or it would play off key.
  r.rate = pitch * 44100.0 / 4096.0;
  const auto resampled = resample_sinc(mono, r.rate / decoded->rate);
  // Near-silence is left as it is, and its reported gain is 0 dB.
  const double applied = peak > 0.0001 ? gain : 1.0;
  r.gain_db = static_cast<float>(20 * std::log10(applied));
  std::vector<std::int16_t> pcm(resampled.size());
  for (std::size_t i = 0; i < resampled.size(); ++i) {
    const double v = resampled[i] * applied;
    // The gain is applied after resampling, so peaks that the resampler itself raised are caught
    // here too.
    if (std::abs(v) > 1.0) r.clipped = true;
    pcm[i] = static_cast<std::int16_t>(std::clamp(std::round(v * 32767), -32768.0, 32767.0));
  }
  r.seconds = static_cast<double>(pcm.size()) / r.rate;

  const Bytes adpcm = encode_spu_adpcm(pcm, options.looping, 0);
  {
    const auto back = decode_spu_adpcm(adpcm);
    // The decoded signal is compared 28 samples late, one ADPCM block, so pcm[0] is matched with
    // back.pcm[28]. Output shorter than a block leaves nothing to compare and counts as exact.
    const std::size_t count = back.pcm.size() >= 28 ? std::min(back.pcm.size() - 28, pcm.size()) : 0;
    double signal = 0;
    double error = 0;
    for (std::size_t k = 0; k < count; ++k) {
      const double s = pcm[k];
      const double d = s - back.pcm[k + 28];
      signal += s * s;
      error += d * d;
    }
    // An exact match has no finite ratio and is reported as infinity. The floor of 1 keeps the
    // logarithm finite when the signal is all zero but the error isn't.
    r.snr_db = error == 0 ? std::numeric_limits<float>::infinity()
                          : static_cast<float>(10 * std::log10(std::max(signal, 1.0) / error));
  }
  r.bytes = static_cast<std::uint32_t>(adpcm.size());

  std::optional<std::uint32_t> slot;
  // A slot is free when its offset lies at or past the end of the data. The search starts at 1, so
  // slot 0 is never given to a new sound, even if it is free.
  for (std::uint32_t s = 1; s < kVoiceBankSlots && !slot; ++s) {
    if (old_header->offsets[s] >= old_header->data_size) slot = s;
  }
  if (!slot) return edit_error("SOUND_NO_SLOT", "{} has no free sample slot (128 used).", entry.id);
  const auto cue = find_free_tsq_cue(view->tsq);
  if (!cue) return edit_error("SOUND_NO_CUE", "{} has no free cue (1\u201350 all used).", entry.id);

  // Delays count 60 ticks a second. The length is rounded up and one tick added so that the cue
  // doesn't end before its sample: 0.5 s gives 30 + 1 = 31.
  const double tick_f = std::ceil(static_cast<double>(pcm.size()) / r.rate * 60);
  const auto ticks = static_cast<std::uint32_t>(std::clamp(tick_f, 0.0, 4294967295.0)) + 1u;
  const float volume = options.volume.value_or(0.5f);
  const auto volume_byte = static_cast<std::uint8_t>(
      std::clamp(std::round(std::clamp(static_cast<double>(volume), 0.0, 1.0) * 255), 0.0, 255.0));
  const Bytes stream = sound_effect_program(static_cast<std::uint8_t>(*slot), static_cast<std::uint16_t>(pitch),
                                            volume_byte, ticks, options.looping, options.reverb);
  const auto tsq = append_tsq_cue(view->tsq, *cue, kTsqFreeWord, stream);
  if (!tsq) return edit_error("SEQ_LAYOUT", "The sequence bank's offsets don't reach that far.");
  const auto tvb = add_voice_bank_sample(cut_tvb(view->tvb, *old_header), *slot, adpcm, kSoundEffectAdsr);
  if (!tvb) return edit_error("BANK_BAD", "The sample couldn't be added.");
  auto changes = pack_bank_files(entry, files, view->tsq_offset, view->tvb_offset, *tsq, *tvb);
  if (!changes) return std::unexpected(changes.error());

  // Read back from copies of the files with the changes in place.
  std::vector<Bytes> copy(files.begin(), files.end());
  // Changes name files by index, so the files left out of the list keep their original bytes in
  // the copy.
  for (const auto& c : *changes) {
    if (c.index < copy.size()) copy[c.index] = c.bytes;
  }
  const auto rebuilt = parse_voice_bank(entry, copy);
  if (!rebuilt) return edit_error("SOUND_VERIFY", "The rebuilt bank doesn't parse.");
  const auto new_header = parse_voice_bank_header(rebuilt->tvb);
  if (!new_header) return edit_error("SOUND_VERIFY", "The rebuilt bank doesn't parse.");
  const auto new_bytes = slot_bytes(*new_header, *slot);
  const auto new_stream = tsq_sound_stream(rebuilt->tsq, *cue);
  // The slot may read back longer than the sample, so only its first adpcm.size() bytes are
  // compared. The cue's stream has to match exactly.
  if (!new_bytes || new_bytes->size() < adpcm.size() || !std::equal(adpcm.begin(), adpcm.end(), new_bytes->begin()) ||
      !new_stream || new_stream->second != stream) {
    return edit_error("SOUND_VERIFY", "The new sound doesn't read back from the rebuilt bank.");
  }
  // Appending rewrites the bank's offsets, so each other slot is compared by content. A slot that
  // had no extent must still have none.
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    if (s == *slot) continue;
    if (slot_bytes(*old_header, s) != slot_bytes(*new_header, s)) {
      return edit_error("SOUND_VERIFY", "Slot {} changed in the rebuilt bank.", s);
    }
  }

  // Weighed on the rebuilt bank, so the figures include the new sample and the longer sequence. A
  // soft line may be exceeded and is still returned in r.budgets.
  const Placement placement = spu_budget_table(*rebuilt, new_header->data_size);
  for (const auto& line : placement.budgets) {
    if (line.value > line.max && !line.soft) {
      // The comparison keeps the unsigned subtraction from wrapping when the old bank already
      // exceeded the cap.
      const std::uint32_t free = placement.spu_cap > old_size ? placement.spu_cap - old_size : 0;
      return edit_error("SOUND_BUDGET",
                        "{}: {} B, the game stops at {} B ({} B were free; this sound needs {} B). Shorten it, lower "
                        "its rate, or pick a bank with more room.",
                        line.label, line.value, line.max, free, adpcm.size());
    }
  }

  r.changes = std::move(*changes);
  r.budgets = placement.budgets;
  r.cue = *cue;
  r.slot = *slot;
  r.bank_adpcm = new_header->data_size;
  r.spu_cap = placement.spu_cap;
  r.sound_slot = placement.sound_slot;
  r.tsq_bytes = static_cast<std::uint32_t>(tsq->size());
  r.file_bytes = rebuilt->file_bytes;
  // Cue 50 in sound slot 2 gives 50 + 512 = 562.
  r.request = static_cast<std::uint16_t>(*cue + 256u * placement.sound_slot);
  r.looping = options.looping;
  return r;
}

// The result keeps the cue and slot numbers of its source bank, which add_bank_sample tries first
// in the target. A bad bank and a cue without a stream both give nullopt.
std::optional<BankSound> extract_sound_effect(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                              std::uint64_t cue) {
  const auto view = parse_voice_bank(entry, files);
  if (!view) return std::nullopt;
  const auto h = parse_voice_bank_header(view->tvb);
  if (!h) return std::nullopt;
  auto stream = tsq_sound_stream(view->tsq, cue);
  if (!stream) return std::nullopt;
  BankSound out;
  out.cue = cue;
  out.first_word = stream->first;
  out.stream = std::move(stream->second);
  for (const std::uint8_t s : tsq_cue_samples(view->tsq, cue)) {
    // A stream may name a slot that the bank doesn't fill; such a sample is left out.
    if (s >= kVoiceBankSlots || h->offsets[s] >= h->data_size) continue;
    out.samples.push_back({slot_bytes(*h, s).value_or(Bytes{}), s, h->adsr[s]});
  }
  return out;
}

EditResult<std::vector<BankFileChange>> add_bank_sample(const SoundSlotEntry& entry, std::span<const Bytes> files,
                                                        std::span<const BankSound> sounds) {
  // Returns before the files are parsed, so an empty list succeeds whatever they hold.
  if (sounds.empty()) return std::vector<BankFileChange>{};
  const auto view = parse_voice_bank(entry, files);
  if (!view) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  const auto first = parse_voice_bank_header(view->tvb);
  if (!first) return edit_error("BANK_BAD", "{}'s sound bank doesn't parse.", entry.id);
  Bytes tvb = cut_tvb(view->tvb, *first);
  Bytes tsq = view->tsq;
  for (const auto& sound : sounds) {
    Bytes stream = sound.stream;
    // Marks operands already moved to a new slot. Say samples 2 and 3 move to 3 and 4: without the
    // marks, the second pass would find the operands just changed from 2 to 3 and send them to 4
    // as well.
    std::vector<bool> rewritten(stream.size(), false);
    for (const auto& sample : sound.samples) {
      // Parsed again for each sample, because every addition changes the offsets and the data size
      // that decide which slots are free.
      const auto h = parse_voice_bank_header(tvb);
      if (!h) return edit_error("BANK_BAD", "The voice bank doesn't parse.");
      std::optional<std::uint32_t> slot;
      if (sample.slot < kVoiceBankSlots && h->offsets[sample.slot] >= h->data_size) {
        slot = static_cast<std::uint32_t>(sample.slot);
      } else {
        for (std::uint32_t s = 1; s < kVoiceBankSlots && !slot; ++s) {
          if (h->offsets[s] >= h->data_size) slot = s;
        }
      }
      if (!slot) return edit_error("SOUND_NO_SLOT", "The bank has no free sample slot.");
      auto next = add_voice_bank_sample(tvb, *slot, sample.adpcm, sample.adsr);
      if (!next) return edit_error("BANK_BAD", "The sample couldn't be added.");
      tvb = std::move(*next);
      if (*slot != sample.slot) {
        std::vector<std::size_t> operands;
        for (std::uint64_t at = 0;;) {
          // Rewritten operands are skipped, so the copy reads as the stream as extracted.
          const TsqEvent e = parse_tsq_event(stream, at);
          if (e.kind == kTsqNoEvent) break;
          if (e.kind == kTsqSample && e.a == sample.slot && !rewritten[at + 1]) operands.push_back(at + 1);
          at = e.next;
        }
        // Patched after the walk, one byte for one byte, so the stream's length and any jumps in
        // it stay valid.
        for (const std::size_t p : operands) {
          stream[p] = static_cast<std::uint8_t>(*slot);
          rewritten[p] = true;
        }
      }
    }
    std::uint64_t cue = sound.cue;
    // Looked up in the growing bank, so two sounds carried with the same cue number also get
    // different ones. A sequence bank shorter than its header has no cues to list.
    if (tsq.size() >= kTsqHeaderSize &&
        std::ranges::any_of(list_tsq_cues(tsq), [&](const TsqCueEntry& c) { return c.cue == cue; })) {
      const auto free = find_free_tsq_cue(tsq);
      if (!free) return edit_error("SOUND_NO_CUE", "The bank has no free cue.");
      cue = *free;
    }
    auto next = append_tsq_cue(tsq, cue, sound.first_word, stream);
    if (!next) return edit_error("SEQ_LAYOUT", "The sequence bank's offsets don't reach that far.");
    tsq = std::move(*next);
  }
  // Packed once after all the sounds, so an error on any of them returns no changes.
  return pack_bank_files(entry, files, view->tsq_offset, view->tvb_offset, tsq, tvb);
}

}  // namespace tw::core::audio
