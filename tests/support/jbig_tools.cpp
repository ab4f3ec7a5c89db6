/*
 * Runs the pbmtojbg85 and jbgtopbm85 command-line tools on files in a scratch folder, so tests can
 * compare against them. A failing tool gives empty bytes.
 */
#include "support/jbig_tools.h"

#include "support/bytes.h"
#include "support/files.h"

#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace morvane::testing_support {

namespace {

Bytes Pbm(const Bytes &rows, int width, int height) {
  // Wraps packed rows in a raw PBM header; e.g. width 8 and height 2 give "P4\n8 2\n" before the
  // rows.
  const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
  Bytes out(head.begin(), head.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

}  // namespace

Bytes ToolEncode(const ScratchDir &dir, const Bytes &rows, int width, int height,
                 const std::string &options) {
  WriteFileBytes(dir.File("in.pbm"), Pbm(rows, width, height));
  const std::string cmd =
      "pbmtojbg85 " + options + " " + dir.File("in.pbm") + " " + dir.File("out.jbg");
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadFileBytes(dir.File("out.jbg"));
}

Bytes ToolDecode(const ScratchDir &dir, const Bytes &jbig) {
  WriteFileBytes(dir.File("in.jbg"), jbig);
  const std::string cmd =
      "jbgtopbm85 -x 20000 " + dir.File("in.jbg") + " " + dir.File("out.pbm") + " 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  // "P4", width and height, each ending at white space.
  Bytes pbm = ReadFileBytes(dir.File("out.pbm"));
  size_t at = 0;
  // Skips the three header tokens. The loop's own ++at after the third token also steps over the
  // single white-space byte that ends the header.
  for (int tokens = 0; tokens < 3 && at < pbm.size(); ++at) {
    while (at < pbm.size() && std::isspace(pbm[at])) ++at;
    while (at < pbm.size() && !std::isspace(pbm[at])) ++at;
    ++tokens;
  }
  return Bytes(pbm.begin() + static_cast<long>(std::min(at, pbm.size())), pbm.end());
}

}  // namespace morvane::testing_support
