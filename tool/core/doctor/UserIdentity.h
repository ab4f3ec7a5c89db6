// Who the tool runs as, for telling why a device node is closed to them.
#pragma once

#include <QString>

#include <sys/types.h>

#include <vector>

struct stat;

struct UserIdentity {
  QString name;
  uid_t uid = 0;
  gid_t group = 0;  // the primary group
  // The groups this process has: those of the login that started it.
  std::vector<gid_t> sessionGroups;
  // The groups the group database lists now; a login keeps the ones it
  // started with.
  std::vector<gid_t> listedGroups;

  // The process's effective user.
  static UserIdentity current();

  // The mode bits of a node grant these permissions (4 read, 2 write, 1
  // execute, or-ed) to this user with the given groups.
  bool granted(const struct stat &node, int permissions, const std::vector<gid_t> &groups) const;
  bool inGroup(const std::vector<gid_t> &groups, gid_t gid) const;
};

// The group's name, else its number.
QString groupName(gid_t gid);
