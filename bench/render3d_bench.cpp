// render3d_model on the 2,000-polygon model of the view benchmarks, through
// the command handler as a page calls it: cold (every staging empties the
// cache, so the battle image, the decode, the atlas and the reply are built
// again) and warm (the cached reply copied), against the library path of the
// same work in the same run (the battle image, the decode, the model file's
// texture loaded into a copy, the atlas, the TW3D reply).
// Goals: "render3d cold R x" at most 1.3, "render3d warm R x" at most 0.05.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "run_timing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/model/mesh/blob.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"
#include "tw-core/model/model/model_file.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/vram/vram.hpp"

namespace {

using namespace tw;
using core::Bytes;

using tw::bench::best_of;

}  // namespace

int main() {
  const core::testing::ModelFileSpec toy = core::testing::textured_model_2000_parts();
  const Bytes file = core::testing::model_file(0, toy);
  const Bytes sys2 = core::testing::tim_file({2, {}, {}, {0, 0, 512, 256}, Bytes(512 * 256 * 2, 7)});
  const auto built = core::testing::DiscBuilder().file("toy/22", file).file("sys/2", sys2).build();
  auto disc = core::testing::open_built_disc(built);
  auto app = editor::make_app({});
  auto& state = *app->states.find<editor::state::AppState>();
  state.set_disc(disc);
  auto handler = editor::make_command_handler(app);

  std::size_t sink = 0;
  std::uint32_t id = 0;
  const auto call = [&] {
    auto link = std::make_shared<editor::dispatch::testing::TestLink>();
    ++id;
    handler(editor::dispatch::testing::json_call(link, "render3d_model", R"({"id":"toy/22"})"),
            editor::shell::Responder(link, id));
    auto answer = link->wait(id);
    if (!answer || answer->bytes.size() < 64) {
      std::printf("render3d_model failed: %s\n", answer ? answer->text.c_str() : "no answer");
      std::exit(2);
    }
    sink += answer->bytes.size();
  };
  auto restage = [&, n = 0]() mutable {
    editor::state::Overlay files = state.overlay_file_source()->files;
    files["sys/30"] = std::make_shared<const Bytes>(Bytes{static_cast<std::uint8_t>(++n)});
    state.replace_overlay(std::move(files));
  };

  const double library = best_of(10, [&] {
    auto image = core::vram::system_texture_vram(sys2, std::nullopt, std::nullopt);
    const auto parts = *core::model::locate_model_parts(0, file);
    auto mesh = *core::model::decode_tmd_mesh(core::ByteSpan(file).subspan(parts.model->offset, parts.model->size));
    core::vram::MarkedVram copy = *image;
    core::vram::load_tim_into_vram_marked(copy, core::ByteSpan(file).subspan(parts.texture->offset, parts.texture->size));
    const auto atlas = core::model::build_mesh_atlas(mesh, copy);
    sink += core::model::write_mesh_blob(mesh, atlas).size();
  });
  const double cold = best_of(10, [&] {
    restage();
    call();
  });
  call();
  const double warm = best_of(10, call);
  std::printf("library path             %8.3f ms  (anchor; sink %zu)\n", library * 1e3, sink % 7);
  std::printf("render3d cold R %.2f x  (goal <= 1.3)\n", cold / library);
  std::printf("render3d warm R %.3f x  (goal <= 0.05)\n", warm / library);
  tw::bench::judge_goal(cold / library <= 1.3, "render3d cold within 1.3 x the library path");
  tw::bench::judge_goal(warm / library <= 0.05, "render3d warm within 0.05 x the library path");
  return 0;
}
