/*
 * Checks find_length_delimited_field in two ways: against hand-built messages with literal payload
 * offsets, and against what protoc --decode_raw prints for generated ones. In the second test a
 * message is encoded, written to a temporary file and piped through protoc, and the printed text
 * is parsed back into Top records. The finder's answer for each candidate number is then compared
 * with the first delimited record of that number. Without protoc the second test is skipped, or
 * fails when CI is "true".
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/savestate/redux_state.hpp"
#include "tw-core/testing/redux_state.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::savestate {
namespace {

using testing::pb_bytes;
using testing::pb_uint;
using testing::pb_varint;

// Must equal the message in redux_state.cpp character for character, since both tests compare the
// text.
constexpr std::string_view kDamaged = "The save state is cut short or damaged.";

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

TEST(FindLengthDelimitedField, EdgeCases) {
  struct Case {
    std::string name;
    Bytes message;
    std::uint64_t wanted;
    std::optional<ByteRange> found;  // none: nothing found
    bool damaged = false;
  };
  std::vector<Case> cases;
  // An empty message is valid: the walk ends at once, which gives success with nothing found, not
  // an error.
  cases.push_back({"empty", {}, 1, std::nullopt});
  {
    Bytes m;
    pb_uint(m, 1, 5);
    cases.push_back({"only a varint of that number", m, 1, std::nullopt});
  }
  {
    Bytes m;
    pb_bytes(m, 2, text_bytes("ab"));
    // The search for field 2 returns before it reaches the cut field, so the damage goes
    // unreported; the search for field 3 has to walk into it and fails. Field 2 has a one-byte key
    // and a one-byte length, so its payload is {2, 4}.
    m.insert(m.end(), {0x0A, 0x09, 0x01});  // field 1, length 9, cut short
    cases.push_back({"wanted before damage", m, 2, ByteRange{2, 4}});
    cases.push_back({"damage before the end", m, 3, std::nullopt, true});
  }
  {
    // The walk has no way to skip wire types 3, 4 and 6, so it fails on them even where the wanted
    // field follows.
    Bytes m = {0x0B};  // field 1, start group
    pb_bytes(m, 2, text_bytes("x"));
    cases.push_back({"group before wanted", m, 2, std::nullopt, true});
    Bytes n = {0x0C};  // end group
    pb_bytes(n, 2, text_bytes("x"));
    cases.push_back({"end group before wanted", n, 2, std::nullopt, true});
    Bytes o = {0x0E};  // wire type 6
    cases.push_back({"undefined wire type", o, 2, std::nullopt, true});
  }
  {
    Bytes m;
    // Key and length take bytes 0 and 1, so the range is {2, 2}: an empty payload counts as found,
    // unlike a missing field.
    pb_bytes(m, 4, {});
    cases.push_back({"empty payload", m, 4, ByteRange{2, 2}});
  }
  {
    Bytes m(10, 0x80);
    m.push_back(0x00);  // an 11-byte key
    cases.push_back({"eleven byte key", m, 1, std::nullopt, true});
    // Nine bytes of seven zero bits put the 1 at bit 63, so the key is 2^63; shifting out the
    // three wire-type bits leaves 2^60.
    Bytes ten(9, 0x80);
    ten.push_back(0x01);  // a 10-byte key: field 2^60, wire type 0
    pb_varint(ten, 0);
    cases.push_back({"ten byte key", ten, 1, std::nullopt});
  }
  {
    Bytes m;
    pb_bytes(m, 1, text_bytes("low"));
    // The key (2^29 + 1) << 3 | 2 is 2^32 + 10; cut to 32 bits it would be 10, which reads as
    // field 1. It takes 5 bytes, so after the 5 bytes of "low" and a length byte the payload
    // starts at 11. The next key takes 6 bytes: 15 + 6 + 1 = 22.
    pb_bytes(m, (std::uint64_t{1} << 29) + 1, text_bytes("high"));
    pb_bytes(m, (std::uint64_t{1} << 35) + 1, text_bytes("higher"));
    cases.push_back({"above 2^29", m, (std::uint64_t{1} << 29) + 1, ByteRange{11, 15}});
    cases.push_back({"above 2^32", m, (std::uint64_t{1} << 35) + 1, ByteRange{22, 28}});
  }
  {
    Bytes m;
    pb_uint(m, 3, 1);
    m.insert(m.end(), {0x19, 1, 2, 3, 4, 5, 6, 7, 8});  // field 3, fixed64
    m.insert(m.end(), {0x1D, 1, 2, 3, 4});              // field 3, fixed32
    pb_bytes(m, 3, text_bytes("first"));
    pb_bytes(m, 3, text_bytes("second"));
    // The varint field takes 2 bytes, the fixed64 9 and the fixed32 5, so the key of "first" is at
    // 16 and its payload at 18.
    cases.push_back({"first of several, other wire types skipped", m, 3, ByteRange{18, 23}});
    // Leaves the key 0x19 with 2 of its 8 bytes.
    Bytes cut(m.begin(), m.begin() + 5);  // inside the fixed64
    cases.push_back({"fixed64 past the end", cut, 3, std::nullopt, true});
  }
  {
    Bytes m = {0x12, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01};  // 11-byte length
    cases.push_back({"eleven byte length", m, 2, std::nullopt, true});
  }
  for (const auto& c : cases) {
    const auto r = find_length_delimited_field(c.message, c.wanted);
    if (c.damaged) {
      // ASSERT leaves the test on failure, so error() isn't read from a result that holds a value.
      ASSERT_FALSE(r.has_value()) << c.name;
      EXPECT_EQ(r.error().code, "SAVESTATE_BAD");
      EXPECT_EQ(r.error().message, kDamaged) << c.name;
    } else {
      ASSERT_TRUE(r.has_value()) << c.name << ": " << (r ? "" : r.error().message);
      EXPECT_EQ(*r, c.found) << c.name;
    }
  }
}

// ---- against protoc --decode_raw -----------------------------------------

bool protoc_available() { return std::system("protoc --version >/dev/null 2>&1") == 0; }

// C-style escapes as protoc prints string fields.
Bytes unescape(std::string_view s) {
  Bytes out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out.push_back(static_cast<std::uint8_t>(s[i]));
      continue;
    }
    const char e = s[++i];
    if (e >= '0' && e <= '7') {
      // Takes up to three octal digits, starting with e itself. The loop stops one past the last
      // digit, so --i lets the outer ++i land on the next character. The digits 101 give 64 + 0 +
      // 1 = 65, 'A'.
      unsigned v = 0;
      std::size_t n = 0;
      while (n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') v = v * 8 + static_cast<unsigned>(s[i++] - '0'), ++n;
      --i;
      out.push_back(static_cast<std::uint8_t>(v));
    } else if (e == 'x') {
      unsigned v = 0;
      // Looks one character ahead, so i ends on the last digit and needs no step back.
      while (i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
        v = v * 16 + static_cast<unsigned>(std::stoi(std::string(1, s[++i]), nullptr, 16));
      }
      out.push_back(static_cast<std::uint8_t>(v));
    } else {
      const char plain = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
      out.push_back(static_cast<std::uint8_t>(plain));
    }
  }
  return out;
}

// string_bytes stays unset when protoc prints the payload as a nested message, which random bytes
// can also pass for; then the test compares presence alone.
struct Top {
  std::uint64_t number = 0;
  bool delimited = false;              // a string or a nested message
  std::optional<Bytes> string_bytes;   // when printed as a string
};

// The top-level fields protoc reports, or none when it cannot parse the input.
std::optional<std::vector<Top>> protoc_fields(const testing::TempDir& dir, const Bytes& message) {
  const auto file = dir / "message.bin";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before protoc reads it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(message.data()),
                                              static_cast<std::streamsize>(message.size()));
  const std::string cmd = "protoc --decode_raw < \"" + file.string() + "\" 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buf[4096];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // A nonzero exit status is how a message protoc can't parse shows up here.
  if (pclose(pipe) != 0) return std::nullopt;
  std::vector<Top> tops;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    // Nested fields are indented and a closing brace is no digit, so a line that starts with a
    // digit is a top-level field.
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    Top t;
    std::size_t end = 0;
    t.number = std::stoull(line, &end);
    const std::string_view rest = std::string_view(line).substr(end);
    if (rest == " {") {
      t.delimited = true;
    } else if (rest.starts_with(": \"") && rest.ends_with('"')) {
      t.delimited = true;
      // For the rest : "ab" of 6 characters, skipping 3 and taking 6 - 4 = 2 leaves ab.
      t.string_bytes = unescape(rest.substr(3, rest.size() - 4));
    }
    tops.push_back(std::move(t));
  }
  return tops;
}

TEST(FindLengthDelimitedField, AgreesWithProtocDecodeRaw) {
  if (!protoc_available()) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view(ci) == "true") {
      FAIL() << "protoc (protobuf-compiler) is needed for this check";
    }
    GTEST_SKIP() << "protoc is not installed";
  }
  testing::TempDir dir;
  // The fixed seed gives the same messages on each run, so a failing round can be repeated.
  std::mt19937_64 rng(121);
  // 15 is the last number with a one-byte key and 2047 the last with a two-byte key; 2^29 - 1 is
  // the largest field number protocol buffers allow.
  const std::uint64_t numbers[] = {1, 2, 3, 4, 15, 16, 2047, (std::uint64_t{1} << 29) - 1};
  for (int round = 0; round < 40; ++round) {
    Bytes message;
    const int fields = static_cast<int>(rng() % 8);
    for (int f = 0; f < fields; ++f) {
      const std::uint64_t number = numbers[rng() % std::size(numbers)];
      switch (rng() % 4) {
        case 0:
          // The random shift spreads the values over short and long varints.
          pb_uint(message, number, rng() >> (rng() % 64));
          break;
        case 1:
          pb_varint(message, number << 3 | 1);
          for (int i = 0; i < 8; ++i) message.push_back(static_cast<std::uint8_t>(rng()));
          break;
        case 2:
          pb_varint(message, number << 3 | 5);
          for (int i = 0; i < 4; ++i) message.push_back(static_cast<std::uint8_t>(rng()));
          break;
        default: {
          Bytes payload(rng() % 12);
          for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
          if (rng() % 3 == 0) {  // a nested message
            payload.clear();
            pb_bytes(payload, 1 + rng() % 3, text_bytes("in"));
          }
          pb_bytes(message, number, payload);
        }
      }
    }
    const bool damage = round % 4 == 3;
    // 5 isn't in `numbers`, so the search below can't match earlier and has to reach the cut
    // field.
    if (damage) message.insert(message.end(), {0x2A, 0x7F});  // field 5, length 127, cut short
    const auto tops = protoc_fields(dir, message);
    if (damage) {
      ASSERT_FALSE(tops.has_value()) << "protoc read a damaged message";
      const auto r = find_length_delimited_field(message, 5);
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().message, kDamaged);
      continue;
    }
    ASSERT_TRUE(tops.has_value()) << round;
    for (const std::uint64_t wanted : numbers) {
      const Top* first = nullptr;
      for (const Top& t : *tops) {
        if (t.number == wanted && t.delimited) {
          first = &t;
          break;
        }
      }
      const auto r = find_length_delimited_field(message, wanted);
      ASSERT_TRUE(r.has_value()) << round;
      // The outer result tells damage, the inner optional tells whether a field was found.
      ASSERT_EQ(r->has_value(), first != nullptr) << round << " field " << wanted;
      if (first != nullptr && first->string_bytes) {
        const ByteSpan payload = ByteSpan(message).subspan((*r)->begin, (*r)->end - (*r)->begin);
        EXPECT_EQ(Bytes(payload.begin(), payload.end()), *first->string_bytes) << round << " field " << wanted;
      }
    }
  }
}

}  // namespace
}  // namespace tw::core::savestate
