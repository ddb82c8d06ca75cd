/*
 * Boots a real `HostMachine` from a generated disc and checks what booting, resetting, loading,
 * card polling and memory peeking leave behind. Each test makes its own disc through the helper
 * and macro at the top, then changes the machine's card, RAM or frame counter by hand before
 * calling the function under test. Failed resets and loads matter as much as good ones: the checks
 * look at the machine before and after to see that nothing was swapped. Without the disc-building
 * tool the tests skip, or fail where CI requires it.
 */
#include "host/machine.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/peek_poke.hpp"
#include "host/testing/host_discs.hpp"

namespace tw::host {
namespace {

using corvane::testing::ScratchDir;

// Members are destroyed in reverse order, so this reference to the disc goes before the directory
// its file lies in. Tests declare the machine after this struct, so its references go earlier
// still.
struct BootedDisc {
  ScratchDir scratch{"host_machine"};
  std::shared_ptr<RawDisc> disc;
  std::string why;
};

// A disc that boots the idle program; `disc` stays null when xorriso is missing.
void make_disc(BootedDisc& d) {
  // An empty image stands for the missing tool; `why` then carries the reason to the skip or
  // failure text.
  const auto image = testing::boot_disc(d.scratch, testing::psx_exe(testing::idle_program()));
  if (image.empty()) {
    d.why = "xorriso not found";
    return;
  }
  auto file = open_disc_image(testing::write_disc(d.scratch.path / "disc.bin", image));
  ASSERT_TRUE(file) << file.error();
  d.disc = new_raw_disc(std::move(*file), 0);
}

// A macro because `FAIL` and `GTEST_SKIP` return from the function they stand in; inside a helper
// they would leave only the helper and the test would go on with a null disc.
#define NEED_DISC(d)                                                       \
  make_disc(d);                                                            \
  if (!(d).disc) {                                                         \
    if (corvane::testing::ci_requires_tools()) FAIL() << (d).why << " and CI=true"; \
    GTEST_SKIP() << (d).why;                                               \
  }

TEST(HostMachine, BootWithShortCardGivesFreshCardAndKeepsBytes) {
  BootedDisc d;
  NEED_DISC(d);
  auto m = boot_machine(d.disc, protocol::Bytes(100, 0xAB));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->card_copy, protocol::Bytes(100, 0xAB));
  const auto& card = m->bus->sio0.ports[0].card;
  ASSERT_TRUE(card.has_value());
  EXPECT_EQ(card->image.size(), 131'072u);
  EXPECT_NE(card->image[0], 0xAB);  // formatted, not the given bytes
  // Putting a card in at boot does not count as a change, so there is nothing to report yet.
  EXPECT_FALSE(poll_card_change(*m).has_value());
  EXPECT_EQ(m->frame_counter, 0u);
  EXPECT_GT(d.disc->counted_reads(), 0u) << "the boot reads through the counting source";
}

TEST(HostMachine, CardChangeIsReportedOnceAndFollowedByTheCopy) {
  BootedDisc d;
  NEED_DISC(d);
  protocol::Bytes image(131'072, 0x11);
  auto m = boot_machine(d.disc, image);
  ASSERT_TRUE(m) << m.error();
  auto& card = *m->bus->sio0.ports[0].card;
  EXPECT_EQ(card.image, image);
  // Writing the image directly bypasses the emulated card, so the test has to raise `changed`
  // itself; the poll looks at that flag.
  card.image[5] = 0x77;
  card.changed = true;
  const auto changed = poll_card_change(*m);
  ASSERT_TRUE(changed.has_value());
  EXPECT_EQ((*changed)[5], 0x77);
  EXPECT_EQ(m->card_copy, *changed);
  EXPECT_FALSE(poll_card_change(*m).has_value());
}

TEST(HostMachine, ResetCarriesTheCardAndReadsPatchedSectors) {
  BootedDisc d;
  NEED_DISC(d);
  auto m = boot_machine(d.disc, {});
  ASSERT_TRUE(m) << m.error();
  m->frame_counter = 42;
  auto& card = *m->bus->sio0.ports[0].card;
  card.image[9] = 0x5A;
  card.changed = true;
  ASSERT_TRUE(reset_machine(*m));
  EXPECT_EQ(m->frame_counter, 0u);
  ASSERT_EQ(m->card_copy.size(), 131'072u);
  EXPECT_EQ(m->card_copy[9], 0x5A);
  // The card is looked up again through `m->bus`, since the earlier `card` reference belonged to
  // the bus that the reset replaced.
  EXPECT_EQ(m->bus->sio0.ports[0].card->image[9], 0x5A);

  // The primary volume descriptor (after the 150-sector pregap) patched away: the reset cannot boot and
  // the machine stays exactly as it was.
  ASSERT_TRUE(d.disc->set_sector_patches({{150 + 16, protocol::Bytes(kSectorSize, 0)}}, {}));
  // An unchanged bus address shows that no new machine was swapped in, which comparing contents
  // alone could not.
  const corvane::Bus* before = m->bus.get();
  m->frame_counter = 7;
  const auto failed = reset_machine(*m);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "the disc didn't boot: BadPrimaryVolumeDescriptor");
  EXPECT_EQ(m->bus.get(), before);
  EXPECT_EQ(m->frame_counter, 7u);
}

TEST(HostMachine, PeekBytesFollowsTheMemoryMap) {
  BootedDisc d;
  NEED_DISC(d);
  auto m = boot_machine(d.disc, {});
  ASSERT_TRUE(m) << m.error();
  corvane::Bus& bus = *m->bus;
  // Marks both ends of RAM so a read over the boundary is recognisable: 32 bytes from 0x801FFFF0
  // give 0xC0 to 0xCF from the last 16 bytes, then wrap to 0xA0 to 0xAF from the first 16.
  for (std::uint32_t i = 0; i < 16; ++i) {
    bus.ram[i] = static_cast<std::uint8_t>(0xA0 + i);
    bus.ram[corvane::kRamBytes - 16 + i] = static_cast<std::uint8_t>(0xC0 + i);
  }
  bus.scratchpad[3] = 0x42;
  struct Case {
    const char* what;
    std::uint32_t address;
    std::uint32_t length;
    std::vector<std::uint8_t> first;  // the leading bytes expected
    std::vector<std::uint8_t> last;   // the trailing bytes expected
  };
  // 0xA0600001 lies three 2 MiB mirrors up, so it reads RAM offset 1, which holds 0xA1.
  const std::vector<Case> cases = {
      {"RAM through KSEG0", 0x80000000, 4, {0xA0, 0xA1, 0xA2, 0xA3}, {}},
      {"RAM mirror through KSEG1", 0xA0600001, 2, {0xA1, 0xA2}, {}},
      {"across the 2 MiB end into the next mirror", 0x801FFFF0, 32, {0xC0, 0xC1}, {0xAE, 0xAF}},
      {"scratchpad", 0x1F800003, 1, {0x42}, {}},
      {"expansion region", 0x1F000000, 3, {0xFF, 0xFF, 0xFF}, {}},
      {"nothing attached", 0x1F900000, 2, {0, 0}, {}},
  };
  for (const auto& c : cases) {
    const auto got = peek_bytes(bus, c.address, c.length);
    ASSERT_EQ(got.size(), c.length) << c.what;
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), got.begin())) << c.what;
    // Reverse iterators line up the ends, so `last` needs only the trailing bytes and an empty
    // list passes.
    EXPECT_TRUE(std::equal(c.last.rbegin(), c.last.rend(), got.rbegin())) << c.what;
  }
}

TEST(HostMachine, RefusedLoadLeavesMachineAndCardChangeAlone) {
  BootedDisc d;
  NEED_DISC(d);
  auto m = boot_machine(d.disc, {});
  ASSERT_TRUE(m) << m.error();
  // Replaces the codec after the boot, so only the load is refused, with a text the test can match
  // exactly.
  m->codec.load = [](corvane::Cpu&, corvane::Bus&, protocol::ByteView) -> std::expected<void, std::string> {
    return std::unexpected(std::string("the state doesn't read: unexpected end of input"));
  };
  m->frame_counter = 12;
  m->bus->sio0.ports[0].card->changed = true;
  const auto loaded = load_state(*m, 99, protocol::Bytes{1, 2, 3});
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), "the state doesn't read: unexpected end of input");
  EXPECT_EQ(m->frame_counter, 12u);
  EXPECT_TRUE(poll_card_change(*m).has_value()) << "the change is still reported after a refused load";
}

TEST(HostMachine, SaveAndLoadKeepDiscCardAndSetFrame) {
  BootedDisc d;
  NEED_DISC(d);
  auto m = boot_machine(d.disc, protocol::Bytes(131'072, 0x33));
  ASSERT_TRUE(m) << m.error();
  m->bus->ram[0x1234] = 0x99;
  const auto payload = save_state(*m);
  ASSERT_TRUE(payload) << payload.error();
  m->bus->ram[0x1234] = 0;
  // The card is changed after the save, so payload and host disagree: RAM must return to the saved
  // 0x99 while the card keeps the later 0x44.
  insert_card_bytes(*m, protocol::Bytes(131'072, 0x44));
  ASSERT_TRUE(load_state(*m, 500, *payload));
  EXPECT_EQ(m->bus->ram[0x1234], 0x99);
  EXPECT_EQ(m->frame_counter, 500u);
  EXPECT_EQ(m->bus->sio0.ports[0].card->image[0], 0x44) << "the card comes from the host, never the payload";
  EXPECT_TRUE(m->bus->cdrom.disc.has_value()) << "the loaded machine keeps reading the runner's disc";
}

TEST(HostMachine, DiagnosticsCountCycles) {
  BootedDisc d;
  NEED_DISC(d);
  auto m = boot_machine(d.disc, {});
  ASSERT_TRUE(m) << m.error();
  m->bus->cycle = 123'456;
  const auto diag = make_diag(*m->bus);
  EXPECT_EQ(diag.cycles, 123'456u);
  EXPECT_EQ(diag.mdec_macroblocks, 0u);
  EXPECT_EQ(diag.cd_dropped, 0u);
  EXPECT_FALSE(diag.first_unimplemented.has_value());
}

}  // namespace
}  // namespace tw::host
