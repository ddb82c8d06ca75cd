// Every record written, read and written again gives the same bytes; a
// failed load leaves the machine as it was; a load rebuilds what the payload
// leaves out.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <type_traits>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "protocol/state_payload.hpp"
#include "state/codec.hpp"
#include "state/state.hpp"

namespace tw::state {
namespace {

using protocol::Bytes;
using protocol::DecodeError;

// Gives every saved field of a record a value drawn from `rng`, walking the
// same field lists the state is written from: sequences get a few elements,
// optionals are present, enumerations stay in range.
class Scrambler {
 public:
  // The seed fixes the whole run of values, so a seed named in a failure message gives the same
  // record again.
  explicit Scrambler(std::uint32_t seed) : rng_(seed) {}

  // The type picks its branch at compile time, and the first match wins: bool stands before the
  // integers because bool is an integral type too. Wrappers and containers call fill again on what
  // they hold, so one call reaches every level of a record. A type that matches no branch keeps
  // the value it had.
  template <class T>
  void fill(T& v) {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
      v = (rng_() & 1) != 0;
    } else if constexpr (std::is_integral_v<U>) {
      // Small and large values alike, so varints of every length appear.
      const std::uint64_t r = rng_();
      // About a quarter of the draws stay below 100 and the rest keep as many bits as U holds.
      // With r = 404 the low two bits are 0, so the value is 101 % 100 = 1; with r = 405 it is 405
      // >> 3 = 50.
      v = static_cast<U>((r & 3) == 0 ? (r >> 2) % 100 : r >> 3);
    } else if constexpr (detail::SavedEnum<U>) {
      // The modulus keeps the value among the saved variants. A number past the last one would be
      // refused as Invalid on reading and the round trip would stop there.
      v = static_cast<U>(rng_() % saved_variant_count(U{}));
    } else if constexpr (detail::is_as_bool<U>::value) {
      // Only 0 or 1, since a bool byte of 2 is refused as BadBool.
      v.value = static_cast<std::remove_reference_t<decltype(v.value)>>(rng_() & 1);
    } else if constexpr (detail::is_as<U>::value) {
      fill(v.value);
    } else if constexpr (detail::is_as_enum<U>::value) {
      v.value = static_cast<std::remove_reference_t<decltype(v.value)>>(rng_() % detail::is_as_enum<U>::count);
    } else if constexpr (detail::is_byte_block<U>::value) {
      // One byte in 97 is enough to tell blocks apart without drawing a number for each byte. The
      // odd step lets the touched offsets fall on every alignment.
      for (std::size_t i = 0; i < v.size; i += 97) v.data[i] = static_cast<std::uint8_t>(rng_());
    } else if constexpr (detail::is_word_array<U>::value) {
      for (std::size_t i = 0; i < v.size; i += 89) v.data[i] = static_cast<std::uint16_t>(rng_());
    } else if constexpr (detail::is_halfword_bytes<U>::value) {
      // The size counts halfwords while the data is bytes, hence the factor of two. The step is
      // odd, so offsets 0, 83, 166 reach both the first and the second byte of a halfword.
      for (std::size_t i = 0; i < 2 * v.halfwords; i += 83) v.data[i] = static_cast<std::uint8_t>(rng_());
    } else if constexpr (detail::is_std_array<U>::value) {
      for (auto& e : v) fill(e);
    } else if constexpr (detail::is_sequence<U>::value) {
      // One to four elements, so a sequence is never left empty and its element encoding is always
      // exercised.
      v.resize(1 + rng_() % 4);
      for (auto& e : v) fill(e);
    } else if constexpr (detail::is_optional<U>::value) {
      fill(v.emplace());
    } else if constexpr (detail::is_variant<U>::value) {
      // Only the first or the last alternative is drawn; for a variant of two these are all there
      // are.
      if (rng_() & 1) {
        fill(v.template emplace<0>());
      } else {
        fill(v.template emplace<std::variant_size_v<U> - 1>());
      }
    } else if constexpr (std::is_same_v<U, detail::Journal>) {
      // Keys are drawn over the full 32 bits. A key drawn twice overwrites its own entry, so the
      // journal holds at most five.
      for (int i = 0; i < 5; ++i) fill(v[static_cast<std::uint32_t>(rng_())]);
    } else if constexpr (std::is_same_v<U, corvane::FifoRing>) {
      for (int i = 0; i < 3; ++i) {
        corvane::FifoEntry e;
        fill(e);
        v.push_back(e);
      }
    } else if constexpr (std::is_same_v<U, corvane::MdecQueue>) {
      for (int i = 0; i < 5; ++i) v.push(static_cast<std::uint16_t>(rng_()));
      // Three of the five halfwords remain. The queue read back has no consumed prefix, yet must
      // save to the same bytes.
      v.drop(2);  // a consumed prefix is not state
    } else if constexpr (std::is_same_v<U, corvane::SpuFifo>) {
      // The count runs from 0 to 32, because a transfer FIFO claiming 33 entries is refused on
      // reading.
      v.count = static_cast<std::uint8_t>(rng_() % 33);
      for (auto& e : v.data) fill(e);
    } else if constexpr (std::is_same_v<U, corvane::SampleRing>) {
      for (int i = 0; i < 4; ++i) {
        corvane::SamplePair p;
        fill(p);
        v.push(p);
      }
    } else if constexpr (detail::SavedRecord<U>) {
      // The fold over the comma runs left to right, so the draws reach the fields in list order
      // and a seed repeats exactly. Taking the fields as auto&& also accepts wrappers made on the
      // spot; once named they are lvalues, which fill needs.
      visit_saved_fields(v, [this](auto&&... fields) { (fill(fields), ...); });
    }
  }

 private:
  std::mt19937_64 rng_;
};

// Gpu and Spu reach their memory through a pointer (vram, ram) and come from their own makers;
// other records start from T{}.
template <class T>
T fresh() {
  if constexpr (std::is_same_v<T, corvane::Gpu>) {
    return corvane::new_gpu();
  } else if constexpr (std::is_same_v<T, corvane::Spu>) {
    return corvane::new_spu();
  } else {
    return T{};
  }
}

// Compares saved bytes, not fields, so a record needs no equality operator. The writer and the
// reader are driven by the same field list, so a field absent from that list goes unnoticed here;
// the field counts below are the check on the list itself. A failed ASSERT leaves only this
// function, and the caller goes on with the next record.
template <class T>
void expect_round_trip(std::uint32_t seed) {
  auto record = std::make_unique<T>(fresh<T>());
  Scrambler(seed).fill(*record);
  const Bytes first = saved_bytes(*record);
  auto back = std::make_unique<T>(fresh<T>());
  protocol::Reader r(first);
  get(r, *back);
  ASSERT_EQ(r.error(), std::nullopt) << typeid(T).name() << " seed " << seed;
  // The reader must end exactly where the writer did: inside a payload, one byte left over would
  // shift every record after it.
  EXPECT_EQ(r.remaining(), 0u) << typeid(T).name();
  EXPECT_EQ(saved_bytes(*back), first) << typeid(T).name() << " seed " << seed;
}

TEST(StateRoundTrip, EveryRecordScrambled) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    expect_round_trip<corvane::Gte>(seed);
    expect_round_trip<corvane::Cpu>(seed);
    expect_round_trip<corvane::MemControl>(seed);
    expect_round_trip<corvane::RootCounters>(seed);
    expect_round_trip<corvane::Dma>(seed);
    expect_round_trip<corvane::DmaBlockProgress>(seed);
    expect_round_trip<corvane::GpuListWalk>(seed);
    expect_round_trip<corvane::Scheduler>(seed);
    expect_round_trip<corvane::Sio>(seed);
    expect_round_trip<corvane::Sio1>(seed);
    expect_round_trip<corvane::Mdec>(seed);
    expect_round_trip<corvane::Gpu>(seed);
    expect_round_trip<corvane::SpuVoice>(seed);
    expect_round_trip<corvane::Spu>(seed);
    expect_round_trip<corvane::CdRom>(seed);
  }
}

TEST(StateRoundTrip, NewMachinePayloadReadsBackToTheSameBytes) {
  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
  const Bytes first = save_state(cpu, bus);
  auto loaded = read_state(first);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(save_state((*loaded)->cpu, (*loaded)->bus), first);
}

TEST(StateRoundTrip, WireframeJournalIsWrittenInKeyOrder) {
  corvane::Gpu a = corvane::new_gpu();
  corvane::Gpu b = corvane::new_gpu();
  // Both journals get the same 200 keys, one in rising and one in falling order, the largest being
  // 199 * 7919 = 1,575,881. Equal bytes then show that the written order comes from the keys and
  // not from the order of insertion.
  for (std::uint32_t k = 0; k < 200; ++k) a.wireframe_journal[k * 7919u] = {static_cast<std::uint16_t>(k), 1};
  for (std::uint32_t k = 200; k-- > 0;) b.wireframe_journal[k * 7919u] = {static_cast<std::uint16_t>(k), 1};
  EXPECT_EQ(saved_bytes(a), saved_bytes(b));

  // Two entries for one key: the second wins.
  corvane::Gpu one = corvane::new_gpu();
  one.wireframe_journal[5] = {1, 2};
  Bytes bytes = saved_bytes(one);
  const Bytes entry = {0x01, 0x05, 0x01, 0x02};  // count 1, key 5, before 1, latest 2
  // Each VRAM word takes at least one byte, so the first kVramWords bytes cannot belong to the
  // journal and the search skips them.
  auto at = std::search(bytes.begin() + corvane::kVramWords, bytes.end(), entry.begin(), entry.end());
  ASSERT_NE(at, bytes.end());
  *at = 0x02;
  // With the count raised to 2 and these bytes put in after the first entry, the journal reads 02,
  // 05 01 02, 05 03 04. The insert may move the storage, so the iterator is not used after it.
  const Bytes second = {0x05, 0x03, 0x04};
  bytes.insert(at + 4, second.begin(), second.end());
  corvane::Gpu back = corvane::new_gpu();
  protocol::Reader r(bytes);
  get(r, back);
  ASSERT_EQ(r.error(), std::nullopt);
  ASSERT_EQ(back.wireframe_journal.size(), 1u);
  EXPECT_EQ(back.wireframe_journal.at(5).before, 3);
  EXPECT_EQ(back.wireframe_journal.at(5).latest, 4);
}

// The number of wire fields of each record: a nested record or a fixed array
// of plain values counts as the fields it stands for.
TEST(StateRoundTrip, RecordsHaveTheirFieldCounts) {
  // Counts the entries handed to the visitor without going into them, so an array or a nested
  // record counts as one. The additions below make up the difference: nine registers in one entry
  // need 8 more, and the Bus needs 1 for its interrupt pair and 2 for its three timings.
  auto count = [](const auto& record) {
    std::size_t n = 0;
    visit_saved_fields(record, [&n](const auto&... fields) { n = sizeof...(fields); });
    return n;
  };
  // Built once on the heap and never freed, so the reference stays good for the rest of the
  // process.
  const corvane::Bus& bus = *[] {
    static auto* b = new corvane::Bus(corvane::new_bus());
    return b;
  }();
  struct Case {
    const char* record;
    std::size_t wire;  // what the listed entries stand for on the wire
    std::size_t expected;
  };
  const corvane::Cpu cpu = corvane::new_cpu();
  for (const Case& c : {
           Case{"Cpu", count(cpu), 43},
           Case{"Gte", count(cpu.gte), 29},
           Case{"Bus (interrupt status and mask, the three video timings nested)", count(bus) + 3, 37},
           Case{"MemControl (nine registers in one array)", count(bus.mem_control) + 8, 11},
           Case{"RootCounter", count(bus.timers.counters[0]), 12},
           Case{"RootCounters (three stalls and the dot-clock stall in one array)", count(bus.timers) + 1, 5},
           Case{"Dma", count(bus.dma), 3},
           Case{"DmaBlockProgress", count(corvane::DmaBlockProgress{}), 7},
           Case{"GpuListWalk", count(corvane::GpuListWalk{}), 8},
           Case{"Scheduler", count(bus.scheduler), 3},
           Case{"Sio (the two ports in one array)", count(bus.sio0) + 1, 26},
           Case{"Pad (four analog bytes in one array)", count(corvane::Pad{}) + 3, 15},
           Case{"Sio1", count(bus.sio1), 4},
           Case{"Mdec", count(bus.mdec), 16},
           Case{"Gpu", count(bus.gpu), 66},
           Case{"VramTransfer", count(corvane::VramTransfer{}), 8},
           Case{"CdRom", count(bus.cdrom), 61},
           Case{"Spu", count(bus.spu), 45},
           Case{"SpuVoice", count(bus.spu.voices[0]), 25},
           Case{"VolumeSweep", count(bus.spu.main_left), 9},
       }) {
    // A field added to or taken from a list changes its count, and with it the payload's layout,
    // even when the round trip still passes.
    EXPECT_EQ(c.wire, c.expected) << c.record;
  }
}

TEST(StateRoundTrip, OddMdecOutputQueueLoadsUnchanged) {
  corvane::Mdec mdec;
  mdec.output.push(0x1111);
  mdec.output.push(0x2222);
  mdec.output.push(0x3333);
  mdec.output.drop(2);  // one halfword left, after a consumed prefix
  const Bytes bytes = saved_bytes(mdec);
  corvane::Mdec back;
  protocol::Reader r(bytes);
  get(r, back);
  ASSERT_EQ(r.error(), std::nullopt);
  ASSERT_EQ(back.output.size(), 1u);
  EXPECT_EQ(back.output.at(0), 0x3333);
  // Only the low half is compared, since a single halfword was left in the queue to fill the
  // 32-bit read.
  EXPECT_EQ(corvane::mdec_read_register(back, corvane::kMdecData, 0) & 0xFFFF, 0x3333u);
}

// A machine that has run a little: RAM, scratchpad, GPU and SPU written.
struct Running {
  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
  Running() {
    // Writes 1,024 words 148 bytes apart, the last at offset 4092 * 37 = 151,404, well inside RAM.
    // Since i is a multiple of 4, each address stays word-aligned. The values wrap at 32 bits: i =
    // 4 gives 0x04040404, i = 256 gives 0x01010100.
    for (std::uint32_t i = 0; i < 4096; i += 4) corvane::poke_word(bus, 0x80000000u + i * 37, i * 0x01010101u);
    bus.scratchpad[17] = 0x42;
    bus.gpu.vram[12345] = 0x7FFF;
    bus.spu.ram[999] = 0x12;
    bus.cycle = 123'456'789;
    cpu.regs[4] = 0xDEADBEEF;
    cpu.pc = 0x80010000;
  }
};

TEST(StateLoad, FailedLoadLeavesTheMachineAsItWas) {
  Running source;
  const Bytes payload = save_state(source.cpu, source.bus);
  Running target;
  // Set in the target alone, so a load that copied registers before it failed would replace the
  // 77.
  target.cpu.regs[5] = 77;
  const Bytes before = save_state(target.cpu, target.bus);
  // The bus id is not part of the payload, so comparing saved bytes would not show a change to it.
  const std::uint64_t bus_id = target.bus.bus_id;

  // Every offset of the processor record and the start of the bus record,
  // then offsets spread over the rest and the last bytes.
  std::vector<std::size_t> cuts;
  const std::size_t cpu_size = saved_bytes(source.cpu).size();
  for (std::size_t i = 0; i < cpu_size + 16; ++i) cuts.push_back(i);
  // The step is a 97th of the payload, which gives roughly a hundred cuts through the large memory
  // blocks; trying each offset there would mean millions of loads.
  for (std::size_t i = cpu_size + 16; i < payload.size(); i += payload.size() / 97) cuts.push_back(i);
  for (std::size_t i = payload.size() - 300; i < payload.size(); ++i) cuts.push_back(i);
  for (const std::size_t cut : cuts) {
    // The view lends the first `cut` bytes without a copy. The same target takes every failed
    // load, so a change left by any one of them still shows in the comparison after the loop.
    const auto result = load_state(target.cpu, target.bus, protocol::ByteView(payload.data(), cut));
    ASSERT_FALSE(result) << cut;
    ASSERT_EQ(result.error(), protocol::state_read_error_text(DecodeError::EndOfInput)) << cut;
  }
  EXPECT_EQ(save_state(target.cpu, target.bus), before);
  EXPECT_EQ(target.bus.bus_id, bus_id);
  EXPECT_EQ(target.cpu.regs[5], 77u);
}

TEST(StateLoad, EveryCutOfEachSmallRecordIsEndOfInput) {
  Running m;
  // `from`: the first cut, past a memory array whose own cuts the whole
  // payload's test samples.
  auto check = [](const auto& record, auto fresh_record, std::size_t from = 0) {
    const Bytes bytes = saved_bytes(record);
    // Cut 0 is the empty input, and the full length is left out because it reads without error.
    for (std::size_t cut = from; cut < bytes.size(); ++cut) {
      auto back = fresh_record();
      protocol::Reader r(protocol::ByteView(bytes.data(), cut));
      get(r, back);
      ASSERT_EQ(r.error(), DecodeError::EndOfInput) << typeid(record).name() << " cut " << cut;
    }
  };
  check(m.cpu, [] { return corvane::Cpu{}; });
  check(m.bus.timers, [] { return corvane::RootCounters{}; });
  check(m.bus.sio0, [] { return corvane::Sio{}; });
  check(m.bus.cdrom, [] { return corvane::CdRom{}; });
  check(m.bus.mdec, [] { return corvane::Mdec{}; });
  check(m.bus.scheduler, [] { return corvane::Scheduler{}; });
  check(m.bus.mem_control, [] { return corvane::MemControl{}; });
  check(m.bus.dma, [] { return corvane::Dma{}; });
  check(m.bus.sio1, [] { return corvane::Sio1{}; });
  check(m.bus.spu.voices[0], [] { return corvane::SpuVoice{}; });
  // The start is measured by saving the array, because words differ in length: the 0x7FFF that
  // Running puts in VRAM takes three bytes where a zero takes one.
  check(m.bus.gpu, [] { return corvane::new_gpu(); },
        saved_bytes(corvane::saved::word_array(m.bus.gpu.vram.get(), corvane::kVramWords)).size());
  check(m.bus.spu, [] { return corvane::new_spu(); },
        saved_bytes(corvane::saved::halfword_bytes(m.bus.spu.ram.get(), corvane::kSpuRamBytes / 2)).size());
}

TEST(StateLoad, TrailingBytesAreIgnored) {
  Running m;
  Bytes payload = save_state(m.cpu, m.bus);
  const Bytes original = payload;
  // The first extra byte is neither 0 nor 1, so it would be refused if it were read as a bool or a
  // presence byte.
  payload.insert(payload.end(), {0x02, 0xFF, 0xFF});
  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
  ASSERT_TRUE(load_state(cpu, bus, payload));
  EXPECT_EQ(save_state(cpu, bus), original);
}

TEST(StateLoad, LoadRebuildsWhatThePayloadLeavesOut) {
  Running m;
  // These two values differ from what a load sets, 0 and true, so the checks below can tell
  // rebuilt fields from ones carried over.
  m.bus.page_generations[3] = 9;
  m.bus.gpu_dma_deferred = false;
  const Bytes payload = save_state(m.cpu, m.bus);

  // Straight from the payload: a zeroed BIOS region.
  auto decoded = read_state(payload);
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(std::all_of(decoded.value()->bus.bios.get(), decoded.value()->bus.bios.get() + corvane::kBiosBytes,
                          [](std::uint8_t b) { return b == 0; }));

  corvane::Cpu cpu = corvane::new_cpu();
  corvane::Bus bus = corvane::new_bus();
  // A copy rather than a pointer, so the comparison after the load is against the bytes as they
  // were before it.
  const std::vector<std::uint8_t> bios(bus.bios.get(), bus.bios.get() + corvane::kBiosBytes);
  const std::uint64_t old_id = bus.bus_id;
  ASSERT_TRUE(load_state(cpu, bus, payload));
  EXPECT_TRUE(std::equal(bios.begin(), bios.end(), bus.bios.get()));
  EXPECT_NE(bus.bus_id, old_id);
  EXPECT_NE(bus.bus_id, m.bus.bus_id);
  EXPECT_TRUE(std::all_of(bus.page_generations.begin(), bus.page_generations.end(), [](auto g) { return g == 0; }));
  EXPECT_TRUE(bus.gpu_dma_deferred);
  EXPECT_FALSE(bus.gpu.strict_fifo);
  EXPECT_EQ(bus.spu.active_voices, corvane::kSpuAllVoices);
  EXPECT_TRUE(bus.spu.output.empty());
  // Cards belong to the host and are not in the payload, so a caller that wants one inserts it
  // after the load.
  EXPECT_FALSE(bus.sio0.ports[0].card.has_value());
  EXPECT_FALSE(bus.sio0.ports[1].card.has_value());
  EXPECT_EQ(bus.cdrom.next_event, 0u);
  EXPECT_FALSE(cpu.gte_read_latency_off);
  EXPECT_FALSE(cpu.v0x_stale);
  EXPECT_EQ(save_state(cpu, bus), payload);
}

TEST(StateLoad, SwitchesFollowTheRulesOfALoad) {
  Running m;
  // Opposes the environment's "0" for the same switch, so the result shows which of the two
  // decides.
  m.bus.gpu.fifo_model = true;
  const Bytes payload = save_state(m.cpu, m.bus);
  ::setenv("CORVANE_GTE_READ_LATENCY", "0", 1);
  ::setenv("CORVANE_STRICT_GP0_FIFO", "1", 1);
  ::setenv("CORVANE_EXPERIMENTAL_DMA_FIFO", "0", 1);
  ::setenv("CORVANE_NO_BLOCK_CACHE", "1", 1);
  // The variables are set only around this call and are unset before the first ASSERT, which would
  // return from the test and leave them in place for later ones.
  auto decoded = read_state(payload);
  ::unsetenv("CORVANE_GTE_READ_LATENCY");
  ::unsetenv("CORVANE_STRICT_GP0_FIFO");
  ::unsetenv("CORVANE_EXPERIMENTAL_DMA_FIFO");
  ::unsetenv("CORVANE_NO_BLOCK_CACHE");
  ASSERT_TRUE(decoded);
  const DecodedMachine& d = **decoded;
  EXPECT_FALSE(d.cpu.gte_read_latency_off);  // the read-latency model is on after a load
  EXPECT_FALSE(d.cpu.block_cache_enabled);   // the block-cache switch is read again
  EXPECT_FALSE(d.bus.gpu.strict_fifo);       // off after every load
  EXPECT_TRUE(d.bus.gpu.fifo_model);         // follows the state, not the environment
}

}  // namespace
}  // namespace tw::state
