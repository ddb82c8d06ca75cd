// Seeds for the container target: files from the container builders (TIM
// images of each depth with and without a CLUT, TMD models, offset tables,
// index blocks, banked and indexed sound files, model extents).

#include "fuzz_seeds.hpp"
#include "tw-core/testing/containers.hpp"

namespace t = tw::core::testing;
using tw::core::Bytes;

TW_FUZZ_SEEDS(containers) {
  tw::fuzz_seeds::Seeds seeds;
  {
    t::TimSpec tim;  // 4-bit with a 16-entry CLUT, 8 x 4 pixels
    tim.flags = 0x08;
    tim.clut_rect = {0, 480, 16, 1};
    for (std::uint16_t i = 0; i < 16; ++i) tim.clut.push_back(static_cast<std::uint16_t>(i * 0x0842 | (i & 1) << 15));
    tim.image_rect = {320, 0, 2, 4};
    tim.pixels = Bytes(16, 0x5A);
    seeds.push_back({"tim4", t::tim_file(tim)});
    tim.flags = 0x09;  // 8-bit, two CLUT rows
    tim.clut_rect = {0, 480, 256, 2};
    tim.clut.assign(512, 0x7C1F);
    tim.image_rect = {320, 0, 4, 4};
    tim.pixels = Bytes(32, 0x03);
    seeds.push_back({"tim8", t::tim_file(tim)});
    tim.flags = 0x02;  // 16-bit, no CLUT
    tim.clut.clear();
    tim.image_rect = {0, 0, 4, 2};
    tim.pixels = Bytes(16, 0x11);
    seeds.push_back({"tim16", t::tim_file(tim)});
    tim.flags = 0x03;  // 24-bit
    tim.image_rect = {0, 0, 3, 2};
    tim.pixels = Bytes(12, 0x22);
    seeds.push_back({"tim24", t::tim_file(tim)});
  }
  {
    t::TmdSpec tmd;
    tmd.objects.push_back({4, 2, {{.output_length = 4, .input_words = 3, .flag = 0, .mode = 0x20}, {.output_length = 6, .input_words = 5, .flag = 0, .mode = 0x30}, {.output_length = 7, .input_words = 6, .flag = 1, .mode = 0x25}}, 0});
    tmd.objects.push_back({3, 1, {{.output_length = 4, .input_words = 3, .flag = 0, .mode = 0x20}}, 1});
    seeds.push_back({"tmd", t::tmd_file(tmd)});
    tmd.absolute_pointers = true;
    seeds.push_back({"tmd-absolute", t::tmd_file(tmd)});
  }
  seeds.push_back({"offset-table", t::offset_table_file({Bytes(8, 1), Bytes(16, 2), Bytes{}, Bytes(4, 3)})});
  seeds.push_back({"index-block", t::index_block(64, {0, 16, 32})});
  seeds.push_back({"indexed-sound", t::indexed_sound_file(96)});
  seeds.push_back({"banked", t::banked_file(8, 64, 48)});
  seeds.push_back({"model-extents", t::model_object_extents({{{1, {{0, 0, 0}, {10, -10, 5}}}, {2, {{1, 2, 3}}}},
                                                            {{3, {{-100, 100, 0}}}}})});
  return seeds;
}
