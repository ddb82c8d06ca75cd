/*
 * Reads and rewrites TVB banks held as plain bytes. parse_voice_bank_header checks the sizes and
 * offsets and returns a borrowed view; the other functions rely on its rule that no offset exceeds
 * the data size, an equal one marking an unused slot. The writers refuse unfit input with none and
 * otherwise build a new buffer, copying the old header so that bytes they do not interpret
 * survive. When the data size changes, the unused slots must move to the new size too, or they
 * would read as used.
 */
#include "tw-core/audio/voice_bank.hpp"

#include <algorithm>
#include <limits>

#include "tw-core/audio/adpcm.hpp"

namespace tw::core::audio {
namespace {

// The offset table ends at byte 512; the writers carry the bytes from there up to this field over
// unchanged.
constexpr std::size_t kDataSizeAt = 1020;
constexpr std::size_t kAdsrAt = 1024;

}  // namespace

std::optional<VoiceBankHeader> parse_voice_bank_header(ByteSpan tvb) {
  if (tvb.size() < kVoiceBankHeaderSize) return std::nullopt;
  // Lengths are 32-bit throughout the audio formats.
  if (tvb.size() - kVoiceBankHeaderSize > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  VoiceBankHeader h;
  h.data_size = load_u32le(tvb.data() + kDataSizeAt);
  if (h.data_size > kVoiceBankMaxData) return std::nullopt;
  for (std::uint32_t slot = 0; slot < kVoiceBankSlots; ++slot) {
    h.offsets[slot] = load_u32le(tvb.data() + 4 * slot);
    // An offset equal to the data size passes, since that is how an unused slot is written.
    if (h.offsets[slot] > h.data_size) return std::nullopt;
    h.adsr[slot] = load_u32le(tvb.data() + kAdsrAt + 4 * slot);
  }
  h.data = tvb.subspan(kVoiceBankHeaderSize);
  h.available = static_cast<std::uint32_t>(h.data.size());
  // The data present may be shorter or longer than declared. With 96 bytes declared and 40
  // present, usable is 40, so readers that stop there stay inside both.
  h.usable = std::min(h.available, h.data_size);
  return h;
}

}  // namespace tw::core::audio

namespace tw::core::audio {
namespace {

// Indexes the array directly, so callers check the slot number first. In a bank with a data size
// of 0 no slot is used.
bool used(const VoiceBankHeader& h, std::uint32_t slot) { return h.offsets[slot] < h.data_size; }

// The next distinct used offset above `offset`, or the data size.
std::uint32_t span_end(const VoiceBankHeader& h, std::uint32_t offset) {
  // Starting from the data size covers the last sample, which has no later offset. With offsets 0,
  // 32 and 80 and a size of 96, the span from 32 ends at 80 and the one from 80 ends at 96.
  std::uint32_t end = h.data_size;
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    if (used(h, s) && h.offsets[s] > offset) end = std::min(end, h.offsets[s]);
  }
  return end;
}

// Rounds up to 16 bytes with zeros: 20 becomes 32, 32 stays, and empty stays empty.
void pad_to_block(Bytes& b) { b.resize((b.size() + 15) / 16 * 16, 0); }

}  // namespace

std::optional<ByteRange> voice_bank_slot_extent(const VoiceBankHeader& h, std::uint32_t slot) {
  if (slot >= kVoiceBankSlots || !used(h, slot)) return std::nullopt;
  const std::uint32_t off = h.offsets[slot];
  // A sample starting exactly at the usable end still gets a range, an empty one. Past this test
  // the end below can never be smaller than off.
  if (off > h.usable) return std::nullopt;
  return ByteRange{off, std::min(span_end(h, off), h.usable)};
}

std::vector<std::uint32_t> voice_bank_distinct_offsets(const VoiceBankHeader& h) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    if (used(h, s)) out.push_back(h.offsets[s]);
  }
  // Slots need not be in offset order, and std::unique drops only neighbouring duplicates.
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::uint32_t> voice_bank_slots_at_offset(const VoiceBankHeader& h, std::uint32_t offset) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    if (used(h, s) && h.offsets[s] == offset) out.push_back(s);
  }
  return out;
}

std::array<std::optional<SampleSpan>, kVoiceBankSlots> voice_bank_sample_spans(const VoiceBankHeader& h) {
  std::array<std::optional<SampleSpan>, kVoiceBankSlots> out;
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    if (!used(h, s)) continue;
    SampleSpan sp;
    sp.slot = s;
    sp.offset = h.offsets[s];
    const auto at = voice_bank_slots_at_offset(h, sp.offset);
    // The list contains at least slot s and is ascending, so its front exists and is the lowest
    // sharer.
    sp.first = at.front();
    for (const auto o : at) {
      if (o != s) sp.shares.push_back(o);
    }
    sp.size = span_end(h, sp.offset) - sp.offset;
    out[s] = std::move(sp);
  }
  return out;
}

// Walks the distinct offsets upwards, copies each sample that a marked slot uses and notes its old
// and new offset, then rewrites the whole offset table from those notes. With samples at 0, 32 and
// 80 and a size of 96, keeping the first and third moves 80 to 32 and gives a size of 48.
std::optional<Bytes> repack_voice_bank(ByteSpan tvb, const std::array<bool, kVoiceBankSlots>& keep) {
  const auto h = parse_voice_bank_header(tvb);
  if (!h) return std::nullopt;
  const auto distinct = voice_bank_distinct_offsets(*h);
  Bytes data;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> moved;  // old -> new
  for (std::size_t i = 0; i < distinct.size(); ++i) {
    const std::uint32_t off = distinct[i];
    bool kept = false;
    // One marked slot is enough to keep a shared sample; marking an unused slot keeps nothing.
    for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) kept = kept || (keep[s] && used(*h, s) && h->offsets[s] == off);
    if (!kept) continue;
    // A kept sample that starts past the bytes present fails the whole repack, while one merely
    // cut short is copied as far as it goes.
    if (h->usable < off) return std::nullopt;
    const std::uint32_t end = std::min(i + 1 < distinct.size() ? distinct[i + 1] : h->data_size, h->usable);
    moved.emplace_back(off, static_cast<std::uint32_t>(data.size()));
    data.insert(data.end(), h->data.begin() + off, h->data.begin() + end);
  }
  // When nothing was copied, one silent block becomes the data and the slots point to its end, 16.
  if (data.empty()) data.assign(kSilentLoopBlock.begin(), kSilentLoopBlock.end());
  const auto size = static_cast<std::uint32_t>(data.size());
  Bytes out(tvb.begin(), tvb.begin() + kVoiceBankHeaderSize);
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    // Slots that are not kept get the new data size and so become unused.
    std::uint32_t v = size;
    if (keep[s] && used(*h, s)) {
      for (const auto& [from, to] : moved) {
        if (from == h->offsets[s]) v = to;
      }
    }
    store_u32le(out.data() + 4 * s, v);
  }
  store_u32le(out.data() + kDataSizeAt, size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::optional<Bytes> remove_voice_bank_sample(ByteSpan tvb, std::uint32_t slot) {
  const auto h = parse_voice_bank_header(tvb);
  if (!h || slot >= kVoiceBankSlots || !used(*h, slot)) return std::nullopt;
  if (voice_bank_slots_at_offset(*h, h->offsets[slot]).size() > 1) {
    // The copy below takes data_size bytes, so all of them must be present.
    if (h->available < h->data_size) return std::nullopt;
    Bytes out(tvb.begin(), tvb.begin() + kVoiceBankHeaderSize + h->data_size);
    store_u32le(out.data() + 4 * slot, h->data_size);
    return out;
  }
  // No other slot uses these bytes, so repacking with every other used slot marked drops them and
  // closes the gap.
  std::array<bool, kVoiceBankSlots> keep{};
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) keep[s] = used(*h, s) && s != slot;
  return repack_voice_bank(tvb, keep);
}

std::optional<Bytes> replace_voice_bank_sample(ByteSpan tvb, std::uint32_t slot, ByteSpan adpcm) {
  const auto h = parse_voice_bank_header(tvb);
  if (!h || slot >= kVoiceBankSlots || !used(*h, slot) || h->available < h->data_size) return std::nullopt;
  const std::uint32_t n = h->offsets[slot];
  const std::uint32_t f = span_end(*h, n);
  Bytes padded(adpcm.begin(), adpcm.end());
  pad_to_block(padded);
  // A size past 0x80000 is written as it is (the bank then no longer parses,
  // which the callers check); one past 32 bits cannot be written at all.
  const std::uint64_t new_size = std::uint64_t{h->data_size} - (f - n) + padded.size();
  if (new_size > UINT32_MAX) return std::nullopt;
  // The result is the part before the sample, the new bytes, then the rest up to the data size.
  // File bytes after the declared data are not carried over.
  Bytes out(tvb.begin(), tvb.begin() + kVoiceBankHeaderSize + n);
  out.insert(out.end(), padded.begin(), padded.end());
  out.insert(out.end(), h->data.begin() + f, h->data.begin() + h->data_size);
  // Signed, because a shorter sample moves the later ones back. Putting 32 padded bytes in place
  // of 48 at offset 32 gives 32 + 32 - 80 = -16, so 80 becomes 64 and the unused mark 96 becomes
  // 80.
  const std::int64_t delta = static_cast<std::int64_t>(n) + static_cast<std::int64_t>(padded.size()) - f;
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    // Slots sharing the sample sit at n and stay; unused slots lie above n and move along with the
    // data size.
    if (h->offsets[s] > n) store_u32le(out.data() + 4 * s, static_cast<std::uint32_t>(h->offsets[s] + delta));
  }
  store_u32le(out.data() + kDataSizeAt, static_cast<std::uint32_t>(new_size));
  return out;
}

std::optional<Bytes> add_voice_bank_sample(ByteSpan tvb, std::uint32_t slot, ByteSpan adpcm, std::uint32_t adsr) {
  const auto h = parse_voice_bank_header(tvb);
  if (!h || slot >= kVoiceBankSlots || used(*h, slot) || h->available < h->data_size) return std::nullopt;
  Bytes padded(adpcm.begin(), adpcm.end());
  pad_to_block(padded);
  const std::uint64_t new_size = std::uint64_t{h->data_size} + padded.size();
  if (new_size > UINT32_MAX) return std::nullopt;
  Bytes out(tvb.begin(), tvb.begin() + kVoiceBankHeaderSize + h->data_size);
  for (std::uint32_t s = 0; s < kVoiceBankSlots; ++s) {
    if (s == slot) {
      // The new sample starts where the data ended, which is also where the unused slots pointed.
      // The others must move to the new end, or they would share this sample.
      store_u32le(out.data() + 4 * s, h->data_size);
    } else if (!used(*h, s)) {
      store_u32le(out.data() + 4 * s, static_cast<std::uint32_t>(new_size));
    }
  }
  store_u32le(out.data() + kDataSizeAt, static_cast<std::uint32_t>(new_size));
  store_u32le(out.data() + kAdsrAt + 4 * slot, adsr);
  out.insert(out.end(), padded.begin(), padded.end());
  return out;
}

}  // namespace tw::core::audio
