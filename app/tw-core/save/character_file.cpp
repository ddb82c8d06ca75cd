/*
 * Reads a character file into memory and paints its texture pieces into TIM images. Reading moves
 * one cursor through the file, and the lengths in the JSON header say how much each part takes, so
 * the parts must be taken in file order. Model and poses are parsed only to prove that they read;
 * their raw bytes are what is kept. Painting works on a copy and gives up at the first word that
 * is already in use.
 */
#include "tw-core/save/character_file.hpp"

#include <algorithm>
#include <string_view>

#include "tw-core/container/model_extents.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"

namespace tw::core::save {
namespace {

// The explicit length keeps the zero byte and the 0x01 after it in the comparison.
constexpr std::string_view kMagic{"TWCHAR\x00\x01", 8};

std::unexpected<EditError> file_short() { return edit_error("CHARFILE_SHORT", "The character file ends early."); }

// The `length` bytes at the cursor, advancing it; none when the file ends first.
std::optional<ByteSpan> take(ByteSpan file, std::uint64_t& cursor, std::uint64_t length) {
  // Comparing with what is left, not with cursor + length, means a huge length cannot wrap past
  // the check.
  if (cursor > file.size() || length > file.size() - cursor) return std::nullopt;
  const ByteSpan out = file.subspan(cursor, length);
  cursor += length;
  return out;
}

}  // namespace

EditResult<CharacterFile> read_character_file(ByteSpan file) {
  if (file.size() < kMagic.size() ||
      !std::equal(kMagic.begin(), kMagic.end(), file.begin(),
                  [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; })) {
    return edit_error("CHARFILE_MAGIC", "This isn't a Tarnwick character file.");
  }
  // The magic fills bytes 0 to 7 and the header length bytes 8 to 11, so a file of 8 to 11 bytes
  // has to stop here before the length is loaded.
  if (file.size() < kCharacterPreamble) return file_short();
  std::uint64_t cursor = kCharacterPreamble;
  const auto header_bytes = take(file, cursor, load_u32le(file.data() + 8));
  if (!header_bytes) return file_short();
  const std::string_view header_text(reinterpret_cast<const char*>(header_bytes->data()), header_bytes->size());
  const auto header = json::from_text<CharacterHeader>(header_text);
  if (!header) {
    return edit_error("CHARFILE_HEADER", "The character file's header doesn't read: {}", header.error().to_string());
  }
  // Keys the header doesn't use are skipped unbuilt; the nesting limit holds
  // for them too.
  if (auto whole = json::parse(header_text); !whole) {
    return edit_error("CHARFILE_HEADER", "The character file's header doesn't read: {}", whole.error().to_string());
  }

  CharacterFile out;
  const auto model = take(file, cursor, header->model_len);
  if (!model) return file_short();
  std::optional<ByteSpan> poses;
  // A length of 0 is not the same as null: it gives an empty block that still has to parse below.
  if (header->poses_len) {
    poses = take(file, cursor, *header->poses_len);
    if (!poses) return file_short();
  }
  for (const auto& [x, y, w, h] : header->vram) {
    // Widened first, because 65535 * 65535 does not fit the int that two 16-bit values multiply
    // in.
    const std::uint64_t words = static_cast<std::uint64_t>(w) * h;
    const auto data = take(file, cursor, 2 * words);
    if (!data) return file_short();
    VramPiece piece{x, y, w, h, {}};
    // Memory is claimed only after the file has proved to hold the words, so a false header cannot
    // ask for more.
    piece.pixels.resize(words);
    for (std::uint64_t i = 0; i < words; ++i) piece.pixels[i] = load_u16le(data->data() + 2 * i);
    out.pieces.push_back(std::move(piece));
  }

  // Checked after all the lengths, so a file that is both short and malformed reports the
  // shortness.
  if (auto parsed = model::parse_tmd(*model); !parsed) return std::unexpected(std::move(parsed.error()));
  if (poses && !container::parse_model_object_extents(*poses)) {
    return edit_error("POSES_BAD", "The character's pose block doesn't parse.");
  }
  out.character.label = header->label;
  out.character.model.assign(model->begin(), model->end());
  out.character.anims = header->anims;
  if (poses) out.character.poses = Bytes(poses->begin(), poses->end());
  out.character.looks = header->looks;
  return out;
}

EditResult<std::optional<Bytes>> check_texture_vram_free(ByteSpan tim_bytes, const VramPiece& piece) {
  const auto tim = container::parse_tim(tim_bytes);
  if (!tim) return std::optional<Bytes>();
  const std::uint64_t x0 = tim->image.x, y0 = tim->image.y, w0 = tim->image.w, h0 = tim->image.h;
  const std::uint64_t x = piece.x, y = piece.y, w = piece.w, h = piece.h;
  if (x < x0 || y < y0 || x + w > x0 + w0 || y + h > y0 + h0) return std::optional<Bytes>();
  // An image block shorter than its rectangle has no room for the words; the
  // piece is not painted outside it.
  if (tim->pixels.size() < 2 * w0 * h0) return std::optional<Bytes>();
  if (piece.pixels.size() < w * h) return std::optional<Bytes>();
  Bytes out(tim_bytes.begin(), tim_bytes.end());
  // An empty piece inside the image paints nothing and gives a plain copy, not none.
  if (w == 0 || h == 0) return std::optional<Bytes>(std::move(out));
  // The pixel words are the last thing in the image block, so their start is counted back from its
  // end.
  const std::uint64_t first = tim->end - 2 * w0 * h0;
  for (std::uint64_t r = 0; r < h; ++r) {
    for (std::uint64_t c = 0; c < w; ++c) {
      const std::uint16_t word = piece.pixels[r * w + c];
      // For a 16-word-wide image at (640, 256), the word at (641, 257) is number 1 * 16 + 1 = 17,
      // 34 bytes after the first.
      std::uint8_t* at = out.data() + first + 2 * ((y + r - y0) * w0 + (x + c - x0));
      const std::uint16_t old = load_u16le(at);
      // Zero counts as free and an equal word is no conflict, so painting the same piece twice
      // works. A zero in the piece over a used word is refused.
      if (old != 0 && old != word) {
        return edit_error("VRAM_TAKEN",
                          "VRAM ({}, {}) already holds something; the character's texture would paint over it.",
                          x + c, y + r);
      }
      store_u16le(at, word);
    }
  }
  return std::optional<Bytes>(std::move(out));
}

}  // namespace tw::core::save
