/*
 * Finds or makes the per-user cache folder and its settings file. UserSettingsFolder picks its
 * base from XDG_CACHE_HOME or HOME, creates what is missing and checks the final folder.
 * UserSettingsFile builds on it and creates the file without following a link.
 */
#include "platform/user_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/debug.h"

namespace morvane {

namespace {

bool MakeDir(const std::string &path) {
  // An existing path counts as made even when it is a file; IsOwnDirectory catches that for the
  // final folder.
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
  DebugPrint("mkdir(%s) failed: errno %d", path.c_str(), errno);
  return false;
}

// A folder that another user owns, or a link, could redirect what we write.
bool IsOwnDirectory(const std::string &path) {
  struct stat st {};
  // lstat looks at a link itself, so a link to a directory fails the S_ISDIR test.
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string UserSettingsFolder() {
  std::string base;
  const char *cache = std::getenv("XDG_CACHE_HOME");
  // Only an absolute value is used; a relative or empty one falls back to HOME.
  if (cache != nullptr && cache[0] == '/') {
    base = cache;
  } else {
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    base = std::string(home) + "/.cache";
    if (!MakeDir(base)) return {};
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string folder = base + "/morvane";
  if (!MakeDir(folder) || !IsOwnDirectory(folder)) return {};
  return folder;
}

std::string UserSettingsFile() {
  const std::string folder = UserSettingsFolder();
  if (folder.empty()) return {};
  const std::string file = folder + "/morvane.ini";
  // O_NOFOLLOW refuses a link at the file's own name. The descriptor is only needed to create the
  // file and is closed at once.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    DebugPrint("open(%s) failed: errno %d", file.c_str(), errno);
    return {};
  }
  close(fd);
  return file;
}

}  // namespace morvane
