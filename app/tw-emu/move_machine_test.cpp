/*
 * Runs move_machine between two scripted hosts and checks its answer and the requests the hosts
 * saw, in order. Each case picks a mode for either host; in mode "machine" the host tells of every
 * request after the greeting in a notice, which Requests collects through its event handler. The
 * list sits behind a mutex that both the handler and the reader take.
 */
#include "tw-emu/move_machine.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace tw::emu {
namespace {

// The "request N" notices of a scripted host, in order.
struct Requests {
  // Shared pointers, so the copy in Hosts and the handler given to start_emu_host use one list,
  // even after the locals of start_pair are gone.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<int>> kinds = std::make_shared<std::vector<int>>();
  HostEventHandler handler() {
    return [mutex = mutex, kinds = kinds](HostEvent&& e) {
      if (auto* log = std::get_if<host_event::Log>(&e); log != nullptr && log->text.rfind("request ", 0) == 0) {
        const std::lock_guard lock(*mutex);
        // "request " is eight characters long, so "request 12" gives 12, which is kGetCard.
        kinds->push_back(std::stoi(log->text.substr(8)));
      }
    };
  }
  std::vector<int> seen() {
    const std::lock_guard lock(*mutex);
    return *kinds;
  }
};

struct Hosts {
  Requests from_requests;
  Requests to_requests;
  HostClient from;
  HostClient to;
};
Hosts start_pair(const char* from_mode, const char* to_mode) {
  Requests a;
  Requests b;
  auto from = start_emu_host(TW_FAKE_EMU_HOST, {from_mode}, a.handler());
  auto to = start_emu_host(TW_FAKE_EMU_HOST, {to_mode}, b.handler());
  EXPECT_TRUE(from && to);
  return Hosts{a, b, *from, *to};
}

const MoveBoot kBoot{"/discs/game.bin", 1000, {protocol::SectorPatch{16, protocol::Bytes(2352, 1)}}};

// Request kinds of the host protocol.
constexpr int kBootKind = 1, kResume = 3, kPause = 4, kSaveState = 10, kLoadState = 11, kGetCard = 12,
              kPictureInterval = 15, kVolume = 16;

TEST(MoveMachine, TheStepsInOrder) {
  struct Case {
    const char* what;
    const char* from_mode;
    const char* to_mode;
    bool running;
    std::expected<std::uint64_t, std::string> answer;
    std::vector<int> from_requests;
    std::vector<int> to_requests;
  };
  const Case cases[] = {
      {"a running machine", "machine", "machine", true, 42, {kPause, kGetCard, kSaveState},
       {kVolume, kBootKind, kLoadState, kPictureInterval, kResume}},
      {"a paused machine arrives paused", "machine", "machine", false, 42, {kPause, kGetCard, kSaveState},
       {kVolume, kBootKind, kLoadState, kPictureInterval}},
      {"a refused load resumes the source", "machine", "no-load", true,
       std::unexpected(std::string("the state is for another machine")), {kPause, kGetCard, kSaveState, kResume}, {}},
      {"a refused load of a paused machine", "machine", "no-load", false,
       std::unexpected(std::string("the state is for another machine")), {kPause, kGetCard, kSaveState}, {}},
      {"a card answered with Ok", "normal", "machine", true,
       std::unexpected(std::string("the emulator program gave an unexpected answer (Ok)")), {}, {}},
      {"other cores", "machine", "other-core", true,
       std::unexpected(std::string(
           "fake-host 1 runs core fake-core 1 and fake-host 1 runs fake-core 2: a machine doesn't move between them")),
       {}, {}},
  };
  for (const Case& c : cases) {
    Hosts h = start_pair(c.from_mode, c.to_mode);
    const MoveSettings settings{0.5f, 1, false, c.running};
    // The boot is taken by value, so kBoot serves every case unchanged.
    EXPECT_EQ(move_machine(h.from, h.to, kBoot, settings), c.answer) << c.what;
    // A host in mode "normal" sends no such notices, so its list is empty although it was paused.
    // For "other cores" the source does report, and its empty list shows that no Pause was sent.
    EXPECT_EQ(h.from_requests.seen(), c.from_requests) << c.what;
    // Compared only for mode "machine": "no-load" and "other-core" report no requests, so their
    // lists say nothing about what arrived.
    if (std::string(c.to_mode) == "machine") EXPECT_EQ(h.to_requests.seen(), c.to_requests) << c.what;
    (void)h.from.stop_host();
    (void)h.to.stop_host();
  }
}

}  // namespace
}  // namespace tw::emu
