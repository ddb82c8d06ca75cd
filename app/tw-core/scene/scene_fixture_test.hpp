/*
 * Builds the tables and worlds that scene tests run on. make_tables computes a fresh set that a
 * caller may alter, scene_exe lays such a set out as the bytes of an executable, and exe_tables
 * loads it back through the real loader and shares the result. make_world puts its actors over
 * those loaded tables, so a change to the layout in scene_exe reaches every test that uses them.
 */
#pragma once
// Shared by the scene preview's tests: the trigonometric tables as the game
// holds them, and small worlds.

#include <cmath>
#include <memory>

#include "tw-core/scene/tables.hpp"
#include "tw-core/scene/world.hpp"
#include "tw-core/testing/disc_builder.hpp"

namespace tw::core::scene::test {

inline std::shared_ptr<SceneTables> make_tables() {
  auto t = std::make_shared<SceneTables>();
  // Angles run 2048 to a half turn and sines are scaled by 4096, so angle 1024 gives 4096. The
  // arctangent is indexed by a ratio times 1024: ratio 1 gives 512, an eighth of a turn.
  for (std::size_t i = 0; i < kTrigEntries; ++i) {
    t->sine[i] = static_cast<std::int16_t>(std::lround(4096.0 * std::sin(static_cast<double>(i) * M_PI / 2048.0)));
    t->arctangent[i] = static_cast<std::int16_t>(std::lround(std::atan(static_cast<double>(i) / 1024.0) * 2048.0 / M_PI));
  }
  t->talk_radius_sq = {0, 100 * 100, 150 * 150, 200 * 200};
  t->half_size = {0, 24, 32, 48};
  t->item_names.assign(kItemNames, "");
  t->toy_names.assign(kToyNames, "");
  return t;
}

// Writes the low 16 bits of each value, low byte first, so signed and unsigned entries both fit:
// -2 becomes FE FF and 40000 becomes 40 9C.
inline Bytes le16s(const std::vector<std::int32_t>& values) {
  Bytes out;
  for (const std::int32_t v : values) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  return out;
}

inline Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

// An executable holding every table at its retail address.
inline testing::DiscBuilder scene_exe(const SceneTables& t) {
  testing::DiscBuilder d;
  d.table_address(0x80170000).table_offset(4096);
  std::vector<std::int32_t> sine(t.sine.begin(), t.sine.end()), atan(t.arctangent.begin(), t.arctangent.end());
  d.exe_bytes_at(exe_address::sine, le16s(sine)).exe_bytes_at(exe_address::arctangent, le16s(atan));
  d.exe_bytes_at(exe_address::talk_radius, le16s({t.talk_radius_sq[0], t.talk_radius_sq[1], t.talk_radius_sq[2],
                                                   t.talk_radius_sq[3]}));
  d.exe_bytes_at(exe_address::half_size, Bytes(t.half_size.begin(), t.half_size.end()));
  // Animation lists: list i has i % 3 frames.
  std::uint32_t at = 0x801B8000;
  Bytes knight, baby;
  // A list is a count byte followed by that many 16-bit frames. List 5 has two, 0x0005 and 0x0105,
  // stored as 02 05 00 05 01. The values differ by list and frame, so a mix-up shows.
  for (std::uint32_t i = 0; i < kKnightPoseLists + kBabyPoseLists; ++i) {
    Bytes list{static_cast<std::uint8_t>(i % 3)};
    for (std::uint32_t k = 0; k < i % 3; ++k) {
      const Bytes f = le16s({static_cast<std::int32_t>(0x100 * k + i)});
      list.insert(list.end(), f.begin(), f.end());
    }
    d.exe_bytes_at(at, list);
    const Bytes p = le32(at);
    (i < kKnightPoseLists ? knight : baby).insert((i < kKnightPoseLists ? knight : baby).end(), p.begin(), p.end());
    // The longest list takes 5 bytes, so a step of 8 keeps them apart. At most 512 lists fit
    // before the name strings at 0x801B9000.
    at += 8;
  }
  d.exe_bytes_at(exe_address::knight_poses, knight).exe_bytes_at(exe_address::baby_poses, baby);
  d.exe_bytes_at(0x801B9000, {'H', 'e', 'r', 'b', 0}).exe_bytes_at(0x801B9010, {'B', 'a', 'l', 'l', 0});
  // The name tables hold pointers, one every 20 bytes for items and every 24 for toys. Item 7
  // leads to "Herb" and toy 5 to "Ball".
  d.exe_bytes_at(exe_address::item_names + 20 * 7, le32(0x801B9000));
  d.exe_bytes_at(exe_address::item_names + 20 * 8, le32(0x90000000));  // past the file
  d.exe_bytes_at(exe_address::toy_names + 24 * 5, le32(0x801B9010));
  return d;
}

// The tables as loaded from a synthetic executable holding them at their retail addresses.
inline std::shared_ptr<const SceneTables> exe_tables() {
  // Built on first use and then shared by every caller, hence const. If loading fails, callers get
  // default-constructed tables, so the failure shows up as wrong values in their tests.
  static const std::shared_ptr<const SceneTables> loaded = [] {
    const auto built = scene_exe(*make_tables()).build();
    auto t = load_exe_trig_tables(built.exe, built.load_address, nullptr);
    return std::make_shared<const SceneTables>(t ? std::move(*t) : SceneTables{});
  }();
  return loaded;
}

// A world over a flat floor at height `floor` with the Knight and the Baby.
inline SceneWorld make_world(Bytes data, std::size_t actors = 2, std::uint16_t floor = 100) {
  SceneWorld w = new_scene_world(std::vector<std::uint16_t>(kGridCells, floor), exe_tables(), std::move(data), 5);
  w.actors.resize(actors);
  // Puts each actor on the floor and in chunk 5, the same number handed to new_scene_world. The
  // height is cast to signed 16 bits, so keep `floor` at 32767 or below.
  for (SceneActor& a : w.actors) {
    a.y = static_cast<std::int16_t>(floor);
    a.chunk = 5;
  }
  return w;
}

}  // namespace tw::core::scene::test
