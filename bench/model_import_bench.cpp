// Model import and export through the command handler as the Model page
// calls them, on the 2,000-packet textured model of the view benchmarks:
// a model_import dry run of that model's own OBJ with its PNG, as frames of
// 1/60 s ("model import dry run F frames", goal at most 3, well inside the
// page's 200 ms dry-run period), and model_export_obj against `assimp export`
// of the written OBJ to OBJ in the same run ("obj export R x", goal at most 1).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "run_timing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/testing/models.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace {

using namespace tw;

using tw::bench::best_of;

}  // namespace

int main() {
  namespace fs = std::filesystem;
  if (std::system("command -v assimp > /dev/null 2>&1") != 0) {
    std::fprintf(stderr, "assimp is not installed (tools/deps.sh installs assimp-utils)\n");
    return 1;
  }
  core::testing::ModelFileSpec toy = core::testing::textured_model_2000_parts();
  toy.pose_block = core::testing::pose_block(std::vector<core::testing::PoseSpec>(3, {{1, {{1, 2, 3}}}}));
  const auto built = core::testing::DiscBuilder().file("enemy/22", core::testing::model_file(1, toy)).build();
  auto app = editor::make_app({});
  app->states.find<editor::state::AppState>()->set_disc(core::testing::open_built_disc(built));
  auto handler = editor::make_command_handler(app);
  const fs::path dir = fs::temp_directory_path() / ("tw-model-import-bench-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir);
  const std::string obj = (dir / "enemy_22.obj").string();

  std::uint32_t id = 0;
  const auto call = [&](const char* command, const std::string& args, std::string_view expect) {
    auto link = std::make_shared<editor::dispatch::testing::TestLink>();
    ++id;
    handler(editor::dispatch::testing::json_call(link, command, args), editor::shell::Responder(link, id));
    auto answer = link->wait(id);
    if (!answer || !answer->text.starts_with(expect)) {
      std::printf("%s failed: %s\n", command, answer ? answer->text.c_str() : "no answer");
      fs::remove_all(dir);
      std::exit(2);
    }
  };
  const std::string export_args = R"({"id":"enemy/22","path":")" + obj + R"("})";
  const std::string import_args =
      R"({"id":"enemy/22","path":")" + obj + R"(","options":null,"texture":true,"dryRun":true})";
  call("model_export_obj", export_args, R"({"files":)");
  call("model_import", import_args, R"({"project":null,)");

  const double dry_run = best_of(10, [&] { call("model_import", import_args, R"({"project":null,)"); });
  const double ours = best_of(5, [&] { call("model_export_obj", export_args, R"({"files":)"); });
  const std::string assimp =
      "assimp export '" + obj + "' '" + (dir / "again.obj").string() + "' -fobj > /dev/null 2>&1";
  int status = 0;
  const double theirs = best_of(5, [&] {
    if (std::system(assimp.c_str()) != 0) status = 1;
  });
  fs::remove_all(dir);
  if (status != 0) {
    std::printf("assimp export failed\n");
    return 1;
  }
  const double frames = dry_run * 60.0;
  std::printf("model import dry run %.3f ms\n", dry_run * 1e3);
  std::printf("model import dry run %.2f frames (goal <= 3)\n", frames);
  std::printf("model_export_obj %.3f ms, assimp export %.3f ms\n", ours * 1e3, theirs * 1e3);
  std::printf("obj export %.2f x (goal <= 1)\n", ours / theirs);
  tw::bench::judge_goal(frames <= 3, "model import dry run within 3 frames");
  tw::bench::judge_goal(ours / theirs <= 1, "obj export no slower than assimp's");
  return 0;
}
