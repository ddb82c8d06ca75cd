/*
 * Turns scene text into a Scene and back, both by the field list in Scene::json_record.
 */
#include "tw-core/kit/scene.hpp"

#include "tw-core/json/record.hpp"

namespace tw::core::kit {

std::expected<Scene, json::Error> parse_scene_json(std::string_view text) { return json::from_text<Scene>(text); }

std::string write_scene_json(const Scene& scene) { return json::to_text(scene); }

}  // namespace tw::core::kit
