#include "protocol/state_payload.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace tw::protocol {
namespace {

// The bus record's own fields in payload order, as a machine describes them;
// the device records between them are left out here.
struct BusFields {
  RamBlock ram;
  ScratchpadBlock scratchpad;
  IoPageBlock io_page;
  std::uint32_t last_bus_value = 0;
  std::uint32_t interrupt_status = 0;
  std::uint32_t interrupt_mask = 0;
  std::uint64_t cycles = 0;
  std::uint64_t spu_next_sample_cycle = 0;
  bool spu_dma_mode_gate = false;
  std::uint64_t write_drain_cycle = 0;
  std::uint64_t next_refresh_cycle = 0;
  std::uint64_t last_ram_access_cycle = 0;
  std::uint64_t ram_busy_until = 0;
  bool fetch_stream_active = false;
  std::uint32_t fetch_stream_next = 0;
  std::uint32_t fetch_stream_end = 0;
  std::uint64_t fetch_stream_ready_cycle = 0;
  bool last_fetch_uncached_ram = false;
  bool last_fetch_cache_hit = false;
  bool ram_idle_read = false;
  std::array<std::uint64_t, 4> write_buffer{};
  bool hle_disc_booted = false;
  std::uint64_t video_line_cycles_nominal = 0;
  std::uint64_t video_line_cycles = 0;
  std::uint64_t video_frame_cycles = 0;
  std::optional<std::vector<SamplePair>> pending;
  TW_WIRE_FIELDS(ram, scratchpad, io_page, last_bus_value, interrupt_status, interrupt_mask, cycles,
                 spu_next_sample_cycle, spu_dma_mode_gate, write_drain_cycle, next_refresh_cycle,
                 last_ram_access_cycle, ram_busy_until, fetch_stream_active, fetch_stream_next, fetch_stream_end,
                 fetch_stream_ready_cycle, last_fetch_uncached_ram, last_fetch_cache_hit, ram_idle_read,
                 write_buffer, hle_disc_booted, video_line_cycles_nominal, video_line_cycles, video_frame_cycles,
                 pending)
  bool operator==(const BusFields&) const = default;
};

std::optional<DecodeError> error_of(const std::expected<void, DecodeError>& r) {
  if (r) return std::nullopt;
  return r.error();
}

std::unique_ptr<BusFields> sample_bus() {
  auto b = std::make_unique<BusFields>();
  for (std::size_t i = 0; i < kRamBytes; i += 4099) b->ram[i] = static_cast<std::uint8_t>(i);
  b->scratchpad[1023] = 0x7F;
  b->io_page[0] = 0x11;
  b->last_bus_value = 0xDEADBEEF;
  b->interrupt_status = 0x1;
  b->interrupt_mask = 0x7FF;
  b->cycles = 33'868'800ull * 60;
  b->spu_next_sample_cycle = b->cycles + 768;
  b->write_drain_cycle = ~std::uint64_t{0};
  b->fetch_stream_active = true;
  b->fetch_stream_next = 0x1000;
  b->fetch_stream_end = 0x1010;
  b->ram_idle_read = true;
  b->write_buffer = {1, 2, 3, ~std::uint64_t{0}};
  b->hle_disc_booted = true;
  b->video_line_cycles_nominal = 2172;
  b->video_line_cycles = 2172;
  b->video_frame_cycles = 2172 * 263;
  b->pending = std::vector<SamplePair>{{-32768, 32767}, {0, -1}};
  return b;
}

// Offset of the first field after the three blocks.
constexpr std::size_t kAfterBlocks = 4 + kRamBytes + 2 + kScratchpadBytes + 2 + kIoPageBytes;

TEST(StatePayload, BlocksCarryTheirFixedPrefixes) {
  const Bytes payload = encode_to_bytes(*sample_bus());
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), (Bytes{0x80, 0x80, 0x80, 0x01}));
  const std::size_t scratch = 4 + kRamBytes;
  EXPECT_EQ(Bytes(payload.begin() + scratch, payload.begin() + scratch + 2), (Bytes{0x80, 0x08}));
  const std::size_t io = scratch + 2 + kScratchpadBytes;
  EXPECT_EQ(Bytes(payload.begin() + io, payload.begin() + io + 2), (Bytes{0x80, 0x20}));
}

TEST(StatePayload, SavingAfterLoadingWritesTheSameBytes) {
  Bytes payload = encode_to_bytes(*sample_bus());
  payload.insert(payload.end(), {0x02, 0xFF, 0x07});  // trailing bytes are not looked at
  auto loaded = std::make_unique<BusFields>();
  ASSERT_TRUE(decode_into(payload, *loaded));
  EXPECT_EQ(*loaded, *sample_bus());
  payload.resize(payload.size() - 3);
  EXPECT_EQ(encode_to_bytes(*loaded), payload);
}

TEST(StatePayload, WrongRamLengthFailsHoweverManyBytesFollow) {
  for (const std::uint64_t length : {kRamBytes - 1, kRamBytes + 1}) {
    Bytes payload;
    Writer w(payload);
    w.u64(length);
    payload.resize(payload.size() + kRamBytes + 8192, 0);
    auto bus = std::make_unique<BusFields>();
    auto r = decode_into(payload, *bus);
    ASSERT_FALSE(r) << length;
    EXPECT_EQ(r.error(), DecodeError::Invalid);
    EXPECT_EQ(state_read_error_text(r.error()),
              std::string("the state doesn't read: ") + std::string(decode_error_text(DecodeError::Invalid)));
  }
}

TEST(StatePayload, BadFlagBytes) {
  const Bytes good = encode_to_bytes(*sample_bus());
  // kAfterBlocks: last_bus_value (5 bytes), interrupt status (1), mask (2),
  // cycles, spu_next_sample_cycle, then the gate's bool byte.
  Bytes cycles;
  Writer w(cycles);
  w.u64(sample_bus()->cycles);
  w.u64(sample_bus()->spu_next_sample_cycle);
  const std::size_t gate = kAfterBlocks + 5 + 1 + 2 + cycles.size();
  ASSERT_EQ(good[gate], 0x00);
  Bytes bad = good;
  bad[gate] = 0x02;
  auto bus = std::make_unique<BusFields>();
  auto r = decode_into(bad, *bus);
  ASSERT_FALSE(r);
  EXPECT_EQ(state_read_error_text(r.error()), "the state doesn't read: Found a bool that wasn't 0 or 1");

  Bytes bad_option = good;
  // The presence byte, then a count of 2 and the zig-zags FF FF 03, FE FF 03, 00, 01.
  const std::size_t presence = good.size() - 10;
  ASSERT_EQ(good[presence], 0x01);
  bad_option[presence] = 0x02;
  r = decode_into(bad_option, *bus);
  ASSERT_FALSE(r);
  EXPECT_EQ(state_read_error_text(r.error()),
            "the state doesn't read: Found an Option discriminant that wasn't 0 or 1");
}

TEST(StatePayload, EmptyAndCutPayloadsEndEarly) {
  const Bytes good = encode_to_bytes(*sample_bus());
  auto bus = std::make_unique<BusFields>();
  EXPECT_EQ(error_of(decode_into(ByteView{}, *bus)), DecodeError::EndOfInput);
  // Every cut in the registers after the blocks, and a few inside them.
  for (std::size_t cut : {std::size_t{1}, std::size_t{4}, std::size_t{5000}, kAfterBlocks - 1}) {
    EXPECT_EQ(error_of(decode_into(ByteView(good).first(cut), *bus)), DecodeError::EndOfInput) << cut;
  }
  for (std::size_t cut = kAfterBlocks; cut < good.size(); ++cut) {
    EXPECT_EQ(error_of(decode_into(ByteView(good).first(cut), *bus)), DecodeError::EndOfInput) << cut;
  }
}

TEST(StatePayload, SamplePairIsTwoZigZags) {
  EXPECT_EQ(encode_to_bytes(SamplePair{-1, 1}), (Bytes{0x01, 0x02}));
  EXPECT_EQ(encode_to_bytes(SamplePair{-32768, 0}), (Bytes{0xFF, 0xFF, 0x03, 0x00}));
}

}  // namespace
}  // namespace tw::protocol
