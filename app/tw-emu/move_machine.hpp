#pragma once
// Moves the machine that runs in one host program into another: the memory
// card, the whole machine state and its frame number travel, the destination
// boots the same disc with the same sector patches and takes the source's
// sound, picture and run-or-pause settings. Neither host is started or
// stopped here; a failed move resumes a source that was running.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "protocol/messages.hpp"
#include "tw-emu/host_client.hpp"

namespace tw::emu {

// The destination's Boot request but the card.
struct MoveBoot {
  std::string path;
  std::uint32_t sector_count = 0;
  std::vector<protocol::SectorPatch> patches;  // ascending LBA
};

struct MoveSettings {
  float volume = 0.8f;
  std::uint32_t picture_interval = 0;
  bool muted = false;
  bool running = true;  // the machine ran before the move and runs after it
};

// The frame number of the moved state, or the failed step's text.
std::expected<std::uint64_t, std::string> move_machine(const HostClient& from, const HostClient& to, MoveBoot boot,
                                                       const MoveSettings& settings);

}  // namespace tw::emu
