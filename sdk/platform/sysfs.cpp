/*
 * Reads the kernel's device tree through roots that the environment can move. Attribute files are
 * read as a trimmed first line or as a number, and folder listings are sorted with NaturalLess.
 * Each call reads its source again.
 */
#include "platform/sysfs.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace morvane {

namespace {

std::string RootFromEnvironment(const char *variable, const char *fallback) {
  const char *value = std::getenv(variable);
  // An unset or empty variable gives the fallback; trailing slashes are cut, but a root of "/" is
  // kept.
  std::string root = value != nullptr && value[0] != '\0' ? value : fallback;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// Natural order: digit runs compare by value, everything else byte by byte.
bool NaturalLess(const std::string &a, const std::string &b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // Leading zeros do not change the value; a longer run is larger.
      size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      // Stripping keeps one digit, so "000" counts as "0". A shorter stripped run is smaller, and
      // runs of equal length compare as text, which matches their value: for ttyS2 against ttyS10,
      // 2 is shorter than 10.
      if (ei - si != ej - sj) return ei - si < ej - sj;
      const int c = a.compare(si, ei - si, b, sj, ej - sj);
      if (c != 0) return c < 0;
      i = ei;
      j = ej;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
      ++i;
      ++j;
    }
  }
  // When one name is a prefix of the other, the shorter comes first. Names equal in value but not
  // in text, such as "a01" and "a1", fall back to plain comparison, which keeps the order strict.
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  return a < b;
}

}  // namespace

std::string SysfsRoot() { return RootFromEnvironment("MORVANE_SYSFS_ROOT", "/sys"); }
std::string DevRoot() { return RootFromEnvironment("MORVANE_DEV_ROOT", "/dev"); }

bool ReadAttribute(const std::string &path, std::string *text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line;
  // Only the first line is read; an empty file still succeeds with empty text, since getline then
  // sets eof and fail but not bad.
  std::getline(in, line);
  if (in.bad()) return false;
  const char *ws = " \t\r\n";
  const size_t b = line.find_first_not_of(ws);
  *text =
      b == std::string::npos ? std::string() : line.substr(b, line.find_last_not_of(ws) - b + 1);
  return true;
}

long ReadNumberAttribute(const std::string &path, int base, long fallback) {
  std::string text;
  if (!ReadAttribute(path, &text) || text.empty()) return fallback;
  char *end = nullptr;
  const long value = std::strtol(text.c_str(), &end, base);
  // Any text left after the number gives the fallback: "12ab" in base 10 stops at 'a'.
  return *end == '\0' ? value : fallback;
}

std::vector<std::string> ListFolder(const std::string &path) {
  std::vector<std::string> names;
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr) return names;
  while (const dirent *entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir returns entries in the file system's order; sorting makes the result the same every
  // time.
  std::sort(names.begin(), names.end(), NaturalLess);
  return names;
}

bool PathExists(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

}  // namespace morvane
