// Seeds for the state-container target: containers as the emulator writes
// them, around payloads of a few sizes.

#include "fuzz_seeds.hpp"
#include "tw-emu/state_container.hpp"

TW_FUZZ_SEEDS(state_container) {
  tw::fuzz_seeds::Seeds seeds;
  const std::string identity = "corvane-d4d8006;exe=cbf29ce484222325";
  for (const std::size_t size : {std::size_t{0}, std::size_t{64}, std::size_t{1200}}) {
    std::vector<std::uint8_t> payload(size);
    for (std::size_t i = 0; i < size; ++i) payload[i] = static_cast<std::uint8_t>(i % 5 == 0 ? i : 0);
    seeds.push_back({"payload-" + std::to_string(size), tw::emu::write_state_header(identity, 1234 + size, payload)});
  }
  seeds.push_back({"other-identity", tw::emu::write_state_header("x;exe=0", 0, std::vector<std::uint8_t>(16, 1))});
  return seeds;
}
