// The scene preview on arbitrary data sections: the first bytes choose the
// program offset, the actors' ladders and walk pointers and the given answers;
// the rest is the data section. Every read stays inside the data and every
// run ends within its frame limit, whatever the bytes hold.

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "tw-core/scene/scene_fuzz_tables.hpp"
#include "tw-core/scene/vm.hpp"

using namespace tw::core;
using namespace tw::core::scene;
using fuzz::tables;
using fuzz::u16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHead = 16;
  if (size < kHead) return 0;
  Bytes section(data + kHead, data + size);
  SceneWorld w = new_scene_world(std::vector<std::uint16_t>(kGridCells, 100), tables(), std::move(section), u16(data));
  w.actors.resize(2 + data[2] % 8);
  for (std::size_t i = 0; i < w.actors.size(); ++i) {
    SceneActor& a = w.actors[i];
    a.animations = tables()->knight_poses;
    a.pose_set = 0;
    a.model = static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 255);
    a.flags = actor_flag::shown;
    a.x = static_cast<std::int16_t>(40 * i);
    a.y = 100;
    a.size_class = static_cast<std::uint8_t>(i & 3);
    a.kind = static_cast<std::uint8_t>(data[3] >> (i % 4));
    a.ladder_offset = u16(data + 4) + static_cast<std::uint32_t>(i);
    a.walk_pointer = u16(data + 6) + 2 * i;
    a.ladder_state = static_cast<std::uint8_t>(i % 4);
    a.chunk = w.chunk;
  }
  w.actors[2 % w.actors.size()].program_offset = u16(data + 8);
  SceneVm m = new_scene_vm(w, 2 % w.actors.size());
  std::vector<Bytes> sources{Bytes{'A', 'm', 'y', 0}};
  const std::uint8_t answers[] = {data[10], data[11], data[12]};
  SceneInputs in;
  in.sources = &sources;
  in.answers = answers;
  in.hold_frames = [](std::uint32_t n) { return n % 5; };
  w.bits = world_bit::scene_running;
  w.free_roam = data[13] & 1;
  start_baby_trail(w);
  for (std::uint32_t f = 0; f < 600; ++f) {
    w.frame = f;
    move_knight(w);
    update_camera(w);
    follow_baby(w);
    update_actors(w);
    scene_vm_frame(m, w, in);
    if (m.finishing && m.finish_frame <= f) break;
  }
  if (w.flags.size() != kFlagWords) std::abort();
  return 0;
}
