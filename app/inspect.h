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

// "view": where an object shows on the screen through the main camera. rect [x0, y0, x1, y1] in screen
// pixels from the bottom left is the projection of its active renderers' bounds (its own and its
// children's; the part in front of the camera), or its UI rectangle; inside is the share of that
// rectangle on the screen (0..1); screen is [w, h]. rect is null when nothing of it is in view.
nlohmann::ordered_json viewObject(lv::Engine& engine, std::string_view name);
// "view X Y Z": point [x, y], where the world point falls on the screen, and whether it is in front
// of the camera.
nlohmann::ordered_json viewPoint(lv::Engine& engine, lv::Vec3 world);

// An object by name: the first active one, else the first inactive one, else null.
lv::GameObject* findAnyObject(lv::Engine& engine, std::string_view name);

} // namespace app
