#include "printer/printer.h"

#include "paper/paper_png.h"

#include <cstdio>

namespace mvsim {

void Printer::save_sheet(const Bitmap &sheet) {
  std::string path;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    char name[32];
    std::snprintf(name, sizeof name, "/sheet-%04zu.png", ++sheets_begun_);
    path = paper_.out_dir + name;
  }
  std::string error;
  if (!write_png(sheet, path, &error)) {
    std::fprintf(stderr, "morvane-sim: %s\n", error.c_str());
    return;
  }
  // Counted once the file is whole, so that a reader of the counters finds
  // it complete.
  count([&path](PrinterCounters &c) { c.sheets.push_back(path); });
  if (paper_.announce) {
    std::printf("sheet: %s\n", path.c_str());
    std::fflush(stdout);
  }
}

}  // namespace mvsim
