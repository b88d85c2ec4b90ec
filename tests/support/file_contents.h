#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kelvora::testing {

// Everything in the file, byte for byte; empty when it cannot be read.
inline std::string fileContents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the file's content with text.
inline void writeFile(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace kelvora::testing
