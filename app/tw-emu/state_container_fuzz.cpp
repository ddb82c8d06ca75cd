// State files are outside input: the container reader, then the payload's
// reading rules on what it hands out.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "protocol/state_payload.hpp"
#include "tw-emu/state_container.hpp"

using namespace tw::protocol;

namespace {

enum class Phase : std::uint32_t { Idle, Busy, Done };
constexpr std::uint32_t wire_variant_count(Phase) { return 3; }

struct Queue {
  std::array<SamplePair, 8> slots{};
  std::uint8_t head = 0;
  std::uint8_t length = 0;
  TW_WIRE_FIELDS(slots, head, length)
  bool wire_valid() const { return head < slots.size() && length <= slots.size(); }
};

// A payload-shaped record: blocks, flags, cycle counters, options, sequences.
struct Probe {
  ScratchpadBlock scratchpad;
  std::uint32_t last_bus_value = 0;
  bool gate = false;
  std::uint64_t cycles = 0;
  std::array<std::uint64_t, 4> write_buffer{};
  std::optional<Queue> queue;
  std::vector<SamplePair> pending;
  Phase phase = Phase::Idle;
  std::variant<std::monostate, std::uint16_t, std::string> extra;
  TW_WIRE_FIELDS(scratchpad, last_bus_value, gate, cycles, write_buffer, queue, pending, phase, extra)
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  // Expect the identity the file itself names, when it has one, so the
  // accepting path is reached as often as the refusals.
  std::string expected = "corvane-d4d8006;exe=cbf29ce484222325";
  if (size >= 12) {
    const std::uint64_t length = data[8] | (data[9] << 8) | (data[10] << 16) | (std::uint64_t{data[11]} << 24);
    if (12 + length <= size) expected.assign(reinterpret_cast<const char*>(data + 12), length);
  }
  auto contents = tw::emu::read_state_header(file, expected);
  if (!contents) return 0;
  auto probe = std::make_unique<Probe>();
  if (auto r = decode_into(contents->state, *probe); !r) (void)state_read_error_text(r.error());
  return 0;
}
