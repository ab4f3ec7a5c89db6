/*
 * Runs shell commands and reads drawn barcode symbols back. ZbarRead paints the dots into a
 * greyscale PGM in a scratch folder, hands that file to zbarimg through CommandOutput, and returns
 * zbarimg's output lines sorted.
 */
#include "support/symbol_reader.h"

#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/scratch_dir.h"

using morvane::testing_support::ScratchDir;

// Reads the pipe to its end in 4096-byte chunks. A popen failure gives an empty string, which
// looks the same as a command that printed nothing; the exit status from pclose is discarded.
std::string CommandOutput(const std::string &command) {
  std::string out;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  pclose(pipe);
  return out;
}

std::vector<std::string> ZbarRead(const DrawnSymbol &symbol, uint32_t barColour, int scale,
                                  int quietDots) {
  // The quiet zone is added on every side: a 10-dot-wide symbol with quietDots 4 and scale 3 is
  // (10 + 8) * 3 = 54 pixels wide.
  const int width = (symbol.width + 2 * quietDots) * scale;
  const int height = (symbol.height + 2 * quietDots) * scale;
  // Starts all white (255); only dots equal to barColour turn black (0), so every other value
  // reads as light.
  std::string grey(static_cast<size_t>(width) * height, '\xff');
  for (int y = 0; y < symbol.height * scale; ++y)
    for (int x = 0; x < symbol.width * scale; ++x)
      if (symbol.dots[static_cast<size_t>(y / scale) * symbol.width + x / scale] == barColour)
        grey[static_cast<size_t>(y + quietDots * scale) * width + x + quietDots * scale] = 0;
  // The scratch folder lasts until the function returns, after zbarimg has read the file.
  ScratchDir dir;
  const std::string path = dir.File("symbol.pgm");
  std::ofstream(path, std::ios::binary) << "P5\n" << width << " " << height << "\n255\n" << grey;
  // "-S*.enable" would also turn on ISBN, which takes some EAN-13 symbols.
  // QR data stays raw bytes: zbar's guess of their encoding takes some
  // UTF-8 for Shift-JIS.
  const std::string text = CommandOutput(
      "zbarimg -q -Sean2.enable -Sean5.enable -Supca.enable -Supce.enable "
      "-Si25.min-length=2 -Scodabar.min-length=1 -Sqrcode.binary " +
      path + " 2>/dev/null");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Sorting makes the result independent of the order in which zbarimg reports several symbols.
  std::sort(lines.begin(), lines.end());
  return lines;
}
