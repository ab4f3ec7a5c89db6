/*
 * Moves the process into its own network and mount namespaces, and makes folders read-only by bind
 * mounts there. EnterPrivateNamespaces tries unshare directly, falls back to a user namespace
 * mapping the caller to root, then makes mounts private and brings loopback up. Each failure fills
 * *reason with the failing step and the errno text.
 */
#include "support/private_namespaces.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace morvane::testing_support {

namespace {

std::string Failed(const std::string &call) { return call + ": " + std::strerror(errno); }

bool WriteFile(const std::string &path, const std::string &text) {
  std::ofstream file(path);
  file << text;
  file.flush();
  // The flush makes write errors, such as a refused map write, show in the stream state before it
  // is checked.
  return static_cast<bool>(file);
}

// An unprivileged caller becomes root of a user namespace of its own, which
// may make the other namespaces.
bool EnterAsUser(std::string *reason) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0) {
    *reason = Failed("unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS)");
    return false;
  }
  // setgroups must be denied before an unprivileged process may write gid_map; each map "0 id 1"
  // makes the caller's single id root inside, e.g. uid 1000 writes "0 1000 1".
  if (!WriteFile("/proc/self/setgroups", "deny") ||
      !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
      !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
    *reason = "cannot map the user into the new user namespace";
    return false;
  }
  return true;
}

bool LoopbackUp(std::string *reason) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *reason = Failed("socket");
    return false;
  }
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The flags are read first and only IFF_UP is added, so lo's other flags stay as they were.
  bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  if (!up) *reason = Failed("bringing lo up");
  close(fd);
  return up;
}

}  // namespace

bool EnterPrivateNamespaces(std::string *reason) {
  if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 && !EnterAsUser(reason)) return false;
  // Mounts made here stay here.
  if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    *reason = Failed("making the mounts private");
    return false;
  }
  return LoopbackUp(reason);
}

bool MakeFolderReadOnly(const std::string &path, std::string *reason) {
  if (mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    *reason = Failed("bind mount of " + path);
    return false;
  }
  // A bind mount ignores MS_RDONLY when made, so read-only needs this second remount; on failure
  // the bind is detached again.
  if (mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    *reason = Failed("read-only remount of " + path);
    umount2(path.c_str(), MNT_DETACH);
    return false;
  }
  return true;
}

void ReleaseReadOnlyFolder(const std::string &path) { umount2(path.c_str(), MNT_DETACH); }

}  // namespace morvane::testing_support
