/*
 * Turns a PCSX-Redux save state, gzipped or raw, into a ReduxSaveState. Input that starts with the
 * gzip magic is inflated first; parse then walks the protocol-buffer fields, checks header and
 * version, and records where RAM and scratchpad lie. Those ranges are offsets into the one buffer
 * the state owns, and the accessors at the end cut spans from it. Walker does the bounds checks
 * for lookup, for parse and, through lookup, for the public field finder.
 */
#include "tw-core/savestate/redux_state.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>
#include <utility>

#include "tw-core/disc/utf8.hpp"

namespace tw::core::savestate {

namespace {

constexpr std::string_view kBad = "SAVESTATE_BAD";
constexpr std::string_view kNoHeader = R"(This isn't a PCSX-Redux save state (no "SaveState v4" header).)";
constexpr std::string_view kDamaged = "The save state is cut short or damaged.";

CommandError bad(std::string message) { return CommandError{std::string(kBad), std::move(message)}; }

// ---- gzip ------------------------------------------------------------------

class Inflater {
 public:
  // Adding 16 to the window bits makes zlib expect a gzip wrapper. ok_ records whether there is a
  // decoder state for inflateEnd to free.
  Inflater() { ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK; }
  ~Inflater() {
    if (ok_) inflateEnd(&z_);
  }
  // A copy would make two destructors release the same zlib state.
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool ok() const { return ok_; }
  z_stream& z() { return z_; }

 private:
  // The zeroed allocator members select zlib's own allocator; they must be set before inflateInit2
  // runs.
  z_stream z_{};
  bool ok_ = false;
};

// Inflates one gzip member into at most kInflateCap bytes; the buffer grows
// as output arrives, so a small stream never costs the cap.
CommandResult<Bytes> inflate_gzip(ByteSpan input) {
  Inflater inflater;
  if (!inflater.ok()) return std::unexpected(bad("The save state doesn't inflate: the decoder didn't start"));
  z_stream& z = inflater.z();
  // zlib counts its buffers in uInt, so larger ones are handed over in pieces.
  constexpr std::size_t kMaxPiece = UINT_MAX;
  std::size_t consumed = 0;
  // The gzip trailer's length (modulo 4 GiB) sizes the buffer when it is
  // plausible; it is only a hint: the buffer still grows up to the cap.
  std::size_t first = std::min(kInflateCap, std::max<std::size_t>(input.size() * 4, std::size_t{1} << 20));
  // 18 bytes are a 10-byte gzip header plus an 8-byte trailer, which ends in the length. A hint of
  // 0 is ignored, since an empty buffer couldn't grow by doubling.
  if (input.size() >= 18) {
    const std::size_t hinted = load_u32le(input.data() + input.size() - 4);
    if (hinted > 0 && hinted < kInflateCap) first = hinted;
  }
  Bytes out(first);
  std::size_t produced = 0;
  for (;;) {
    if (produced == out.size()) {
      if (out.size() == kInflateCap) {
        return std::unexpected(bad("The save state inflates past 64 MB; it isn't a PCSX-Redux state."));
      }
      out.resize(std::min(kInflateCap, out.size() * 2));
    }
    if (z.avail_in == 0 && consumed < input.size()) {
      const std::size_t piece = std::min(kMaxPiece, input.size() - consumed);
      // zlib declares next_in without const, but inflate doesn't write to its input.
      z.next_in = const_cast<Bytef*>(input.data() + consumed);
      z.avail_in = static_cast<uInt>(piece);
      consumed += piece;
    }
    const std::size_t room = std::min(kMaxPiece, out.size() - produced);
    z.next_out = out.data() + produced;
    z.avail_out = static_cast<uInt>(room);
    const int ret = inflate(&z, Z_NO_FLUSH);
    produced += room - z.avail_out;
    // Ends at the first member's trailer; bytes after it are ignored.
    if (ret == Z_STREAM_END) break;
    if (ret == Z_OK) continue;
    // No progress with all input handed over means the stream was cut. Otherwise the next pass
    // supplies more input or room.
    if (ret == Z_BUF_ERROR && z.avail_in == 0 && consumed == input.size()) {
      return std::unexpected(bad("The save state doesn't inflate: the gzip stream ends early"));
    }
    if (ret == Z_BUF_ERROR) continue;
    const std::string error = z.msg ? z.msg : ret == Z_NEED_DICT ? "a preset dictionary is needed" : "zlib error";
    return std::unexpected(bad("The save state doesn't inflate: " + error));
  }
  // Output that fills the cap exactly is refused as well, so a returned buffer is always shorter
  // than kInflateCap.
  if (produced == kInflateCap) {
    return std::unexpected(bad("The save state inflates past 64 MB; it isn't a PCSX-Redux state."));
  }
  out.resize(produced);
  // A wrong hint can leave a small result in a large buffer: with 1 MiB of output, a capacity
  // above 3 MiB is trimmed.
  if (out.capacity() > 2 * produced + (std::size_t{1} << 20)) out.shrink_to_fit();
  return out;
}

// ---- protocol-buffer wire --------------------------------------------------

// At most 10 bytes, all before `end`.
std::optional<std::uint64_t> read_varint(ByteSpan b, std::size_t& pos, std::size_t end) {
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    if (pos >= end) return std::nullopt;
    const std::uint8_t byte = b[pos++];
    // Seven bits per byte, lowest first: 0x96 0x01 gives 22 + (1 << 7) = 150. The shift reaches 63
    // at the tenth byte, of which just the lowest bit survives.
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) return value;
  }
  return std::nullopt;
}

// Walker::next fills `value` or `payload` by wire type and leaves the other as an earlier field
// set it, so check `wire` before using either.
struct Field {
  std::uint64_t number = 0;
  std::uint8_t wire = 0;
  std::uint64_t value = 0;  // wire type 0
  ByteRange payload;        // wire type 2
};

enum class Step : std::uint8_t { Field, End, Damaged };

// The fields of one message, in order.
class Walker {
 public:
  // `message` must lie within `bytes`. Offsets count from the start of the whole buffer, so a
  // payload found by one walker can be the message of another.
  Walker(ByteSpan bytes, ByteRange message) : b_(bytes), pos_(message.begin), end_(message.end) {}

  Step next(Field& f) {
    if (pos_ == end_) return Step::End;
    const auto key = read_varint(b_, pos_, end_);
    if (!key) return Step::Damaged;
    f.number = *key >> 3;
    f.wire = static_cast<std::uint8_t>(*key & 7);
    switch (f.wire) {
      case 0: {
        const auto v = read_varint(b_, pos_, end_);
        if (!v) return Step::Damaged;
        f.value = *v;
        return Step::Field;
      }
      case 1:
        return skip(8);
      case 5:
        return skip(4);
      case 2: {
        const auto length = read_varint(b_, pos_, end_);
        // Compares with the bytes left instead of adding the length to pos_, a sum that a 64-bit
        // length could overflow.
        if (!length || *length > end_ - pos_) return Step::Damaged;
        f.payload = {pos_, pos_ + static_cast<std::size_t>(*length)};
        pos_ = f.payload.end;
        return Step::Field;
      }
      // Groups and undefined wire types end the walk, as nothing here can tell where such a field
      // stops.
      default:
        return Step::Damaged;
    }
  }

 private:
  Step skip(std::size_t n) {
    if (n > end_ - pos_) return Step::Damaged;
    pos_ += n;
    return Step::Field;
  }

  ByteSpan b_;
  std::size_t pos_;
  std::size_t end_;
};

enum class Found : std::uint8_t { Yes, No, Damaged };

// The first field `number` of wire type 2 in the message.
Found lookup(ByteSpan bytes, ByteRange message, std::uint64_t number, ByteRange& payload) {
  Walker walker(bytes, message);
  Field f;
  for (;;) {
    switch (walker.next(f)) {
      case Step::End:
        return Found::No;
      case Step::Damaged:
        return Found::Damaged;
      case Step::Field:
        if (f.number == number && f.wire == 2) {
          payload = f.payload;
          return Found::Yes;
        }
    }
  }
}

std::size_t length(ByteRange r) { return r.end - r.begin; }

CommandResult<ReduxSaveState> parse(Bytes bytes) {
  const ByteRange whole{0, bytes.size()};
  ByteRange header;
  // Input of another kind may fail as damaged or simply lack field 1, so both outcomes give the
  // no-header message.
  if (lookup(bytes, whole, 1, header) != Found::Yes) return std::unexpected(bad(std::string(kNoHeader)));

  std::optional<ByteRange> text;
  std::optional<std::uint64_t> version;
  Walker walker(bytes, header);
  Field f;
  // Walks the whole header, so a repeated field keeps its last value, while lookup takes the
  // first.
  for (Step s; (s = walker.next(f)) != Step::End;) {
    if (s == Step::Damaged) return std::unexpected(bad(std::string(kNoHeader)));
    if (f.number == 1 && f.wire == 2) text = f.payload;
    if (f.number == 2 && f.wire == 0) version = f.value;
  }
  if (!version) return std::unexpected(bad(std::string(kNoHeader)));
  if (*version != kSupportedVersion) {
    return std::unexpected(bad(fmt::format("It's a version {} PCSX-Redux save state; Redux loads version {} only.",
                                           *version, kSupportedVersion)));
  }

  ByteRange memory;
  switch (lookup(bytes, whole, 3, memory)) {
    case Found::Damaged:
      return std::unexpected(bad(std::string(kDamaged)));
    case Found::No:
      return std::unexpected(bad("The save state has no memory."));
    case Found::Yes:
      break;
  }
  ByteRange ram;
  switch (lookup(bytes, memory, 1, ram)) {
    case Found::Damaged:
      return std::unexpected(bad(std::string(kDamaged)));
    case Found::No:
      return std::unexpected(bad("The save state has no 8 MB RAM block."));
    case Found::Yes:
      if (length(ram) != kRamBytes) return std::unexpected(bad("The save state has no 8 MB RAM block."));
  }
  ByteRange scratchpad;
  switch (lookup(bytes, memory, 4, scratchpad)) {
    case Found::Damaged:
      return std::unexpected(bad(std::string(kDamaged)));
    case Found::No:
      return std::unexpected(bad("The save state has no scratchpad."));
    case Found::Yes:
      // A longer scratchpad is accepted, since save_state_scratchpad cuts it to kScratchpadBytes;
      // the RAM length must match exactly.
      if (length(scratchpad) < kScratchpadBytes) return std::unexpected(bad("The save state has no scratchpad."));
  }

  ReduxSaveState state;
  // Has to run before the move below, which takes the buffer away from `bytes`. The ranges are
  // offsets and stay valid after it.
  if (text) state.header_text = disc::utf8_lossy(ByteSpan(bytes).subspan(text->begin, length(*text)));
  state.bytes = std::move(bytes);
  state.ram = ram;
  state.scratchpad = scratchpad;
  return state;
}

}  // namespace

CommandResult<std::optional<ByteRange>> find_length_delimited_field(ByteSpan message, std::uint64_t wanted) {
  ByteRange payload;
  switch (lookup(message, {0, message.size()}, wanted, payload)) {
    case Found::Yes:
      return payload;
    case Found::No:
      return std::nullopt;
    case Found::Damaged:
      break;
  }
  return std::unexpected(bad(std::string(kDamaged)));
}

CommandResult<ReduxSaveState> read_redux_save_state(ByteSpan input) {
  if (input.size() >= 2 && input[0] == 0x1F && input[1] == 0x8B) {
    auto inflated = inflate_gzip(input);
    if (!inflated) return std::unexpected(std::move(inflated.error()));
    return parse(std::move(*inflated));
  }
  return parse(Bytes(input.begin(), input.end()));
}

CommandResult<ReduxSaveState> read_redux_save_state(Bytes&& input) {
  // ByteSpan(input) selects the other overload. Raw input is moved into the state without a copy.
  if (input.size() >= 2 && input[0] == 0x1F && input[1] == 0x8B) return read_redux_save_state(ByteSpan(input));
  return parse(std::move(input));
}

// The span borrows from state.bytes, so it must not outlive the state or a change to that buffer.
ByteSpan save_state_ram(const ReduxSaveState& state) {
  return ByteSpan(state.bytes).subspan(state.ram.begin, length(state.ram));
}

ByteSpan save_state_scratchpad(const ReduxSaveState& state) {
  return ByteSpan(state.bytes).subspan(state.scratchpad.begin, kScratchpadBytes);
}

// Reads the same scratchpad value that field_state_from_save_state stores as `cur`.
std::uint16_t save_state_chunk(const ReduxSaveState& state) {
  return load_u16le(save_state_scratchpad(state).data() + kCurrentChunkOffset);
}

}  // namespace tw::core::savestate
