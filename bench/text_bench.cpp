// Game text: a pool of about 8 MB of dialogue lines made at run time, each
// line decoded to tokens, written as markup and encoded back to bytes.
// Printed as MB/s of line bytes per step and as a ratio of decode + encode to
// zlib's crc32_z over the same bytes in the same run.
// Goal: decode + encode take at most 20 times the CRC's time.

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run_timing.hpp"
#include "tw-core/text/game_text.hpp"
#include "tw-core/text/markup.hpp"

namespace {

using tw::core::Bytes;
using tw::core::ByteSpan;
namespace text = tw::core::text;

// A lower bound, not an exact size: whole lines are appended until the pool reaches these 8388608
// bytes.
constexpr std::size_t kPoolBytes = 8u << 20;
const int kRounds = tw::bench::rounds(3);

// A line as the game writes them: a box, words, inserts, new lines, waits and
// the odd box break, ended by 00.
void append_line(Bytes& pool, std::mt19937& rng) {
  // The default case below draws pick(20), so that bound must match the number of entries here.
  static const char* const words[] = {"the",   "Knight", "you",  "have", "found", "a",     "key",
                                      "door",  "is",     "open", "Baby", "sleep", "well!", "Come back",
                                      "later", "shop",   "50",   "gold", "?",     "..."};
  // Gives 0 to n - 1, so n must be at least 1. All draws share one generator, so adding or
  // reordering a call changes every line after it.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  // The 00 here belongs to the box code and lies inside the line, so a line's end can't be found
  // by looking for the first 00.
  pool.insert(pool.end(), {0x05, static_cast<std::uint8_t>(pick(7)), 0x00});
  const int pages = 1 + pick(3);
  for (int page = 0; page < pages; ++page) {
    const int count = 6 + pick(14);
    for (int w = 0; w < count; ++w) {
      if (w != 0) pool.push_back(pick(9) == 0 ? 0x07 : ' ');
      // Three of the 24 outcomes give an insert; the other 21 give a plain word.
      switch (pick(24)) {
        case 0:
          pool.insert(pool.end(), {'$', static_cast<std::uint8_t>('A' + pick(8))});
          break;
        case 1: {
          // Always three digits, with leading zeros: item 47 gives 47 / 100 = 0, 47 / 10 % 10 = 4
          // and 47 % 10 = 7, written as #047.
          const int item = pick(1000);
          pool.insert(pool.end(), {'#', static_cast<std::uint8_t>('0' + item / 100),
                                   static_cast<std::uint8_t>('0' + item / 10 % 10), static_cast<std::uint8_t>('0' + item % 10)});
          break;
        }
        case 2:
          pool.insert(pool.end(), {'~', static_cast<std::uint8_t>('0' + pick(10)), static_cast<std::uint8_t>('0' + pick(10))});
          break;
        default:
          for (const char* c = words[pick(20)]; *c; ++c) pool.push_back(static_cast<std::uint8_t>(*c));
      }
    }
    pool.push_back(0x06);
    // Only between pages, and then one time in four, so a line never ends on a freshly opened box.
    if (page + 1 < pages && pick(4) == 0) pool.insert(pool.end(), {0x04, 0x05, static_cast<std::uint8_t>(pick(7)), 0x00});
  }
  pool.push_back(0x00);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::mt19937 rng(6101);
  Bytes pool;
  // The last line starts below kPoolBytes and a line stays under 600 bytes, so the extra 4096 keep
  // the pool from reallocating while it fills.
  pool.reserve(kPoolBytes + 4096);
  while (pool.size() < kPoolBytes) append_line(pool, rng);
  // These spans point into the pool, which must not grow or move from here on.
  std::vector<ByteSpan> lines;
  for (std::size_t at = 0; at < pool.size();) {
    const ByteSpan line = text::game_text_length(pool, at);
    lines.push_back(line);
    // The span leaves out the closing 00, so one more byte is skipped to reach the next line.
    at += line.size() + 1;
  }
  std::uint64_t line_bytes = 0;
  for (const ByteSpan& l : lines) line_bytes += l.size();
  std::printf("%zu lines, %.1f MB of text\n", lines.size(), static_cast<double>(line_bytes) / 1e6);

  // Sized once and then overwritten by index, so the timed loops don't include growth of these
  // outer vectors.
  std::vector<text::Toks> toks(lines.size());
  std::vector<std::string> markups(lines.size());
  double best_decode = 1e9, best_markup = 1e9, best_encode = 1e9, best_crc = 1e9;
  std::uint64_t sink = 0;
  bool same = true;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < lines.size(); ++i) toks[i] = text::decode_game_text(lines[i], false);
    best_decode = std::min(best_decode, seconds_since(start));

    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < lines.size(); ++i) markups[i] = text::game_text_markup(toks[i]);
    best_markup = std::min(best_markup, seconds_since(start));

    start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Encoding starts from the markup string, not the tokens, so the markup step must have run
      // first in the round.
      auto bytes = text::encode_game_text(markups[i]);
      sink += bytes ? bytes->size() : 0;
      // The comparison falls inside the timed stretch, so only the first round pays for it.
      // Passing both end iterators makes a difference in length count as a mismatch too.
      if (round == 0) same = same && bytes && std::equal(bytes->begin(), bytes->end(), lines[i].begin(), lines[i].end());
    }
    best_encode = std::min(best_encode, seconds_since(start));

    start = std::chrono::steady_clock::now();
    // The CRC is taken line by line over the same spans the decoder gets, so both carry a per-line
    // call cost. Adding to sink, which is printed at the end, keeps the results in use.
    for (const ByteSpan& l : lines) sink += crc32_z(0, l.data(), l.size());
    best_crc = std::min(best_crc, seconds_since(start));
  }
  const double mb = static_cast<double>(line_bytes) / 1e6;
  // The three bests may come from different rounds, and the markup time is left out. Decoding in
  // 20 ms and encoding in 30 ms against a CRC of 5 ms gives 10.
  const double ratio = (best_decode + best_encode) / best_crc;
  std::printf("decode:          %.0f MB/s\n", mb / best_decode);
  std::printf("markup:          %.0f MB/s\n", mb / best_markup);
  std::printf("encode:          %.0f MB/s (markup to bytes)\n", mb / best_encode);
  std::printf("decode + encode: %.0f MB/s\n", mb / (best_decode + best_encode));
  std::printf("crc32_z:         %.0f MB/s\n", mb / best_crc);
  std::printf("ratio: %.2fx the CRC time (goal: at most 20x)\n", ratio);
  tw::bench::judge_goal(ratio <= 20.0, "text within 20 x the CRC time");
  std::printf("round trip %s (%llu)\n", same ? "exact" : "DIFFERS", static_cast<unsigned long long>(sink & 1));
  // The exit code here follows the round trip alone: one line that came back different in the
  // first round makes it 1.
  return same ? 0 : 1;
}
