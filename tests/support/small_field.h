// A level field small enough to build and step quickly in tests: rows by columns grass patches.
#pragma once

#include "scenes/level_scene.h"

namespace lvtest {

inline game::scenes::LevelSettings smallField(int rows, int columns) {
    game::scenes::LevelSettings s;
    s.grassRows = rows;
    s.grassColumns = columns;
    return s;
}

} // namespace lvtest
