/*
 * Turns event-script bytes into typed instructions, walk data and text previews. Programs go
 * through one loop, run_decoder, which checks each instruction against its table row and the end
 * of the bytes, then hands it to a sink. One sink builds the full list and the other keeps only
 * the extent, so both decodings stop at the same place with the same error.
 */
#include "tw-core/script/decoder.hpp"

#include "tw-core/script/instruction_set.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::core::script {

// Case matters: 'I' is an item and 'i' a signed 32-bit number. 'h' has no case of its own and gets
// U16 from the default, as would a letter not listed.
DecodedKind decoded_kind_of_letter(char letter) {
  switch (letter) {
    case 'T':
      return DecodedKind::Text;
    case 'N':
      return DecodedKind::Name;
    case 'O':
      return DecodedKind::Objective;
    case 'C':
      return DecodedKind::Choice;
    case 'G':
      return DecodedKind::Code;
    case 'W':
      return DecodedKind::Walk;
    case 'F':
      return DecodedKind::Flag;
    case 'I':
      return DecodedKind::Item;
    case 'K':
      return DecodedKind::Chunk;
    case 'M':
      return DecodedKind::MapId;
    case 's':
      return DecodedKind::S16;
    case 'b':
      return DecodedKind::U8;
    case 'i':
      return DecodedKind::I32;
    case 'w':
      return DecodedKind::U32;
    default:
      return DecodedKind::U16;
  }
}

namespace {

// The one decoding loop; `Sink::take(pos, opcode, row, depth)` sees every
// instruction and answers how many it holds.
template <class Sink>
std::optional<DecodeError> run_decoder(ByteSpan bytes, std::uint32_t entry, Sink& sink) {
  std::size_t pos = entry;
  std::uint32_t depth = 0;
  const std::size_t size = bytes.size();
  for (;;) {
    if (pos >= size) return DecodeError::truncated(static_cast<std::uint32_t>(pos));
    const std::uint8_t opcode = bytes[pos];
    const ByteRow* row = byte_row(opcode);
    if (row == nullptr) return DecodeError::invalid_opcode(static_cast<std::uint32_t>(pos), opcode);
    // Tested before the sink is called, since the sinks read the whole instruction without checks
    // of their own. The error gives the instruction's start, not the end of the bytes.
    if (pos + row->length > size) return DecodeError::truncated(static_cast<std::uint32_t>(pos));
    std::uint32_t own = depth;
    // ELSE and ENDIF markers get the depth of their block_begin: begin 0, body 1, else 0, end 0. A
    // stray marker at depth 0 stays there, because the unsigned subtraction would wrap.
    if (opcode == op::block_else || opcode == op::block_end) own = depth == 0 ? 0 : depth - 1;
    if (opcode == op::block_begin) {
      ++depth;
    } else if (opcode == op::block_end && depth > 0) {
      --depth;
    }
    const std::size_t count = sink.take(pos, opcode, *row, own);
    // An `end` inside a block doesn't finish the program. This test comes before the limit, so
    // 4096 instructions followed by the final `end` still decode, while any other instruction in
    // that 4097th place gives TooLong.
    if (opcode == op::end && depth == 0) return std::nullopt;
    if (count > kMaxProgramInstructions) return DecodeError::too_long(entry);
    pos += row->length;
  }
}

struct InstructionSink {
  ByteSpan bytes;
  std::vector<Instruction> out;
  std::size_t take(std::size_t pos, std::uint8_t opcode, const ByteRow& row, std::uint32_t depth) {
    Instruction& ins = out.emplace_back();
    ins.at = static_cast<std::uint32_t>(pos);
    ins.op = opcode;
    ins.name.assign(row.name);
    ins.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                     bytes.begin() + static_cast<std::ptrdiff_t>(pos + row.length));
    ins.operands.reserve(row.layout.size());
    // Operands follow the opcode byte without gaps, so p moves on by each letter's width. The
    // widths in a layout must fit in the row's length, or the reads leave the range already
    // checked.
    const std::uint8_t* p = bytes.data() + pos + 1;
    for (char letter : row.layout) {
      Operand o;
      o.kind = decoded_kind_of_letter(letter);
      switch (letter) {
        case 'b':
          o.value = *p;
          break;
        case 's':
          // The cast to 16 bits comes before the widening to int64 and keeps the sign: bytes FF FF
          // give -1 here, but 65535 through the default case.
          o.value = static_cast<std::int16_t>(load_u16le(p));
          break;
        case 'i':
          o.value = static_cast<std::int32_t>(load_u32le(p));
          break;
        case 'w':
          o.value = load_u32le(p);
          break;
        default:
          o.value = load_u16le(p);
          break;
      }
      p += layout_letter_width(letter);
      ins.operands.push_back(o);
    }
    ins.depth = depth;
    return out.size();
  }
};

struct ExtentSink {
  ProgramExtent extent;
  std::size_t take(std::size_t pos, std::uint8_t, const ByteRow& row, std::uint32_t) {
    extent.last_at = static_cast<std::uint32_t>(pos);
    extent.end = static_cast<std::uint32_t>(pos + row.length);
    return ++extent.count;
  }
};

}  // namespace

std::uint32_t instructions_bytes(const std::vector<Instruction>& instrs) {
  std::uint32_t n = 0;
  for (const auto& i : instrs) n += static_cast<std::uint32_t>(i.bytes.size());
  return n;
}

std::expected<std::vector<Instruction>, DecodeError> decode_program(ByteSpan bytes, std::uint32_t entry) {
  InstructionSink sink{bytes, {}};
  sink.out.reserve(64);
  if (auto error = run_decoder(bytes, entry, sink)) return std::unexpected(*error);
  return std::move(sink.out);
}

std::expected<ProgramExtent, DecodeError> decode_program_extent(ByteSpan bytes, std::uint32_t entry) {
  ExtentSink sink;
  if (auto error = run_decoder(bytes, entry, sink)) return std::unexpected(*error);
  return sink.extent;
}

std::optional<WalkData> parse_walk_data(ByteSpan bytes, std::uint32_t at) {
  const std::size_t base = at;
  WalkData w;
  for (std::size_t i = 0; i < kMaxWalkWords; ++i) {
    // Word i takes bytes 10 + 2i and 11 + 2i. Already at i = 0 this asks for 12 bytes, so the
    // header reads below are covered too.
    if (base + 12 + 2 * i > bytes.size()) return std::nullopt;
    const std::uint16_t word = load_u16le(bytes.data() + base + 10 + 2 * i);
    if (word == 0) {
      const std::uint8_t* h = bytes.data() + base;
      w.x = static_cast<std::int16_t>(load_u16le(h + 2));
      w.h = static_cast<std::int16_t>(load_u16le(h + 4));
      w.z = static_cast<std::int16_t>(load_u16le(h + 6));
      w.dir = load_u16le(h + 8);
      return w;
    }
    w.words.push_back(word);
  }
  // The ending 0 counts towards the limit: at most 63 words can come before it.
  return std::nullopt;
}

std::optional<std::string> pool_line_preview(const MovedLines& moved, ByteSpan bytes, std::uint32_t offset) {
  // The move is applied before the bounds check, so it is the current offset that must lie inside
  // the bytes.
  if (auto it = moved.find(offset); it != moved.end()) offset = it->second;
  if (offset >= bytes.size()) return std::nullopt;
  const ByteSpan line = text::game_text_length(bytes, offset);
  const std::string plain = text::game_text_plain(text::decode_game_text(line, text::text_wide_chars()));
  std::string out;
  out.reserve(plain.size() + 8);
  for (char c : plain) {
    // The plain text marks a line break with '|', so "a|b" becomes "a / b".
    if (c == '|') {
      out += " / ";
    } else {
      out += c;
    }
  }
  return out;
}

ProgramRow program_row(ByteSpan bytes, std::uint32_t entry) {
  ProgramRow row;
  row.entry = entry;
  // A decoded program holds at least its `end`, so a row has either instructions or an error,
  // never both or neither.
  auto decoded = decode_program(bytes, entry);
  if (decoded) {
    row.instrs = std::move(*decoded);
  } else {
    row.error = decode_error_text(decoded.error());
  }
  return row;
}

WalkRow walk_row(std::uint16_t at, const WalkData& walk) {
  return WalkRow{at, walk.x, walk.h, walk.z, walk.dir, walk.words};
}

}  // namespace tw::core::script
