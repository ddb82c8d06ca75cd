#pragma once
// Model-shaped fixtures: TMD polygon packets of the twenty classes the game
// draws, model files of every kind, pose blocks with follow-on records.
// Written from the formats, independently of the readers they test.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::core::testing {

// One polygon packet. `cls` is the class 0-19 in the game's order: textured
// lit triangle/quad flat then gouraud (0-3), textured unlit (4-7), lit flat
// and gouraud (8-11), lit with a colour per corner (12-15), unlit (16-19).
struct PacketSpec {
  std::uint8_t cls = 0;
  bool semi = false;  // mode bit 1
  std::array<std::uint16_t, 4> vertex{0, 1, 2, 3};
  std::array<std::uint16_t, 4> normal{0, 1, 2, 3};
  std::array<std::array<std::uint8_t, 3>, 4> colour{{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}}};
  std::array<std::array<std::uint8_t, 2>, 4> uv{{{0, 0}, {15, 0}, {0, 15}, {15, 15}}};
  std::uint16_t tpage = 0x0008;
  std::uint16_t clut = 0x7800;
  std::uint8_t extra_words = 0;  // padding words after the indices
};

// The packet's mode (without the semi bit) and flag of a class.
std::pair<std::uint8_t, std::uint8_t> packet_class_key(std::uint8_t cls);
// The packet's words in the game's order: texture words, colour words, indices.
TmdPrimitive tmd_packet(const PacketSpec& spec);

// A one-object TMD of `vertices` vertices and normals holding one packet of
// every class (vertex indices below 4), in class order.
Bytes tmd_every_class(bool absolute_pointers, std::uint32_t vertices = 8);

// 2,000 textured packets (flat and gouraud triangles and quads, lit and
// unlit) over 4 objects of 300 vertices, all on one 4-bit page (0x000A) with
// two CLUTs of row 480: the model of the view benchmarks.
Bytes textured_tmd_2000();

// The parts of a model file; missing ones are written as small filler.
struct ModelFileSpec {
  Bytes model;
  Bytes effect_model;
  Bytes texture;
  Bytes pose_block;
  Bytes sequences;
};

// The view benchmarks' model parts: textured_tmd_2000 and a 4-bit texture of
// 256 x 256 texels at x 640 with its colour table at row 480.
ModelFileSpec textured_model_2000_parts();

// A model file of the kind (0 Toy, 1 Enemy, 2 Knight, 3 Pb, 4 Bf, 5 sys/6 with
// these parts as the Knight half, 6 sys/6 with them as the baby half): its offset
// table, then its sections in table order, each starting on a 4-byte boundary.
Bytes model_file(std::uint8_t kind, const ModelFileSpec& spec);

// sys/6 with both halves: the Knight's model and poses, then the Baby's.
Bytes party_models_file(const ModelFileSpec& knight, const ModelFileSpec& baby);

// A Toy sequence section (its data from byte 168) whose six slots all play
// the one sequence at data offset 20: the bytes of `sequence`, then zeros to
// 24 data bytes.
Bytes one_sequence_section(std::initializer_list<std::uint8_t> sequence);

// A Toy model file of tmd_every_class(false, vertices), this pose block and
// a sequence section whose six slots all play [7, 8], [2, 0].
Bytes posed_toy_file(Bytes pose_block, std::uint32_t vertices = 8);

struct PoseRecordSpec {
  std::uint32_t first = 0;
  std::vector<std::array<std::int16_t, 3>> deltas;
};
// The first record and the follow-on records of one pose.
using PoseSpec = std::vector<PoseRecordSpec>;

// The pose count, then each pose's records, continuation word 1 on all but
// the last record of a pose (`continuation` in place of 1 when given).
Bytes pose_block(const std::vector<PoseSpec>& poses, std::uint32_t continuation = 1);

}  // namespace tw::core::testing
