#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

// JBIG-KIT's command-line tools, the independent judges of the SDK's JBIG streams.
namespace morvane::testing_support {

// pbmtojbg85 with the given options on packed rows; nothing when it fails.
std::vector<uint8_t> ToolEncode(const ScratchDir &dir, const std::vector<uint8_t> &rows, int width,
                                int height, const std::string &options);

// jbgtopbm85's rows of a JBIG stream (header dropped), or nothing.
std::vector<uint8_t> ToolDecode(const ScratchDir &dir, const std::vector<uint8_t> &jbig);

}  // namespace morvane::testing_support
