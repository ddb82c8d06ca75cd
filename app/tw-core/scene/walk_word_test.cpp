// One walk word at a time: the event each kind of word appends, when the
// walk stops, the words past the data, the flags tested in both senses; and
// the scaled index the playback hands the machine.

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "tw-core/scene/walk_path.hpp"
#include "tw-core/scene/world.hpp"

namespace tw::core::scene {
namespace {

// A world whose data holds `word` at offset 4 (walk offset 2, index 1) and
// whose flag 5 is set as asked; the flag count is 672.
SceneWorld world_with_word(std::uint16_t word, bool flag5) {
  Bytes data(6, 0xEE);
  store_u16le(data.data() + 4, word);
  SceneWorld w = new_scene_world(std::vector<std::uint16_t>(16384, 0), nullptr, std::move(data), 0);
  w.flag_count = 672;
  if (flag5) flag_set(w, 5);
  return w;
}

constexpr std::uint64_t kAt = 0x0003'FFFE'0002;  // x 2, y -2, z 3

TEST(WalkWord, EachKindOfWord) {
  struct Case {
    std::uint16_t word;
    bool flag5;
    std::optional<std::pair<std::uint16_t, std::uint16_t>> event;  // kind, argument
    bool ends;
    bool stop;
  };
  const Case cases[] = {
      {0x0000, false, std::pair{kWalkEnd, 0}, false, true},
      {0x0005, true, std::nullopt, false, false},
      {0x0005, false, std::pair{kWalkWait, 5}, false, true},
      {0x0FFF, true, std::pair{kWalkWait, 4095}, false, true},  // past the flag count: clear
      {0x1003, false, std::pair{kWalkTurn, 1536}, false, false},
      {0x1080, false, std::pair{kWalkTurn, 0}, false, false},  // 128 × 512 wraps to 0
      {0x2123, false, std::pair{kWalkSteps, 0x123}, false, false},
      {0x3000, false, std::nullopt, false, false},
      {0x4000, false, std::pair{kWalkLoop, 0}, true, true},
      {0x5ABC, false, std::nullopt, false, false},
      {0x6001, false, std::nullopt, false, false},
      {0x7000, false, std::pair{kWalkHide, 0}, false, true},
      {0x7005, true, std::pair{kWalkHide, 5}, false, true},
      {0x7005, false, std::nullopt, false, false},
      {0x7FFF, true, std::nullopt, false, false},
      {0x8000, false, std::nullopt, false, false},
      {0xA5FF, false, std::nullopt, false, false},
      {0xB010, false, std::pair{kWalkReplace, 16}, true, true},
      {0xC000, false, std::nullopt, false, false},
      {0xFFFF, false, std::nullopt, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.word << " flag 5 " << c.flag5);
    const SceneWorld w = world_with_word(c.word, c.flag5);
    WalkTrace trace;
    EXPECT_EQ(step_walk_word(2, w, trace, 1, 77, kAt), c.stop);
    EXPECT_EQ(trace.ends, c.ends);
    if (c.event) {
      ASSERT_EQ(trace.events.size(), 1u);
      EXPECT_EQ(trace.events[0], (WalkTraceEvent{c.event->first, c.event->second, 77, 2, -2, 3}));
    } else {
      EXPECT_TRUE(trace.events.empty());
    }
  }
}

TEST(WalkWord, PastTheDataTheWalkEnds) {
  const SceneWorld w = world_with_word(0x2001, false);
  // The data is 6 bytes: word 2 of walk 1 starts at its last byte, word 3
  // of walk 0 and word 0 of walk 6 past its end.
  for (const auto& [walk, index] : {std::pair<std::uint64_t, std::uint64_t>{1, 2}, {0, 3}, {6, 0},
                                    {2, std::numeric_limits<std::uint64_t>::max()}}) {
    SCOPED_TRACE(index);
    WalkTrace trace;
    EXPECT_TRUE(step_walk_word(walk, w, trace, index, 9, 0));
    ASSERT_EQ(trace.events.size(), 1u);
    EXPECT_EQ(trace.events[0].kind, kWalkEnd);
    EXPECT_FALSE(trace.ends);
  }
}

TEST(ScaledIndex, SaturatesAndWraps) {
  struct Case {
    std::uint32_t base;
    float scale;
    std::uint64_t n;
    std::uint32_t value;
  };
  const Case cases[] = {
      {100, 2.5f, 4, 110},
      {100, 2.5f, 0, 100},
      {100, -1.0f, 7, 100},
      {100, std::numeric_limits<float>::quiet_NaN(), 7, 100},
      {100, 1e30f, 7, 99},  // base + 4,294,967,295 wraps to base − 1
      {0, 1e30f, 7, 4294967295u},
      {0, 1.0f, 4294967040u, 4294967040u},
      {5, 0.5f, 3, 6},  // 1.5 truncated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(scaled_index_value(c.base, c.scale, c.n), c.value);
    EXPECT_EQ((ScaledIndex{c.base, c.scale})(c.n), c.value);
  }
}

}  // namespace
}  // namespace tw::core::scene
