// Seeds for the edit-requests target: each record the target reads, written
// by the record layer itself (one element for the lists), so that every
// record's keys are in the corpus.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"
#include "tw-core/edit/area/blank_requests.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/json/record.hpp"

namespace edit = tw::core::edit;
namespace json = tw::core::json;

namespace {

template <class T>
void add(tw::fuzz_seeds::Seeds& seeds, const std::string& name) {
  seeds.push_back(tw::fuzz_seeds::text_seed(name, json::to_text(T{})));
}

template <class T>
void add_list(tw::fuzz_seeds::Seeds& seeds, const std::string& name) {
  seeds.push_back(tw::fuzz_seeds::text_seed(name, json::to_text(std::vector<T>{T{}, T{}})));
}

}  // namespace

TW_FUZZ_SEEDS(edit_requests) {
  tw::fuzz_seeds::Seeds seeds;
  add<edit::DoorEnd>(seeds, "door-end");
  add_list<edit::DoorRetarget>(seeds, "door-retargets");
  add_list<edit::TriggerWrite>(seeds, "trigger-writes");
  add_list<edit::PlaceWrite>(seeds, "place-writes");
  add_list<edit::RungEdit>(seeds, "rung-edits");
  add<edit::SpotKind>(seeds, "spot-kind");
  add_list<edit::CellWrite>(seeds, "cell-writes");
  add_list<edit::ScenePlacement>(seeds, "scene-placements");
  add_list<edit::PieceMove>(seeds, "piece-moves");
  add_list<edit::TerrainWrite>(seeds, "terrain-writes");
  add<edit::Scope>(seeds, "scope");
  add<edit::Options>(seeds, "options");
  add<edit::ImportOptions>(seeds, "import-options");
  add<edit::StreamOptions>(seeds, "stream-options");
  add<edit::ReplaceOptions>(seeds, "replace-options");
  add<edit::SoundOptions>(seeds, "sound-options");
  // The audio options with every key given, the loop in both of its forms.
  seeds.push_back(tw::fuzz_seeds::text_seed("replace-options-full", R"({"rate":44100,"looping":{"kind":"from","at":12},"gain":0.75})"));
  seeds.push_back(tw::fuzz_seeds::text_seed("replace-options-pair", R"({"looping":["off",null]})"));
  seeds.push_back(tw::fuzz_seeds::text_seed(
      "sound-options-full",
      R"({"rate":11025,"volume":0.25,"looping":true,"keepSilence":true,"noNormalize":true,"reverb":true})"));
  return seeds;
}
