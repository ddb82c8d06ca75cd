#pragma once
// The save-state payload of one machine: the CPU record followed by the bus
// record in the compact binary serialisation, nothing before, between or
// after them. The field lists live beside the records in the core
// (`emulator-core/state/saved_fields.hpp`); this library turns them into
// bytes and back, and rebuilds what the payload leaves out.
//
// A payload is outside input (files, peers): every value that would index a
// buffer or drive a shift is either refused here (the generic failure) or
// masked where the machine uses it, and nothing of the running machine
// changes until a whole payload has been read.

#include <expected>
#include <memory>
#include <string>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "protocol/wire.hpp"

namespace tw::state {

// A machine read from a payload, before it replaces anything: its BIOS
// region is zero-filled and its CD-ROM drive holds no disc.
struct DecodedMachine {
  corvane::Cpu cpu;
  corvane::Bus bus;
};

// Appends one record to `out`. Writing cannot fail.
void write_cpu_state(const corvane::Cpu& cpu, protocol::Writer& out);
void write_bus_state(const corvane::Bus& bus, protocol::Writer& out);

// Read one record from the cursor, with the members the payload does not hold
// rebuilt as a load does. On failure the reader's error is set and the
// record is to be dropped.
void read_cpu_state(protocol::Reader& in, corvane::Cpu& cpu);
void read_bus_state(protocol::Reader& in, corvane::Bus& bus, corvane::Limits limits);

// The whole payload of a machine. Saving never changes the machine.
protocol::Bytes save_state(const corvane::Cpu& cpu, const corvane::Bus& bus);

// Reads a whole payload into a new machine, or gives "the state doesn't
// read: {}" with the error's text, or "CORVANE_LIMIT_*: {}" when the limits
// variables do not read. Bytes after the bus record are ignored.
std::expected<std::unique_ptr<DecodedMachine>, std::string> read_state(protocol::ByteView payload);

// Reads a payload and, only when it reads whole, replaces `cpu` and `bus`
// with it: the new bus takes the BIOS region, the disc and the console sink
// of the one it replaces. On failure the machine is left exactly as it was.
// The memory card is the caller's: insert one after a successful load.
std::expected<void, std::string> load_state(corvane::Cpu& cpu, corvane::Bus& bus, protocol::ByteView payload);

}  // namespace tw::state
