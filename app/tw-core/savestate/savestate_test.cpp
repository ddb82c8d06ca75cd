/*
 * Checks the save-state reader and the field-state reader built on it. Most tests fill a
 * ReduxStateParts, turn it into bytes with redux_state_bytes, sometimes pack those with the local
 * gzip helper, and compare what read_redux_save_state gives back; refusals go through error_of,
 * which reduces a result to its message. Where the builder can't make the layout wanted, fields
 * are written by hand with the pb_ helpers. The last test needs no state bytes: it checks the
 * on-field and idle predicates on plain FieldState values.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tw-core/layout/layout.hpp"
#include "tw-core/savestate/field_state.hpp"
#include "tw-core/savestate/redux_state.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/redux_state.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::savestate {
namespace {

using testing::FieldStateBytes;
using testing::ReduxStateParts;
using testing::redux_state_bytes;

// Expected not only when the header field is absent: damage met before the header, or a version
// that is missing or unreadable, gives this message too. kDamagedState applies once a good header
// has been read.
const std::string kNoHeader = R"(This isn't a PCSX-Redux save state (no "SaveState v4" header).)";
const std::string kDamagedState = "The save state is cut short or damaged.";

// A gzip stream of `bytes` followed by `zeros` zero bytes, deflated piecewise
// so a large tail costs no large input buffer.
Bytes gzip(ByteSpan bytes, std::size_t zeros = 0) {
  z_stream z{};
  // Adding 16 to MAX_WBITS makes zlib write a gzip header and trailer instead of its own wrapper.
  EXPECT_EQ(deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out;
  std::uint8_t buffer[1 << 16];
  const Bytes zero_piece(1 << 20, 0);
  // Deflates one piece and appends the output to `out`. A completely filled buffer may mean that
  // more output is waiting, so the loop runs until a call leaves room in it.
  auto feed = [&](ByteSpan in, int flush) {
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      deflate(&z, flush);
      out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
    } while (z.avail_out == 0);
  };
  feed(bytes, Z_NO_FLUSH);
  for (std::size_t left = zeros; left > 0;) {
    const std::size_t n = std::min(left, zero_piece.size());
    feed(ByteSpan(zero_piece).first(n), Z_NO_FLUSH);
    left -= n;
  }
  // No input is left here; finishing flushes what deflate still holds and writes the gzip trailer.
  feed({}, Z_FINISH);
  deflateEnd(&z);
  return out;
}

// A state that loads gives "read", which matches no expected message, so an unexpected success
// shows up as a plain string mismatch.
std::string error_of(ByteSpan input) {
  auto s = read_redux_save_state(input);
  if (s) return "read";
  EXPECT_EQ(s.error().code, "SAVESTATE_BAD");
  return s.error().message;
}

// RAM gets its page number, modulo 256, at the start of each 4096-byte page and 0xEE in the last
// byte, so a shifted or shortened view compares unequal. The scratchpad counts up in sevens. Bytes
// 0xE8 and 0xE9 are then overwritten with 0x27 and 0x00, little-endian 39, the chunk number the
// tests expect.
ReduxStateParts marked_parts() {
  ReduxStateParts p;
  for (std::size_t i = 0; i < p.ram.size(); i += 4096) p.ram[i] = static_cast<std::uint8_t>(i >> 12);
  p.ram.back() = 0xEE;
  for (std::size_t i = 0; i < p.scratchpad.size(); ++i) p.scratchpad[i] = static_cast<std::uint8_t>(i * 7);
  p.scratchpad[0xE8] = 0x27;
  p.scratchpad[0xE9] = 0x00;
  return p;
}

TEST(ReduxSaveState, PlainAndGzipReadTheSame) {
  const ReduxStateParts parts = marked_parts();
  const Bytes plain = redux_state_bytes(parts);
  for (const Bytes& input : {plain, gzip(plain)}) {
    auto s = read_redux_save_state(input);
    ASSERT_TRUE(s) << s.error().message;
    EXPECT_EQ(s->bytes, plain);
    EXPECT_EQ(s->header_text, "SaveState v4");
    const ByteSpan ram = save_state_ram(*s);
    const ByteSpan pad = save_state_scratchpad(*s);
    EXPECT_TRUE(std::ranges::equal(ram, parts.ram));
    EXPECT_TRUE(std::ranges::equal(pad, parts.scratchpad));
    // Views, not copies.
    EXPECT_GE(ram.data(), s->bytes.data());
    // With the check above, this pins both views inside the state's own buffer.
    EXPECT_LE(pad.data() + pad.size(), s->bytes.data() + s->bytes.size());
    EXPECT_EQ(save_state_chunk(*s), 39);
  }
}

// Another tool's view of the states these tests build: protoc decodes the
// plain state's fields as a protocol-buffer message, zcat unpacks the
// gzip-wrapped one to the same bytes, and a state packed by gzip itself is
// read as the plain one is.
TEST(ReduxSaveState, BuiltStatesAgreeWithProtocAndGzip) {
  const bool have_tools = std::system("protoc --version >/dev/null 2>&1") == 0 &&
                          std::system("gzip --version >/dev/null 2>&1") == 0 &&
                          std::system("zcat --version >/dev/null 2>&1") == 0;
  if (!have_tools) {
    // A missing tool fails the test under CI, so the check can't drop out unnoticed there;
    // elsewhere it is only skipped.
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view(ci) == "true") {
      FAIL() << "protoc (protobuf-compiler), gzip and zcat are needed for this check";
    }
    GTEST_SKIP() << "protoc, gzip or zcat is not installed";
  }
  const testing::TempDir dir;
  const ReduxStateParts parts = marked_parts();
  const Bytes plain = redux_state_bytes(parts);
  const auto put = [&](std::string_view name, const Bytes& bytes) {
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before a tool opens it.
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  const auto run = [&](const std::string& command) {
    return std::system(("cd '" + dir.path().string() + "' && " + command).c_str());
  };
  put("plain.sstate", plain);
  put("packed.sstate.gz", gzip(plain));

  ASSERT_EQ(run("protoc --decode_raw < plain.sstate > decoded.txt"), 0);
  // The lines of the message's fields and of their fields, each cut after
  // 24 characters.
  std::vector<std::string> lines;
  {
    std::ifstream decoded(dir / "decoded.txt");
    for (std::string line; std::getline(decoded, line);) {
      // Lines indented by four or more spaces belong to deeper nesting and are dropped. The cut
      // keeps the indent plus 24 characters: for a bytes field that is `1: "` and five octal
      // escapes of four characters each, which spares the comparison the 8 MiB RAM line.
      if (!line.starts_with("    ")) lines.push_back(line.substr(0, line.find_first_not_of(' ') + 24));
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "1 {", R"(  1: "SaveState v4")", "  2: 4", "}",
                       R"(2: "\021\021\021\021\021)",  // the thumbnail
                       "3 {",
                       R"(  1: "\000\000\000\000\000)",  // RAM
                       R"(  2: "\253\253\253\253\253)",
                       R"(  4: "\000\007\016\025\034)",  // the scratchpad
                       "}", "4: 4660"}));

  ASSERT_EQ(run("zcat packed.sstate.gz > unpacked.sstate"), 0);
  EXPECT_EQ(testing::file_bytes(dir / "unpacked.sstate"), plain);

  // Two compression levels give differently packed streams that must read back as the same state.
  for (const char* level : {"-1", "-9"}) {
    ASSERT_EQ(run(std::string("gzip -c ") + level + " plain.sstate > tool.sstate.gz"), 0);
    auto s = read_redux_save_state(testing::file_bytes(dir / "tool.sstate.gz"));
    ASSERT_TRUE(s) << level << ": " << s.error().message;
    EXPECT_EQ(s->bytes, plain) << level;
    EXPECT_EQ(save_state_chunk(*s), 39) << level;
  }
}

TEST(ReduxSaveState, OnlyTheVersionDecides) {
  ReduxStateParts parts;
  // 0xFF can't occur in UTF-8, so it comes back as U+FFFD, the three bytes EF BF BD. The header
  // text has no say in whether a state loads.
  parts.header_text = "anything \xFF at all";
  auto s = read_redux_save_state(redux_state_bytes(parts));
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->header_text, "anything \xEF\xBF\xBD at all");

  parts.version = 3;
  EXPECT_EQ(error_of(redux_state_bytes(parts)), "It's a version 3 PCSX-Redux save state; Redux loads version 4 only.");
  // 2 to the 40th would become 0 if the version were narrowed to 32 bits; the message must show
  // all of it.
  parts.version = 1ull << 40;
  EXPECT_EQ(error_of(redux_state_bytes(parts)),
            "It's a version 1099511627776 PCSX-Redux save state; Redux loads version 4 only.");
}

TEST(ReduxSaveState, ScratchpadMayBeLonger) {
  ReduxStateParts parts = marked_parts();
  parts.scratchpad.resize(2048, 0x5C);
  auto s = read_redux_save_state(redux_state_bytes(parts));
  ASSERT_TRUE(s) << s.error().message;
  // The range keeps the block's full 2048 bytes, while the view below stops at the first 1024.
  EXPECT_EQ(s->scratchpad.end - s->scratchpad.begin, 2048u);
  EXPECT_EQ(save_state_scratchpad(*s).size(), 1024u);
  EXPECT_TRUE(std::ranges::equal(save_state_scratchpad(*s), ByteSpan(parts.scratchpad).first(1024)));
}

// Hand-made states: the walk's rules on keys, wire types and repeats.
TEST(ReduxSaveState, WalksFieldsByTheWireRules) {
  using namespace testing;
  const ReduxStateParts parts = marked_parts();
  Bytes memory;
  pb_uint(memory, 1, 7);                      // RAM's number with another wire type: skipped
  // The key 0x15 is 2 << 3 | 5, and wire type 5 carries four bytes, which the walk has to step
  // over to reach the RAM field.
  memory.insert(memory.end(), {0x15, 1, 2, 3, 4});  // field 2, wire type 5
  pb_bytes(memory, 1, parts.ram);
  pb_bytes(memory, 4, parts.scratchpad);
  // Ten bytes are too few for a scratchpad, so the state would be refused if the later field won.
  pb_bytes(memory, 4, Bytes(10));             // a second scratchpad: the first one counts

  auto state = [&](const Bytes& header, const Bytes& prefix = {}) {
    Bytes out = prefix;
    pb_bytes(out, 1, header);
    pb_bytes(out, 3, memory);
    return out;
  };
  // Inside the header the last value counts, unlike the memory fields: version 3 followed by 4
  // loads, and v4v3 below, with the order swapped, is refused as version 3.
  Bytes v3v4;
  pb_uint(v3v4, 2, 3);
  pb_bytes(v3v4, 1, Bytes{'a'});
  v3v4.insert(v3v4.end(), {0x19, 0, 0, 0, 0, 0, 0, 0, 0});  // field 3, wire type 1
  pb_uint(v3v4, 2, 4);
  pb_bytes(v3v4, 1, Bytes{'b'});
  Bytes skipped;
  pb_uint(skipped, 1, 99);  // header's number as a varint: not the header
  pb_uint(skipped, 3, 99);  // memory's number as a varint
  auto s = read_redux_save_state(state(v3v4, skipped));
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->header_text, "b");  // the last of a repeated header field
  EXPECT_TRUE(std::ranges::equal(save_state_ram(*s), parts.ram));
  EXPECT_EQ(save_state_chunk(*s), 39);

  Bytes v4v3;
  pb_uint(v4v3, 2, 4);
  pb_uint(v4v3, 2, 3);
  EXPECT_EQ(error_of(state(v4v3)), "It's a version 3 PCSX-Redux save state; Redux loads version 4 only.");

  Bytes no_version;
  pb_bytes(no_version, 1, Bytes{'x'});
  EXPECT_EQ(error_of(state(no_version)), kNoHeader);

  // A varint has at most ten bytes, so this version can't be read and the header counts as
  // missing.
  Bytes long_version{0x10};  // field 2, wire type 0, an 11-byte varint
  long_version.insert(long_version.end(), 10, 0x80);
  long_version.push_back(0x01);
  EXPECT_EQ(error_of(state(long_version)), kNoHeader);

  Bytes v4;
  pb_uint(v4, 2, 4);
  // Wire types 3, 4, 6 and 7 are damage wherever they stand.
  for (std::uint8_t wire : {3, 4, 6, 7}) {
    // The bad key, field 1 with the wire type under test, stands before the header, so the walk
    // fails before finding one.
    EXPECT_EQ(error_of(state(v4, Bytes{static_cast<std::uint8_t>(0x08 | wire)})), kNoHeader) << int(wire);
    Bytes after_header = state(v4);
    // The header field takes four bytes here: key, length 2, and the version's key and value.
    // Offset 4 is therefore just behind it, and the walk meets the bad key while looking for the
    // memory.
    after_header.insert(after_header.begin() + 4, static_cast<std::uint8_t>(0x20 | wire));
    EXPECT_EQ(error_of(after_header), kDamagedState) << int(wire);
  }
}

TEST(ReduxSaveState, Refusals) {
  ReduxStateParts two_mib;
  two_mib.ram.resize(2 << 20);
  ReduxStateParts short_pad;
  short_pad.scratchpad.resize(1023);
  const Bytes good = redux_state_bytes({});

  Bytes no_memory;
  // The header is the first field, with a one-byte key and a one-byte length, so its payload
  // starts at offset 2 and good[1] is its size.
  testing::pb_bytes(no_memory, 1, ByteSpan(good).subspan(2, good[1]));  // the good state's header alone
  Bytes no_ram, no_pad;
  {
    Bytes memory;
    testing::pb_bytes(memory, 4, Bytes(1024));
    no_ram = no_memory;
    testing::pb_bytes(no_ram, 3, memory);
    memory.clear();
    testing::pb_bytes(memory, 1, Bytes(0x800000));
    no_pad = no_memory;
    testing::pb_bytes(no_pad, 3, memory);
  }
  const Bytes gz = gzip(good);
  Bytes gz_broken = gz;
  // The gzip header takes ten bytes, so byte 12 lies in the deflate data: the stream is still
  // recognised as gzip but no longer inflates.
  gz_broken[12] ^= 0xFF;

  struct Case {
    const char* what;
    Bytes input;
    std::string message;
  };
  // One byte 0x1F is half of the gzip magic, so it is read as a plain message and fails on the
  // header; 0x1F 0x8B below is taken as gzip and fails to inflate. The gzip trailer is eight bytes
  // long, so cutting 20 also removes compressed data.
  const std::vector<Case> cases{
      {"empty", {}, kNoHeader},
      {"lone gzip byte", {0x1F}, kNoHeader},
      {"no header", Bytes{0x1A, 0x00}, kNoHeader},
      {"cut in the header", Bytes(good.begin(), good.begin() + 6), kNoHeader},
      {"cut in the memory", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)), kDamagedState},
      {"no memory", no_memory, "The save state has no memory."},
      {"no RAM", no_ram, "The save state has no 8 MB RAM block."},
      {"2 MiB RAM", redux_state_bytes(two_mib), "The save state has no 8 MB RAM block."},
      {"no scratchpad", no_pad, "The save state has no scratchpad."},
      {"short scratchpad", redux_state_bytes(short_pad), "The save state has no scratchpad."},
      {"cut gzip", Bytes(gz.begin(), gz.end() - 20), "The save state doesn't inflate: the gzip stream ends early"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.input), c.message) << c.what;
  EXPECT_TRUE(error_of(gz_broken).starts_with("The save state doesn't inflate: ")) << error_of(gz_broken);
  EXPECT_TRUE(error_of(Bytes{0x1F, 0x8B}).starts_with("The save state doesn't inflate: "));
}

TEST(ReduxSaveState, InflatesToSixtyFourMebibytesAndNoFurther) {
  const Bytes plain = redux_state_bytes(marked_parts());
  constexpr std::size_t kLimit = std::size_t{64} << 20;
  // A trailing padding field (number 15) whose zero payload brings the state
  // to the limit; its length varint takes four bytes.
  const std::size_t payload = kLimit - plain.size() - 5;
  for (const std::size_t extra : {0, 1}) {
    Bytes head = plain;
    testing::pb_varint(head, 15 << 3 | 2);
    testing::pb_varint(head, payload + extra);
    ASSERT_EQ(head.size(), plain.size() + 5);
    // Only the field's key and length are in `head`; the helper supplies the zero payload while
    // deflating.
    auto s = read_redux_save_state(gzip(head, payload + extra));
    if (extra == 0) {
      ASSERT_TRUE(s) << s.error().message;
      EXPECT_EQ(s->bytes.size(), kLimit);
      EXPECT_EQ(save_state_chunk(*s), 39);
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message, "The save state inflates past 64 MB; it isn't a PCSX-Redux state.");
    }
  }
}

TEST(FieldState, ReadFromTheStatesMemory) {
  ReduxStateParts parts;
  // The last slot's loaded byte is 5 and must read as true: any non-zero value means loaded.
  testing::put_field_state(parts, FieldStateBytes{39, {36, 37, 38, 39}, {1, 1, 1, 5}, false, true, 3});
  auto s = read_redux_save_state(redux_state_bytes(parts));
  ASSERT_TRUE(s);
  const auto f = field_state_from_save_state(*s);
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, (FieldState{39, {36, 37, 38, 39}, {true, true, true, true}, false, true, 3}));

  // A relocated slot table is read where the layout puts it; mirrors fold into RAM.
  layout::Layout moved;
  // The expected 0x801CE900 and 0x801CE910 lie within this entry's bounds; 0x80146600 lies below
  // them.
  moved.main = {{0x801C0000, 0x801D0000, 0x100}};
  const GameAddresses a = game_addresses_for_layout(&moved);
  EXPECT_EQ(a, (GameAddresses{0x801CE900, 0x80146600, 0x801CE910, kRetailScriptState, kRetailLoadedPack,
                              kRetailPackRequest, std::nullopt}));
  EXPECT_EQ(game_addresses_for_layout(nullptr), GameAddresses{});
  ReduxStateParts relocated;
  testing::put_field_state(relocated, FieldStateBytes{7, {4, 5, 6, 7}, {0, 0, 0, 1}, true, false, 2}, a.chunk_slots);
  auto r = read_redux_save_state(redux_state_bytes(relocated));
  ASSERT_TRUE(r);
  // 0xA01CE900 is the uncached mirror of 0x801CE900; both stand for RAM offset 0x1CE900.
  EXPECT_EQ(field_state_from_save_state(*r, 0xA01CE900),
            (FieldState{7, {4, 5, 6, 7}, {false, false, false, true}, true, false, 2}));
  // Read at the default address, the same state shows only zero ids, so the address passed in
  // really decides where the table is read.
  EXPECT_EQ(field_state_from_save_state(*r)->ids, (std::array<std::uint32_t, 4>{}));
}

TEST(FieldState, OnFieldAndIdle) {
  const FieldState base{39, {36, 37, 38, 39}, {true, true, true, true}, false, false, 1};
  struct Case {
    const char* what;
    FieldState s;
    bool on_field;
    bool idle;
  };
  // Changes a copy of `base`, so each case differs from the standing one just by what its lambda
  // sets.
  auto with = [&](auto change) {
    FieldState s = base;
    change(s);
    return s;
  };
  // The current chunk 39 sits in slot 3, so unloading that slot ends both states, while unloading
  // slot 0 only ends idleness. An id of 0xFFFF marks a slot as empty, and its loaded flag is then
  // ignored. The 600 and 1328 cases also put the id in slot 0, so the differing results come from
  // the id itself and not from an absent slot.
  const std::vector<Case> cases{
      {"standing", base, true, true},
      {"own slot not loaded", with([](FieldState& s) { s.loaded[3] = false; }), false, false},
      {"other slot not loaded", with([](FieldState& s) { s.loaded[0] = false; }), true, false},
      {"empty slot not loaded", with([](FieldState& s) { s.ids[0] = 0xFFFF, s.loaded[0] = false; }), true, true},
      {"mode 2", with([](FieldState& s) { s.mode = 2; }), false, true},
      {"slot holds another chunk", with([](FieldState& s) { s.ids[3] = 43; }), false, true},
      {"not a chunk id", with([](FieldState& s) { s.cur = 600, s.ids[0] = 600; }), false, true},
      {"new area", with([](FieldState& s) { s.cur = 1328, s.ids[0] = 1328; }), true, true},
      {"warp waiting", with([](FieldState& s) { s.warp_waiting = true; }), true, false},
      {"transition", with([](FieldState& s) { s.transition = true; }), true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_state_on_field(c.s), c.on_field) << c.what;
    EXPECT_EQ(field_state_idle(c.s), c.idle) << c.what;
  }
}

}  // namespace
}  // namespace tw::core::savestate
