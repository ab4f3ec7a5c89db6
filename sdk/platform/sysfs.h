#pragma once
#include <string>
#include <vector>

namespace morvane {

// Where the kernel's device tree and the device nodes are: $MORVANE_SYSFS_ROOT
// (else "/sys") and $MORVANE_DEV_ROOT (else "/dev"), so that tests can lay
// fake trees. Read on every call; no trailing '/'.
std::string SysfsRoot();
std::string DevRoot();

// The first line of a sysfs attribute with surrounding white space removed
// (attributes such as bNumInterfaces are space-padded). False when the file
// cannot be read.
bool ReadAttribute(const std::string &path, std::string *text);
// A hexadecimal or decimal attribute as a number; fallback when missing or
// not a number.
long ReadNumberAttribute(const std::string &path, int base, long fallback);

// The entry names of a folder (without "." and ".."), in natural order:
// runs of digits compare by value, so ttyS2 comes before ttyS10. Empty when
// the folder cannot be read.
std::vector<std::string> ListFolder(const std::string &path);

// True when path exists (a link is followed).
bool PathExists(const std::string &path);

}  // namespace morvane
