/*
 * Builds character files and TIM images in memory, reads them and compares the parts, the error
 * codes and the starts of the messages. Two tests drive read_character_file: one with files that
 * read, one with a table of broken files, where some rows hold two faults to pin down which is
 * reported. The third test paints pieces with check_texture_vram_free, which has three outcomes:
 * an error on a clash, an empty value when the image can't take the piece, or a painted copy.
 */
#include "tw-core/save/character_file.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/testing/character_files.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::core::save {
namespace {

using testing::CharacterFileSpec;
using testing::CharacterPieceSpec;

// Twelve fixed bytes: the eight-byte mark, whose last byte is the version, then h low byte first,
// so h = 5 gives 05 00 00 00. h is not checked against anything, which lets a row claim a header
// the file doesn't hold.
Bytes preamble(std::uint32_t h) {
  Bytes b{'T', 'W', 'C', 'H', 'A', 'R', 0, 1};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(h >> (8 * i)));
  return b;
}

// The length counts the text as given, so white space around the JSON is part of it. rest follows
// with no padding.
Bytes with_header(std::string_view header, ByteSpan rest = {}) {
  Bytes b = preamble(static_cast<std::uint32_t>(header.size()));
  b.insert(b.end(), header.begin(), header.end());
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

TEST(CharacterFile, ReadsEveryPart) {
  CharacterFileSpec spec;
  spec.poses = testing::character_poses();
  // The second piece is 0 x 5 = 0 words, so it carries none, yet it must come back in its place.
  spec.pieces = {{640, 256, 2, 2, {0x1111, 0x2222, 0x3333, 0xFFFF}}, {700, 10, 0, 5, {}}};
  spec.tail = {9, 9, 9};
  const auto read = read_character_file(testing::character_file(spec));
  ASSERT_TRUE(read) << read.error().message;
  const Character& c = read->character;
  EXPECT_EQ(c.label, "Hero");
  EXPECT_EQ(c.looks, 0x1234);
  EXPECT_EQ(c.anims, (std::vector<Animation>{{{1, 2}, {3, 4}}, {}}));
  EXPECT_EQ(c.model, testing::character_model());
  EXPECT_EQ(c.poses, testing::character_poses());
  EXPECT_EQ(read->pieces, (std::vector<VramPiece>{{640, 256, 2, 2, {0x1111, 0x2222, 0x3333, 0xFFFF}},
                                                  {700, 10, 0, 5, {}}}));

  // The array form, white space around it, and keys the format doesn't list.
  const Bytes model = testing::character_model();
  // The parts are known by position here. The length has to be the model's true size, since the
  // model bytes follow the header directly, and null in fifth place means no pose block.
  const std::string array = " \n[\"A\", 7, [], " + std::to_string(model.size()) + ", null, []]\t";
  const auto from_array = read_character_file(with_header(array, model));
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(from_array->character.label, "A");
  EXPECT_FALSE(from_array->character.poses);
  // The same parts by key, in the reverse order. The pose entry is left out altogether, which must
  // read the same as null, and the nested value under "colour" has to be skipped whole.
  const std::string extra = R"({"vram":[],"modelLen":)" + std::to_string(model.size()) +
                            R"(,"colour":{"deep":[1]},"anims":[],"looks":0,"label":"B"})";
  const auto from_object = read_character_file(with_header(extra, model));
  ASSERT_TRUE(from_object) << from_object.error().message;
  EXPECT_FALSE(from_object->character.poses);
}

TEST(CharacterFile, FailuresComeInTheirOrder) {
  const Bytes model = testing::character_model();
  const Bytes poses = testing::character_poses();
  // Naming the parameter type lets the rows pass designated members in braces; members left out
  // keep the spec's defaults.
  auto file = [](CharacterFileSpec spec) { return testing::character_file(spec); };
  // Swaps in the header text alone. These rows fail while the header is read, so their modelLen of
  // 0 needn't match the model behind it.
  auto header = [&](std::string text) {
    CharacterFileSpec s;
    s.header_text = std::move(text);
    return testing::character_file(s);
  };
  // The 200 nested arrays sit under a key the format doesn't list, so the depth limit has to hold
  // for skipped values too. The brackets balance, which leaves depth as the one fault.
  std::string deep = R"({"label":"a","looks":0,"anims":[],"modelLen":0,"vram":[],"x":)" + std::string(200, '[') +
                     std::string(200, ']') + "}";
  // A whole preamble announcing an empty header: it passes the length checks and fails in the JSON
  // parser. Without its last byte it becomes the 11-byte row.
  Bytes twelve = preamble(0);
  Bytes bad_version = preamble(0);
  bad_version[7] = 2;

  struct Row {
    const char* what;
    Bytes bytes;
    std::string code;
    // Compared as a prefix, so a row can stop before the details. An empty string matches any
    // message, which leaves the TMD_BAD row judged by its code alone.
    std::string message_start;
  };
  // Lengths near the limits must not wrap: 12 + 0xFFFFFFFF would be 11 in 32 bits, and 65535 x
  // 65535 words of two bytes are 8,589,672,450 bytes. The piece one word short needs 8 bytes and
  // has 6.
  const Row rows[] = {
      {"7 bytes", Bytes{'T', 'W', 'C', 'H', 'A', 'R', 0}, "CHARFILE_MAGIC", "This isn't a Tarnwick character file."},
      {"version", bad_version, "CHARFILE_MAGIC", "This isn't"},
      {"11 bytes", Bytes(twelve.begin(), twelve.end() - 1), "CHARFILE_SHORT", "The character file ends early."},
      {"empty header", twelve, "CHARFILE_HEADER",
       "The character file's header doesn't read: EOF while parsing a value"},
      {"header past the end", preamble(5), "CHARFILE_SHORT", "The character"},
      {"largest header length", preamble(0xFFFFFFFF), "CHARFILE_SHORT", "The character"},
      {"label twice", header(R"({"label":"a","label":"b","looks":0,"anims":[],"modelLen":0,"vram":[]})"),
       "CHARFILE_HEADER", "The character file's header doesn't read: duplicate field `label`"},
      {"looks too big", header(R"({"label":"a","looks":65536,"anims":[],"modelLen":0,"vram":[]})"),
       "CHARFILE_HEADER", "The character file's header doesn't read: invalid value"},
      {"three in a pair", header(R"({"label":"a","looks":0,"anims":[[[1,2,3]]],"modelLen":0,"vram":[]})"),
       "CHARFILE_HEADER", "The character file's header doesn't read: invalid length 3, expected fewer elements"},
      {"vram of three", header(R"({"label":"a","looks":0,"anims":[],"modelLen":0,"vram":[[1,2,3]]})"),
       "CHARFILE_HEADER", "The character file's header doesn't read: invalid length 3"},
      {"missing vram", header(R"({"label":"a","looks":0,"anims":[],"modelLen":0})"), "CHARFILE_HEADER",
       "The character file's header doesn't read: missing field `vram`"},
      {"array of five", header(R"(["a",0,[],0,null])"), "CHARFILE_HEADER", "The character file's header doesn't"},
      {"trailing", header(R"(["a",0,[],0,null,[]] x)"), "CHARFILE_HEADER",
       "The character file's header doesn't read: trailing characters"},
      {"too deep", header(deep), "CHARFILE_HEADER",
       "The character file's header doesn't read: recursion limit exceeded"},
      {"model past the end", file({.model = Bytes{1}, .model_len = 0xFFFFFFFF}), "CHARFILE_SHORT", "The character"},
      // A short pose block is found before the bad model is parsed.
      {"poses past the end", file({.model = Bytes{1, 2, 3}, .poses = poses, .poses_len = 0xFFFFFFFF}),
       "CHARFILE_SHORT", "The character"},
      {"a huge piece", file({.pieces = {{0, 0, 65535, 65535, {1, 2, 3}}}}), "CHARFILE_SHORT", "The character"},
      {"a piece one word short", file({.pieces = {{0, 0, 2, 2, {1, 2, 3}}}}), "CHARFILE_SHORT", "The character"},
      // A bad model is reported before a bad pose block.
      {"bad model and poses", file({.model = Bytes(16, 0xEE), .poses = Bytes{1, 0, 0, 0}}), "TMD_BAD", ""},
      {"bad poses", file({.poses = Bytes{1, 0, 0, 0}}), "POSES_BAD", "The character's pose block doesn't parse."},
      {"empty pose block", file({.poses = Bytes{}}), "POSES_BAD", "The character's pose block doesn't parse."},
  };
  for (const Row& r : rows) {
    const auto read = read_character_file(r.bytes);
    // Leaves the test at the first row that reads, because error() below needs a failed result.
    ASSERT_FALSE(read) << r.what;
    EXPECT_EQ(read.error().code, r.code) << r.what << ": " << read.error().message;
    EXPECT_TRUE(read.error().message.starts_with(r.message_start)) << r.what << ": " << read.error().message;
  }
}

// The rectangle counts 16-bit words, and each word is stored low byte first. With clut set, a
// block of 16 colours comes before the image and moves it further into the file.
Bytes tim16(std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h, const std::vector<std::uint16_t>& words,
            bool clut = false) {
  testing::TimSpec spec;
  if (clut) {
    spec.flags = 0x08;
    spec.clut_rect = {0, 480, 16, 1};
    spec.clut.assign(16, 0x7FFF);
  }
  spec.image_rect = {x, y, w, h};
  for (std::uint16_t v : words) {
    spec.pixels.push_back(static_cast<std::uint8_t>(v));
    spec.pixels.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return testing::tim_file(spec);
}

TEST(PaintVramPiece, TableOfPlacements) {
  std::vector<std::uint16_t> words(12, 0);
  words[5] = 0xAAAA;  // (101, 51)
  words[6] = 0xBBBB;  // (102, 51)
  const Bytes tim = tim16(100, 50, 4, 3, words);
  const Bytes before = tim;
  // Counts back from the end of the file, where the 4 x 3 words take 24 bytes, so it works with or
  // without a CLUT. (101, 51) is 2 * (1 * 4 + 1) = 10 bytes into the image, which is words[5].
  auto word_at = [](const Bytes& t, std::uint32_t col, std::uint32_t line) {
    return load_u16le(t.data() + t.size() - 24 + 2 * ((line - 50) * 4 + (col - 100)));
  };

  // Over a free word and the same value: painted, the input untouched.
  const auto ok = check_texture_vram_free(tim, {100, 51, 2, 2, {0x1111, 0xAAAA, 0x2222, 0x3333}});
  ASSERT_TRUE(ok && *ok);
  EXPECT_EQ(tim, before);
  EXPECT_EQ(word_at(**ok, 100, 51), 0x1111);
  EXPECT_EQ(word_at(**ok, 101, 51), 0xAAAA);
  EXPECT_EQ(word_at(**ok, 100, 52), 0x2222);
  EXPECT_EQ(word_at(**ok, 101, 52), 0x3333);
  EXPECT_EQ(word_at(**ok, 102, 51), 0xBBBB);
  // Painting the result again over itself is allowed.
  const auto again = check_texture_vram_free(**ok, {100, 51, 2, 2, {0x1111, 0xAAAA, 0x2222, 0x3333}});
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, **ok);

  // The first clash in row order is named.
  const auto taken = check_texture_vram_free(tim, {101, 50, 3, 2, {0, 0, 0, 0x5555, 0xBBBB, 0}});
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code, "VRAM_TAKEN");
  EXPECT_EQ(taken.error().message,
            "VRAM (101, 51) already holds something; the character's texture would paint over it.");

  struct Row {
    const char* what;
    VramPiece piece;
  };
  const Row outside[] = {
      {"one word past the right", {101, 50, 4, 1, {0, 0, 0, 0}}},
      {"one line past the bottom", {100, 51, 1, 3, {0, 0, 0}}},
      {"left of it", {99, 50, 1, 1, {0}}},
      {"wrapping sizes", {65535, 65535, 65535, 65535, {}}},
  };
  for (const Row& r : outside) {
    const auto none = check_texture_vram_free(tim, r.piece);
    ASSERT_TRUE(none) << r.what;
    EXPECT_FALSE(*none) << r.what;
  }
  EXPECT_FALSE(*check_texture_vram_free(Bytes{1, 2, 3}, {100, 50, 1, 1, {1}}));
  // An image block shorter than its rectangle is not painted past its end.
  Bytes cut = tim;
  // Drops the last word and lowers the block length at offset 8 to match, so the file agrees with
  // itself but has 22 pixel bytes for a 24-byte rectangle. Even a piece on the first word is then
  // refused.
  cut.resize(cut.size() - 2);
  store_u32le(cut.data() + 8, load_u32le(cut.data() + 8) - 2);
  EXPECT_FALSE(*check_texture_vram_free(cut, {100, 50, 1, 1, {1}}));

  // An empty piece gives an unchanged copy of any image holding its corner.
  const auto empty = check_texture_vram_free(tim, {103, 52, 0, 1, {}});
  ASSERT_TRUE(empty && *empty);
  EXPECT_EQ(**empty, tim);

  // With a CLUT before it, the image block is still found from its end.
  const Bytes with_clut = tim16(100, 50, 4, 3, words, true);
  const auto clut = check_texture_vram_free(with_clut, {103, 52, 1, 1, {0x4444}});
  ASSERT_TRUE(clut && *clut);
  EXPECT_EQ(word_at(**clut, 103, 52), 0x4444);
  // The painted word is the last two bytes of the file, so everything before it, CLUT included,
  // must be unchanged.
  EXPECT_TRUE(std::equal(with_clut.begin(), with_clut.end() - 2, (*clut)->begin()));
}

}  // namespace
}  // namespace tw::core::save
