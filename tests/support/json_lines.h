// Files of JSON lines, as the game's --events writes them.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/text_file.h"

namespace lvtest {

// Every line of the file as JSON; a line that is not JSON reads as a null value.
inline std::vector<nlohmann::json> readJsonLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        out.push_back(nlohmann::json::parse(line, nullptr, false).is_discarded()
                          ? nlohmann::json()
                          : nlohmann::json::parse(line));
    return out;
}

} // namespace lvtest
