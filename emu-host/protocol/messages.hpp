#pragma once
// The messages of the host protocol: requests from the editor, the host's
// messages and reply bodies, with their encoders and decoders. Every record's
// fields are listed in wire order; the variant order of each enumeration is its
// wire index.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "protocol/serialize.hpp"
#include "protocol/wire.hpp"

namespace tw::protocol {

// The protocol number both ends speak.
inline constexpr std::uint32_t kProtocolVersion = 2;

// One replacement sector. The runner uses only patches of exactly 2352 bytes;
// the wire carries whatever length was sent.
struct SectorPatch {
  std::uint32_t lba = 0;
  Bytes data;
  TW_WIRE_FIELDS(lba, data)
  bool operator==(const SectorPatch&) const = default;
};

// The three accesses to guest memory a `BatchIo` request can hold.
namespace batch {

struct Read {
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  TW_WIRE_FIELDS(address, length)
  bool operator==(const Read&) const = default;
};

struct Compare {
  std::uint32_t address = 0;
  Bytes bytes;
  TW_WIRE_FIELDS(address, bytes)
  bool operator==(const Compare&) const = default;
};

struct Poke {
  std::uint32_t address = 0;
  Bytes bytes;
  TW_WIRE_FIELDS(address, bytes)
  bool operator==(const Poke&) const = default;
};

}  // namespace batch

// One access to guest memory in a `BatchIo` request.
struct BatchItem {
  std::variant<batch::Read, batch::Compare, batch::Poke> value;
  TW_WIRE_FIELDS(value)
  bool operator==(const BatchItem&) const = default;
};

// The 20 request kinds, in wire order.
namespace request {

struct HelloHost {
  std::uint32_t protocol = 0;
  TW_WIRE_FIELDS(protocol)
  bool operator==(const HelloHost&) const = default;
};

struct Boot {
  std::string path;
  std::uint32_t sector_count = 0;
  std::vector<SectorPatch> patches;
  Bytes card;
  TW_WIRE_FIELDS(path, sector_count, patches, card)
  bool operator==(const Boot&) const = default;
};

struct PatchSectors {
  std::vector<SectorPatch> set;
  std::vector<std::uint32_t> clear;
  TW_WIRE_FIELDS(set, clear)
  bool operator==(const PatchSectors&) const = default;
};

struct Resume {
  bool operator==(const Resume&) const = default;
};

struct Pause {
  bool operator==(const Pause&) const = default;
};

struct Reset {
  bool operator==(const Reset&) const = default;
};

struct SetPad {
  std::uint16_t pad = 0;
  TW_WIRE_FIELDS(pad)
  bool operator==(const SetPad&) const = default;
};

struct Advance {
  std::uint16_t pad = 0;
  std::uint32_t frames = 0;
  TW_WIRE_FIELDS(pad, frames)
  bool operator==(const Advance&) const = default;
};

struct StepFrames {
  std::vector<std::uint16_t> pads;
  bool picture = false;
  TW_WIRE_FIELDS(pads, picture)
  bool operator==(const StepFrames&) const = default;
};

struct BatchIo {
  std::vector<BatchItem> items;
  TW_WIRE_FIELDS(items)
  bool operator==(const BatchIo&) const = default;
};

struct SaveState {
  bool operator==(const SaveState&) const = default;
};

struct LoadState {
  std::uint64_t frame = 0;
  Bytes state;
  TW_WIRE_FIELDS(frame, state)
  bool operator==(const LoadState&) const = default;
};

struct GetCard {
  bool operator==(const GetCard&) const = default;
};

struct SetCard {
  Bytes card;
  TW_WIRE_FIELDS(card)
  bool operator==(const SetCard&) const = default;
};

struct GetPicture {
  bool operator==(const GetPicture&) const = default;
};

struct SetPictureInterval {
  std::uint32_t interval = 0;
  TW_WIRE_FIELDS(interval)
  bool operator==(const SetPictureInterval&) const = default;
};

struct SetVolume {
  float volume = 0;
  bool muted = false;
  TW_WIRE_FIELDS(volume, muted)
  bool operator==(const SetVolume&) const = default;
};

struct GetDiag {
  bool operator==(const GetDiag&) const = default;
};

struct Stop {
  bool operator==(const Stop&) const = default;
};

struct RaiseWindow {
  bool operator==(const RaiseWindow&) const = default;
};

}  // namespace request

struct HostRequest {
  using Kind = std::variant<request::HelloHost, request::Boot, request::PatchSectors, request::Resume, request::Pause,
                            request::Reset, request::SetPad, request::Advance, request::StepFrames, request::BatchIo,
                            request::SaveState, request::LoadState, request::GetCard, request::SetCard,
                            request::GetPicture, request::SetPictureInterval, request::SetVolume, request::GetDiag,
                            request::Stop, request::RaiseWindow>;

  // Copied into the matching reply; 0 asks for no reply at all.
  std::uint32_t id = 0;
  Kind kind;
  TW_WIRE_FIELDS(id, kind)
  bool operator==(const HostRequest&) const = default;
};

// The reply bodies, in wire order.
namespace reply {

struct Hello {
  std::uint32_t protocol = 0;
  std::string core;
  std::string host;
  TW_WIRE_FIELDS(protocol, core, host)
  bool operator==(const Hello&) const = default;
};

struct Ok {
  bool operator==(const Ok&) const = default;
};

struct Frame {
  std::uint64_t frame = 0;
  double emu_ms = 0;
  std::uint16_t audio_peak = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  TW_WIRE_FIELDS(frame, emu_ms, audio_peak, width, height)
  bool operator==(const Frame&) const = default;
};

struct Batch {
  std::vector<Bytes> reads;
  bool applied = false;
  std::uint64_t frame = 0;
  TW_WIRE_FIELDS(reads, applied, frame)
  bool operator==(const Batch&) const = default;
};

struct State {
  std::uint64_t frame = 0;
  Bytes state;
  TW_WIRE_FIELDS(frame, state)
  bool operator==(const State&) const = default;
};

struct Card {
  Bytes card;
  TW_WIRE_FIELDS(card)
  bool operator==(const Card&) const = default;
};

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  Bytes rgba;
  TW_WIRE_FIELDS(width, height, rgba)
  bool operator==(const Picture&) const = default;
};

struct Diag {
  std::uint64_t mdec_macroblocks = 0;
  std::uint64_t cd_dropped = 0;
  std::optional<std::string> first_unimplemented;
  std::uint64_t cycles = 0;
  TW_WIRE_FIELDS(mdec_macroblocks, cd_dropped, first_unimplemented, cycles)
  bool operator==(const Diag&) const = default;
};

}  // namespace reply

// The success body of a `Reply`.
struct HostReply {
  std::variant<reply::Hello, reply::Ok, reply::Frame, reply::Batch, reply::State, reply::Card, reply::Picture,
               reply::Diag>
      value;
  TW_WIRE_FIELDS(value)
  bool operator==(const HostReply&) const = default;
};

// A reply's result: the body, or the text of a request that failed.
using ReplyResult = std::expected<HostReply, std::string>;

// The sound output's figures inside a `RunnerStatus`.
struct AudioStats {
  std::string device;
  std::uint32_t rate = 0;
  std::uint16_t channels = 0;
  double queuedMs = 0;
  std::uint64_t underruns = 0;
  std::uint64_t overruns = 0;
  double adjustPpm = 0;
  std::uint64_t fed = 0;
  std::uint64_t played = 0;
  TW_WIRE_FIELDS(device, rate, channels, queuedMs, underruns, overruns, adjustPpm, fed, played)
  bool operator==(const AudioStats&) const = default;
};

// The runner's report, sent unasked about once a second.
struct RunnerStatus {
  bool has_machine = false;
  bool running = false;
  std::uint64_t frame = 0;
  double fps = 0;
  double field_hz = 0;
  double mean_frame_ms = 0;
  double max_frame_ms = 0;
  double mean_copy_ms = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<AudioStats> audio;
  std::optional<std::string> audio_error;
  std::uint64_t disc_reads = 0;
  std::uint64_t disc_patched_reads = 0;
  std::uint32_t disc_sectors = 0;
  std::uint32_t disc_patched = 0;
  std::uint64_t pictures_sent = 0;
  std::uint64_t pictures_dropped = 0;
  TW_WIRE_FIELDS(has_machine, running, frame, fps, field_hz, mean_frame_ms, max_frame_ms, mean_copy_ms, width, height,
                 audio, audio_error, disc_reads, disc_patched_reads, disc_sectors, disc_patched, pictures_sent,
                 pictures_dropped)
  bool operator==(const RunnerStatus&) const = default;
};

// The host's six messages, in wire order.
namespace message {

struct Reply {
  std::uint32_t id = 0;
  ReplyResult result;
  TW_WIRE_FIELDS(id, result)
  bool operator==(const Reply&) const = default;
};

struct Status {
  RunnerStatus status;
  TW_WIRE_FIELDS(status)
  bool operator==(const Status&) const = default;
};

struct CardChanged {
  Bytes card;
  TW_WIRE_FIELDS(card)
  bool operator==(const CardChanged&) const = default;
};

struct Fault {
  std::string text;
  TW_WIRE_FIELDS(text)
  bool operator==(const Fault&) const = default;
};

struct Notice {
  std::string text;
  TW_WIRE_FIELDS(text)
  bool operator==(const Notice&) const = default;
};

struct WindowClosed {
  bool operator==(const WindowClosed&) const = default;
};

}  // namespace message

// What the host writes in message frames.
struct HostMessage {
  std::variant<message::Reply, message::Status, message::CardChanged, message::Fault, message::Notice,
               message::WindowClosed>
      value;
  TW_WIRE_FIELDS(value)
  bool operator==(const HostMessage&) const = default;
};

// Message bodies (without frame length and kind byte).
Bytes encode_request(const HostRequest& request);
std::expected<HostRequest, DecodeError> decode_request(ByteView body);
Bytes encode_host_message(const HostMessage& message);
std::expected<HostMessage, DecodeError> decode_host_message(ByteView body);
void encode_host_reply(Writer& w, const HostReply& reply);
void encode_reply_result(Writer& w, const ReplyResult& result);

// A reply as the client's error texts show it: the variant's name, then its
// fields ("Frame { frame: 3, emu_ms: 0.0, ... }") or its one value in
// parentheses ("Card([1, 2])"); texts quoted, absent options as None.
std::string describe_reply(const HostReply& reply);

}  // namespace tw::protocol
