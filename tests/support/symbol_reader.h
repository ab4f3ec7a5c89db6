#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Symbols drawn as 32-bit values per dot (barColour for bars and dark
// modules, anything else light), read back by zbarimg from a picture with a
// quiet zone around, each dot scale x scale pixels.
struct DrawnSymbol {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> dots;
};

// zbarimg's "TYPE:data" line for each symbol it finds, sorted; add-ons are
// read as symbols of their own. EAN and UPC symbols are read with all their
// types and add-ons enabled, Interleaved 2 of 5 and Codabar down to their
// shortest symbols; QR data comes as its bytes.
std::vector<std::string> ZbarRead(const DrawnSymbol &symbol, uint32_t barColour, int scale,
                                  int quietDots);

// The standard output of a shell command.
std::string CommandOutput(const std::string &command);
