/*
 * Makes a unique folder under /tmp with mkdtemp, aborting when it cannot, and removes it
 * recursively on destruction, ignoring errors.
 */
#include "support/scratch_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

namespace morvane::testing_support {

ScratchDir::ScratchDir() {
  char name[] = "/tmp/morvane_testXXXXXX";
  if (mkdtemp(name) == nullptr) std::abort();
  path_ = name;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace morvane::testing_support
