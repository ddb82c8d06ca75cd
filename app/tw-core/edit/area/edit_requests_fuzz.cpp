// Any bytes as the arguments of the area edit, blank slate and audio import
// commands (the sample replace and added sound options among them): reading
// each record never reads outside the text, fails with a message, and what it
// accepts writes out and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "tw-core/edit/area/area_requests.hpp"
#include "tw-core/edit/audio/audio_import_options.hpp"
#include "tw-core/edit/area/blank_requests.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/json/record.hpp"

namespace {

namespace json = tw::core::json;
namespace edit = tw::core::edit;

template <class T>
void read_both_ways(std::string_view text, const std::optional<json::Value>& tree) {
  auto check = [](const std::expected<T, json::Error>& r) {
    if (r) {
      auto again = json::from_text<T>(json::to_text(*r));
      if (!again || !(*again == *r)) std::abort();
    } else if (r.error().message.empty()) {
      std::abort();
    }
  };
  check(json::from_text<T>(text));
  if (tree) check(json::from_value<T>(*tree));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<json::Value> tree;
  if (auto v = json::parse(text)) tree = std::move(*v);
  read_both_ways<edit::DoorEnd>(text, tree);
  read_both_ways<std::vector<edit::DoorRetarget>>(text, tree);
  read_both_ways<std::vector<edit::TriggerWrite>>(text, tree);
  read_both_ways<std::vector<edit::PlaceWrite>>(text, tree);
  read_both_ways<std::vector<edit::RungEdit>>(text, tree);
  read_both_ways<edit::SpotKind>(text, tree);
  read_both_ways<std::vector<edit::CellWrite>>(text, tree);
  read_both_ways<std::vector<edit::ScenePlacement>>(text, tree);
  read_both_ways<std::vector<edit::PieceMove>>(text, tree);
  read_both_ways<std::vector<edit::TerrainWrite>>(text, tree);
  read_both_ways<edit::Scope>(text, tree);
  read_both_ways<edit::Options>(text, tree);
  read_both_ways<edit::ImportOptions>(text, tree);
  read_both_ways<edit::StreamOptions>(text, tree);
  read_both_ways<edit::ReplaceOptions>(text, tree);
  read_both_ways<edit::SoundOptions>(text, tree);
  return 0;
}
