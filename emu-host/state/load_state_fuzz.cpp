// Loads save-state payloads edited from a running machine's payload, runs a
// machine that loaded one for a frame, and saves and reloads it.
//
// A payload is megabytes of memory blocks around a few kilobytes of device
// state, so the input is a list of edits aimed at the device state rather
// than a whole payload:
//
//   one record per edit: [anchor u8][offset u16 LE][op u8][length u8][bytes]
//     anchor % 5: start of the CPU record, the bus fields after the I/O
//                 page, the GPU record after VRAM, the SPU record after
//                 sound RAM, the end of the payload
//     op % 3:     0 overwrite, 1 insert, 2 cut the payload there
//
// A payload that loads must run without touching memory outside the
// machine's buffers, and its saved form must load again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "emulator-core/cpu/step.hpp"
#include "load_state_base.hpp"
#include "state/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tw::state::fuzzing::BasePayload base = tw::state::fuzzing::make_base_payload();
  const tw::protocol::Bytes payload = tw::state::fuzzing::apply_edits(base, {data, size});

  static corvane::Cpu* cpu = new corvane::Cpu(corvane::new_cpu());
  static corvane::Bus* bus = new corvane::Bus(corvane::new_bus());
  if (!tw::state::load_state(*cpu, *bus, payload)) return 0;
  (void)corvane::cpu_run_frame(*cpu, *bus);
  const tw::protocol::Bytes again = tw::state::save_state(*cpu, *bus);
  if (const auto reloaded = tw::state::read_state(again); !reloaded) {
    std::fprintf(stderr, "a saved machine does not load: %s\n", reloaded.error().c_str());
    std::abort();
  }
  return 0;
}
