// A file's whole text, read and written as it stands.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace lvtest {

// The file's bytes; empty when it cannot be read.
inline std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::trunc) << text;
}

} // namespace lvtest
