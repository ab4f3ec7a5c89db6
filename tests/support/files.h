#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Whole files read and written in one call.
namespace morvane::testing_support {

// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> ReadFileBytes(const std::string &path);
std::string ReadFileText(const std::string &path);

// Replaces the file's contents.
void WriteFileBytes(const std::string &path, const std::vector<uint8_t> &bytes);
void WriteFileText(const std::string &path, const std::string &text);

}  // namespace morvane::testing_support
