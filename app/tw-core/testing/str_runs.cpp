/*
 * Writes movie sectors byte by byte: one helper lays down the subheader, the sector functions add
 * their payload, and the frame function splits a frame into video sectors that can be joined into
 * a run or wrapped as raw sectors.
 */
#include "tw-core/testing/str_runs.hpp"

#include <algorithm>

namespace tw::core::testing {

namespace {

// The four subheader bytes are written twice, at 0 and 4, so payloads start at 8; the rest stays
// zero.
Bytes sector_with(std::uint8_t file, std::uint8_t channel, std::uint8_t submode, std::uint8_t coding) {
  Bytes s(2336, 0);
  for (int copy = 0; copy < 2; ++copy) {
    s[4 * copy + 0] = file;
    s[4 * copy + 1] = channel;
    s[4 * copy + 2] = submode;
    s[4 * copy + 3] = coding;
  }
  return s;
}

}  // namespace

Bytes str_video_sector(const StrVideoChunk& c) {
  Bytes s = sector_with(c.file, c.channel, 0x48, 0);
  std::uint8_t* u = s.data() + 8;
  store_u16le(u, 0x0160);
  store_u16le(u + 2, 0x8001);
  store_u16le(u + 4, c.chunk_index);
  store_u16le(u + 6, c.chunk_count);
  store_u32le(u + 8, c.frame_number);
  store_u32le(u + 12, c.frame_size);
  store_u16le(u + 16, c.width);
  store_u16le(u + 18, c.height);
  store_u16le(u + 20, 32);
  store_u16le(u + 22, 0x3800);
  store_u16le(u + 24, c.qscale);
  store_u16le(u + 26, c.version);
  // The 32-byte header puts the data at byte 40 of the sector. Data past 2016 bytes is dropped,
  // and a shorter chunk leaves zeros.
  std::copy_n(c.data.begin(), std::min<std::size_t>(c.data.size(), 2016), u + 32);
  return s;
}

Bytes str_audio_sector(std::uint8_t file, std::uint8_t channel, std::uint8_t coding, const Bytes& payload) {
  Bytes s = sector_with(file, channel, 0x64, coding);
  std::copy_n(payload.begin(), std::min<std::size_t>(payload.size(), 2328), s.begin() + 8);
  return s;
}

Bytes str_padding_sector() { return sector_with(0, 0, 0, 0); }

Bytes str_other_sector() { return sector_with(1, 1, 0x20, 0); }

std::vector<Bytes> str_frame_sectors(std::uint32_t frame_number, const Bytes& frame_bytes, std::uint16_t width,
                                     std::uint16_t height, std::uint16_t qscale, std::uint16_t version) {
  // Rounded up: 5000 bytes make 3 chunks of 2016, 2016 and 968. An empty frame still gets one
  // chunk, without data.
  const std::size_t chunks = std::max<std::size_t>(1, (frame_bytes.size() + 2015) / 2016);
  std::vector<Bytes> out;
  for (std::size_t k = 0; k < chunks; ++k) {
    StrVideoChunk c;
    c.frame_number = frame_number;
    c.chunk_index = static_cast<std::uint16_t>(k);
    c.chunk_count = static_cast<std::uint16_t>(chunks);
    // Size of the whole frame, the same in each of its chunks.
    c.frame_size = static_cast<std::uint32_t>(frame_bytes.size());
    c.width = width;
    c.height = height;
    c.qscale = qscale;
    c.version = version;
    const std::size_t from = std::min(frame_bytes.size(), k * 2016);
    const std::size_t to = std::min(frame_bytes.size(), from + 2016);
    c.data.assign(frame_bytes.begin() + static_cast<std::ptrdiff_t>(from),
                  frame_bytes.begin() + static_cast<std::ptrdiff_t>(to));
    out.push_back(str_video_sector(c));
  }
  return out;
}

Bytes str_run(const std::vector<Bytes>& sectors) {
  Bytes out;
  for (const Bytes& s : sectors) out.insert(out.end(), s.begin(), s.end());
  return out;
}

Bytes str_raw_sector(const Bytes& stored, std::uint32_t lba) {
  Bytes raw(2352, 0);
  // Sync pattern: ten FF bytes between two zeros, at 0 and 11.
  std::fill(raw.begin() + 1, raw.begin() + 11, 0xFF);
  // Disc addresses start two seconds (150 sectors) before block 0, so lba 0 is written as
  // 00:02:00.
  const std::uint32_t a = lba + 150;
  // Two decimal digits, one per nibble: 45 becomes 0x45. Holds up to 99.
  const auto bcd = [](std::uint32_t v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); };
  raw[12] = bcd(a / 4500);
  raw[13] = bcd((a / 75) % 60);
  raw[14] = bcd(a % 75);
  raw[15] = 2;
  std::copy_n(stored.begin(), std::min<std::size_t>(stored.size(), 2336), raw.begin() + 16);
  return raw;
}

}  // namespace tw::core::testing
