// The answers to the script's questions about the running scene, as the fields of an event.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"

namespace app {

// "dump": the active scene, every saved-progress key with its value, and by object name the text of
// every active label, value and maximum of every active slider, fill of every active filled image,
// and the names of the active panels. A name met again gets " #2", " #3" ... in the maps.
nlohmann::ordered_json dumpScene(lv::Engine& engine);
// "object": whether an object of that name exists (an active one preferred), is active, its world
// position and tag.
nlohmann::ordered_json describeObject(lv::Engine& engine, std::string_view name);
// "tagged": name and world position of every active object with the tag.
nlohmann::ordered_json describeTagged(lv::Engine& engine, std::string_view tag);

// An object by name: the first active one, else the first inactive one, else null.
lv::GameObject* findAnyObject(lv::Engine& engine, std::string_view name);

} // namespace app
