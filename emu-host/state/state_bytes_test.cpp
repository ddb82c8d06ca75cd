// The payload's bytes for known machines, and the reading rules.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/scheduler/scheduler.hpp"
#include "emulator-core/spu/spu.hpp"
#include "protocol/state_payload.hpp"
#include "state/codec.hpp"
#include "state/state.hpp"

namespace tw::state {
namespace {

using protocol::Bytes;
using protocol::DecodeError;

struct NewMachine {
  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
};

NewMachine& new_machine() {
  static auto* m = new NewMachine;
  return *m;
}

template <class T>
std::optional<DecodeError> read_error(const Bytes& bytes, T& out) {
  protocol::Reader r(bytes);
  get(r, out);
  return r.error();
}

Bytes bytes_of(std::initializer_list<int> list) {
  Bytes b;
  for (int v : list) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

TEST(StateBytes, NewCpuStartsWithPcRegistersAndCacheControl) {
  const Bytes payload = save_state(new_machine().cpu, new_machine().bus);
  Bytes expected = bytes_of({0x80, 0x80, 0x80, 0xFE, 0x0B});
  expected.insert(expected.end(), 64, 0x00);
  expected.push_back(0x00);
  ASSERT_GE(payload.size(), expected.size());
  EXPECT_EQ(Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST(StateBytes, CpuStampsAndIndexOfANewMachine) {
  corvane::Cpu cpu = corvane::new_cpu();
  const Bytes all = saved_bytes(cpu);
  // mac_written_index 255 is the byte 0xFF; after mac_written_value 0,
  // v0xy_written_at (2^63 - 1) is nine bytes: eight 0xFF then 0x7F.
  const Bytes stamp = bytes_of({0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
  EXPECT_NE(std::search(all.begin(), all.end(), stamp.begin(), stamp.end()), all.end());
}

TEST(StateBytes, GteRecord) {
  corvane::Gte gte;
  EXPECT_EQ(saved_bytes(gte), Bytes(93, 0x00));
  gte.ir0 = -1;
  EXPECT_EQ(saved_bytes(gte)[14], 0x01);  // after v (9), rgbc (4), otz (1)
  gte.ir0 = 1;
  EXPECT_EQ(saved_bytes(gte)[14], 0x02);
}

TEST(StateBytes, BusBlocksHaveTheirLengthPrefixes) {
  const Bytes bus = [] {
    Bytes out;
    protocol::Writer w(out);
    write_bus_state(new_machine().bus, w);
    return out;
  }();
  const std::size_t ram_prefix = 4, scratch_at = ram_prefix + corvane::kRamBytes;
  EXPECT_EQ(Bytes(bus.begin(), bus.begin() + 4), bytes_of({0x80, 0x80, 0x80, 0x01}));
  EXPECT_EQ(Bytes(bus.begin() + scratch_at, bus.begin() + scratch_at + 2), bytes_of({0x80, 0x08}));
  const std::size_t io_at = scratch_at + 2 + corvane::kScratchpadBytes;
  EXPECT_EQ(Bytes(bus.begin() + io_at, bus.begin() + io_at + 2), bytes_of({0x80, 0x20}));
}

TEST(StateBytes, NewGpuRecord) {
  const corvane::Gpu& gpu = new_machine().bus.gpu;
  const Bytes bytes = saved_bytes(gpu);
  EXPECT_EQ(bytes.size(), 524'623u);

  corvane::Gpu one = corvane::new_gpu();
  one.vram[0] = 0xFFFF;
  Bytes b = saved_bytes(one);
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 3), bytes_of({0xFF, 0xFF, 0x03}));
  b[2] = 0x04;
  corvane::Gpu back = corvane::new_gpu();
  EXPECT_EQ(read_error(b, back), DecodeError::BadVarint);
}

TEST(StateBytes, NewVoiceAndSweep) {
  const corvane::SpuVoice& voice = new_machine().bus.spu.voices[5];
  const Bytes bytes = saved_bytes(voice);
  Bytes expected(72, 0x00);
  // Two sweeps of 9, eleven one-byte fields up to the block address, 28
  // decoded samples, then decoded_index 28 and pitch_counter 0x3000.
  expected[58] = 0x1C;
  expected[59] = 0x80;
  expected[60] = 0x60;
  EXPECT_EQ(bytes, expected);

  corvane::VolumeSweep sweep;
  sweep.step = -8;
  const Bytes s = saved_bytes(sweep);
  EXPECT_EQ(s[4], 0xF8);
  corvane::VolumeSweep back;
  ASSERT_EQ(read_error(s, back), std::nullopt);
  EXPECT_EQ(back.step, -8);
}

TEST(StateBytes, EmptySchedulerDeadlineIsTenBytes) {
  corvane::Scheduler s;
  s.pending = 0;
  s.next_due = corvane::kNever;
  const Bytes bytes = saved_bytes(s);
  ASSERT_EQ(bytes.size(), 16u + 1u + 10u);
  EXPECT_EQ(Bytes(bytes.end() - 10, bytes.end()),
            bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
}

TEST(StateBytes, SmallRecordsOfANewMachine) {
  const corvane::Bus& bus = new_machine().bus;
  // Port 2: no controller, no target.
  EXPECT_EQ(saved_bytes(bus.sio0.ports[1]), bytes_of({0x00, 0x00}));
  // No timed transfer, no list walk.
  EXPECT_EQ(saved_bytes(bus.block_progress), bytes_of({0x00, 0x00}));
  EXPECT_EQ(saved_bytes(bus.gpu_list_walk), bytes_of({0x00}));
  EXPECT_EQ(saved_bytes(bus.write_queue), bytes_of({0x00, 0x00, 0x00, 0x00}));
  // An idle decoder: both queues are one count byte each.
  const Bytes mdec = saved_bytes(bus.mdec);
  EXPECT_EQ(mdec[5 + 128 + 64], 0x00);
  EXPECT_EQ(mdec[5 + 128 + 64 + 1], 0x00);
  // The SPU record starts with 262,144 zero bytes, then 24 voices of 72.
  const Bytes spu = saved_bytes(bus.spu);
  EXPECT_TRUE(std::all_of(spu.begin(), spu.begin() + 262'144, [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(Bytes(spu.begin() + 262'144, spu.begin() + 262'144 + 72), saved_bytes(bus.spu.voices[0]));
}

TEST(StateBytes, NewCdRomRecord) {
  const Bytes bytes = saved_bytes(corvane::new_cdrom());
  Bytes expected;
  auto zeros = [&expected](std::size_t n) { expected.insert(expected.end(), n, 0x00); };
  zeros(5);                  // index, status bits, both FIFOs, busy
  expected.push_back(0x1F);  // interrupt_enable
  zeros(13);                 // flag .. disc_present
  zeros(3);                  // setloc_target
  zeros(10);                 // setloc_pending .. data_requested
  zeros(8);                  // last_header, last_subheader
  zeros(11);                 // header_valid .. read_seek_pending
  expected.push_back(0x80);  // mode
  expected.push_back(0x00);  // muted
  expected.push_back(0x01);  // filter_file
  expected.push_back(0x01);  // filter_channel
  zeros(2);                  // xa_stream_state, xa_format
  for (const int v : {0x80, 0, 0, 0x80, 0, 0, 0, 0}) expected.push_back(static_cast<std::uint8_t>(v));
  zeros(1 + 4 + 64 + 1);     // audio_samples, both histories, the rings, ring_pos
  expected.push_back(0x06);  // six_step
  zeros(2);                  // prev_sample
  EXPECT_EQ(bytes, expected);

  corvane::XaFormat format{true, 37800, 4};
  EXPECT_EQ(saved_bytes(std::optional<corvane::XaFormat>(format)).size(), 6u);
}

// Reading rules: each row changes one spot of a valid record.
TEST(StateBytes, ReadingRules) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<DecodeError> error;
  };
  // A DmaChannel is three u32 varints.
  const std::vector<Case> channel_cases = {
      {"u32 fifth byte 0x0F", bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 0}), std::nullopt},
      {"u32 fifth byte 0x10", bytes_of({0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 0}), DecodeError::BadVarint},
      {"u32 of six bytes", bytes_of({0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0, 0}), DecodeError::BadVarint},
      {"longer than needed", bytes_of({0x81, 0x00, 0, 0}), std::nullopt},
      {"cut inside a varint", bytes_of({0x00, 0x00, 0x80}), DecodeError::EndOfInput},
  };
  for (const Case& c : channel_cases) {
    corvane::DmaChannel ch;
    EXPECT_EQ(read_error(c.bytes, ch), c.error) << c.what;
  }
  corvane::DmaChannel ch;
  ASSERT_EQ(read_error(channel_cases[0].bytes, ch), std::nullopt);
  EXPECT_EQ(ch.madr, 0xFFFFFFFFu);

  // Sio1: data byte, three u16.
  corvane::Sio1 sio1;
  EXPECT_EQ(read_error(bytes_of({0xFF, 0xFF, 0xFF, 0x03, 0, 0}), sio1), std::nullopt);
  EXPECT_EQ(sio1.mode, 0xFFFF);
  EXPECT_EQ(read_error(bytes_of({0, 0xFF, 0xFF, 0x04, 0, 0}), sio1), DecodeError::BadVarint);

  // Bool, presence and enumeration bytes.
  corvane::PadPort port;
  EXPECT_EQ(read_error(bytes_of({0x02}), port), DecodeError::BadOption);
  EXPECT_EQ(read_error(bytes_of({0x00, 0x01, 0x02}), port), DecodeError::Invalid);  // target past the end
  EXPECT_EQ(read_error(bytes_of({0x00, 0x01, 0x01}), port), std::nullopt);
  corvane::VolumeSweep sweep;
  EXPECT_EQ(read_error(bytes_of({0, 0, 0x02, 0, 0, 0, 0, 0, 0}), sweep), DecodeError::BadBool);
  corvane::SpuVoice voice;
  Bytes v = saved_bytes(corvane::SpuVoice{});
  v[18 + 8] = 5;  // phase
  EXPECT_EQ(read_error(v, voice), DecodeError::Invalid);
  v[18 + 8] = 4;
  ASSERT_EQ(read_error(v, voice), std::nullopt);
  EXPECT_EQ(voice.phase, corvane::AdsrPhase::Release);
}

// The memory arrays are written and read many words at a time: the bytes,
// the words read and the first error must be those of one varint at a time,
// whatever the lengths around a bad word or the end of the input.
TEST(StateBytes, MemoryArraysMatchWordByWordVarints) {
  std::vector<std::uint16_t> words;
  std::uint32_t seed = 99;
  for (int i = 0; i < 97; ++i) {
    seed = seed * 1103515245u + 12345u;
    const std::uint32_t pick = (seed >> 16) % 4;
    words.push_back(static_cast<std::uint16_t>(pick == 0 ? (seed >> 9) & 0x7F : pick == 1 ? (seed >> 4) & 0x3FFF : seed >> 8));
  }
  words[10] = 0x7F;
  words[11] = 0x80;
  words[12] = 0x3FFF;
  words[13] = 0x4000;
  words[14] = 0xFFFF;
  Bytes one_by_one;
  protocol::Writer plain(one_by_one);
  for (const std::uint16_t w : words) plain.varint(w);
  Bytes together;
  protocol::Writer array_writer(together);
  const corvane::saved::WordArray<const std::uint16_t> out_array{words.data(), words.size()};
  put(array_writer, out_array);
  ASSERT_EQ(together, one_by_one);

  // Each case changes the encoding at one word (or cuts it) and reads it back.
  struct Case {
    const char* what;
    Bytes bad;  // the bytes put in place of word `at`'s own
  };
  const std::vector<Case> cases = {
      {"a word above 0xFFFF", bytes_of({0xFF, 0xFF, 0x04})},
      {"a word of four bytes", bytes_of({0x80, 0x80, 0x80, 0x00})},
      {"a longer encoding than needed", bytes_of({0x81, 0x00})},
      {"a three-byte zero", bytes_of({0x80, 0x80, 0x00})},
      {"the input cut inside a word", bytes_of({0x80})},
  };
  for (const Case& c : cases) {
    for (std::size_t at = 0; at < words.size(); at += 3) {
      Bytes input;
      protocol::Writer w(input);
      for (std::size_t i = 0; i < at; ++i) w.varint(words[i]);
      input.insert(input.end(), c.bad.begin(), c.bad.end());
      if (c.bad.size() > 1) {
        for (std::size_t i = at + 1; i < words.size(); ++i) w.varint(words[i]);
      }
      std::vector<std::uint16_t> expected(words.size(), 0xAAAA);
      protocol::Reader expected_reader(input);
      for (std::size_t i = 0; i < words.size() && expected_reader.ok(); ++i) {
        const std::uint16_t v = expected_reader.u16();
        if (expected_reader.ok()) expected[i] = v;
      }
      std::vector<std::uint16_t> got(words.size(), 0xAAAA);
      protocol::Reader r(input);
      corvane::saved::WordArray<std::uint16_t> in_array{got.data(), got.size()};
      get(r, in_array);
      EXPECT_EQ(r.error(), expected_reader.error()) << c.what << " at word " << at;
      EXPECT_EQ(r.remaining(), expected_reader.remaining()) << c.what << " at word " << at;
      EXPECT_EQ(got, expected) << c.what << " at word " << at;
    }
  }
}

TEST(StateBytes, RamOfTheWrongLengthIsRefusedWithBothSizesWhateverFollows) {
  const Bytes good = save_state(new_machine().cpu, new_machine().bus);
  const std::size_t cpu_size = saved_bytes(new_machine().cpu).size();
  for (const std::uint64_t length : {2'097'151ull, 2'097'153ull}) {
    Bytes bad(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cpu_size));
    protocol::Writer w(bad);
    w.u64(length);
    bad.insert(bad.end(), good.begin() + static_cast<std::ptrdiff_t>(cpu_size + 4), good.end());
    bad.insert(bad.end(), 16, 0x00);
    const auto result = read_state(bad);
    ASSERT_FALSE(result) << length;
    // Both sizes named, so a user can tell a cut state from one of another machine.
    EXPECT_EQ(result.error(), fmt::format("save-state buffer has {} bytes, expected 2097152", length));
  }
}

// Values a payload may hold that the machine cannot act on as they are.
TEST(StateBytes, PayloadValuesThatIndexOrShift) {
  // A transfer FIFO longer than its 32 entries cannot be held: refused.
  corvane::SpuFifo fifo;
  fifo.count = 32;
  Bytes bytes = saved_bytes(fifo);
  corvane::SpuFifo back;
  ASSERT_EQ(read_error(bytes, back), std::nullopt);
  EXPECT_EQ(back.count, 32);
  bytes[0] = 33;
  bytes.push_back(0x00);
  EXPECT_EQ(read_error(bytes, back), DecodeError::Invalid);

  // A sweep shift byte above 31 is taken as its low five bits.
  corvane::VolumeSweep sweep;
  sweep.active = true;
  sweep.step = 7;
  sweep.level = 100;
  corvane::VolumeSweep wide = sweep;
  sweep.shift = 3;
  wide.shift = 0xE3;
  for (int i = 0; i < 50; ++i) {
    corvane::sweep_step(sweep);
    corvane::sweep_step(wide);
  }
  EXPECT_GT(sweep.level, 100);
  EXPECT_EQ(wide.level, sweep.level);

  // Pending bits above 15 name no event: only the vertical blank fires.
  corvane::Scheduler sched = corvane::new_scheduler();
  sched.pending |= 0xFFFF0000u;
  int popped = 0;
  while (const auto e = corvane::sched_pop_due(sched, corvane::kNever - 1, 0)) {
    EXPECT_LT(e->kind, 16);
    if (++popped > 16) break;
  }
  EXPECT_EQ(popped, 1);
}

// A payload whose cycle counter lies far past its sample clock and frame
// deadline (values no running machine saves) runs its next frames instead of
// making every sound sample and frame in between.
TEST(StateBytes, CycleCounterFarAheadOfItsDeadlines) {
  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(corvane::cpu_run_frame(cpu, bus));
  bus.cycle += std::uint64_t{1} << 50;
  auto loaded = read_state(save_state(cpu, bus));
  ASSERT_TRUE(loaded) << loaded.error();
  corvane::Cpu& c = (*loaded)->cpu;
  corvane::Bus& b = (*loaded)->bus;
  const std::vector<std::uint8_t> bios(bus.bios.get(), bus.bios.get() + corvane::kBiosBytes);
  std::copy(bios.begin(), bios.end(), b.bios.get());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(corvane::cpu_run_frame(c, b)) << i;
  const auto next = corvane::sched_deadline(b.scheduler, corvane::EventKind::VBlank);
  ASSERT_TRUE(next.has_value());
  EXPECT_GT(*next, b.cycle);
  EXPECT_LE(*next - b.cycle, b.video.frame_cycles);
}

TEST(StateBytes, BadBytesInTheBusRecordNameTheirKind) {
  const Bytes good = save_state(new_machine().cpu, new_machine().bus);
  // The bus record ends with hle_disc_booted, the three video timings
  // (2172, 2172, 571,236: 2 + 2 + 3 bytes), the list walk's presence byte
  // and the two timed transfers' presence bytes.
  const std::size_t booted = good.size() - 3 - 7 - 1, walk = good.size() - 3;
  ASSERT_EQ(good[booted], 0x00);
  ASSERT_EQ(good[walk], 0x00);
  struct Case {
    std::size_t at;
    std::string text;
  };
  for (const Case& c : {Case{booted, "the state doesn't read: Found a bool that wasn't 0 or 1"},
                        Case{walk, "the state doesn't read: Found an Option discriminant that wasn't 0 or 1"}}) {
    Bytes bad = good;
    bad[c.at] = 0x02;
    const auto r = read_state(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.text);
  }
  const auto empty = read_state({});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "the state doesn't read: Hit the end of buffer, expected more data");
}

}  // namespace
}  // namespace tw::state
